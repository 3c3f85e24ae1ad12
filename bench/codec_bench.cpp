// Speed and ratio of the packed-block codec next to zlib, LZ4 and zstd, on
// one corpus of separate members packed one by one, as the tool packs them.
//
// Corpus: the lumps of the freedoom WADs, the wamerican word list, an x86
// executable, synthetic runs and random bytes. Every codec works on the same
// buffers in the same run; the summary prints the aggregate speed (MB/s of
// unpacked data), the packed size and the ratios that the codec must meet.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"
#include "hoardex/codec/encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One packable buffer of the corpus. The position of a member in g_members also selects its packed
// block in g_packed and its output buffer in g_scratch, so the list must keep its order once
// Prepare has run.
struct Member {
  // Key by which PrintSummary adds up sizes and picks the members for its table by group.
  std::string group;
  std::string name;
  Bytes data;
};

std::vector<Member> g_members;
// Unpacked bytes of the members that survive LoadCorpus's filter; speeds and ratios for the whole
// corpus are based on it.
std::size_t g_total = 0;
std::vector<Bytes> g_scratch;  // one output buffer per member

// False means that the file could not be opened. An empty file gives true and an empty `out`,
// which is why AddFile tests for emptiness as well.
bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Needs at + 3 to lie inside the buffer; AddWadLumps checks its ranges before calling. Each byte
// is widened to 32 unsigned bits before the shift, since a promoted int could overflow when
// shifted by 24. Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// Splits a WAD into its lumps: 12-byte header ("IWAD" or "PWAD", lump count,
// directory offset), 16-byte directory entries (offset, size, name[8]).
bool AddWadLumps(const std::string& path, const std::string& group) {
  Bytes wad;
  if (!ReadFile(path, wad) || wad.size() < 12) return false;
  if (std::memcmp(wad.data(), "IWAD", 4) != 0 && std::memcmp(wad.data(), "PWAD", 4) != 0) return false;
  // Held in 64 bits so that the sums below cannot wrap for 32-bit fields. With 3 lumps and a
  // directory at 100, the file must have at least 100 + 3 * 16 = 148 bytes. A failed check returns
  // before a lump has been added.
  const std::uint64_t count = Le32(wad, 4);
  const std::uint64_t dir = Le32(wad, 8);
  if (dir + count * 16 > wad.size()) return false;
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::size_t e = static_cast<std::size_t>(dir + j * 16);
    const std::uint64_t offset = Le32(wad, e);
    const std::uint64_t size = Le32(wad, e + 4);
    // An entry that reaches past the end of the file is skipped too, and the remaining lumps still
    // load.
    if (size == 0 || offset + size > wad.size()) continue;  // markers hold no data
    // The name field has no terminator when all 8 characters are used. Copying exactly 8 into a
    // string adds one, so strlen stops at 8 at the latest and cuts shorter names at their first
    // zero.
    std::string name(reinterpret_cast<const char*>(&wad[e + 8]), 8);
    name.resize(std::strlen(name.c_str()));
    g_members.push_back({group, name, Bytes(wad.begin() + static_cast<std::ptrdiff_t>(offset),
                                            wad.begin() + static_cast<std::ptrdiff_t>(offset + size))});
  }
  return true;
}

bool AddFile(const std::string& path, const std::string& group) {
  Bytes data;
  if (!ReadFile(path, data) || data.empty()) return false;
  g_members.push_back({group, path, std::move(data)});
  return true;
}

void AddSynthetic() {
  std::mt19937_64 rng(1);
  Bytes runs;
  while (runs.size() < (1u << 20)) {
    // One draw in four allows runs of 1 to 2000 bytes, the others 1 to 60, so the buffer mixes
    // long and short matches.
    const std::size_t len = 1 + rng() % (rng() % 4 == 0 ? 2000 : 60);
    // About a third of the runs are zeros; the rest repeat one random byte.
    runs.insert(runs.end(), len, static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng()));
  }
  // The last run may overshoot 1 MiB, so the excess is cut off.
  runs.resize(1u << 20);
  g_members.push_back({"runs", "synthetic runs", std::move(runs)});
  Bytes noise(1u << 20);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  g_members.push_back({"random", "random bytes", std::move(noise)});
}

