#!/usr/bin/env bash
# Installs what is missing, builds, and walks through the whole hoardex
# workflow on a copy of the shipped example archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log="$root/build-demo.log"
echo "Installing what is missing and building (details in $log) ..."
if ! { "$root/scripts/install-deps.sh" && "$root/scripts/build.sh" build; } >"$log" 2>&1; then
  tail -n 30 "$log"
  exit 1
fi
hoardex="$root/build/hoardex/main/hoardex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
cd "$work"

echo
echo "== 1. List the example archive"
"$hoardex" /l sample.big

echo
echo "== 2. Import from a list file: two replacements, one packed replacement, one new packed member"
"$hoardex" /il sample.big import.lst

echo
echo "== 3. List again: packed members carry (c)"
"$hoardex" /l sample.big

echo
echo "== 4. Export them back with a list file and compare with the originals"
mkdir out
"$hoardex" /el sample.big export.lst
for f in teams.csv chants.lst strings.txt commentary.txt; do
  if cmp -s "mod/$f" "out/$f"; then echo "same: $f"; else echo "DIFFERENT: $f"; exit 1; fi
done

echo
echo "== 5. Test it: the imports left holes that a rebuild reclaims, nothing is damaged"
"$hoardex" /t sample.big

echo
echo "== 6. Extract every member into a folder, in subfolders from the names, and compare"
"$hoardex" /x sample.big unpacked
for pair in data/teams.csv:teams.csv audio/chants.lst:chants.lst gui/menu/strings.txt:strings.txt \
            data/commentary.txt:commentary.txt; do
  if cmp -s "unpacked/${pair%%:*}" "mod/${pair#*:}"; then echo "same: ${pair%%:*}"; else echo "DIFFERENT: ${pair%%:*}"; exit 1; fi
done

echo
echo "== 7. Rebuild: sorted by name, holes removed, every member on a multiple of 16"
before=$(stat -c %s sample.big)
"$hoardex" /r sample.big
echo "size before: $before bytes, after: $(stat -c %s sample.big) bytes"

echo
echo "== 8. List the rebuilt archive, and test it again: nothing left to reclaim"
"$hoardex" /l sample.big
"$hoardex" /t sample.big
