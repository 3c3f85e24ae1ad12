#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: a normal build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer that fails on any report (without the packaging, which holds no code to check),
# and the Windows builds of both programs, cross-compiled and tested under Wine (HOARDEX_SKIP_WINDOWS=1 leaves
# them out). Every test has a time limit, so a hung test fails instead of stalling the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$(date +%s)
step() { echo "=== $* ($(( $(date +%s) - started ))s)"; }
ctest_all() { QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j"$jobs" </dev/null; }

step "packages"
"$root/scripts/install-deps.sh"

step "native build and tests"
"$root/scripts/build.sh" build
(cd "$root/build" && ctest_all)

step "sanitizer build and tests"
"$root/scripts/build.sh" build-asan -DHOARDEX_SANITIZE=ON -DHOARDEX_PACKAGING=OFF
(cd "$root/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest_all)

if [ "${HOARDEX_SKIP_WINDOWS:-0}" != 1 ]; then
  step "Windows builds and tests"
  "$root/scripts/test-windows.sh"
fi
step "all passed"
