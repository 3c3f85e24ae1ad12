#!/usr/bin/env bash
# One change of a large archive, as a user (or the window, one call after another) makes it, against copying the
# archive and syncing the copy: whole processes side by side on the same archive in one run, ROUNDS times in turn
# (default 5), medians reported with the peak memory (maximum resident set) of each command. Each archive holds
# 1 GiB of game data (Freedoom's lumps, Debian package freedoom) in 100,000 members, then in 10,000, so that what a
# change costs can be seen to follow the directory and not the data. The page cache holds the archive (warm).
#   cp + sync      cp of the archive to a new file, then sync
#   /rn            one member renamed to a name of the same length (back and forth)
#   /rn longer     one member renamed to a name 40 characters longer (the directory grows)
#   /d             one member deleted (another one each round)
#   /i             a file of 4 KiB imported over an existing member (another one each round)
#   /e             one member exported to a new file
# The archive is tested (/t) at the end. Needs about 3 GB free in $CHANGE_DIR (default /var/tmp/hoardex-change).
# HOARDEX_BIN times another build of the tool (for the figures before a change).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench-lib.sh"
rounds=${ROUNDS:-5}
"$root/scripts/install-deps.sh" time freedoom
if [ -z "${HOARDEX_BIN:-}" ]; then
  "$root/scripts/build.sh" build-change -DCMAKE_BUILD_TYPE=Release -DHOARDEX_BUILD_TESTS=OFF \
    -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
fi
mkdir -p "$root/build-change"
g++ -O2 -std=c++20 -o "$root/build-change/make_game_archive" "$root/bench/workflow/make_game_archive.cpp"
hoardex=${HOARDEX_BIN:-$root/build-change/hoardex/main/hoardex}
wads=(/usr/share/games/doom/freedoom1.wad /usr/share/games/doom/freedoom2.wad)

work_in "${CHANGE_DIR:-/var/tmp/hoardex-change}"
head -c 4096 "${wads[1]}" >small.bin

# The name make_game_archive gives member I.
member() {
  local kinds=('art\textures' 'art\sprites' 'audio\sounds' 'data\maps' 'gui\menu')
  printf '%s\\set%03d\\lump%06d.bin' "${kinds[$(($1 % 5))]}" $((($1 / 5) % 200)) "$1"
}


for members in 100000 10000; do
  echo "Making an archive of 1 GiB in $members members ..."
  rm -f ./*.times
  big=game.big
  "$root/build-change/make_game_archive" "$big" "$members" $((1 << 30)) "${wads[@]}"
  renamed=$(member 7)
  same=${renamed%.bin}.dat
  longer=${renamed%.bin}-with-a-name-forty-characters-longer.bin
  for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds ..."
    warm "$big" && measure cp sh -c "cp $big copy.big && sync"
    rm -f copy.big
    # Back and forth, so that every round renames the same way.
    if ((round % 2)); then from=$renamed to=$same; else from=$same to=$renamed; fi
    warm "$big" && measure rn "$hoardex" /rn "$big" "$from" "$to"
    warm "$big" && measure rn-longer "$hoardex" /rn "$big" "$(member $((100 + round)))" "$(member $((100 + round)))$longer"
    warm "$big" && measure d "$hoardex" /d "$big" "$(member $((1000 + round)))"
    warm "$big" && measure i "$hoardex" /i "$big" "$(member $((2000 + round)))" small.bin
    rm -f out.bin
    warm "$big" && measure e "$hoardex" /e "$big" "$(member $((3000 + round)))" out.bin
  done
  "$hoardex" /t "$big" >t.out || true
  grep -q " 0 damaged" t.out || { echo "/t found damage:"; cat t.out; exit 1; }
  tail -n 1 t.out
  directory=$(od -An -tu1 -j12 -N4 "$big" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  echo
  echo "1 GiB in $members members, medians of $rounds rounds, seconds of whole runs; peak memory the largest of them"
  table_head cp+sync
  report "/rn one member" rn cp 0.05
  report "/rn one member, 40 bytes longer" rn-longer cp 0.05
  report "/d one member" d cp 0.05
  report "/i 4 KiB over a member" i cp 0.05
  report "/e one member" e cp 0.03
  echo "peak memory target: 16 MiB plus the directory ($directory bytes on disk = $((directory / 1024)) KiB)"
  echo
  rm -f "$big" out.bin
done
