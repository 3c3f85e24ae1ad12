#!/usr/bin/env bash
# Makes a small demo game folder for the mod switcher and puts the program in it.
#   scripts/modswitch-demo.sh [FOLDER] [--run]
# FOLDER defaults to /tmp/modswitch-demo and must not exist yet. With --run the switcher is started there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=/tmp/modswitch-demo
run=0
for arg in "$@"; do
  case "$arg" in
    --run) run=1 ;;
    *) dir=$arg ;;
  esac
done
if [ -e "$dir" ]; then
  echo "$dir exists already; name a new folder or remove it first." >&2
  exit 1
fi

bin=${MODSWITCH_BIN:-$root/build/modswitch/modswitch}
if [ ! -x "$bin" ]; then
  echo "Building the switcher in $root/build ..."
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target modswitch -j"$(nproc)"
fi

# game FOLDER LIVE PARKED: the game's own file at its live name, the mod's file waiting at its parked name.
game() {
  mkdir -p "$dir/$1"
  [ -n "$2" ] && printf 'game file %s/%s\n' "$1" "$2" > "$dir/$1/$2"
  printf 'mod file for %s/%s\n' "$1" "${4:-$2}" > "$dir/$1/$3"
}

for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 24 25 26 27 28 29 32 33 34 35 36 37 38 39 41 42; do
  game data/gui/stad "$n.big" "zlmr$n.big"
done
game data/audio/chants CHANTS.BIN mCHANTS.BIN
game data/audio/music songlist.bin msonglist.bin
for n in 04 05 06; do game data "zdata_$n.big" "zlmr_$n.big"; done
game data/cmn dovo.db zlmr.db
for f in pol.db eng.db ger.db sweden.trm; do game data/cmn/fe "$f" "m$f"; done
# The back and kits live names are free while the mod is off.
for f in back0.big backl1.big backl2.big bl56.big; do game data/gui/back "" "m$f" "$f"; done
for f in 49_lgs.big 50_title.big; do game data/gui/intro "$f" "m$f"; done
for f in league.big stubs.big; do game data/gui/league "$f" "m$f"; done
for f in 76.big 56.big trophies.big; do game data/gui/team "$f" "m$f"; done
for n in 319 320 321 432 433 700 705 706 708 710 1440 1596 1597 1870 1871 1873 2022; do
  game data/gui/kits "" "mk$n.big" "k$n.big"
done

# The mod is off: the state file says 0.
printf '0\r\n' > "$dir/Value.dat"
cp "$bin" "$dir/modswitch"
cp "$root/modswitch/assets/modswitch.desktop" "$dir/"

echo "Demo game folder: $dir ($(find "$dir/data" -type f | wc -l) data files, mod off)"
echo "Try it:  cd $dir && ./modswitch"
echo "Then look at data/gui/stad: Install moves 1.big to kop1.big and zlmr1.big to 1.big; Reset undoes it."
if [ "$run" = 1 ]; then
  cd "$dir"
  exec ./modswitch
fi
