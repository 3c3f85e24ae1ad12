/*
 * Packs bytes into a block of literals and back-references, and unpacks such a block again. Pack
 * walks the input once, chaining earlier positions that start with the same two bytes, and takes
 * the longest usable match at each uncovered position. Literals waiting before a match go out
 * through LiteralRuns, except for a remainder of at most three bytes that the match's own opcode
 * carries. Unpack reads the same opcodes, checks every length against the block and the size in
 * the header, and returns nothing on a mismatch.
 */
#include "tests/codec/reference_codec.h"

#include <algorithm>
#include <cstddef>

namespace hoardex::reference {

namespace {

// Emits only whole groups of four, up to 112 bytes per opcode, and advances off, so the caller is
// left with 0 to 3 literals. For 118 pending bytes it writes 0xFB with 112 bytes, 0xE0 with 4, and
// leaves 2.
void LiteralRuns(Bytes& out, const Bytes& in, std::int64_t& off, std::int64_t end) {
  while (end - off >= 4) {
    std::int64_t m = 4 * ((end - off) / 4);
    if (m > 112) m = 112;
    out.push_back(static_cast<std::uint8_t>(0xE0 + (m / 4 - 1)));
    for (std::int64_t j = 0; j < m; ++j) out.push_back(in[static_cast<std::size_t>(off + j)]);
    off += m;
  }
}

}  // namespace

Bytes Pack(const Bytes& input) {
  const std::int64_t n = static_cast<std::int64_t>(input.size());
  Bytes work(input);
  // The zero padding lets the pair lookup and a 1028-byte comparison read past the last input byte
  // without a bounds check.
  work.resize(input.size() + 1028, 0);
  // The most recent position of each pair met so far, -1 for none. A flat
  // table kept between calls and put back to all -1 at the end, touching only
  // the pairs met: a hash map allocated a node per pair, and a new table
  // faulted in its pages on each call, either of which made this plain
  // encoder the slowest step of every fuzzing input.
  thread_local std::vector<std::int32_t> head(256 * 256, -1);
  // Positions before n only: a short input needs no whole window.
  std::vector<std::int32_t> ring(static_cast<std::size_t>(std::clamp<std::int64_t>(n, 1, 0x20000)), -1);
  auto at = [&](std::int64_t p) { return work[static_cast<std::size_t>(p)]; };

  Bytes out{0x10, 0xFB, static_cast<std::uint8_t>((n >> 16) & 0xFF), static_cast<std::uint8_t>((n >> 8) & 0xFF),
            static_cast<std::uint8_t>(n & 0xFF)};
  std::int64_t off = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::size_t pair = at(i) * 256u + at(i + 1);
    std::int64_t b = head[pair];
    // The ring links each position to the previous one with the same pair. This happens before the
    // skip below, so positions inside a copied match can still serve as later match sources.
    ring[static_cast<std::size_t>(i & 0x1FFFF)] = static_cast<std::int32_t>(b);
    head[pair] = static_cast<std::int32_t>(i);
    if (i < off) continue;

    std::int64_t best = 0;
    std::int64_t distance = 0;
    int examined = 0;
    // The distance limit also keeps the walk off ring slots that a newer position has overwritten.
    // Only a strictly longer match replaces the best, so the nearest wins a tie.
    while (b >= 0 && i - b < 0x20000 && examined < 50) {
      std::int64_t k = 2;
      while (k < 1028 && at(i + k) == at(b + k)) ++k;
      if (k > best) {
        best = k;
        distance = i - b;
      }
      ++examined;
      b = ring[static_cast<std::size_t>(b & 0x1FFFF)];
    }
    // A comparison may have run into the padding; the match must end with the input.
    if (best > n - i) best = n - i;
    if (best <= 2) continue;
    if (best == 3 && distance > 1024) continue;
    if (best == 4 && distance > 16384) continue;

    LiteralRuns(out, input, off, i);
    const std::int64_t p = i - off;
    const std::int64_t d = distance - 1;
    if (best <= 10 && distance <= 1024) {
      // For distance 300, length 5 and 2 literals, d is 299 and the bytes are 0x2A 0x2B.
      out.push_back(static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((best - 3) << 2) | p));
      out.push_back(static_cast<std::uint8_t>(d & 0xFF));
    } else if (best <= 67 && distance <= 16384) {
      out.push_back(static_cast<std::uint8_t>(0x80 | (best - 4)));
      out.push_back(static_cast<std::uint8_t>((p << 6) | (d >> 8)));
      out.push_back(static_cast<std::uint8_t>(d & 0xFF));
    } else {
      out.push_back(static_cast<std::uint8_t>(0xC0 | ((d >> 12) & 0x10) | (((best - 5) >> 6) & 0x0C) | p));
      out.push_back(static_cast<std::uint8_t>((d >> 8) & 0xFF));
      out.push_back(static_cast<std::uint8_t>(d & 0xFF));
      out.push_back(static_cast<std::uint8_t>((best - 5) & 0xFF));
    }
    for (std::int64_t j = off; j < i; ++j) out.push_back(input[static_cast<std::size_t>(j)]);
    off = i + best;
  }
  // Needs the padded copy, since the last pair includes a padding byte.
  for (std::int64_t i = 0; i < n; ++i) head[at(i) * 256u + at(i + 1)] = -1;
  LiteralRuns(out, input, off, n);
  out.push_back(static_cast<std::uint8_t>(0xFC + (n - off)));
  for (std::int64_t j = off; j < n; ++j) out.push_back(input[static_cast<std::size_t>(j)]);
  return out;
}

