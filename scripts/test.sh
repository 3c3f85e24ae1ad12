#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: a
# normal build, then one with AddressSanitizer and UndefinedBehaviorSanitizer
# that fails on any report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" build
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" </dev/null)

"$root/scripts/build.sh" build-asan -DHOARDEX_SANITIZE=ON
(cd "$root/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" </dev/null)

# The Windows builds of both programs, cross-compiled and tested under Wine.
# HOARDEX_SKIP_WINDOWS=1 leaves them out.
if [ "${HOARDEX_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/test-windows.sh"
fi

# The README's two commands once more, from a clone in a folder that only its owner can enter (Windows part
# left out there). HOARDEX_SKIP_PRIVATE_CLONE=1 leaves this out.
if [ "${HOARDEX_SKIP_PRIVATE_CLONE:-0}" != 1 ]; then
  "$root/scripts/test-private-clone.sh" --skip-windows
fi
