#!/usr/bin/env bash
# Installs what is missing, builds, and walks through both hoardex
# workflows (making a mod, changing a game archive) on copies of the shipped
# examples. Every result is checked; a wrong one ends the script with 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log="$root/build-demo.log"
echo "Installing what is missing and building (details in $log) ..."
if ! { "$root/scripts/install-deps.sh" && HOARDEX_BUILD_TARGET=hoardex "$root/scripts/build.sh" build; } >"$log" 2>&1; then
  tail -n 30 "$log"
  exit 1
fi
hoardex="$root/build/hoardex/main/hoardex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
cd "$work"

# Runs hoardex, shows its output and ends the script when the exit status
# differs from the one expected (the six first commands exit with 0 even on
# failure, so their output is checked as well).
run() {
  local want=$1
  shift
  local shown="\$ hoardex" arg
  for arg in "$@"; do
    case $arg in
      *[\\\ \*\?]*) shown+=" '$arg'" ;;
      *) shown+=" $arg" ;;
    esac
  done
  echo "$shown"
  local status=0
  "$hoardex" "$@" </dev/null >"$work/last.out" || status=$?
  cat "$work/last.out"
  if [ "$status" != "$want" ]; then echo "WRONG: exit status $status, expected $want"; exit 1; fi
}
expect() {
  if ! grep -qxF -- "$1" <(tr -d '\r' <"$work/last.out"); then echo "WRONG: no line '$1'"; exit 1; fi
}
expect_like() {
  if ! grep -qxE -- "$1" <(tr -d '\r' <"$work/last.out"); then echo "WRONG: no line like '$1'"; exit 1; fi
}
same() {
  if cmp -s "$1" "$2"; then echo "same: $1 and $2"; else echo "DIFFERENT: $1 and $2"; exit 1; fi
}
names() {
  local got
  got=$("$hoardex" /l "$1" </dev/null | sed 's/ *- [0-9A-F]\{8\} - .*//' | tr '\n' ' ')
  if [ "$got" != "$2 " ]; then echo "WRONG: $1 holds '$got', expected '$2 '"; exit 1; fi
}

echo
echo "##### Making a mod"
echo
echo "== 1. Create an archive and import the mod's files from a list file (two of them packed)"
cat import.lst
run 0 /n mymod.big
run 0 /il mymod.big import.lst
expect "Processed 4 files (4 sucessful, 0 failed)"

echo
echo "== 2. Test it (nothing damaged; a rebuild would reclaim a few bytes) and list it: packed members carry (c)"
run 0 /t mymod.big
expect_like "Tested 4 members: [0-9]+ findings, 0 damaged"
run 0 /l mymod.big
names mymod.big 'data\teams.csv audio\chants.lst gui\menu\strings.txt data\commentary.txt'

echo
echo "== 3. Export them back with a list file, and extract them into a folder; compare with the files"
mkdir out
run 0 /el mymod.big export.lst
expect "Processed 4 files (4 sucessful, 0 failed)"
run 0 /x mymod.big check
expect "Extracted 4 members (0 failed, 0 skipped)"
for pair in teams.csv:data/teams.csv chants.lst:audio/chants.lst strings.txt:gui/menu/strings.txt \
            commentary.txt:data/commentary.txt; do
  same "mod/${pair%%:*}" "out/${pair%%:*}"
  same "mod/${pair%%:*}" "check/${pair#*:}"
done

echo
echo "== 4. The same mod from a folder laid out as the names are, with one /a, and extracted back"
mkdir -p mymod/data mymod/audio mymod/gui/menu
cp mod/teams.csv mod/commentary.txt mymod/data/
cp mod/chants.lst mymod/audio/
cp mod/strings.txt mymod/gui/menu/
run 0 /a folder.big mymod /c
expect "Processed 4 files (4 sucessful, 0 failed)"
run 0 /t folder.big
expect "Tested 4 members: 0 findings, 0 damaged"
run 0 /l folder.big
names folder.big 'audio\chants.lst data\commentary.txt data\teams.csv gui\menu\strings.txt'
run 0 /x folder.big folder
diff -r mymod folder || { echo "DIFFERENT: mymod/ and folder/"; exit 1; }
echo "same: every file of mymod/ and folder/"

echo
echo "##### Changing a game archive"
echo
cp sample.big game.big
cp sample.big game-original.big
echo "== 5. List it, and extract the members to change into a folder"
run 0 /l game.big
run 0 /x game.big work 'data\*'
expect "Extracted 2 members (0 failed, 0 skipped)"

echo
echo "== 6. Change a file, keep only what changed, and add the folder back under the same names"
sed -i 's/Rovers,12/Rovers,14/' work/data/teams.csv
rm work/data/readme.txt
run 0 /a game.big work/data 'data\'
expect 'Successfully imported data\teams.csv to work/data/teams.csv'
expect "Processed 1 files (1 sucessful, 0 failed)"

echo
echo "== 7. Rename one member and delete another"
run 0 /rn game.big 'data\readme.txt' 'data\readme.old'
expect 'Successfully renamed data\readme.txt to data\readme.old'
run 0 /d game.big 'audio\*'
expect 'Successfully deleted audio\chants.lst'

echo
echo "== 8. Test it: the changes left free space that a rebuild reclaims"
run 0 /t game.big
expect "Tested 3 members: 1 findings, 0 damaged"

echo
echo "== 9. Rebuild: sorted by name, holes removed, every member on a multiple of 16"
before=$(stat -c %s game.big)
run 0 /r game.big
echo "size before: $before bytes, after: $(stat -c %s game.big) bytes"
[ "$(stat -c %s game.big)" -lt "$before" ] || { echo "WRONG: the rebuild reclaimed nothing"; exit 1; }

echo
echo "== 10. Test and list it again, and check every member's bytes"
run 0 /t game.big
expect "Tested 3 members: 0 findings, 0 damaged"
run 0 /l game.big
names game.big 'data\readme.old data\teams.csv gui\menu\strings.txt'
run 0 /x game.big result
run 0 /x game-original.big original
same work/data/teams.csv result/data/teams.csv
grep -q 'Rovers,14' result/data/teams.csv || { echo "WRONG: the change is not in data\\teams.csv"; exit 1; }
same original/data/readme.txt result/data/readme.old
same original/gui/menu/strings.txt result/gui/menu/strings.txt
[ ! -e result/audio ] || { echo "WRONG: audio\\chants.lst is still there"; exit 1; }

echo
echo "Both workflows gave what they should."
