#!/usr/bin/env bash
# Installs what the codec benchmark needs (as root, only what is missing),
# builds it with optimisation into build-bench/ and runs it twice: on the
# classic corpus (WAD lumps, word list, executable, synthetic data), then on
# the game-data corpus of scripts/game-corpus.sh, and then codec_by_kind on
# that corpus's kind files. Extra arguments go to the benchmark (e.g.
# --benchmark_min_time=2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" libbenchmark-dev zlib1g-dev liblz4-dev libzstd-dev freedoom wamerican
cmake -S "$root" -B "$root/build-bench" -DHOARDEX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DHOARDEX_BUILD_TESTS=OFF -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target codec_bench codec_by_kind
echo "== classic corpus"
HOARDEX_GAME_CORPUS= "$root/build-bench/bench/codec_bench" "$@"
corpus=$("$root/scripts/game-corpus.sh")
echo "== game-data corpus ($corpus)"
HOARDEX_GAME_CORPUS="$corpus" "$root/build-bench/bench/codec_bench" "$@"
echo "== game-data kinds, one file each, processor time"
"$root/build-bench/bench/codec_by_kind" "$corpus"/kinds/*.bin
