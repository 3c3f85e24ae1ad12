#!/usr/bin/env bash
# Worker threads of the batches: "hoardex /il" (a list file) and "hoardex /a"
# (a folder) with /c on 2,000 game-data files, HOARDEX_THREADS=1 against the
# default (one thread per core), whole runs, medians of 5 (each round runs
# every contender once, in turn). Checks that both give the same archive.
#
#   scripts/bench-threads.sh [rounds]
#   HOARDEX_BIN=path/to/hoardex scripts/bench-threads.sh
#
# The files are the first 2,000 non-empty regular files, in byte order of
# their paths, of the games' data in the game-data corpus tree
# (usr/share/games of scripts/game-corpus.sh): sprites and tiles (.png),
# rulesets, tilesets, scenarios, levels, sounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
"$root/scripts/install-deps.sh" gzip
cmake -S "$root" -B "$root/build-bench" -DHOARDEX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DHOARDEX_BUILD_TESTS=OFF -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target hoardex >/dev/null
hoardex=${HOARDEX_BIN:-$root/build-bench/hoardex/main/hoardex}

corpus=$("$root/scripts/game-corpus.sh")
work=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir batch
(cd "$corpus/tree" && find ./usr/share/games -type f -size +0) | LC_ALL=C sort >all
head -n 2000 all >files
while IFS= read -r f; do
  mkdir -p "batch/$(dirname "$f")"
  cp "$corpus/tree/$f" "batch/$f"
done <files
count=$(wc -l <files)
bytes=$(cd batch && find . -type f -printf '%s\n' | awk '{s += $1} END {print s}')
# The list file: member name, source, /c.
sed 's|^\./||' files | awk '{ name = $0; gsub("/", "\\", name); printf "\"%s\" \"batch/%s\" /c\r\n", name, $0 }' >batch.list
printf 'BIGF\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10' >empty.big
cat batch.list >/dev/null
find batch -type f -exec cat {} + >/dev/null

run_time() {
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >/dev/null 2>err.out; } 2>time.out
  awk '{ printf "%s/%.3f", $1, $2 + $3 }' time.out
}
median() { tr ' ' '\n' | grep -v '^$' | cut -d/ -f"$1" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

il() { cp empty.big "$2" && run_time env HOARDEX_THREADS="$1" "$hoardex" /il "$2" batch.list; }
add() { rm -f "$2" && run_time env HOARDEX_THREADS="$1" "$hoardex" /a "$2" batch /c; }

declare -A t=()
for ((r = 0; r < rounds; r++)); do
  t[il1]+=" $(il 1 il1.big)"
  t[il]+=" $(il "" il.big)"
  t[a1]+=" $(add 1 a1.big)"
  t[a]+=" $(add "" a.big)"
done
cmp -s il1.big il.big || { echo "/il: the archives of one thread and of all differ" >&2; exit 1; }
cmp -s a1.big a.big || { echo "/a: the archives of one thread and of all differ" >&2; exit 1; }
declare -A w=() p=()
for k in "${!t[@]}"; do
  w[$k]=$(median 1 <<<"${t[$k]}")
  p[$k]=$(median 2 <<<"${t[$k]}")
done
cores=$(nproc)
echo "== $count files, $bytes bytes; archive $(stat -c %s a.big) bytes; $cores cores; medians of $rounds"
echo "   wall/processor seconds: /il one thread ${w[il1]}/${p[il1]}, all ${w[il]}/${p[il]};" \
  "/a one thread ${w[a1]}/${p[a1]}, all ${w[a]}/${p[a]}"
echo
echo "| command | one thread, s | $cores threads, s | speed-up (wanted >= 1.7 on 2 cores) |"
echo "|---|---:|---:|---:|"
echo "| /il ... /c | ${w[il1]} | ${w[il]} | $(ratio "${w[il1]}" "${w[il]}") |"
echo "| /a ... /c | ${w[a1]} | ${w[a]} | $(ratio "${w[a1]}" "${w[a]}") |"