// Game data of several kinds (scripts/game-corpus.sh): every file named in
// kinds/<kind>.list is a member of group <kind>.
bool AddGameCorpus(const std::string& dir) {
  bool any = false;
  for (const char* kind : {"sound", "music", "sprites", "text", "exe"}) {
    // A missing list leaves the stream in a failed state, so its loop ends at once and the kind
    // adds no members.
    std::ifstream list(dir + "/kinds/" + kind + ".list");
    // AddFile stands to the left of || below so that it runs for each path. With `any` first, the
    // short circuit would stop loading files after the first success.
    std::string path;
    while (std::getline(list, path)) any = AddFile(path, kind) || any;
  }
  return any;
}

void LoadClassicCorpus(const char* self);

// Every member must be packable: non-empty, below the packing limit and not
// already looking like a packed block.
void LoadCorpus(const char* self) {
  const char* game = std::getenv("HOARDEX_GAME_CORPUS");
  if (game != nullptr && *game != '\0') {
    if (!AddGameCorpus(game)) std::fprintf(stderr, "warning: no game corpus in %s\n", game);
  } else {
    LoadClassicCorpus(self);
  }
  // The size test comes before IsPacked so that a one-byte member is not handed to a check of the
  // block's start.
  std::erase_if(g_members, [](const Member& m) {
    return m.data.size() >= static_cast<std::size_t>(hoardex::big::kPackingLimit) ||
           (m.data.size() >= 2 && hoardex::IsPacked(m.data.data()));
  });
  // Summed after the filter, so that dropped members do not inflate the reported speeds.
  for (const Member& m : g_members) g_total += m.data.size();
}

// WAD lumps, a word list, an executable, synthetic runs and random bytes.
void LoadClassicCorpus(const char* self) {
  const char* wads[] = {"/usr/share/games/doom/freedoom1.wad", "/usr/share/games/doom/freedoom2.wad"};
  for (const char* w : wads) {
    if (!AddWadLumps(w, "wad")) std::fprintf(stderr, "warning: cannot read %s (package freedoom)\n", w);
  }
  if (!AddFile("/usr/share/dict/american-english", "text")) {
    std::fprintf(stderr, "warning: cannot read /usr/share/dict/american-english (package wamerican)\n");
  }
  // Without cmake, the program uses its own executable, so argv[0] has to be a path that can be
  // opened from the current directory.
  if (!AddFile("/usr/bin/cmake", "x86")) AddFile(self, "x86");
  AddSynthetic();
}

// ---------------------------------------------------------------------------
// Codecs. Each compresses one member into `out` and decompresses it back.

struct Codec {
  // Used as the key of g_packed and g_packedTotal and as part of the benchmark names. RegisterAll
  // and PrintSummary compare it with literal strings, so a renamed codec has to be renamed there
  // too.
  std::string name;
  std::function<Bytes(const Bytes&)> compress;
  std::function<void(const Bytes& packed, Bytes& out)> decompress;  // out sized to the original
};

// Pack works on a malloc'd block and updates both block and length, so the member is copied first
// to stay intact for the other codecs. The compression benchmark calls this function, so its time
// includes that copy and the one into `out`.
Bytes HoardexPack(const Bytes& in) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(in.size()));
  std::memcpy(block, in.data(), in.size());
  auto length = static_cast<std::int32_t>(in.size());
  if (!hoardex::Pack(block, length)) std::abort();
  Bytes out(block, block + length);
  std::free(block);
  return out;
}

// Reads the member directly, so the input copy that HoardexPack makes is not needed; the result is
// still copied once into Bytes.
Bytes HoardexPackStrong(const Bytes& in) {
  const hoardex::CodecBuffer packed = hoardex::PackBytesStrong(in);
  if (!packed) std::abort();
  return Bytes(packed.data(), packed.data() + packed.size());
}

