#!/usr/bin/env bash
# Installs what the codec benchmark needs (as root, only what is missing),
# builds it with optimisation into build-bench/ and runs it. Extra arguments
# go to the benchmark (e.g. --benchmark_min_time=2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" libbenchmark-dev zlib1g-dev liblz4-dev libzstd-dev freedoom wamerican
cmake -S "$root" -B "$root/build-bench" -DHOARDEX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DHOARDEX_BUILD_TESTS=OFF -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target codec_bench
"$root/build-bench/bench/codec_bench" "$@"
