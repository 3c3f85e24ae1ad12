#!/usr/bin/env bash
# Writes the console examples of README.md and of the manual page from runs of hoardex on the shipped example
# files, so that what they show is what the tool prints; with --check, changes nothing and fails (showing the
# difference) when they are out of date.
#   scripts/readme-examples.sh [--check] HOARDEX
# An example is a code block right after a marker: in README.md an indented block after
# "<!-- example: SETUP -->", in the manual page a .EX block after '.\" example: SETUP'. Each runs in a fresh copy
# of examples/: first SETUP (shell commands the reader does not see), then every "$ " line of the block in turn;
# the lines after each are replaced by what it prints (standard output and error, lines without CR or trailing
# blanks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
[ $# -eq 1 ] || { echo "usage: $0 [--check] HOARDEX" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$bin" ] || { echo "$bin is not a program" >&2; exit 2; }
hoardex() { "$bin" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# How a line of the page is written from the text a run shows, and read back: nothing for README.md; roff's
# escapes for the manual page.
to_page() { if [ "$style" = roff ]; then sed -e 's/\\/\\(rs/g' -e 's/-/\\-/g' -e "s/'/\\\\(aq/g"; else cat; fi; }
from_page() {
  if [ "$style" = roff ]; then
    sed -e 's/\\(rs/\\/g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\(ti/~/g'
  else cat; fi
}

# Runs one example: its setup, then each command; prints the block as it should read.
run_block() {
  local setup=$1 indent=$2 line command
  rm -rf "$work/run" && cp -r "$root/examples" "$work/run"
  (cd "$work/run" && eval "$setup") </dev/null >/dev/null 2>&1 || { echo "setup failed: $setup" >&2; exit 1; }
  while IFS= read -r line; do
    printf '%s%s\n' "$indent" "$line"
    command=$(printf '%s\n' "${line#\$ }" | from_page)
    (cd "$work/run" && eval "$command") </dev/null 2>&1 | tr -d '\r' | sed 's/ *$//' | to_page | sed "s/^/$indent/" ||
      true
  done
}

# The page with every example written anew.
regenerate() {
  local page=$1 line setup="" in_block=false commands=() start_marker
  if [ "$style" = roff ]; then start_marker='^\.\\" example:?(.*)$'; else start_marker='^<!-- example:?(.*) -->$'; fi
  while IFS= read -r line || [ -n "$line" ]; do
    if $in_block; then
      if { [ "$style" = roff ] && [ "$line" = .EE ]; } || { [ "$style" = markdown ] && [[ $line != "    "* ]]; }; then
        printf '%s\n' "${commands[@]}" | run_block "$setup" "$([ "$style" = markdown ] && echo '    ')"
        in_block=false
        printf '%s\n' "$line"
      elif [[ ${line#    } == '$ '* ]]; then
        commands+=("${line#    }")
      fi
      continue
    fi
    printf '%s\n' "$line"
    if [[ $line =~ $start_marker ]]; then
      setup=${BASH_REMATCH[1]}
      commands=()
      # The block starts after the marker (and, in README.md, one blank line).
      IFS= read -r line
      printf '%s\n' "$line"
      if [ "$style" = markdown ]; then
        [ -z "$line" ] || { echo "$page: no blank line after the example marker" >&2; exit 1; }
        IFS= read -r line
        [[ $line == '    $ '* ]] || { echo "$page: an example block starts with a command" >&2; exit 1; }
        commands+=("${line#    }")
      else
        [ "$line" = .EX ] || { echo "$page: no .EX after the example marker" >&2; exit 1; }
      fi
      in_block=true
    fi
  done <"$page"
  $in_block && { echo "$page: the last example block does not end" >&2; exit 1; }
  return 0
}

status=0
for page in README.md packaging/hoardex.1.in; do
  case $page in *.md) style=markdown ;; *) style=roff ;; esac
  regenerate "$root/$page" >"$work/new"
  if $check; then
    diff -u "$root/$page" "$work/new" --label "$page" --label "$page as the examples run" || status=1
  elif ! cmp -s "$root/$page" "$work/new"; then
    cp "$work/new" "$root/$page"
    echo "wrote $page"
  fi
done
[ $status -eq 0 ] || echo "Out of date: run scripts/readme-examples.sh $1" >&2
exit $status