Bytes Zlib(const Bytes& in, int level) {
  // compress2 reads `size` as the room available and overwrites it with the packed length.
  // Starting from the worst-case bound means that incompressible input still fits.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level) != Z_OK) std::abort();
  out.resize(size);
  return out;
}

// Level 0 selects the fast compressor and any other value the HC one. Both return the packed
// length, or 0 on failure, which must be caught before the result becomes a size.
Bytes Lz4(const Bytes& in, int hcLevel) {
  Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  const int n = hcLevel == 0
                    ? LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                           static_cast<int>(in.size()), static_cast<int>(out.size()))
                    : LZ4_compress_HC(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                      static_cast<int>(in.size()), static_cast<int>(out.size()), hcLevel);
  if (n <= 0) std::abort();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Bytes Zstd(const Bytes& in, int level) {
  Bytes out(ZSTD_compressBound(in.size()));
  // zstd returns either a length or an error code in the same size_t, so ZSTD_isError has to come
  // before the resize.
  const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level);
  if (ZSTD_isError(n)) std::abort();
  out.resize(n);
  return out;
}

// The order of the entries is the order of the rows in the summary. Two entries share HoardexPack
// so that its blocks can be decoded both through Unpack and through UnpackInto.
std::vector<Codec> MakeCodecs() {
  std::vector<Codec> codecs;
  // This decoder serves the round-trip check in Prepare. RegisterAll times Unpack with a loop of
  // its own, because the copies in and out made here would count as decoding time.
  codecs.push_back({"Pack/Unpack", HoardexPack, [](const Bytes& packed, Bytes& out) {
                      auto* block = static_cast<std::uint8_t*>(std::malloc(packed.size()));
                      std::memcpy(block, packed.data(), packed.size());
                      auto length = static_cast<std::int32_t>(packed.size());
                      if (!hoardex::Unpack(block, length) || static_cast<std::size_t>(length) != out.size()) {
                        std::abort();
                      }
                      std::memcpy(out.data(), block, out.size());
                      std::free(block);
                    }});
  // The same decoder reads both encoders' blocks; its speed depends on the
  // commands they chose. UnpackInto writes into the caller's buffer.
  codecs.push_back({"PackStrong/UnpackInto", HoardexPackStrong, [](const Bytes& packed, Bytes& out) {
                      if (!hoardex::UnpackInto(packed, out)) std::abort();
                    }});
  codecs.push_back({"Pack/UnpackInto", HoardexPack, [](const Bytes& packed, Bytes& out) {
                      if (!hoardex::UnpackInto(packed, out)) std::abort();
                    }});
  auto inflate = [](const Bytes& packed, Bytes& out) {
    // uncompress takes the room in `out` through `size`; since `out` has the original length, a
    // block that decodes to more bytes is reported as an error.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) std::abort();
  };
  for (int level : {1, 6, 9}) {
    // The level is captured by value because the function runs long after the loop variable is
    // gone.
    codecs.push_back({"zlib " + std::to_string(level), [level](const Bytes& in) { return Zlib(in, level); }, inflate});
  }
  auto lz4dec = [](const Bytes& packed, Bytes& out) {
    if (LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(packed.size()), static_cast<int>(out.size())) < 0) {
      std::abort();
    }
  };
  codecs.push_back({"LZ4 default", [](const Bytes& in) { return Lz4(in, 0); }, lz4dec});
  codecs.push_back({"LZ4 HC", [](const Bytes& in) { return Lz4(in, LZ4HC_CLEVEL_DEFAULT); }, lz4dec});
  auto zstddec = [](const Bytes& packed, Bytes& out) {
    if (ZSTD_isError(ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size()))) std::abort();
  };
  for (int level : {1, 3, 19}) {
    codecs.push_back({"zstd " + std::to_string(level), [level](const Bytes& in) { return Zstd(in, level); }, zstddec});
  }
  return codecs;
}

// Compressed members of every codec, made once before timing.
std::map<std::string, std::vector<Bytes>> g_packed;
// Sum of the packed sizes per codec, for the size columns and for the PackStrong / Pack size
// target.
std::map<std::string, std::size_t> g_packedTotal;

