/*
 * Checks packing and unpacking against a plain reference codec that serves as the judge of right
 * results. Inputs come from seeded generators or blocks written out by hand; greedy blocks are
 * compared with the reference byte for byte, packed blocks are decoded again, and where the choice
 * of command matters the stream is walked command by command. Blocks are held the way callers hold
 * them, so the effect of a call on pointer and length can be seen after success and after refusal.
 * Failures are forced through an allocator and a stream that fail on a chosen call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"
#include "tests/codec/reference_codec.h"
#include "tests/support/embedded_files.h"

// Declared at global scope because the definitions live in another translation unit and must have
// the same qualified name. The count comes separately, since an array of unknown bound has no size
// here.
extern const testsupport::EmbeddedFile kRealFiles[];
extern const std::size_t kRealFiles_count;

namespace hoardex {
namespace {

using Bytes = reference::Bytes;

// A malloc'd block with its length, the way the codec's callers hold one.
struct Held {
  // Pack and Unpack take pointer and length by reference and may swap the block, so both are open
  // to the tests. The destructor frees whatever is held at the end: the first block, its
  // replacement, or null, which free ignores.
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;

  explicit Held(const Bytes& bytes) : length(static_cast<std::int32_t>(bytes.size())) {
    // malloc(0) may return null, and a null block is refused for a reason of its own, so an empty
    // input still gets one byte.
    data = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes.size(), 1)));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  }
  // A copy would free the same block a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { std::free(data); }

  Bytes Contents() const {
    // Some tests set length to values such as -1 to provoke a refusal; a negative length counts as
    // empty here instead of forming a range that ends before it starts.
    return data == nullptr ? Bytes{} : Bytes(data, data + std::max<std::int32_t>(length, 0));
  }
};

Bytes Hex(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Packs through the in-place Pack on a held copy, so input stays as it was. Inside this namespace
// the name hides the span form PackBytes of codec.h. If Pack refuses, the expectation fails but
// the test goes on with the unchanged input as the result.
Bytes PackBytes(const Bytes& input) {
  Held h(input);
  EXPECT_TRUE(Pack(h.data, h.length));
  return h.Contents();
}

// One decoded command of a block: where its copy lands in the output.
struct Command {
  std::int64_t copyAt = 0;  // output position of the first copied byte
  std::int64_t copy = 0;
  std::int64_t distance = 0;
  int kind = 0;  // 0 short, 1 medium, 2 long, 3 literal run, 4 stop
};

// Walks a well-formed block's command stream.
std::vector<Command> Commands(const Bytes& block) {
  // The block must be well formed: operand bytes are read without a bounds check, and the five
  // header bytes are skipped unread. A stream without a stop command simply ends the loop at the
  // end of the block.
  std::vector<Command> out;
  std::size_t pos = 5;
  std::int64_t produced = 0;
  while (pos < block.size()) {
    const unsigned c0 = block[pos];
    Command c;
    std::int64_t literals = 0;
    if (c0 < 0x80) {
      // Short form, two bytes. 0x1B 0x02 gives 3 literals, a copy of 6 + 3 = 9 bytes and distance
      // 2 + 1 = 3; two more distance bits come from 0x60 of c0, so the farthest is 1,024.
      c.kind = 0;
      literals = c0 & 3;
      c.copy = ((c0 >> 2) & 7) + 3;
      c.distance = ((c0 & 0x60) << 3) + block[pos + 1] + 1;
      pos += 2;
    } else if (c0 < 0xC0) {
      // Medium form, three bytes, with the literal count in the top two bits of the second. 0x80
      // 0x80 0x03 gives 2 literals, a copy of 4 and distance 3 + 1 = 4.
      c.kind = 1;
      literals = block[pos + 1] >> 6;
      c.copy = (c0 & 0x3F) + 4;
      c.distance = ((block[pos + 1] & 0x3F) << 8) + block[pos + 2] + 1;
      pos += 3;
    } else if (c0 < 0xE0) {
      // Long form, four bytes. 0xDF 0xFF 0xFF 0xFF gives the extremes: 3 literals, a copy of 768 +
      // 255 + 5 = 1,028 and distance 65,536 + 65,280 + 255 + 1 = 131,072.
      c.kind = 2;
      literals = c0 & 3;
      c.copy = ((c0 & 0x0C) << 6) + block[pos + 3] + 5;
      c.distance = ((c0 & 0x10) << 12) + (block[pos + 1] << 8) + block[pos + 2] + 1;
      pos += 4;
    } else if (c0 < 0xFC) {
      // A literal run is a multiple of four bytes: 0xE0 means 4 and 0xFB means 27 * 4 + 4 = 112.
      // Values from 0xFC up are stop commands.
      c.kind = 3;
      literals = ((c0 & 0x1F) << 2) + 4;
      pos += 1;
    } else {
      c.kind = 4;
      literals = c0 & 3;
      pos += 1;
    }
    pos += static_cast<std::size_t>(literals);
    produced += literals;
    // A command's literals are output before its copy, so the copy starts only after they are
    // counted. Literal runs and stop commands have copy 0 and add nothing more.
    c.copyAt = produced;
    produced += c.copy;
    out.push_back(c);
    if (c.kind == 4) break;
  }
  return out;
}

// Finds the back-reference whose first copied byte lands exactly at output position at; literal
// runs and the stop command are passed over. The result points into commands, so the vector must
// outlive it. Null means that no copy starts there, though one may still cover the position.
const Command* CopyAt(const std::vector<Command>& commands, std::int64_t at) {
  for (const Command& c : commands) {
    if (c.kind <= 2 && c.copyAt == at) return &c;
  }
  return nullptr;
}

// Input generators; every kind the encoder meets in practice.
enum class Kind { Runs, Text, Binary, Random, Mixed, Periodic, Sound };

// The result depends on kind, size and seed alone, as the generator is seeded here. The loops add
// whole words, records or stretches and may run past size; the surplus is cut off at the end.
Bytes Generate(Kind kind, std::size_t size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes out;
  out.reserve(size + 64);
  static const char* const words[] = {"the ",    "archive ", "entry ", "packed ", "block ",   "of ",
                                      "data ",   "and ",     "a ",     "game ",   "texture ", "model ",
                                      "sound\n", "level ",   "map, ",  "player ", "mod. ",    "Install "};
  switch (kind) {
    case Kind::Runs:
      while (out.size() < size) {
        const std::size_t len = 1 + rng() % (rng() % 4 == 0 ? 3000 : 40);
        const std::uint8_t v = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        out.insert(out.end(), len, v);
      }
      break;
    case Kind::Text:
      while (out.size() < size) {
        const char* w = words[rng() % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
      }
      break;
    case Kind::Binary:
      // Records of small integers and offsets, with repeats at many distances.
      while (out.size() < size) {
        if (out.size() > 64 && rng() % 3 == 0) {
          // The distance is at most what has been written, so from cannot fall below 0. Distances
          // up to 200,000 go beyond the 131,072 a command can express, giving the encoder repeats
          // that it must not use.
          const std::size_t back = 1 + rng() % std::min<std::size_t>(out.size(), rng() % 2 ? 200000 : 300);
          const std::size_t len = 3 + rng() % (rng() % 8 == 0 ? 1500 : 30);
          const std::size_t from = out.size() - back;
          // Reads bytes this same loop has just added when len is longer than back: with back 2
          // and len 5 the last two bytes repeat as in an overlapping copy.
          for (std::size_t j = 0; j < len; ++j) out.push_back(out[from + j]);
        } else {
          // Written lowest byte first in four bytes. Values stay below 70,000, so the top byte is
          // 0 and the one below it is 0 or 1, which gives many short repeats.
          const std::uint32_t v = static_cast<std::uint32_t>(rng() % (rng() % 2 ? 256 : 70000));
          for (int j = 0; j < 4; ++j) out.push_back(static_cast<std::uint8_t>(v >> (8 * j)));
        }
      }
      break;
    case Kind::Random:
      while (out.size() < size) out.push_back(static_cast<std::uint8_t>(rng()));
      break;
    case Kind::Periodic:
      // Stretches that repeat with periods of 1 to 300 bytes: every
      // candidate of a stretch shares its leading bytes.
      while (out.size() < size) {
        const std::size_t period = 1 + rng() % (rng() % 2 ? 8 : 300);
        const std::size_t len = period + rng() % 5000;
        const std::size_t from = out.size();
        // Only six byte values, so that even the first period of a stretch holds short repeats of
        // its own.
        for (std::size_t j = 0; j < period; ++j) out.push_back(static_cast<std::uint8_t>(rng() % 6));
        for (std::size_t j = period; j < len; ++j) out.push_back(out[from + j - period]);
      }
      break;
    case Kind::Sound: {
      // 8-bit samples of a few mixed tones with noise and silences: few
      // values, so pairs and triples recur at every distance.
      double phase[3] = {0, 0, 0};
      while (out.size() < size) {
        const double step[3] = {0.01 + (rng() % 100) * 0.003, 0.05 + (rng() % 100) * 0.004, 0.3};
        const int amplitude = static_cast<int>(rng() % 60);
        const std::size_t len = 200 + rng() % 20000;
        const bool silent = rng() % 6 == 0;
        for (std::size_t j = 0; j < len; ++j) {
          double v = 0;
          for (int t = 0; t < 3; ++t) {
            // The phase runs on from one stretch to the next; only step and amplitude change, so
            // the tones do not restart at the same point.
            phase[t] += step[t];
            v += std::sin(phase[t]) * amplitude / (t + 1);
          }
          const int noise = static_cast<int>(rng() % 5) - 2;
          // No sample wraps: the largest amplitude, 59, sums over the three tones to at most 59 +
          // 29.5 + 19.7, cut to 108, and noise adds 2, so samples lie within 18 to 238.
          out.push_back(static_cast<std::uint8_t>(silent ? 128 : 128 + static_cast<int>(v) + noise));
        }
      }
      break;
    }
    case Kind::Mixed:
      while (out.size() < size) {
        // Picks among the first four kinds, Runs to Random, so this depends on the order of the
        // enum. Mixed is the fifth; were it in range, the function could call itself again and
        // again.
        const Kind part = static_cast<Kind>(rng() % 4);
        const Bytes piece = Generate(part, 1 + rng() % 20000, rng());
        out.insert(out.end(), piece.begin(), piece.end());
      }
      break;
  }
  // Must come before the marker test below, which looks at the final size.
  out.resize(size);
  // The encoder refuses blocks that already look packed.
  if (size >= 2 && out[0] == 0x10 && out[1] == 0xFB) out[0] = 0;
  return out;
}

// Every pair of neighbouring bytes distinct: a sequence with no usable match.
Bytes NoRepeatedPair(std::size_t size) {
  // Order-2 de Bruijn sequence over 256 symbols ("prefer largest" rule).
  std::vector<bool> seen(65536, false);
  // From 0 the rule gives 0, 255, 255, 254, 255, 253: after a byte comes the largest one that has
  // not followed it yet. A match of three bytes would need a repeated pair, so there is none to
  // find.
  Bytes out{0};
  while (out.size() < size) {
    const unsigned last = out.back();
    int next = 255;
    while (next >= 0 && seen[last * 256 + static_cast<unsigned>(next)]) --next;
    // No unused pair starts with this byte. The resize below would then fill up with zeros, but
    // the longest request, 65,536 bytes, needs only 65,535 of the 65,536 pairs.
    if (next < 0) break;
    seen[last * 256 + static_cast<unsigned>(next)] = true;
    out.push_back(static_cast<std::uint8_t>(next));
  }
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// Header

TEST(CodecHeader, RecognisesOnlyTheExactMarker) {
  struct Case {
    Bytes data;
    bool packed;
    std::int32_t size;
  };
  const Case cases[] = {
      {Hex({0x10, 0xFB, 0x01, 0x02, 0x03}), true, 66051},
      {Hex({0x10, 0xFB, 0xFF, 0xFF, 0xFF}), true, 16777215},
      {Hex({0x10, 0xFB, 0x00, 0x00, 0x00}), true, 0},
      {Hex({0x11, 0xFB, 0x01, 0x02, 0x03}), false, 0},
      {Hex({0x10, 0xFA, 0x01, 0x02, 0x03}), false, 0},
      {Hex({0xFB, 0x10, 0x01, 0x02, 0x03}), false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPacked(c.data.data()), c.packed);
    EXPECT_EQ(PackedSize(c.data.data()), c.size);
  }
  EXPECT_FALSE(IsPacked(nullptr));
  EXPECT_EQ(PackedSize(nullptr), 0);
}

// ---------------------------------------------------------------------------
// CopyBytes

TEST(CopyBytes, GivesTheForwardByteByByteResult) {
  struct Case {
    int from, to, count;
  };
  // Overlaps with the source below (repeating patterns), above, none, empty.
  const Case cases[] = {{10, 11, 30}, {10, 12, 31}, {10, 13, 50}, {10, 17, 100}, {10, 18, 9},  {10, 26, 40},
                        {10, 40, 30}, {10, 41, 30}, {40, 10, 30}, {12, 10, 60},  {10, 10, 20}, {10, 20, 0},
                        {0, 100, 1},  {3, 5, 120}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    Bytes base(256);
    for (auto& b : base) b = static_cast<std::uint8_t>(rng());
    Bytes expected = base;
    for (int j = 0; j < c.count; ++j) expected[c.to + j] = expected[c.from + j];
    Bytes actual = base;
    CopyBytes(actual.data() + c.to, actual.data() + c.from, c.count);
    EXPECT_EQ(actual, expected) << c.from << " -> " << c.to << " x " << c.count;
  }
}

// ---------------------------------------------------------------------------
// Unpack

TEST(Unpack, DecodesWellFormedBlocks) {
  struct Case {
    const char* what;
    Bytes block;
    Bytes expected;
  };
  const Case cases[] = {
      {"stop command with three literals", Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}), Text("abc")},
      {"short back-reference repeating one byte", Hex({0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 'a', 0xFC}), Text("aaaa")},
      {"stop literals skipped when complete", Hex({0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 'a', 0xFF}), Text("aaaa")},
      {"bytes after the stop command ignored", Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c', 0xE0, 0x00}),
       Text("abc")},
      {"stream ending without a stop command", Hex({0x10, 0xFB, 0, 0, 4, 0xE0, 'w', 'x', 'y', 'z'}), Text("wxyz")},
      {"medium back-reference carrying two literals",
       Hex({0x10, 0xFB, 0, 0, 10, 0xE0, 'a', 'b', 'c', 'd', 0x80, 0x80, 0x03, 'e', 'f', 0xFC}), Text("abcdefcdef")},
      {"long back-reference, distance 2", Hex({0x10, 0xFB, 0, 0, 9, 0xC2, 0x00, 0x01, 0x02, 'x', 'y', 0xFC}),
       Text("xyxyxyxyx")},
      {"period-3 overlap", Hex({0x10, 0xFB, 0, 0, 12, 0x1B, 0x02, 'a', 'b', 'c', 0xFC}), Text("abcabcabcabc")},
  };
  for (const Case& c : cases) {
    Held h(c.block);
    ASSERT_TRUE(Unpack(h.data, h.length)) << c.what;
    EXPECT_EQ(h.Contents(), c.expected) << c.what;
    // The reference decodes the same block, which checks the hand-written expectation as well as
    // the decoder.
    EXPECT_EQ(reference::Unpack(c.block), c.expected) << c.what;
  }
}

// Builds a block by hand that ends in a back-reference at both limits of the long form. The
// literals before it bring the output to exactly 131,072 bytes, the smallest output in which that
// distance is allowed.
TEST(Unpack, LongestCopyFromTheFarthestDistance) {
  std::mt19937 rng(3);
  Bytes block = Hex({0x10, 0xFB, 0, 0, 0});
  Bytes expected;
  // 131,060 literal bytes in runs of 112 and one of 20.
  while (expected.size() < 131060) {
    const std::size_t m = std::min<std::size_t>(112, 131060 - expected.size());
    // Inverse of the run length: 112 gives 0xE0 + 27 = 0xFB, and the last run of 20 gives 0xE4.
    block.push_back(static_cast<std::uint8_t>(0xE0 + m / 4 - 1));
    for (std::size_t j = 0; j < m; ++j) {
      const auto b = static_cast<std::uint8_t>(rng());
      block.push_back(b);
      expected.push_back(b);
    }
  }
  // One literal, then 8 bytes from 1,000 back: 131,069 bytes.
  block.insert(block.end(), {static_cast<std::uint8_t>(((999 >> 3) & 0x60) | (5 << 2) | 1), 999 & 0xFF, 'L'});
  expected.push_back('L');
  // The source index moves along because expected grows with each byte. In the command, distance
  // 1,000 is stored as 999: 0x60 in the first byte for its high bits and 0xE7 for the low byte.
  for (int j = 0; j < 8; ++j) expected.push_back(expected[expected.size() - 1000]);
  // 0xDF FF FF FF: three literals, then 1,028 bytes from 131,072 back.
  block.insert(block.end(), {0xDF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z', 0xFC});
  expected.insert(expected.end(), {'x', 'y', 'z'});
  ASSERT_EQ(expected.size(), 131072u);
  // The output is as long as the distance, so the copy starts at its very first byte.
  for (int j = 0; j < 1028; ++j) expected.push_back(expected[static_cast<std::size_t>(j)]);
  const std::size_t n = expected.size();
  // The size is filled in last, once known: 132,100 is 02 04 04.
  block[2] = static_cast<std::uint8_t>(n >> 16);
  block[3] = static_cast<std::uint8_t>(n >> 8);
  block[4] = static_cast<std::uint8_t>(n);

  Held h(block);
  ASSERT_TRUE(Unpack(h.data, h.length));
  EXPECT_EQ(h.length, 132100);
  EXPECT_EQ(h.Contents(), expected);
}

// Each block breaks one rule, and the pointer, the length and the bytes must all be as before. For
// instance 0x05 0x00 makes one literal and a copy of 4, five bytes where the header declares 4;
// 0x01 0x01 asks for distance 2 when only one byte has been produced.
TEST(Unpack, RejectsBadBlocksAndLeavesTheBufferAlone) {
  struct Case {
    const char* what;
    Bytes block;
  };
  const Case cases[] = {
      {"shorter than a header", Hex({0x10, 0xFB, 0, 0})},
      {"other marker 11 FB", Hex({0x11, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'})},
      {"other marker 10 FA", Hex({0x10, 0xFA, 0, 0, 3, 0xFF, 'a', 'b', 'c'})},
      {"declares 0 bytes", Hex({0x10, 0xFB, 0, 0, 0, 0xFC})},
      {"header only", Hex({0x10, 0xFB, 0, 0, 1})},
      {"short back-reference cut after c0", Hex({0x10, 0xFB, 0, 0, 4, 0x01})},
      {"medium back-reference cut after c1", Hex({0x10, 0xFB, 0, 0, 8, 0x80, 0x00})},
      {"long back-reference cut after c2", Hex({0x10, 0xFB, 0, 0, 8, 0xC0, 0x00, 0x00})},
      {"literal run cut short", Hex({0x10, 0xFB, 0, 0, 8, 0xE1, 'a', 'b', 'c'})},
      {"back-reference literals cut short", Hex({0x10, 0xFB, 0, 0, 8, 0x03, 0x00, 'a'})},
      {"stop literals cut short", Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b'})},
      {"declares more than the stop command leaves", Hex({0x10, 0xFB, 0, 0, 5, 0xFF, 'a', 'b', 'c'})},
      {"declares more than the stream holds", Hex({0x10, 0xFB, 0, 0, 8, 0xE0, 'a', 'b', 'c', 'd'})},
      {"stop literals past the declared size", Hex({0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'})},
      {"literal run past the declared size", Hex({0x10, 0xFB, 0, 0, 3, 0xE0, 'a', 'b', 'c', 'd', 0xFC})},
      {"copy past the declared size", Hex({0x10, 0xFB, 0, 0, 4, 0x05, 0x00, 'a', 0xFC})},
      {"long copy past the declared size", Hex({0x10, 0xFB, 0, 0, 9, 0xC1, 0x00, 0x00, 0x04, 'a', 0xFC})},
      {"back-reference before the start", Hex({0x10, 0xFB, 0, 0, 4, 0x01, 0x01, 'a', 0xFC})},
      {"back-reference with nothing produced", Hex({0x10, 0xFB, 0, 0, 3, 0x00, 0x00, 0xFC})},
      {"far back-reference before the start",
       Hex({0x10, 0xFB, 0, 0, 12, 0xE0, 'a', 'b', 'c', 'd', 0xD0, 0x00, 0x00, 0x03, 0xFC})},
  };
  for (const Case& c : cases) {
    Held h(c.block);
    std::uint8_t* const before = h.data;
    const std::int32_t length = h.length;
    EXPECT_FALSE(Unpack(h.data, h.length)) << c.what;
    EXPECT_EQ(h.data, before) << c.what;
    EXPECT_EQ(h.length, length) << c.what;
    EXPECT_EQ(h.Contents(), c.block) << c.what;
    EXPECT_FALSE(reference::Unpack(c.block).has_value()) << c.what;
  }

  std::uint8_t* none = nullptr;
  std::int32_t length = 9;
  EXPECT_FALSE(Unpack(none, length));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(length, 9);

  // The block itself is well formed, so only the length can cause the refusal. The allocation
  // keeps its real size, whatever length says.
  for (std::int32_t bad : {0, -1, 4}) {
    Held h(Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}));
    std::uint8_t* const before = h.data;
    h.length = bad;
    EXPECT_FALSE(Unpack(h.data, h.length)) << bad;
    EXPECT_EQ(h.data, before);
    EXPECT_EQ(h.length, bad);
  }
}

// An allocator that fails on one chosen call and counts the calls.
struct FailingAllocator {
  // The count starts at 1 with the first call, so 1 fails the first allocation and 0 fails none,
  // which turns the object into a plain counter.
  int failAt;
  int calls = 0;

  static void* Allocate(std::size_t size, void* context) {
    auto* self = static_cast<FailingAllocator*>(context);
    // Memory comes from malloc because the codec and Held release blocks with std::free.
    return ++self->calls == self->failAt ? nullptr : std::malloc(size);
  }
  // The context is the address of this object, so it must stay alive and in place while the codec
  // uses the returned allocator.
  codec_detail::Allocator Get() { return {&FailingAllocator::Allocate, this}; }
};

// The old block may be released only once the new one is there; here the first and only allocation
// fails, so the caller must still hold the old one.
TEST(Unpack, FailedOutputAllocationLeavesTheBufferAlone) {
  const Bytes block = Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'});
  Held h(block);
  std::uint8_t* const before = h.data;
  FailingAllocator failing{1};
  EXPECT_FALSE(codec_detail::UnpackWith(h.data, h.length, failing.Get()));
  EXPECT_EQ(failing.calls, 1);
  EXPECT_EQ(h.data, before);
  EXPECT_EQ(h.Contents(), block);
}

// In the first case 0x0405 declares 1,029 bytes against (9 - 5) * 257 = 1,028, so it must be
// refused before an allocation. The last case declares exactly 1,028, passes that check and
// allocates once, then fails because its run of four literals has only three bytes.
TEST(Unpack, ABlockTooShortForWhatItDeclaresAllocatesNothing) {
  // Four command bytes make at most 1,028 bytes: 1,029 cannot be there.
  struct Case {
    Bytes block;
    bool fits;
  };
  const Case cases[] = {
      {Hex({0x10, 0xFB, 0x00, 0x04, 0x05, 0xE0, 'a', 'b', 'c'}), false},
      {Hex({0x10, 0xFB, 0xFF, 0xFF, 0xFF, 0xE0, 'a', 'b', 'c', 'd', 0xFC}), false},
      {Hex({0x10, 0xFB, 0x00, 0x04, 0x04, 0xE0, 'a', 'b', 'c'}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedSize(c.block.data()) <= MaxUnpackedLength(static_cast<std::int64_t>(c.block.size())), c.fits);
    Held h(c.block);
    FailingAllocator counting{0};
    EXPECT_FALSE(codec_detail::UnpackWith(h.data, h.length, counting.Get()));
    EXPECT_EQ(counting.calls, c.fits ? 1 : 0);
    struct Stream final : UnpackStream {
      const Bytes& block;
      explicit Stream(const Bytes& b) : block(b) {}
      bool Read(std::uint8_t* data, std::size_t count) override {
        // Copies no more than the block holds, even if a larger piece is asked for. Each call
        // starts at the front of the block again, as this stream keeps no position.
        std::memcpy(data, block.data(), std::min(count, block.size()));
        return true;
      }
      bool Write(const std::uint8_t*, std::size_t) override { return true; }
    } stream(c.block);
    FailingAllocator streamed{0};
    EXPECT_EQ(codec_detail::UnpackStreamedWith(static_cast<std::int64_t>(c.block.size()), PackedSize(c.block.data()),
                                               stream, streamed.Get()),
              StreamUnpack::Damaged);
    EXPECT_EQ(streamed.calls, c.fits ? 1 : 0);
  }
}

// Random command streams that respect every bound, so that all copy paths of
// the decoder (short and long distances, overlaps, block ends) are exercised.
Bytes RandomValidBlock(std::mt19937_64& rng, std::size_t target) {
  // The header is filled in at the end. Each turn of the loop adds one command that fits into the
  // room left, so produced reaches target exactly and the block is valid by construction.
  Bytes block = Hex({0x10, 0xFB, 0, 0, 0});
  std::size_t produced = 0;
  // About half the literals come from four values only, so that wrong copies are not the only
  // thing that varies between neighbouring bytes.
  auto literal = [&] { block.push_back(static_cast<std::uint8_t>(rng() % (rng() % 2 ? 4 : 256))); };
  while (produced < target) {
    const std::size_t room = target - produced;
    // A form that needs a longer copy than fits, such as choice 2 with room for a copy of 4,
    // writes nothing, and the loop draws again with produced unchanged.
    const unsigned choice = static_cast<unsigned>(rng() % 4);
    const std::size_t lits = rng() % 4;
    // Falls back to literals when there would be nothing to copy from, as at the start with no
    // literals drawn, or when the room cannot take the literals and the shortest copy of 3.
    if (choice == 3 || produced + lits < 1 || room < lits + 3) {
      if (room >= 4) {
        // A multiple of 4 up to 112 that fits: with 10 bytes of room, room / 4 is 2 and m is 4 or
        // 8.
        const std::size_t m = 4 * (1 + rng() % std::min<std::size_t>(28, room / 4));
        block.push_back(static_cast<std::uint8_t>(0xE0 + m / 4 - 1));
        for (std::size_t j = 0; j < m; ++j) literal();
        produced += m;
      } else {
        // One to three bytes left are too few for a literal run, so a stop command carries them:
        // 0xFC + 2 is 0xFE. This reaches target and ends the loop.
        block.push_back(static_cast<std::uint8_t>(0xFC + room));
        for (std::size_t j = 0; j < room; ++j) literal();
        produced += room;
      }
      continue;
    }
    const std::size_t after = produced + lits;
    const std::size_t maxCopy = room - lits;
    // Distances of at most 40 make overlapping copies common; a distance drawn from the whole
    // output would seldom overlap.
    const std::size_t small = 1 + rng() % std::min<std::size_t>(after, 40);
    if (choice == 0 && after >= 1) {
      // Gives 3 to 10, but no more than maxCopy: when that is 3, the remainder is taken by 1 and
      // the copy is 3.
      const std::size_t copy = 3 + rng() % std::min<std::size_t>(8, maxCopy - 2);
      // d is the distance minus one, as the command stores it. The distance is at most after, so
      // it cannot reach before the start, and at most 1,024: then d is 0x3FF and its two high bits
      // become 0x60 in the first byte.
      const std::size_t d = std::min<std::size_t>(rng() % 2 ? small : 1 + rng() % after, 1024) - 1;
      block.push_back(static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((copy - 3) << 2) | lits));
      block.push_back(static_cast<std::uint8_t>(d & 0xFF));
      for (std::size_t j = 0; j < lits; ++j) literal();
      produced = after + copy;
    } else if (choice == 1 && maxCopy >= 4) {
      // Gives 4 to 67, the range of the six length bits, again limited by maxCopy.
      const std::size_t copy = 4 + rng() % std::min<std::size_t>(64, maxCopy - 3);
      const std::size_t d = std::min<std::size_t>(rng() % 2 ? small : 1 + rng() % after, 16384) - 1;
      block.push_back(static_cast<std::uint8_t>(0x80 | (copy - 4)));
      block.push_back(static_cast<std::uint8_t>((lits << 6) | (d >> 8)));
      block.push_back(static_cast<std::uint8_t>(d & 0xFF));
      for (std::size_t j = 0; j < lits; ++j) literal();
      produced = after + copy;
    } else if (maxCopy >= 5) {
      const std::size_t copy = 5 + rng() % std::min<std::size_t>(1024, maxCopy - 4);
      const std::size_t d = std::min<std::size_t>(rng() % 2 ? small : 1 + rng() % after, 131072) - 1;
      const std::size_t l = copy - 5;
      // The first byte takes bit 16 of d and bits 8 and 9 of l. For distance 131,072 and copy
      // 1,028, d is 0x1FFFF and l is 0x3FF, which give 0x10 and 0x0C.
      block.push_back(static_cast<std::uint8_t>(0xC0 | ((d >> 12) & 0x10) | ((l >> 6) & 0x0C) | lits));
      block.push_back(static_cast<std::uint8_t>((d >> 8) & 0xFF));
      block.push_back(static_cast<std::uint8_t>(d & 0xFF));
      block.push_back(static_cast<std::uint8_t>(l & 0xFF));
      for (std::size_t j = 0; j < lits; ++j) literal();
      produced = after + copy;
    }
  }
  // A stop command is optional once the declared size is reached. After a stop command that
  // carried the last literals this byte is trailing data, which the decoder ignores.
  if (rng() % 2) block.push_back(0xFC);
  block[2] = static_cast<std::uint8_t>(target >> 16);
  block[3] = static_cast<std::uint8_t>(target >> 8);
  block[4] = static_cast<std::uint8_t>(target);
  return block;
}

// One round in ten may be up to 300,000 bytes long, enough for copies across more than the longest
// distance; the others stay short to allow many rounds.
TEST(Unpack, AgreesWithThePlainDecoderOnRandomStreams) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 400; ++round) {
    const std::size_t target = 1 + rng() % (round % 10 == 0 ? 300000 : 3000);
    const Bytes block = RandomValidBlock(rng, target);
    const auto expected = reference::Unpack(block);
    ASSERT_TRUE(expected.has_value()) << round;
    Held h(block);
    ASSERT_TRUE(Unpack(h.data, h.length)) << round;
    ASSERT_EQ(h.Contents(), *expected) << round;
  }
}

// Damages a packed block one of three ways: 0 cuts it short, 1 makes its
// size lie, anything else hits its command stream.
void Damage(Bytes& block, std::mt19937_64& rng, std::uint64_t how) {
  switch (how) {
    case 0:
      // Keeps 5 to block.size() bytes: the header stays readable, and the block may by chance keep
      // its full length.
      block.resize(5 + rng() % (block.size() - 4));
      break;
    case 1:
      // XOR with 1 to 255 changes the chosen size byte for certain, while the marker stays whole.
      block[2 + rng() % 3] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      break;
    default:
      for (int j = 0, hits = 1 + static_cast<int>(rng() % 4); j < hits; ++j) {
        // The block must be longer than its header, or the remainder would be taken by 0. The new
        // byte may equal the old one.
        block[5 + rng() % (block.size() - 5)] = static_cast<std::uint8_t>(rng());
      }
      break;
  }
}

// Damage does not always make a block invalid: a changed literal still decodes, to other bytes. So
// the reference decides what is right, and both the verdict and the output have to agree. With
// four draws, two of them hit the command stream.
TEST(Unpack, DamagedBlocksAgreeWithThePlainDecoder) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 3000; ++round) {
    Bytes block = round % 2 ? PackBytes(Generate(static_cast<Kind>(round % 5), 1 + rng() % 2000, rng()))
                            : RandomValidBlock(rng, 1 + rng() % 2000);
    Damage(block, rng, rng() % 4);
    const auto expected = reference::Unpack(block);
    Held h(block);
    std::uint8_t* const before = h.data;
    const bool ok = Unpack(h.data, h.length);
    ASSERT_EQ(ok, expected.has_value()) << round;
    if (ok) {
      ASSERT_EQ(h.Contents(), *expected) << round;
    } else {
      ASSERT_EQ(h.data, before) << round;
      ASSERT_EQ(h.Contents(), block) << round;
    }
  }
}

// ---------------------------------------------------------------------------
// Streamed unpacking

// Reads a block from memory and collects what is written; fails the n-th
// read or write when asked.
class MemoryStream final : public UnpackStream {
 public:
  // Keeps a reference, so the block must outlive the stream. The chosen calls count from 1, and
  // the default 0 is never reached.
  explicit MemoryStream(const Bytes& block, int failRead = 0, int failWrite = 0)
      : block_(block), failRead_(failRead), failWrite_(failWrite) {}
  bool Read(std::uint8_t* data, std::size_t count) override {
    // A read past the end of the block fails as well, so a decoder that asked for more than
    // blockLength bytes would report ReadFailed instead of the expected result. at_ moves only on
    // success.
    if (++reads == failRead_ || at_ + count > block_.size()) return false;
    std::memcpy(data, block_.data() + at_, count);
    at_ += count;
    return true;
  }
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (++writes == failWrite_) return false;
    out.insert(out.end(), data, data + count);
    return true;
  }
  Bytes out;
  int reads = 0;
  int writes = 0;

 private:
  const Bytes& block_;
  std::size_t at_ = 0;
  int failRead_;
  int failWrite_;
};

StreamUnpack Streamed(const Bytes& block, MemoryStream& stream) {
  // PackedSize needs five readable bytes, so a shorter block is given with a made-up declared size
  // of 1, which leaves the refusal to its length.
  return UnpackStreamed(static_cast<std::int64_t>(block.size()), block.size() >= 5 ? PackedSize(block.data()) : 1,
                        stream);
}

TEST(UnpackStreamed, AgreesWithThePlainDecoderAcrossItsPieces) {
  // Outputs and blocks from a few bytes to several times the pieces in which
  // the block is read (256 KiB) and the output written (1 MiB after a
  // 128 KiB window), so that commands straddle every kind of boundary.
  std::mt19937_64 rng(23);
  std::vector<Bytes> blocks;
  // 0x20000 is exactly the window of 128 KiB. 0x120000 is the window plus one written piece of 1
  // MiB, and 0x120001 goes one byte beyond, where the decoder must carry on after its area is
  // full.
  for (const std::size_t target : {1u, 16u, 200u, 70000u, 0x20000u, 0x120000u, 0x120001u, 3000000u}) {
    blocks.push_back(RandomValidBlock(rng, target));
  }
  for (const Kind kind : {Kind::Random, Kind::Mixed, Kind::Text, Kind::Runs}) {
    blocks.push_back(PackBytes(Generate(kind, 2500000, rng())));
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& block = blocks[i];
    const auto expected = reference::Unpack(block);
    ASSERT_TRUE(expected.has_value());
    MemoryStream stream(block);
    ASSERT_EQ(Streamed(block, stream), StreamUnpack::Done);
    EXPECT_EQ(stream.out, *expected);
  }
}

TEST(UnpackStreamed, DamagedBlocksAgreeWithThePlainDecoder) {
  std::mt19937_64 rng(8);
  for (int round = 0; round < 600; ++round) {
    // The long rounds are even ones, so they use random command streams; the packed inputs of the
    // odd rounds stay at 5,000 bytes or less before packing.
    const std::size_t size = round % 20 == 0 ? 1500000 : 1 + rng() % 5000;
    Bytes block = round % 2 ? PackBytes(Generate(static_cast<Kind>(round % 5), size, rng()))
                            : RandomValidBlock(rng, size);
    Damage(block, rng, rng() % 3);
    const auto expected = reference::Unpack(block);
    MemoryStream stream(block);
    const StreamUnpack result = Streamed(block, stream);
    ASSERT_EQ(result, expected ? StreamUnpack::Done : StreamUnpack::Damaged) << round;
    if (expected) {
      ASSERT_EQ(stream.out, *expected) << round;
    }
  }
}

// Sorts the results by cause: a size or length that cannot be right is Damaged, while a stream
// that refuses a call yields the failure of its own end, whichever call it was.
TEST(UnpackStreamed, RefusalsAndFailuresOfEitherEnd) {
  const Bytes block = PackBytes(Generate(Kind::Mixed, 3000000, 9));
  const Bytes small = Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'});
  {
    MemoryStream stream(small);
    EXPECT_EQ(UnpackStreamed(static_cast<std::int64_t>(small.size()), 4, stream), StreamUnpack::Damaged)
        << "a header that declares another size than the caller knows";
    EXPECT_EQ(UnpackStreamed(4, 3, stream), StreamUnpack::Damaged) << "shorter than a header";
    EXPECT_EQ(UnpackStreamed(static_cast<std::int64_t>(small.size()), 0, stream), StreamUnpack::Damaged);
  }
  // An undisturbed run counts the reads and writes first. The same block then takes the same steps
  // again, so failing call 1, 2 and so on up to those counts reaches each of them once.
  MemoryStream clean(block);
  ASSERT_EQ(Streamed(block, clean), StreamUnpack::Done);
  ASSERT_GT(clean.reads, 2);
  ASSERT_GT(clean.writes, 2);
  for (int n = 1; n <= clean.reads; ++n) {
    MemoryStream stream(block, n, 0);
    EXPECT_EQ(Streamed(block, stream), StreamUnpack::ReadFailed) << n;
  }
  for (int n = 1; n <= clean.writes; ++n) {
    MemoryStream stream(block, 0, n);
    EXPECT_EQ(Streamed(block, stream), StreamUnpack::WriteFailed) << n;
  }
  FailingAllocator failing{1};
  MemoryStream stream(block);
  EXPECT_EQ(codec_detail::UnpackStreamedWith(static_cast<std::int64_t>(block.size()), PackedSize(block.data()),
                                             stream, failing.Get()),
            StreamUnpack::NoMemory);
  // The work area is allocated before the first read, so on NoMemory the stream has not been
  // touched.
  EXPECT_EQ(stream.reads, 0);
}

// ---------------------------------------------------------------------------
// Pack

TEST(Pack, ProducesTheGreedyBlocks) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes packed;
  };
  const Case cases[] = {
      {"one byte", Text("a"), Hex({0x10, 0xFB, 0x00, 0x00, 0x01, 0xFD, 0x61})},
      {"abc", Text("abc"), Hex({0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 0x61, 0x62, 0x63})},
      {"four bytes 0x61", Text("aaaa"), Hex({0x10, 0xFB, 0x00, 0x00, 0x04, 0x01, 0x00, 0x61, 0xFC})},
      {"abcabcabcabc", Text("abcabcabcabc"), Hex({0x10, 0xFB, 0x00, 0x00, 0x0C, 0x1B, 0x02, 0x61, 0x62, 0x63, 0xFC})},
      {"100 zero bytes", Bytes(100, 0), Hex({0x10, 0xFB, 0x00, 0x00, 0x64, 0xC1, 0x00, 0x00, 0x5E, 0x00, 0xFC})},
      {"2,000 zero bytes", Bytes(2000, 0),
       Hex({0x10, 0xFB, 0x00, 0x07, 0xD0, 0xCD, 0x00, 0x00, 0xFF, 0x00, 0xCC, 0x00, 0x00, 0xC6, 0xFC})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackBytes(c.input), c.packed) << c.what;
    EXPECT_EQ(reference::Pack(c.input), c.packed) << c.what;
  }
}

TEST(Pack, InputWithoutMatchesIsLiteralRunsAndTheStopCommand) {
  const Bytes input = NoRepeatedPair(112);
  // 0xFB is the run of 112 literals, the longest, and 0xFC the stop command without literals. With
  // the header that makes 5 + 1 + 112 + 1 = 119 bytes.
  Bytes expected = Hex({0x10, 0xFB, 0, 0, 112, 0xFB});
  expected.insert(expected.end(), input.begin(), input.end());
  expected.push_back(0xFC);
  EXPECT_EQ(PackBytes(input), expected);

  // These lengths are multiples of 4, so the stop command carries no literals and the block
  // reaches the bound exactly: 116 takes runs of 112 and 4, so 5 + 113 + 5 + 1 = 124, the same as
  // 116 + 2 + 6.
  for (std::size_t n : {4u, 116u, 224u, 1000u, 65536u}) {
    const Bytes in = NoRepeatedPair(n);
    const Bytes packed = PackBytes(in);
    EXPECT_EQ(static_cast<std::int64_t>(packed.size()), MaxPackedLength(static_cast<std::int64_t>(n))) << n;
    for (const Command& c : Commands(packed)) EXPECT_GE(c.kind, 3) << n;
    EXPECT_EQ(reference::Unpack(packed), in) << n;
  }
}

// A pattern at position 0 recurs at position `distance`, followed by a byte
// that differs; nothing else shares its leading pair, so the second
// occurrence is searched and finds exactly the first.
Bytes Recurring(std::size_t patternLength, std::size_t distance, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes input;
  // 0xFF 0xFE occurs nowhere else; all other bytes stay below 0xF0.
  input.push_back(0xFF);
  input.push_back(0xFE);
  while (input.size() < patternLength) input.push_back(static_cast<std::uint8_t>(rng() % 0xF0));
  while (input.size() < distance) input.push_back(static_cast<std::uint8_t>(rng() % 0xF0));
  for (std::size_t j = 0; j < patternLength; ++j) input.push_back(input[j]);
  // Flipping one bit of the byte that followed the first occurrence ends the match at exactly
  // patternLength. The result also stays below 0xF0, so it cannot form the leading pair again.
  input.push_back(static_cast<std::uint8_t>(input[patternLength] ^ 1));
  // Leaves input after the match, so that it is not cut short by the end of the data.
  for (int j = 0; j < 20; ++j) input.push_back(static_cast<std::uint8_t>(rng() % 0xF0));
  return input;
}

// A match of 3 is worth a command only up to distance 1,024, one of 4 up to 16,384 and a longer
// one up to 131,071. The long form could express 131,072, but the encoder stops one short of it,
// even for 200 bytes.
TEST(Pack, ShortMatchesOnlyWithinTheirDistances) {
  struct Case {
    std::size_t length, distance;
    bool used;
  };
  const Case cases[] = {{3, 1024, true},     {3, 1025, false},    {4, 16384, true},   {4, 16385, false},
                        {5, 16385, true},    {5, 131071, true},   {5, 131072, false}, {12, 131072, false},
                        {200, 131071, true}, {200, 131072, false}};
  for (const Case& c : cases) {
    const Bytes input = Recurring(c.length, c.distance, c.length * 1000003 + c.distance);
    const Bytes packed = PackBytes(input);
    const auto commands = Commands(packed);
    // The second occurrence starts at output position distance. A used match must have its copy
    // start there; an unused one must have none, though copies may start elsewhere.
    const Command* at = CopyAt(commands, static_cast<std::int64_t>(c.distance));
    if (c.used) {
      ASSERT_NE(at, nullptr) << c.length << " at " << c.distance;
      EXPECT_EQ(at->copy, static_cast<std::int64_t>(c.length));
      EXPECT_EQ(at->distance, static_cast<std::int64_t>(c.distance));
    } else {
      EXPECT_EQ(at, nullptr) << c.length << " at " << c.distance;
    }
    EXPECT_EQ(packed, reference::Pack(input));
    EXPECT_EQ(reference::Unpack(packed), input);
  }
}

// Walks the length and distance limits of the forms from both sides: 10 bytes at 1,024 are short,
// and one more byte or one more step of distance makes them medium. A match of 1,029 is cut to
// 1,028, the longest copy.
TEST(Pack, ChoosesTheFormByLengthAndDistance) {
  struct Case {
    std::size_t length, distance;
    int kind;  // 0 short, 1 medium, 2 long
    std::int64_t copied;
  };
  const Case cases[] = {{10, 1024, 0, 10},     {11, 1024, 1, 11},     {10, 1025, 1, 10},   {67, 16384, 1, 67},
                        {68, 16384, 2, 68},    {67, 16385, 2, 67},    {1028, 131071, 2, 1028},
                        {1029, 131071, 2, 1028}, {5, 131071, 2, 5}};
  for (const Case& c : cases) {
    const Bytes input = Recurring(c.length, c.distance, c.distance);
    const Bytes packed = PackBytes(input);
    const auto commands = Commands(packed);
    const Command* at = CopyAt(commands, static_cast<std::int64_t>(c.distance));
    ASSERT_NE(at, nullptr) << c.length << " at " << c.distance;
    EXPECT_EQ(at->kind, c.kind) << c.length << " at " << c.distance;
    EXPECT_EQ(at->copy, c.copied) << c.length << " at " << c.distance;
    EXPECT_EQ(at->distance, static_cast<std::int64_t>(c.distance));
    EXPECT_EQ(packed, reference::Pack(input));
    EXPECT_EQ(reference::Unpack(packed), input);
  }
}

// In the last case the length claims 16 MiB for a block of three bytes, so the refusal must come
// from the length before the data is read to that extent.
TEST(Pack, RefusalsLeaveTheBufferAlone) {
  struct Case {
    const char* what;
    Bytes data;
    std::int32_t length;
  };
  const Case cases[] = {
      {"already packed", Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}), 9},
      {"two bytes 10 FB", Hex({0x10, 0xFB}), 2},
      {"length 0", Text("abc"), 0},
      {"negative length", Text("abc"), -5},
      {"longer than a header can declare", Text("abc"), kMaxDeclaredSize + 1},
  };
  for (const Case& c : cases) {
    Held h(c.data);
    std::uint8_t* const before = h.data;
    h.length = c.length;
    EXPECT_FALSE(Pack(h.data, h.length)) << c.what;
    EXPECT_EQ(h.data, before) << c.what;
    EXPECT_EQ(h.length, c.length) << c.what;
    // Compares with c.data directly, because Contents would go by the false length.
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), h.data)) << c.what;
  }
  std::uint8_t* none = nullptr;
  std::int32_t length = 3;
  EXPECT_FALSE(Pack(none, length));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(length, 3);

  // Working copy refused: still before the take-over.
  Held h(Text("abcabc"));
  std::uint8_t* const before = h.data;
  // The first allocation is the working copy. Until it succeeds the block belongs to the caller,
  // so this failure must look like a refusal and not like the later ones, which leave null and 0.
  FailingAllocator failing{1};
  EXPECT_FALSE(codec_detail::PackWith(h.data, h.length, failing.Get()));
  EXPECT_EQ(h.data, before);
  EXPECT_EQ(h.Contents(), Text("abcabc"));
}

// The marker needs two bytes, and here there is no second one to look at. The byte is packed as a
// stop command with one literal, 0xFD.
TEST(Pack, OneByteIsNeverTakenForAPackedBlock) {
  EXPECT_EQ(PackBytes(Hex({0x10})), Hex({0x10, 0xFB, 0, 0, 1, 0xFD, 0x10}));
}

// Runs both ways on the same held pointer, as a caller would, so each call must leave a block that
// the next can take over and release.
TEST(Pack, SuccessReplacesTheBlockWithOneOfExactlyThePackedLength) {
  const Bytes input = Generate(Kind::Text, 5000, 1);
  Held h(input);
  ASSERT_TRUE(Pack(h.data, h.length));
  EXPECT_EQ(h.Contents(), reference::Pack(input));
  ASSERT_TRUE(Unpack(h.data, h.length));
  EXPECT_EQ(h.Contents(), input);
}

TEST(Pack, FailureAfterTheTakeOverLeavesNullAndZero) {
  const Bytes input = Generate(Kind::Mixed, 3000, 2);
  int failures = 0;
  // Calls after the working copy: search tables, output area (which then
  // becomes the result).
  for (int failAt = 2;; ++failAt) {
    Held h(input);
    FailingAllocator failing{failAt};
    if (codec_detail::PackWith(h.data, h.length, failing.Get())) {
      EXPECT_EQ(h.Contents(), reference::Pack(input));
      // Shows that the success came from never reaching the chosen call, not from passing over a
      // failed allocation.
      EXPECT_LT(failing.calls, failAt);
      break;
    }
    ++failures;
    EXPECT_EQ(h.data, nullptr) << failAt;
    EXPECT_EQ(h.length, 0) << failAt;
  }
  EXPECT_EQ(failures, 2);
}

struct RandomCase {
  Kind kind;
  std::size_t size;
};

class PackMatchesReference : public testing::TestWithParam<RandomCase> {};

TEST_P(PackMatchesReference, ByteForByteAndRoundTrips) {
  const RandomCase rc = GetParam();
  // Small inputs are cheap, so they get 20 seeds; above 5,000 bytes there are 2.
  for (std::uint64_t seed = 1; seed <= (rc.size <= 5000 ? 20u : 2u); ++seed) {
    // Mixing size into the seed keeps different sizes from starting with the same bytes.
    const Bytes input = Generate(rc.kind, rc.size, seed * 7919 + rc.size);
    const Bytes expected = reference::Pack(input);
    Held h(input);
    ASSERT_TRUE(Pack(h.data, h.length));
    ASSERT_EQ(h.Contents(), expected) << "seed " << seed;
    EXPECT_LE(static_cast<std::int64_t>(h.length), MaxPackedLength(static_cast<std::int64_t>(input.size())));
    ASSERT_TRUE(Unpack(h.data, h.length));
    ASSERT_EQ(h.Contents(), input) << "seed " << seed;
  }
}

std::vector<RandomCase> RandomCases() {
  std::vector<RandomCase> cases;
  for (Kind kind : {Kind::Runs, Kind::Text, Kind::Binary, Kind::Random, Kind::Mixed, Kind::Periodic, Kind::Sound}) {
    // The small sizes lie around the 1 to 3 literals of a stop command and the run of 112; 1,029
    // is one more than the longest copy. With seven kinds and 15 sizes this makes 105 cases.
    for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 13u, 112u, 113u, 1029u, 5000u, 70000u, 300000u, 1500000u,
                             3500000u}) {
      cases.push_back({kind, size});
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<RandomCase>& info) {
  // Indexed by the value of Kind, so the order must follow the enum, and a new kind needs a name
  // here. Names such as Text_5000 use only characters that the test framework accepts, and no two
  // cases share one.
  static const char* const names[] = {"Runs", "Text", "Binary", "Random", "Mixed", "Periodic", "Sound"};
  return std::string(names[static_cast<int>(info.param.kind)]) + "_" + std::to_string(info.param.size);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackMatchesReference, testing::ValuesIn(RandomCases()), CaseName);

TEST(Pack, LargestInputBelowThePackingLimitMatchesReference) {
  // The archive packs nothing of 15 MiB or more.
  const Bytes input = Generate(Kind::Mixed, std::size_t{15} * 1048576 - 1, 99);
  const Bytes expected = reference::Pack(input);
  Held h(input);
  ASSERT_TRUE(Pack(h.data, h.length));
  ASSERT_EQ(h.Contents(), expected);
  ASSERT_TRUE(Unpack(h.data, h.length));
  ASSERT_TRUE(h.Contents() == input);
}

// A chain of the search crowded with other values than the one sought:
// many four-byte values that fall into one hash bucket, each repeated, then
// a value of the same bucket searched past all of them. The encoder must
// still find what the plain search finds. (The values are picked with the
// encoder's hash of four bytes; were it changed, this stays a valid input.)
TEST(Pack, CrowdedSearchChainMatchesReference) {
  std::vector<std::uint32_t> same;
  const std::uint32_t target = 0x61626364;
  // The product wraps at 32 bits, and the shift keeps its top 18, giving 262,144 buckets.
  const auto bucket = [](std::uint32_t w) { return (w * 2654435761u) >> 14; };
  // The step is odd, so w passes through all 32-bit values before one comes back and no value is
  // taken twice. With an odd multiplier each bucket holds 16,384 values, far more than the 200
  // wanted.
  for (std::uint32_t w = 0x01010101; same.size() < 200; w += 0x01020305) {
    if (bucket(w) == bucket(target) && w != target) same.push_back(w);
  }
  Bytes input;
  auto put = [&](std::uint32_t w) {
    for (int j = 0; j < 4; ++j) input.push_back(static_cast<std::uint8_t>(w >> (8 * j)));
  };
  put(target);
  put(0xEEEEEEEE);
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t w : same) {
      put(w);
      // The round number differs between repeats, so a value matches its earlier self for four
      // bytes and then the fifth breaks the match.
      input.push_back(static_cast<std::uint8_t>(round));
    }
  }
  // The second target stands at 8 + 600 * 5 = 3,008, within reach of the first, with 600 positions
  // of the same bucket between them. The bytes after it match too, so the copy to find is eight
  // long.
  put(target);
  put(0xEEEEEEEE);
  EXPECT_EQ(PackBytes(input), reference::Pack(input));
  EXPECT_EQ(reference::Unpack(PackBytes(input)), input);
}

// ---------------------------------------------------------------------------
// Reused encoder state

// A Packer's tables are cleared after each input by what that input
// touched (short inputs) or whole (long ones): a sequence of inputs of
// every size must give each the result of a fresh encoder.
TEST(Packer, ReuseGivesTheResultOfAFreshEncoder) {
  // Long and short inputs alternate, so that leftovers of a long one would show in the next short
  // one. 16,384 and 16,385 stand on both sides of the limit for tables sized to the input.
  const std::pair<Kind, std::size_t> inputs[] = {
      {Kind::Text, 5000},     {Kind::Binary, 300000}, {Kind::Runs, 40},     {Kind::Sound, 16384},
      {Kind::Sound, 16385},   {Kind::Mixed, 1},       {Kind::Periodic, 90000}, {Kind::Text, 3},
      {Kind::Binary, 200000}, {Kind::Text, 5000},
  };
  Packer packer;
  std::uint64_t seed = 1;
  for (const auto& [kind, size] : inputs) {
    const Bytes input = Generate(kind, size, ++seed);
    const CodecBuffer greedy = packer.Pack(input);
    ASSERT_TRUE(greedy) << size;
    EXPECT_EQ(Bytes(greedy.data(), greedy.data() + greedy.size()), reference::Pack(input)) << size;
    // Both encoders take turns on one Packer, so this also shows that neither disturbs what the
    // other keeps.
    const CodecBuffer strong = packer.PackStrong(input);
    const CodecBuffer fresh = PackBytesStrong(input);
    ASSERT_TRUE(strong && fresh) << size;
    EXPECT_TRUE(std::equal(strong.bytes().begin(), strong.bytes().end(), fresh.bytes().begin(), fresh.bytes().end()))
        << size;
  }
  // Short inputs leave reused tables uncleared: entries of earlier inputs
  // must never pass for this one's, whether the inputs share their bytes
  // (the same input again, a prefix, the input shifted by a byte) or not.
  const Bytes base = Generate(Kind::Mixed, 60000, 77);
  // The order matters: each input meets the entries left by those before it. An old entry that
  // points to the same bytes at another position, as after the shift by one, would give a wrong
  // distance or a match that is not there.
  const Bytes shorts[] = {base,
                          Bytes(base.begin(), base.begin() + 30000),
                          Bytes(base.begin() + 1, base.end()),
                          base,
                          Generate(Kind::Sound, 65536, 78),
                          Bytes(base.begin() + 7, base.begin() + 20000),
                          Generate(Kind::Periodic, 4000, 79),
                          Bytes(base.begin(), base.begin() + 2)};
  for (const Bytes& input : shorts) {
    const CodecBuffer greedy = packer.Pack(input);
    ASSERT_TRUE(greedy) << input.size();
    EXPECT_EQ(Bytes(greedy.data(), greedy.data() + greedy.size()), reference::Pack(input)) << input.size();
  }

  // Refusals leave the state usable.
  EXPECT_FALSE(packer.Pack({}));
  EXPECT_FALSE(packer.PackStrong(Hex({0x10, 0xFB, 0, 0, 1})));
  const Bytes last = Generate(Kind::Text, 777, 5);
  const CodecBuffer after = packer.Pack(last);
  EXPECT_EQ(Bytes(after.data(), after.data() + after.size()), reference::Pack(last));
}

TEST(Pack, TablesSizedToAShortInputGiveTheSameBlocks) {
  // Fresh calls up to 16 KiB take tables sized to the input; a Packer keeps
  // them until a longer input needs the full ones.
  Packer packer;
  std::uint64_t seed = 40;
  for (const Kind kind : {Kind::Text, Kind::Binary, Kind::Runs, Kind::Periodic}) {
    // The last size, 700, follows 16,385, so a short input runs on the full tables. The Packer
    // stays the same for all four kinds, so only the first kind starts with an unused one.
    for (const std::size_t size : {1u, 2u, 5u, 127u, 128u, 129u, 4096u, 16383u, 16384u, 16385u, 700u}) {
      const Bytes input = Generate(kind, size, ++seed);
      const Bytes expected = reference::Pack(input);
      EXPECT_EQ(PackBytes(input), expected) << size;
      const CodecBuffer reused = packer.Pack(input);
      ASSERT_TRUE(reused) << size;
      EXPECT_EQ(Bytes(reused.data(), reused.data() + reused.size()), expected) << size;
    }
  }
}

// ---------------------------------------------------------------------------
// Strong encoder

Bytes Contents(const CodecBuffer& b) { return b ? Bytes(b.data(), b.data() + b.size()) : Bytes{}; }

// Every command of a block lies inside the format's bounds, and no
// back-reference reaches 131,072 bytes back.
void ExpectInBounds(const Bytes& block, const char* what) {
  // The format allows 131,072, so the upper limit here is the encoder's own. A distance above
  // copyAt would reach before the start of the output.
  for (const Command& c : Commands(block)) {
    if (c.kind > 2) continue;
    EXPECT_GE(c.distance, 1) << what;
    EXPECT_LT(c.distance, 131072) << what;
    EXPECT_LE(c.distance, c.copyAt) << what;
  }
}

// The strong encoder has no reference to match byte for byte, so its blocks are judged by decoding
// them with both decoders, by the length bound and by the limits of their commands.
TEST(PackStrong, DecodesToTheInputAndStaysInBounds) {
  const Kind kinds[] = {Kind::Runs,  Kind::Text,     Kind::Binary, Kind::Random,
                        Kind::Mixed, Kind::Periodic, Kind::Sound};
  // Sizes around the parse block (4,096 positions) and the window.
  const std::size_t sizes[] = {1, 2, 3, 4, 5, 7, 112, 113, 4095, 4096, 4097, 70000, 140000, 1500000};
  std::uint64_t seed = 0;
  for (Kind kind : kinds) {
    for (std::size_t size : sizes) {
      const Bytes input = Generate(kind, size, ++seed);
      const Bytes packed = Contents(PackBytesStrong(input));
      ASSERT_FALSE(packed.empty()) << static_cast<int>(kind) << " " << size;
      EXPECT_LE(static_cast<std::int64_t>(packed.size()), MaxPackedLength(static_cast<std::int64_t>(size)));
      ASSERT_EQ(reference::Unpack(packed), input) << static_cast<int>(kind) << " " << size;
      ExpectInBounds(packed, "generated");
      Held h(packed);
      ASSERT_TRUE(Unpack(h.data, h.length));
      EXPECT_EQ(h.Contents(), input);
    }
  }
}

TEST(PackStrong, LargestInputBelowThePackingLimitRoundTrips) {
  const Bytes input = Generate(Kind::Mixed, std::size_t{15} * 1048576 - 1, 98);
  const Bytes packed = Contents(PackBytesStrong(input));
  ASSERT_FALSE(packed.empty());
  ASSERT_TRUE(reference::Unpack(packed) == input);
  ExpectInBounds(packed, "15 MiB");
}

// The same refusals as for Pack, through the span form, where an empty block signals them. The
// oversized span covers only three real bytes, so it must be refused by its length before the data
// is read.
TEST(PackStrong, RefusesWhatPackRefuses) {
  const Bytes packed = Hex({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'});
  const Bytes abc = Text("abc");
  EXPECT_FALSE(PackBytesStrong({}));
  EXPECT_FALSE(PackBytesStrong({abc.data(), std::size_t{0}}));
  EXPECT_FALSE(PackBytesStrong(packed));
  EXPECT_FALSE(PackBytesStrong(Hex({0x10, 0xFB})));
  EXPECT_FALSE(PackBytesStrong({abc.data(), static_cast<std::size_t>(kMaxDeclaredSize) + 1}));
  // The one-byte input is the counterpart: it holds half of the marker and must be packed.
  EXPECT_EQ(Contents(PackBytesStrong(Hex({0x10}))), Hex({0x10, 0xFB, 0, 0, 1, 0xFD, 0x10}));
}

// Files that ship with the project, built into the test: real text, an
// archive and an image. The parse by exact costs must beat the greedy choice
// clearly, and never lose to it.
TEST(PackStrong, SmallerThanTheGreedyEncoderOnRealFiles) {
  std::vector<Bytes> files;
  for (std::size_t i = 0; i < kRealFiles_count; ++i) {
    files.emplace_back(kRealFiles[i].data, kRealFiles[i].data + kRealFiles[i].size);
    // An empty or tiny file would add nothing to the totals and could hide a wrongly embedded one.
    ASSERT_GT(files.back().size(), 100u) << kRealFiles[i].name;
  }
  std::size_t greedyTotal = 0;
  std::size_t strongTotal = 0;
  for (const Bytes& input : files) {
    const Bytes greedy = PackBytes(input);
    const Bytes strong = Contents(PackBytesStrong(input));
    ASSERT_EQ(reference::Unpack(strong), input);
    // Two limits apply: no single file may come out larger than with the greedy encoder, and the
    // sum must be at least 6 percent smaller. If the greedy blocks total 100,000 bytes, the strong
    // ones may total 94,000.
    EXPECT_LE(strong.size(), greedy.size());
    greedyTotal += greedy.size();
    strongTotal += strong.size();
  }
  EXPECT_LE(static_cast<double>(strongTotal), 0.94 * static_cast<double>(greedyTotal))
      << strongTotal << " against " << greedyTotal;
}

}  // namespace
}  // namespace hoardex
