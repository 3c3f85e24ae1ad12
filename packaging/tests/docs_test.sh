#!/usr/bin/env bash
# The manual pages render without a warning, every command of the usage text has its manual entry and its
# completion, the desktop entries and the AppStream metadata pass their validators, and the copies of the
# version that must stay literal (the README's package name, the metadata's release) are CMake's.
#   docs_test.sh SOURCE_DIR PAGES_DIR HOARDEX VERSION
set -euo pipefail
src=$1 pages=$2 hoardex=$3 version=$4
status=0
fail() { echo "FAILED: $*" >&2; status=1; }

for page in "$pages/hoardex.1" "$pages/hoardex-gui.1" "$pages/modswitch.6"; do
  for check in "groff -ww -z -man" "mandoc -T lint -W warning" "man --warnings -l"; do
    complaints=$(MANWIDTH=80 $check "$page" 2>&1 >/dev/null) || fail "$check $page exited with $?"
    [ -z "$complaints" ] || fail "$check $page:"$'\n'"$complaints"
  done
done

# The usage text is the list of commands: "Listing   : hoardex /l [bigfile]".
usage=$("$hoardex" --help </dev/null)
words=$(sed -n 's/^[A-Za-z]* *: hoardex \([^ ]*\) .*/\1/p' <<<"$usage" | sort -u)
[ -n "$words" ] || fail "no command words in the usage text:"$'\n'"$usage"
for word in $words; do
  grep -q "^\.BI \"$word " "$src/packaging/hoardex.1.in" || fail "no entry for $word under COMMANDS in hoardex.1"
  grep -qF "[$word]=" "$src/packaging/hoardex.bash-completion" || fail "$word is not completed"
done

for entry in "$src/packaging/org.hoardex.modswitch.desktop" "$src/modswitch/assets/modswitch.desktop" \
             "$src/packaging/org.hoardex.browser.desktop"; do
  complaints=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry exited with $?"
  [ -z "$complaints" ] || fail "desktop-file-validate $entry:"$'\n'"$complaints"
done
# Offline: the screenshot's web address is checked for its form, not fetched.
for metainfo in "$src/packaging/org.hoardex.modswitch.metainfo.xml" "$src/packaging/org.hoardex.browser.metainfo.xml"; do
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
done
# The type the window's desktop entry opens is the one the package defines.
grep -q 'type="application/x-big-archive"' "$src/packaging/org.hoardex.browser.mime.xml" ||
  fail "org.hoardex.browser.mime.xml defines no application/x-big-archive"

grep -qF "hoardex-tools_${version}_amd64.deb" "$src/README.md" ||
  fail "the README does not name the package of version $version"
for metainfo in "$src/packaging/org.hoardex.modswitch.metainfo.xml" "$src/packaging/org.hoardex.browser.metainfo.xml"; do
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$(basename "$metainfo") names no release $version"
done

[ $status -eq 0 ] && echo "manual pages, completion, desktop entries and metadata checked for: $(echo $words)"
exit $status