// Fills g_packed with one block per member in the order of g_members, so that index j means the
// same member in both. It has to run after LoadCorpus, and before the benchmarks and the summary,
// which read these blocks.
void Prepare(const std::vector<Codec>& codecs) {
  for (const Codec& c : codecs) {
    // The reference stays valid while the map grows, since inserting into a std::map does not move
    // its elements.
    std::vector<Bytes>& packed = g_packed[c.name];
    std::size_t total = 0;
    for (const Member& m : g_members) {
      packed.push_back(c.compress(m.data));
      total += packed.back().size();
      // Check the round trip once, outside the timing.
      Bytes back(m.data.size());
      c.decompress(packed.back(), back);
      // A wrong result ends the program here, so no speed is printed for a codec that does not
      // restore its input.
      if (back != m.data) {
        std::fprintf(stderr, "%s: round trip failed on %s\n", c.name.c_str(), m.name.c_str());
        std::exit(1);
      }
    }
    g_packedTotal[c.name] = total;
  }
}

// ---------------------------------------------------------------------------
// Results, collected from the benchmark runs for the summary table.

// Benchmark name -> iterations and seconds over all its repetitions.
std::map<std::string, std::pair<double, double>> g_runs;

// Prints the usual console output and also keeps the figures that PrintSummary needs after the
// runs.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Colour is used when standard output is a terminal; a pipe or file gets plain columns without
  // escape codes.
  Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregates such as mean and median are skipped, since they would count the repetitions a
      // second time. A run without elapsed time is skipped because the summary divides by the
      // seconds.
      if (r.run_type != Run::RT_Iteration || r.real_accumulated_time <= 0) continue;
      // function_name lacks the suffix that UseRealTime adds to the printed name, so the keys
      // equal the registered names, such as "compress/zlib 6".
      auto& totals = g_runs[r.run_name.function_name];
      totals.first += static_cast<double>(r.iterations);
      totals.second += r.real_accumulated_time;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Registers the timed loops, which run later from main. Each one handles the whole corpus per