std::optional<Bytes> Unpack(const Bytes& block) {
  if (block.size() < 5 || block[0] != 0x10 || block[1] != 0xFB) return std::nullopt;
  const std::size_t declared = (std::size_t{block[2]} << 16) | (std::size_t{block[3]} << 8) | block[4];
  if (declared == 0) return std::nullopt;
  Bytes out;
  std::size_t pos = 5;
  while (pos < block.size()) {
    const unsigned c0 = block[pos];
    std::size_t bytes = 0;
    std::size_t literals = 0;
    std::size_t copy = 0;
    std::size_t distance = 0;
    bool stop = false;
    if (c0 <= 0x7F) {
      bytes = 2;
    } else if (c0 <= 0xBF) {
      bytes = 3;
    } else if (c0 <= 0xDF) {
      bytes = 4;
    } else {
      bytes = 1;
    }
    if (pos + bytes > block.size()) return std::nullopt;
    auto c = [&](std::size_t j) -> std::size_t { return block[pos + j]; };
    if (c0 <= 0x7F) {
      literals = c0 & 0x03;
      copy = ((c0 >> 2) & 0x07) + 3;
      distance = ((c0 & 0x60) << 3) + c(1) + 1;
    } else if (c0 <= 0xBF) {
      literals = c(1) >> 6;
      copy = (c0 & 0x3F) + 4;
      distance = ((c(1) & 0x3F) << 8) + c(2) + 1;
    } else if (c0 <= 0xDF) {
      literals = c0 & 0x03;
      copy = ((c0 & 0x0C) << 6) + c(3) + 5;
      distance = ((c0 & 0x10) << 12) + (c(1) << 8) + c(2) + 1;
    } else if (c0 <= 0xFB) {
      literals = ((c0 & 0x1F) << 2) + 4;
    } else {
      stop = true;
      // Once the output is complete, the low bits of the stop code are ignored.
      literals = out.size() < declared ? (c0 & 0x03) : 0;
    }
    pos += bytes;
    if (pos + literals > block.size() || out.size() + literals > declared) return std::nullopt;
    for (std::size_t j = 0; j < literals; ++j) out.push_back(block[pos + j]);
    pos += literals;
    if (stop) break;
    if (copy > 0) {
      if (distance > out.size() || out.size() + copy > declared) return std::nullopt;
      // Copying bytewise lets source and target overlap: distance 1 repeats the last byte.
      for (std::size_t j = 0; j < copy; ++j) out.push_back(out[out.size() - distance]);
    }
  }
  if (out.size() != declared) return std::nullopt;
  return out;
}

}  // namespace hoardex::reference
