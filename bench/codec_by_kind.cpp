// Per file, processor time: the greedy and the strong encoder, and the
// decoder next to LZ4's decompression into the same ready buffer.
//   codec_by_kind FILE...      (e.g. build-bench/game-corpus/kinds/*.bin)
// Encoders best of 3, decoders best of 7; every block is checked to decode
// to the file.
#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "hoardex/codec/codec.h"

namespace {

// Counts the time of all threads of this process, but not time spent waiting or in other programs.
// 2 s and 500000000 ns give 2.5.
double ProcessorSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Returns the shortest of `runs` calls in seconds, since interference can only lengthen a run.
// `runs` must be at least 1, or the start value 1e30 comes back.
template <typename F>
double Best(int runs, F f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const double t0 = ProcessorSeconds();
    f();
    best = std::min(best, ProcessorSeconds() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("| file | bytes | Pack MB/s | PackStrong MB/s | strong / greedy size | UnpackInto MB/s | LZ4 MB/s | "
              "UnpackInto / LZ4 |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields no data, so it is skipped in the same way as an
    // empty one.
    if (data.empty()) continue;
    hoardex::CodecBuffer greedy;
    hoardex::CodecBuffer strong;
    const double pack = Best(3, [&] { greedy = hoardex::PackBytes(data); });
    const double packStrong = Best(3, [&] { strong = hoardex::PackBytesStrong(data); });
    if (!greedy || !strong) return 1;
    std::vector<std::uint8_t> out(data.size());
    // Both blocks are verified before decoding is timed, which is why the timed UnpackInto call
    // below ignores its result. The check also touches each page of `out` beforehand.
    for (const hoardex::CodecBuffer* block : {&greedy, &strong}) {
      if (!hoardex::UnpackInto(block->bytes(), out) || out != data) return 1;
    }
    std::vector<char> lz4(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int lz4Size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), lz4.data(),
                                             static_cast<int>(data.size()), static_cast<int>(lz4.size()));
    const double unpack = Best(7, [&] { hoardex::UnpackInto(greedy.bytes(), out); });
    const double lz4Unpack = Best(7, [&] {
      LZ4_decompress_safe(lz4.data(), reinterpret_cast<char*>(out.data()), lz4Size, static_cast<int>(out.size()));
    });
    const double mb = static_cast<double>(data.size()) / 1e6;
    // The last column divides the times the other way round to get a ratio of speeds: 10 ms for
    // UnpackInto and 8 ms for LZ4 give 8 / 10 = 0.80.
    std::printf("| %s | %zu | %.1f | %.1f | %.3f | %.0f | %.0f | %.2f |\n", argv[a], data.size(), mb / pack,
                mb / packStrong, static_cast<double>(strong.size()) / greedy.size(), mb / unpack, mb / lz4Unpack,
                lz4Unpack / unpack);
  }
  return 0;
}
