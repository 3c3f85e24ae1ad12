#!/usr/bin/env bash
# A fuzzing campaign: builds the libFuzzer targets with clang into
# build-fuzz/, runs each in turn on one core for the time given, keeps what
# it found in a corpus that the next campaign goes on from (minimised after
# each run), and prints each target's executions and executions per second
# (of the clock, and of the processor time it had).
#
#   scripts/fuzz.sh [seconds] [target[:seconds] ...]
#
# seconds: per target (default 60); a target may name its own. Targets:
# archive listfile paths unpack roundtrip strong (default: all). Example:
#   scripts/fuzz.sh 300 archive:2400 unpack roundtrip strong listfile paths
#
# Kept corpus: build-fuzz/corpus/<target>; the committed seeds in
# fuzz/corpus/<target> are read only. Crashes land in
# build-fuzz/findings/<target>/; a finding worth keeping becomes a file in
# fuzz/corpus/<target>, replayed by the test suite. FUZZ_MAX_LEN sets the
# longest input (default 4096); FUZZ_JOBS the build jobs (default 1).
#
# FUZZ_SANITIZERS: the sanitizers of the campaign's build (default
# address,undefined; empty for none, which runs several times as fast). A
# lighter campaign builds into build-fuzz-<sanitizers, or lite for none> and
# replays what it kept under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz after each target.
#
# FUZZ_FLAGS: more libFuzzer flags for every target. A large kept corpus can
# leave libFuzzer's entropic schedule weighing rare features for most of each
# input's time (seen: 87% of the archive target's, at 260 inputs a second);
# FUZZ_FLAGS=-entropic=0 then runs the plain schedule at full speed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all=(archive listfile paths unpack roundtrip strong)
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
requests=("$@")
[ ${#requests[@]} -gt 0 ] || requests=("${all[@]}")
dir="$root/build-fuzz"
full="address,undefined"
sanitizers=${FUZZ_SANITIZERS-$full}
run_dir=$dir
[ "$sanitizers" = "$full" ] || run_dir="$dir-${sanitizers:-lite}"
maxlen=${FUZZ_MAX_LEN:-4096}

targets=()
for request in "${requests[@]}"; do
  t=${request%%:*}
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown target: $t (one of: ${all[*]})" >&2; exit 2; }
  targets+=("$t")
done

build() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$1" -DHOARDEX_FUZZ=ON -DHOARDEX_BUILD_MODSWITCH=OFF \
    -DHOARDEX_FUZZ_SANITIZERS="$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$1" -j"${FUZZ_JOBS:-1}" --target $(printf 'fuzz_%s ' "${targets[@]}")
}
build "$run_dir" "$sanitizers"
[ "$run_dir" = "$dir" ] || build "$dir" "$full"

summary=()
status=0
for request in "${requests[@]}"; do
  t=${request%%:*}
  time=$seconds
  [[ $request == *:* ]] && time=${request#*:}
  corpus="$dir/corpus/$t"
  findings="$dir/findings/$t"
  log="$dir/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$dir/logs"
  echo "== fuzz_$t for ${time}s"
  # -close_fd_mask=1: the commands' console lines would only slow the run.
  # Processor time too: on a shared machine the rate per second of the
  # processor's own time is the one that compares.
  /usr/bin/time -o "$log.time" -f '%U %S' \
    "$run_dir/fuzz/fuzz_$t" -max_total_time="$time" -max_len="$maxlen" -print_final_stats=1 -close_fd_mask=1 \
    ${FUZZ_FLAGS:-} -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=1
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
  cpu=$(awk 'END {printf "%.0f", $1 + $2}' "$log.time")
  cpurate=$(awk -v r="${runs:-0}" -v c="$cpu" 'BEGIN {printf "%.0f", (c > 0 ? r / c : 0)}')
  crashes=$(grep -c "^artifact_prefix\|Test unit written to" "$log" || true)
  [ "$crashes" -eq 0 ] || { grep -A2 "ERROR\|archive_fuzz:\|SUMMARY" "$log" | head -20; status=1; }
  # Minimise: keep only the inputs that add coverage.
  fresh="$dir/corpus/$t.min"
  rm -rf "$fresh" && mkdir -p "$fresh"
  if "$run_dir/fuzz/fuzz_$t" -merge=1 -max_len="$maxlen" -close_fd_mask=1 "$fresh" "$corpus" >"$log.merge" 2>&1; then
    rm -rf "$corpus" && mv "$fresh" "$corpus"
  else
    rm -rf "$fresh"
  fi
  # What a lighter build kept, under the full sanitizers.
  if [ "$run_dir" != "$dir" ] && ! "$dir/fuzz/fuzz_$t" -runs=0 -close_fd_mask=1 -artifact_prefix="$findings/" \
      "$corpus" >"$log.replay" 2>&1; then
    grep -A2 "ERROR\|archive_fuzz:\|SUMMARY" "$log.replay" | head -20
    crashes=$((crashes + 1))
    status=1
  fi
  kept=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-10s %8ss %8ss %14s %10s %12s %8s %6s' "$t" "$time" "$cpu" "${runs:-?}" "${rate:-?}" \
    "$cpurate" "$kept" "$crashes")")
done

echo
printf '%-10s %9s %9s %14s %10s %12s %8s %6s\n' target time cpu executions exec/s exec/cpu-s corpus crashes
printf '%s\n' "${summary[@]}"
exit $status
