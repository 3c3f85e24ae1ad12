#!/usr/bin/env bash
# Builds the codec's libFuzzer targets with clang into build-fuzz/ and runs
# each for the given number of seconds (default 60).
#   scripts/fuzz.sh [seconds] [target ...]     targets: unpack roundtrip strong
# New inputs go to build-fuzz/corpus/<target>; the committed seeds in
# fuzz/corpus/<target> are read only. Crashes land in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(unpack roundtrip strong)
dir="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DHOARDEX_FUZZ=ON -DHOARDEX_BUILD_MODSWITCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j1 --target $(printf 'fuzz_%s ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  echo "== fuzz_$t for ${seconds}s"
  "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$t/" "$dir/corpus/$t" "$root/fuzz/corpus/$t" || status=1
done
exit $status
