#!/usr/bin/env bash
# Configures and builds into the folder given as the first argument (default
# build/); further arguments go to cmake's configure step. HOARDEX_BUILD_TARGET
# builds that one target (and what it needs) instead of everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
cmake --build "$root/$dir" -j"$(nproc)" ${HOARDEX_BUILD_TARGET:+--target "$HOARDEX_BUILD_TARGET"}
