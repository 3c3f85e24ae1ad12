#!/usr/bin/env bash
# Completes hoardex command lines in a folder of archives, lists and other files, the way bash does when
# Tab is pressed, and compares what is offered.
#   completion_test.sh COMPLETION_SCRIPT HOARDEX
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
# Member names come from the program itself.
bin=$(cd "$(dirname "$2")" && pwd)
PATH=$bin:$PATH

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir mods
touch game.big OTHER.BIG import.lst notes.txt
# An archive with members, out of the way of the file cases.
hoardex /n mods/m.big >/dev/null
for name in 'data\teams.csv' 'data\two words.txt' 'audio\chants.lst' 'per%cent'; do
    hoardex /i mods/m.big "$name" notes.txt >/dev/null
done

# offered WORD...: what Tab offers after the words, the last one being the word being typed.
offered() {
  COMP_WORDS=(hoardex "$@")
  COMP_CWORD=$#
  COMP_LINE="hoardex $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _hoardex hoardex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

failed=0
while IFS='|' read -r line expected; do
  eval "words=($line)"
  got=$(offered "${words[@]}" 2>&1)
  if [ "${got% }" != "$expected" ]; then
    echo "FAILED: hoardex $line<Tab> offered '${got% }', expected '$expected'"
    failed=$((failed + 1))
  fi
done <<'CASES'
''|--help --version /a /cmp /d /e /el /i /il /l /lt /lv /n /r /rn /t /u /x
/i|/i /il
/e|/e /el
-|--help --version
/y ''|
/l ''|OTHER.BIG game.big mods
/l g|game.big
/l O|OTHER.BIG
/l game.big ''|
/r game.big ''|
/il game.big ''|OTHER.BIG game.big import.lst mods notes.txt
/el game.big i|import.lst
/i game.big ''|
/i game.big 'data\x.txt' n|notes.txt
/i game.big 'data\x.txt' notes.txt ''|/c /c9
/i game.big 'data\x.txt' notes.txt /c9 ''|
/i game.big 'data\x.txt' notes.txt /c ''|
/e game.big 'data\x.txt' ''|OTHER.BIG game.big import.lst mods notes.txt
/e game.big 'data\x.txt' out.txt ''|
/n ''|OTHER.BIG game.big mods
/n game.big ''|
/a game.big ''|mods
/a game.big mods ''|/c /c9
/a game.big mods /c ''|
/a game.big mods 'data\' ''|/c /c9
/a game.big mods 'data\' /c9 ''|
/d game.big ''|
/d game.big 'data\*' ''|
/rn game.big 'data\x.txt' ''|
/x ''|OTHER.BIG game.big mods
/x game.big ''|mods
/x game.big m|mods
/x game.big mods ''|
/x game.big mods '*.txt' ''|
/t ''|OTHER.BIG game.big mods
/t game.big ''|
/e mods/m.big ''|audio\\chants.lst data\\teams.csv data\\two\ words.txt per%cent
/e mods/m.big 'data\\t'|data\\teams.csv data\\two\ words.txt
/e mods/m.big "'data\te"|data\\teams.csv
/d mods/m.big ''|audio/chants.lst data/teams.csv data/two\ words.txt per%cent
/d mods/m.big audio/chants.lst data/|data/teams.csv data/two\ words.txt
/d mods/m.big "'data/tw"|data/two\ words.txt
/rn mods/m.big p|per%cent
/rn mods/m.big data/teams.csv ''|
/x mods/m.big out a|audio/chants.lst
/x mods/m.big out a nosuch ''|audio/chants.lst data/teams.csv data/two\ words.txt per%cent
/d game.big ''|
/u ''|OTHER.BIG game.big mods
/u game.big ''|mods
/u game.big mods ''|/c /c9 /dry
/u game.big mods /c ''|/dry
/u game.big mods /dry ''|/c /c9
/u game.big mods /dry /c9 ''|
/cmp game.big ''|OTHER.BIG game.big import.lst mods notes.txt
/cmp game.big OTHER.BIG ''|
/lv ''|OTHER.BIG game.big mods
/lt game.big ''|
CASES
[ $failed -eq 0 ] && echo "completion: every case offered what it should"
exit $((failed > 0))
