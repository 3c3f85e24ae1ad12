#!/usr/bin/env bash
# The archive commands as a user runs them, against the file tools that do the same work, whole processes side
# by side on the same data in one run, ROUNDS times in turn (default 5); medians are reported, with the peak
# memory (maximum resident set) of each command:
#   /a  of a folder of 20,000 files of 4 KiB into a new archive        against tar -cf of the same folder
#   /x  of a 1 GiB archive of 100,000 members into an empty folder   against tar -xf of a tar of the same files
#   /t  of the same archive (plain members)                           against cat of the archive to /dev/null,
#       with the archive in the page cache, and read from the disk (dropped from the cache before each run)
# The members are game data: the lumps of the Freedoom WADs (Debian package freedoom), cut to sizes around
# 10.7 KiB, in 1,000 folders, listed in shuffled name order. The extracted trees of /x and tar are compared.
# The files for /a are the first 80 MB of the extracted members cut into 4 KiB pieces, in 20 folders; the
# archive /a makes is extracted again and compared with them.
# Needs about 4 GB free in $WORKFLOW_DIR (default /var/tmp/hoardex-workflow).
#
# To add a command: make its input in "Making the inputs", then one more `measure` pair in the rounds loop
# and one more `report` line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench-lib.sh"
rounds=${ROUNDS:-5}
"$root/scripts/install-deps.sh" time freedoom
"$root/scripts/build.sh" build-workflow -DCMAKE_BUILD_TYPE=Release -DHOARDEX_BUILD_TESTS=OFF \
  -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
g++ -O2 -std=c++20 -o "$root/build-workflow/make_game_archive" "$root/bench/workflow/make_game_archive.cpp"
hoardex="$root/build-workflow/hoardex/main/hoardex"
wads=(/usr/share/games/doom/freedoom1.wad /usr/share/games/doom/freedoom2.wad)

work_in "${WORKFLOW_DIR:-/var/tmp/hoardex-workflow}"

echo "Making the inputs ..."
members=100000
"$root/build-workflow/make_game_archive" game.big $members $((1 << 30)) "${wads[@]}"
"$hoardex" /x game.big tree >/dev/null
tar -cf tree.tar -C tree .
mkdir add
# cat stops early, on a closed pipe, once head has what it needs.
(find tree -type f | LC_ALL=C sort | head -n 20000 | xargs cat || true) | head -c $((20000 * 4096)) | split -b 4096 -d -a 5 - add/f
for ((d = 0; d < 20; d++)); do
  folder=$(printf "add/d%02d" "$d")
  mkdir "$folder"
  mv add/f$(printf "%02d" "$d")??? "$folder"/
done
rm -rf tree

# A fresh, empty folder for an extraction.
fresh() { rm -rf "$1" && mkdir "$1"; }

# Both sides start with their input in the page cache (warm) or both without it (cold).
cold() { for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none; done; }

for ((round = 1; round <= rounds; round++)); do
  echo "Round $round of $rounds ..."
  rm -f add.tar && warm add/*/* && measure tar-c tar -cf add.tar -C add .
  rm -f add.big && warm add/*/* && measure hoardex-a "$hoardex" /a add.big add
  if ((round == 1)); then
    fresh x.add && "$hoardex" /x add.big x.add >/dev/null
    diff -r add x.add >/dev/null || { echo "/a then /x gave another tree"; exit 1; }
    rm -rf x.add
  fi
  fresh x.tar && warm tree.tar && measure tar-x tar -xf tree.tar -C x.tar
  fresh x.hoardex && warm game.big && measure hoardex-x "$hoardex" /x game.big x.hoardex
  if ((round == 1)); then
    diff -r x.tar x.hoardex >/dev/null || { echo "/x and tar -xf extracted different trees"; exit 1; }
  fi
  rm -rf x.tar x.hoardex
  warm game.big && measure cat cat game.big
  warm game.big && measure hoardex-t "$hoardex" /t game.big
  cold game.big && measure cat-cold cat game.big
  cold game.big && measure hoardex-t-cold "$hoardex" /t game.big
done
grep -q "0 damaged" hoardex-t.out || { echo "/t found damage:"; cat hoardex-t.out; exit 1; }

directory=$(od -An -tu1 -j12 -N4 game.big | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
# What the engine holds of the directory: one 280-byte record per member.
held=$((members * 280 / 1024))
echo
echo "medians of $rounds rounds, seconds of whole runs; peak memory is the largest of the rounds"
table_head baseline
report "/a 20,000 files of 4 KiB vs tar -cf" hoardex-a tar-c 1.5
report "/x 1 GiB, $members members vs tar -xf" hoardex-x tar-x 1.5
report "/t 1 GiB, $members plain members vs cat" hoardex-t cat 1.5
report "  the same, read from the disk" hoardex-t-cold cat-cold 1.5
echo
echo "peak memory target: 64 MiB plus the directory held in memory ($held KiB; on disk $directory bytes)"
echo "  = $((65536 + held)) KiB (for /a: $((65536 + 20000 * 280 / 1024)) KiB)"
