#!/usr/bin/env bash
# Installs what the codec benchmark needs (as root, only what is missing),
# builds it with optimisation into build-bench/ and runs it. Extra arguments
# go to the benchmark (e.g. --benchmark_min_time=2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(libbenchmark-dev zlib1g-dev liblz4-dev libzstd-dev freedoom wamerican)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S "$root" -B "$root/build-bench" -DHOARDEX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  -DHOARDEX_BUILD_TESTS=OFF -DHOARDEX_BUILD_MODSWITCH=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target codec_bench
"$root/build-bench/bench/codec_bench" "$@"
