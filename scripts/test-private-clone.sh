#!/usr/bin/env bash
# Clones the repository's committed state into a folder that only its owner can enter (as a clone in root's
# home folder is) and runs the README's two commands there, as a new user would: the demo, then the whole test
# suite, Windows part included. Nothing that runs as another user may depend on entering that folder. CI runs
# this, so that one pass of each build proves the private clone as well.
#   scripts/test-private-clone.sh [--skip-windows]     --skip-windows leaves out the Windows builds and Wine
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
skip_windows=0
[ "${1:-}" = --skip-windows ] && skip_windows=1

private=$(mktemp -d)  # mode 700
trap 'rm -rf "$private"' EXIT
[ -z "$(git -C "$root" status --porcelain)" ] || echo "note: changes not committed are not part of the clone" >&2
git clone -q "$root" "$private/hoardex"
cd "$private/hoardex"
echo "=== private clone in $private (mode $(stat -c %a "$private")), commit $(git rev-parse --short HEAD)"

started=$(date +%s)
echo "=== ./scripts/demo.sh"
./scripts/demo.sh >demo.out 2>&1 || { tail -n 40 demo.out; echo "demo failed in the private clone" >&2; exit 1; }
tail -n 3 demo.out
echo "=== demo passed in $(( $(date +%s) - started ))s"

started=$(date +%s)
echo "=== ./scripts/test.sh"
HOARDEX_SKIP_WINDOWS=$skip_windows ./scripts/test.sh </dev/null
echo "=== the README's two commands passed in a private clone (tests: $(( $(date +%s) - started ))s)"
