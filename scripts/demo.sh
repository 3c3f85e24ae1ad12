#!/usr/bin/env bash
# Installs what is missing, builds, and runs hoardex on the shipped example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build
hoardex="$root/build/hoardex/main/hoardex"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/sample.big" "$work/"
cd "$work"
echo "== Listing sample.big"
"$hoardex" /l sample.big
