#!/usr/bin/env bash
# The Windows builds, tested under Wine. Installs what is missing (mingw-w64, Wine, Xvfb), cross-builds the
# programs for 32-bit (build-win32, programs only) and 64-bit Windows (build-win64, with the test suite), checks
# that the executables need no DLLs beyond the system's, runs the 64-bit hoardex test suite under Wine, the
# smoke test of modswitch.exe and the test of the archive window hoardex-gui.exe on a virtual display.
#   scripts/test-windows.sh            JOBS=n to choose the build's parallelism (default: all cores)
# Run as root, the tests run under Wine as the user nobody: the read-only archive tests need a user whom the
# read-only attribute binds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
started=$(date +%s)
step() { echo "=== $* ($(( $(date +%s) - started ))s)"; }

step "packages"
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  wine wine64 xvfb xauth googletest python3 locales

step "cross-building"
cmake -S "$root" -B "$root/build-win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOARDEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-win32" -j"$jobs"
cmake -S "$root" -B "$root/build-win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOARDEX_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build-win64" -j"$jobs"

step "static executables"
for exe in "$root"/build-win{32,64}/hoardex/main/hoardex.exe "$root"/build-win{32,64}/modswitch/modswitch.exe \
           "$root"/build-win{32,64}/hoardex/wingui/hoardex-gui.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | comctl32.dll) ;;
      # The archive window's drag and drop, dialogs and pictures: parts of every Windows.
      ole32.dll | shell32.dll | comdlg32.dll) [ "$(basename "$exe")" = hoardex-gui.exe ] || { echo "$exe needs $dll" >&2; exit 1; } ;;
      *) echo "$exe needs $dll" >&2; exit 1 ;;
    esac
  done
  echo "${exe#"$root"/}: $dlls"
done

wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || command -v wine)
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver64)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

step "hoardex tests under Wine"
# Fresh Wine prefixes, each owned by the user that runs Wine in it, as Wine wants.
as_user=()
home=$(mktemp -d)
smoke_prefix=$(mktemp -d)
tests=$(mktemp -d)
cleanup() {
  "${as_user[@]}" env HOME="$home" WINEPREFIX="$home/prefix" "$wineserver" -k 2>/dev/null || true
  WINEPREFIX="$smoke_prefix/prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$home" "$smoke_prefix" "$tests"
}
trap cleanup EXIT
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Wine reads the programs as that user, who may not enter the build tree (a clone in root's home folder is
# private): the tests and the program they run go to a copy everybody can reach, like the native suites'
# scratch folders.
suites=(hoardex/codec/codec_test hoardex/messages/messages_test hoardex/platform/platform_test hoardex/paths/paths_test
        hoardex/archive/engine_parts_test tests/engine/archive_test hoardex/main/console_test tests/hoardex_e2e_test
        hoardex/browser/browser_test)
for exe in "${suites[@]}" hoardex/main/hoardex; do
  install -D "$root/build-win64/$exe.exe" "$tests/$exe.exe"
done
# Wine takes its code page from the locale of the run: the tests of names in other scripts run once more in
# locales whose code pages hold them (1253, 1250, 932), made here so that none has to be installed system-wide.
mkdir -p "$tests/locales"
for locale in el_GR pl_PL ja_JP; do
  localedef -i "$locale" -f UTF-8 "$tests/locales/$locale.UTF-8"
done
chmod -R a+rX "$tests"
failed=()
for test in "${suites[@]}"; do
  echo "--- $test"
  if ! (cd "$tests" && "${as_user[@]}" env HOME="$home" WINEPREFIX="$home/prefix" \
          HOARDEX_TEST_BINARY="$tests/hoardex/main/hoardex.exe" "$wine" "$test.exe" --gtest_brief=1 </dev/null); then
    failed+=("$test")
  fi
done
# A run takes its code page from its locale: the tests of names in other scripts once more in each script's.
for run in el_GR:1253 pl_PL:1250 ja_JP:932; do
  echo "--- tests/hoardex_e2e_test in ${run%%:*} (code page ${run#*:})"
  if ! (cd "$tests" && "${as_user[@]}" env HOME="$home" WINEPREFIX="$home/prefix" LOCPATH="$tests/locales" \
          LC_ALL="${run%%:*}.UTF-8" HOARDEX_TEST_CODE_PAGE="${run#*:}" \
          HOARDEX_TEST_BINARY="$tests/hoardex/main/hoardex.exe" "$wine" tests/hoardex_e2e_test.exe \
          --gtest_filter='UnicodeNames.*' --gtest_brief=1 </dev/null); then
    failed+=("tests/hoardex_e2e_test in ${run%%:*}")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed under Wine: ${failed[*]}" >&2
  exit 1
fi

step "modswitch.exe smoke test"
# The shipped programs carry no test hook; the smoke test drives the test build of the switcher.
for exe in "$root"/build-win{32,64}/modswitch/modswitch.exe; do
  if grep -q MODSWITCH_AUTOPILOT "$exe"; then
    echo "$exe carries the test hook" >&2
    exit 1
  fi
done
WINEPREFIX="$smoke_prefix/prefix" "$root/scripts/modswitch-wine-smoke.sh" \
  "$root/build-win64/modswitch/modswitch_autopilot.exe"

step "hoardex-gui.exe under Wine"
# Likewise the archive window: its test build works the window; the shipped one carries no hook, whose
# variable's name (a wide string) is found in the test build.
hook=$(printf 'HOARDEX_GUI_AUTOMATION' | sed 's/./&\\x00/g')
grep -qaP "$hook" "$root/build-win64/hoardex/wingui/hoardex-gui_automation.exe" ||
  { echo "the hook's mark is not found in the test build" >&2; exit 1; }
for exe in "$root"/build-win{32,64}/hoardex/wingui/hoardex-gui.exe; do
  if grep -qaP "$hook" "$exe"; then
    echo "$exe carries the test hook" >&2
    exit 1
  fi
done
WINEPREFIX="$smoke_prefix/prefix" "$root/scripts/hoardex-gui-wine-test.sh" "$root/build-win64"

step "all passed"
