# What the benchmark scripts share; sourced, never run on its own.

# measure NAME COMMAND...: one whole run, after earlier writes are on disk; appends "seconds peak-KiB" to
# NAME.times. The timer is a small program of ours (built on first use): timing from the shell with date and
# /usr/bin/time adds some 30 ms of forks to every run.
measure() {
  local name=$1
  shift
  if [ -z "${timer:-}" ]; then
    timer=$(mktemp -d)/timed_run
    g++ -O2 -o "$timer" "$(dirname "${BASH_SOURCE[0]}")/../bench/workflow/timed_run.cpp"
  fi
  sync
  "$timer" "$name.times" "$@" >"$name.out" 2>&1 || { echo "$name failed:"; cat "$name.out"; exit 1; }
}
# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Reads the files once, so that the page cache holds them.
warm() { cat "$@" >/dev/null; }
# work_in DIR: makes DIR an empty folder, works in it, and removes it when the script ends.
work_in() {
  rm -rf "$1"
  mkdir -p "$1"
  trap "rm -rf '$1'" EXIT
  cd "$1"
}
# report LABEL OURS THEIRS TARGET: one line of the table: the medians of OURS.times and THEIRS.times, their
# ratio, the target ratio and the peak memory of each (the largest of the rounds). table_head BASELINE heads it.
table_head() { printf "%-46s %9s %9s %7s %7s %10s %10s\n" "" "hoardex" "$1" "ratio" "target" "peak KiB" "base KiB"; }
report() {
  local label=$1 ours=$2 theirs=$3 target=$4
  local a b
  a=$(cut -d' ' -f1 "$ours.times" | median)
  b=$(cut -d' ' -f1 "$theirs.times" | median)
  printf "%-46s %9s %9s %7s %7s %10s %10s\n" "$label" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')" \
    "$target" "$(cut -d' ' -f2 "$ours.times" | sort -n | tail -n 1)" "$(cut -d' ' -f2 "$theirs.times" | sort -n | tail -n 1)"
}