// iteration and reports unpacked bytes for both directions, so compression and decompression
// speeds share one scale.
void RegisterAll(const std::vector<Codec>& codecs) {
  for (const Codec& c : codecs) {
    if (c.name != "Pack/UnpackInto") {
      benchmark::RegisterBenchmark(("compress/" + c.name).c_str(), [c](benchmark::State& state) {
        for (auto _ : state) {
          // Allocating and releasing the returned buffer is part of the measured time, for each
          // codec alike.
          for (const Member& m : g_members) benchmark::DoNotOptimize(c.compress(m.data));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_total));
      })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    // Decompression speed does not depend on the level; measure it once per format.
    if (c.name == "zlib 1" || c.name == "zlib 9" || c.name == "LZ4 HC" || c.name == "zstd 1" ||
        c.name == "zstd 19") {
      continue;
    }
    // Pack/UnpackInto packs exactly like Pack/Unpack; only its decoding is measured.
    if (c.name == "Pack/UnpackInto") {
      benchmark::RegisterBenchmark("decompress/Pack/UnpackInto", [c](benchmark::State& state) {
        const std::vector<Bytes>& packed = g_packed["Pack/Unpack"];
        // Buffers are made before the timed loop, so their allocation and zero fill are not
        // measured.
        std::vector<Bytes> outs;
        for (const Member& m : g_members) outs.emplace_back(m.data.size());
        for (auto _ : state) {
          for (std::size_t j = 0; j < packed.size(); ++j) {
            c.decompress(packed[j], outs[j]);
            benchmark::DoNotOptimize(outs[j].data());
          }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_total));
      })->Unit(benchmark::kMillisecond)->UseRealTime();
      continue;
    }
    if (c.name == "Pack/Unpack") {
      // Unpack takes a malloc'd block over and hands back a new one: the
      // blocks are made and released outside the timing, as the tool reads
      // them from disk and keeps the result.
      benchmark::RegisterBenchmark("decompress/Pack/Unpack", [](benchmark::State& state) {
        const std::vector<Bytes>& packed = g_packed["Pack/Unpack"];
        std::vector<std::uint8_t*> blocks(packed.size());
        std::vector<std::int32_t> lengths(packed.size());
        for (auto _ : state) {
          // Unpack overwrites both the pointer and the length, so blocks and lengths must be set
          // up again for each iteration.
          state.PauseTiming();
          for (std::size_t j = 0; j < packed.size(); ++j) {
            blocks[j] = static_cast<std::uint8_t*>(std::malloc(packed[j].size()));
            std::memcpy(blocks[j], packed[j].data(), packed[j].size());
            lengths[j] = static_cast<std::int32_t>(packed[j].size());
          }
          state.ResumeTiming();
          for (std::size_t j = 0; j < packed.size(); ++j) {
            if (!hoardex::Unpack(blocks[j], lengths[j])) std::abort();
          }
          // Makes the compiler treat the decoded bytes as used before the clock stops.
          benchmark::ClobberMemory();
          state.PauseTiming();
          // These are the blocks that Unpack handed back in place of the packed ones.
          for (std::uint8_t* b : blocks) std::free(b);
          // The timer has to run again before the iteration ends, because the library stops it
          // itself when the loop finishes.
          state.ResumeTiming();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_total));
      })->Unit(benchmark::kMillisecond)->UseRealTime();
      continue;
    }
    // Reached by PackStrong/UnpackInto, zlib 6, LZ4 default and zstd 3; the others were handled or
    // skipped above.
    benchmark::RegisterBenchmark(("decompress/" + c.name).c_str(), [c](benchmark::State& state) {
      const std::vector<Bytes>& packed = g_packed[c.name];
      std::vector<Bytes> outs;
      for (const Member& m : g_members) outs.emplace_back(m.data.size());
      for (auto _ : state) {
        for (std::size_t j = 0; j < packed.size(); ++j) {
          c.decompress(packed[j], outs[j]);
          benchmark::DoNotOptimize(outs[j].data());
        }
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_total));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  // A plain copy of the corpus as a yardstick: it moves the same number of output bytes without
  // any decoding.
  benchmark::RegisterBenchmark("copy/memcpy", [](benchmark::State& state) {
    std::vector<Bytes> outs;
    for (const Member& m : g_members) outs.emplace_back(m.data.size());
    for (auto _ : state) {
      for (std::size_t j = 0; j < g_members.size(); ++j) {
        std::memcpy(outs[j].data(), g_members[j].data.data(), g_members[j].data.size());
        benchmark::ClobberMemory();
      }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_total));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Memory that one Pack call allocates, counted through the codec's
// allocation seam on the largest member.
struct Tracking {
  // Sum of the requested sizes. Releases are not subtracted, so it can exceed the memory in use at
  // any one moment.
  std::size_t total = 0;
};

// Memory comes from malloc because PrintSummary releases the block left by PackWith with
// std::free.
void* TrackAllocate(std::size_t size, void* context) {
  auto* t = static_cast<Tracking*>(context);
  void* p = std::malloc(size);
  t->total += size;
  return p;
}

// Combines sizes from Prepare with times from Collector, so both must have run. It also needs a
// non-empty corpus and g_scratch filled, since it times the decoders per group itself.
void PrintSummary(const std::vector<Codec>& codecs) {
  // MB/s of unpacked data.
  auto mbps = [](const std::string& key) {
    // A benchmark left out by a command-line filter has no entry and yields 0. Otherwise, a 30 MB
    // corpus handled 20 times in 4 seconds gives 30 * 20 / 4 = 150 MB/s.
    const auto it = g_runs.find(key);
    return it == g_runs.end() ? 0.0 : static_cast<double>(g_total) * it->second.first / it->second.second / 1e6;
  };
  auto decompressKey = [](const std::string& name) {
    // rfind from position 0 tests for a prefix. The levels whose decoding was not measured borrow
    // the figure of their format: "zlib 9" shows the speed of "decompress/zlib 6".
    if (name.rfind("zlib", 0) == 0) return std::string("decompress/zlib 6");
    if (name.rfind("LZ4", 0) == 0) return std::string("decompress/LZ4 default");
    if (name.rfind("zstd", 0) == 0) return std::string("decompress/zstd 3");
    return "decompress/" + name;
  };
  std::printf("\nCorpus: %zu members, %.1f MB (", g_members.size(), static_cast<double>(g_total) / 1e6);
  // Per group, the original bytes and the bytes after Pack. The map sorts by name, so groups are
  // listed alphabetically and not in loading order.
  std::map<std::string, std::pair<std::size_t, std::size_t>> groups;
  for (std::size_t j = 0; j < g_members.size(); ++j) {
    auto& g = groups[g_members[j].group];
    g.first += g_members[j].data.size();
    g.second += g_packed["Pack/Unpack"][j].size();
  }
  bool first = true;
  for (const auto& [name, g] : groups) {
    std::printf("%s%s %.1f MB", first ? "" : ", ", name.c_str(), static_cast<double>(g.first) / 1e6);
    first = false;
  }
  std::printf(")\n\n");
  std::printf("| Codec | Compress MB/s | Decompress MB/s | Packed size | Packed / original |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  for (const Codec& c : codecs) {
    std::printf("| %s | %.1f | %.0f | %zu | %.1f%% |\n", c.name.c_str(), mbps("compress/" + c.name),
                mbps(decompressKey(c.name)), g_packedTotal[c.name],
                100.0 * static_cast<double>(g_packedTotal[c.name]) / static_cast<double>(g_total));
  }
  std::printf("| memcpy | | %.0f | | |\n", mbps("copy/memcpy"));

  // By member group: packed sizes of both encoders, and the decoder next to
  // LZ4's on the group's members (best of 5 passes, outside Google Benchmark).
  std::printf("\n| Group | MB | Pack / original | PackStrong / original | PackStrong / Pack | UnpackInto MB/s | "
              "LZ4 decompress MB/s | UnpackInto / LZ4 |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const auto& [name, g] : groups) {
    std::size_t strong = 0;
    std::vector<std::size_t> members;
    for (std::size_t j = 0; j < g_members.size(); ++j) {
      if (g_members[j].group != name) continue;
      members.push_back(j);
      strong += g_packed["PackStrong/UnpackInto"][j].size();
    }
    // Blocks and decoder are chosen separately: `codec` names the packed blocks and `decoder`
    // supplies the function. That lets the blocks stored under "Pack/Unpack" be decoded with
    // UnpackInto. The fastest pass counts, as it was disturbed least by other work.
    auto best = [&](const std::string& codec, const Codec& decoder) {
      double fastest = 1e30;
      for (int pass = 0; pass < 5; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t j : members) decoder.decompress(g_packed[codec][j], g_scratch[j]);
        const auto t1 = std::chrono::steady_clock::now();
        fastest = std::min(fastest, std::chrono::duration<double>(t1 - t0).count());
      }
      return static_cast<double>(g.first) / fastest / 1e6;
    };
    // `n` must be a name from MakeCodecs, because the iterator is dereferenced straight away. The
    // result is a copy of the entry.
    const auto find = [&](const std::string& n) {
      return *std::find_if(codecs.begin(), codecs.end(), [&](const Codec& c) { return c.name == n; });
    };
    const double ours = best("Pack/Unpack", find("Pack/UnpackInto"));
    const double theirs = best("LZ4 default", find("LZ4 default"));
    const double original = static_cast<double>(g.first);
    std::printf("| %s | %.1f | %.1f%% | %.1f%% | %.3f | %.0f | %.0f | %.2f |\n", name.c_str(), original / 1e6,
                100.0 * static_cast<double>(g.second) / original, 100.0 * static_cast<double>(strong) / original,
                static_cast<double>(strong) / static_cast<double>(g.second), ours, theirs, ours / theirs);
  }
  std::printf("\n");

  const double unpack = mbps("decompress/Pack/Unpack");
  const double unpackInto = mbps("decompress/Pack/UnpackInto");
  const double pack = mbps("compress/Pack/Unpack");
  const double strong = mbps("compress/PackStrong/UnpackInto");
  const double inflate = mbps("decompress/zlib 6");
  const double lz4 = mbps("decompress/LZ4 default");
  const double deflate6 = mbps("compress/zlib 6");
  const double deflate9 = mbps("compress/zlib 9");
  // Speed ratios must reach their target, while atMost turns the test round for sizes: 0.65
  // against a wanted 0.70 is missed, but 0.90 against at most 0.92 is met.
  auto row = [](const char* what, double ratio, double target, bool atMost = false) {
    const bool met = atMost ? ratio <= target : ratio >= target;
    std::printf("| %s | %.2fx | %s %.2fx | %s |\n", what, ratio, atMost ? "<=" : ">=", target, met ? "met" : "MISSED");
  };
  std::printf("| Target | Measured | Wanted | |\n|---|---:|---:|---|\n");
  // If the benchmark in the divisor did not run, the ratio becomes 0 instead of a division by
  // zero, and the row shows as missed.
  row("Unpack / zlib inflate", inflate > 0 ? unpack / inflate : 0, 3.0);
  row("Unpack / LZ4 decompress", lz4 > 0 ? unpack / lz4 : 0, 0.7);
  row("UnpackInto / LZ4 decompress", lz4 > 0 ? unpackInto / lz4 : 0, 0.7);
  row("Pack / zlib deflate 6", deflate6 > 0 ? pack / deflate6 : 0, 1.0);
  row("PackStrong / zlib deflate 9", deflate9 > 0 ? strong / deflate9 : 0, 1.0);
  // Both sizes come from Prepare, so this row holds even when a filter leaves benchmarks out.
  row("PackStrong size / Pack size",
      static_cast<double>(g_packedTotal["PackStrong/UnpackInto"]) / static_cast<double>(g_packedTotal["Pack/Unpack"]),
      0.92, true);

  // front() relies on main having returned early for an empty corpus.
  const Member* largest = &g_members.front();
  for (const Member& m : g_members) {
    if (m.data.size() > largest->data.size()) largest = &m;
  }
  Tracking t;
  auto* block = static_cast<std::uint8_t*>(std::malloc(largest->data.size()));
  std::memcpy(block, largest->data.data(), largest->data.size());
  auto length = static_cast<std::int32_t>(largest->data.size());
  const hoardex::codec_detail::Allocator alloc{&TrackAllocate, &t};
  if (!hoardex::codec_detail::PackWith(block, length, alloc)) std::abort();
  std::free(block);
  // The original size is taken from the member, because PackWith has replaced `length` with the
  // packed size.
  const std::size_t n = largest->data.size();
  std::printf("\nPack allocations for the largest member (%zu bytes): %zu bytes in all (working copy of the end, "
              "tables, output area shrunk into the result of %d bytes)\n",
              n, t.total, length);
  // A separate counter keeps the allocations of Pack out of the PackStrong figure.
  Tracking strongTotal;
  hoardex::codec_detail::Workspace space;
  const hoardex::CodecBuffer strongBlock =
      hoardex::codec_detail::EncodeStrong(largest->data, {&TrackAllocate, &strongTotal}, space);
  std::printf("PackStrong allocations for it: %zu bytes in all, %.2f x the member (result %d bytes)\n",
              strongTotal.total, static_cast<double>(strongTotal.total) / static_cast<double>(n), strongBlock.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Unpack must allocate its output block on every call, while the other
  // decoders write into buffers made once. Keeping freed memory in the
  // process (no trimming, no mmap per block) measures the decoders rather
  // than the kernel zeroing pages for blocks released between iterations.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  LoadCorpus(argv[0]);
  // Also guards the summary, which takes the first member and divides by g_total.
  if (g_members.empty()) {
    std::fprintf(stderr, "no corpus\n");
    return 1;
  }
  const std::vector<Codec> codecs = MakeCodecs();
  Prepare(codecs);
  // Sized once per member, in the same order, so that the passes in PrintSummary decode into ready
  // memory.
  for (const Member& m : g_members) g_scratch.emplace_back(m.data.size());
  RegisterAll(codecs);
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(codecs);
  benchmark::Shutdown();
  return 0;
}
