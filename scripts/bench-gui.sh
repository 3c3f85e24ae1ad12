#!/usr/bin/env bash
# The archive window on a 1 GiB archive of 100,000 members with one packed text member of almost 15 MiB, in
# one run: from asking to open it to a painted list, cold (the archive dropped from the page cache) and warm
# (median of 5), beside "hoardex /l" of the same archive (median of 5); scrolling a page and typing a filter a
# letter at a time; the preview of the packed member; the window's peak memory against 64 MiB plus twice the
# directory. Needs about 1.1 GB free in $GUI_BENCH_DIR (default /var/tmp/hoardex-gui-bench).
#   scripts/bench-gui.sh            JOBS=n to choose the build's parallelism (default: all cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" libbenchmark-dev zlib1g-dev liblz4-dev libzstd-dev
cmake -S "$root" -B "$root/build-bench" -DHOARDEX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DHOARDEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --target window_bench hoardex -j"${JOBS:-$(nproc)}" >/dev/null
g++ -O2 -std=c++20 -o "$root/build-bench/make_fixture" "$root/bench/scale/make_fixture.cpp"
bench=$root/build-bench/bench/window_bench
hoardex=$root/build-bench/hoardex/main/hoardex

work=${GUI_BENCH_DIR:-/var/tmp/hoardex-gui-bench}
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Making the archive ..."
"$root/build-bench/make_fixture" archive big.big 100000 10737
awk 'BEGIN { for (i = 0; i < 240000; i++) printf "%06d The commentary line of a match, with a score of %d to %d.\n", i, i % 7, i % 5 }' \
  > commentary.txt
truncate -s 15000000 commentary.txt
"$hoardex" /i big.big 'data\commentary.txt' commentary.txt /c > /dev/null
directory=$(od -An -tu1 -j12 -N4 big.big | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) }')
echo "archive: $(stat -c %s big.big) bytes, directory $directory bytes"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
window() { QT_QPA_PLATFORM=offscreen "$bench" big.big 'member01234' 'data\commentary.txt' 2>/dev/null; }

echo "--- cold (the archive dropped from the page cache)"
dd if=big.big iflag=nocache count=0 status=none
window | head -n 1
echo "--- warm, median of 5"
for i in 1 2 3 4 5; do window > "run$i.txt"; done
for i in 1 2 3 4 5; do awk '/open to painted list/ { print $5 }' "run$i.txt"; done | median |
  awk '{ printf "%-22s %7.1f ms\n", "open to painted list", $1 }'
for i in 1 2 3 4 5; do
  s=$(date +%s.%N); "$hoardex" /l big.big > /dev/null; e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN { print (e - s) * 1000 }'
done | median | awk '{ printf "%-22s %7.1f ms\n", "beside: hoardex /l", $1 }'
echo "--- the last warm run"
cat run5.txt
awk -v d="$directory" 'BEGIN { printf "%-22s %7.1f MiB  (64 MiB + twice the directory)\n", "memory target", 64 + 2 * d / 1048576 }'
