#!/usr/bin/env bash
# Archive operations at scale, measured against the plain file tools:
#  1. one "/il" run importing 20,000 new 4 KiB members into an archive of
#     100,000 members, against cat of the same 20,000 files into one file;
#  2. "/r" of a 1 GiB archive of 100,000 members, against cp of it and sync;
#  3. "/l" and "/t" of an 18 MB archive of 2,000,000 records of empty members
#     with empty names, nothing but a directory: memory per record.
# Peak memory (maximum resident set) is reported for every run.
# Needs about 4 GB free in $SCALE_DIR (default /var/tmp/hoardex-scale).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" time
"$root/scripts/build.sh" build-scale -DCMAKE_BUILD_TYPE=Release -DHOARDEX_BUILD_TESTS=OFF \
  -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
g++ -O2 -std=c++20 -o "$root/build-scale/make_fixture" "$root/bench/scale/make_fixture.cpp"
hoardex="$root/build-scale/hoardex/main/hoardex"
fixture="$root/build-scale/make_fixture"

work=${SCALE_DIR:-/var/tmp/hoardex-scale}
rm -rf "$work"
mkdir -p "$work/src"
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Making the inputs ..."
"$fixture" archive base.big 100000 4096
"$fixture" sources src 20000 4096
"$fixture" archive rebuild.big 100000 10737
"$fixture" records records.big 2000000 0

# Warm the page cache the same way for both sides.
cat src/*.bin > /dev/null
cat base.big rebuild.big > /dev/null

cp base.big import.big
t0=$(now); cat src/*.bin > cat.out; t1=$(now)
cat_time=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
/usr/bin/time -f "%e %M" -o il.time "$hoardex" /il import.big src/list.txt > il.out
read -r il_time il_rss < il.time
tail -n 1 il.out

t0=$(now); cp rebuild.big copy.big && sync; t1=$(now)
cp_time=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
rm -f copy.big
sync
/usr/bin/time -f "%e %M" -o r.time "$hoardex" /r rebuild.big
read -r r_time r_rss < r.time
for command in l t; do
  /usr/bin/time -f "%e %M" -o "$command.time" "$hoardex" "/$command" records.big > /dev/null || true
done
read -r l_time l_rss < l.time
read -r t_time t_rss < t.time
perRecord() { awk -v k="$1" 'BEGIN { printf "%.0f", k * 1024 / 2000000 }'; }

directory=$(( $(od -An -tu1 -j12 -N4 rebuild.big | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }') ))

echo
printf "%-44s %10s %10s %8s %12s\n" "operation" "seconds" "baseline" "ratio" "peak KiB"
printf "%-44s %10s %10s %8s %12s\n" "/il 20,000 x 4 KiB into 100,000 members" "$il_time" "$cat_time" \
  "$(ratio "$il_time" "$cat_time")" "$il_rss"
printf "%-44s %10s %10s %8s %12s\n" "/r 1 GiB, 100,000 members" "$r_time" "$cp_time" \
  "$(ratio "$r_time" "$cp_time")" "$r_rss"
printf "%-44s %10s %10s %8s %12s\n" "/l 2,000,000 records" "$l_time" "" "" "$l_rss"
printf "%-44s %10s %10s %8s %12s\n" "/t 2,000,000 records" "$t_time" "" "" "$t_rss"
echo
echo "bytes per record: /l $(perRecord "$l_rss"), /t $(perRecord "$t_rss") (names empty)"
echo "targets: /il at most 5 x cat, /r at most 2 x (cp + sync), at most 64 bytes a record beyond the names;"
echo "directory of the rebuilt archive: $directory bytes, largest member: 10737 bytes"
