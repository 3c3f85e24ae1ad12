// Greedy encoder of packed blocks.
//
// The bytes written are fixed by the greedy search: at every position the
// longest of at most 50 earlier occurrences of the same leading pair, found
// through a head table and a chain ring, the nearest one among equals. Every
// speed-up below finds the same candidate as a plain byte-by-byte search.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"
#include "hoardex/codec/copy.h"

namespace hoardex {

namespace {

using codec_detail::Load64;

constexpr int kChainDepth = 50;
constexpr std::int64_t kWindow = 0x20000;
constexpr std::int64_t kRingMask = 0x1FFFF;
constexpr std::int64_t kLongestMatch = 1028;
constexpr std::int64_t kLongestLiteralRun = 112;

template <typename T>
using Block = std::unique_ptr<T[], FreeDeleter>;

template <typename T>
Block<T> Allocate(const codec_detail::Allocator& alloc, std::size_t count) {
  return Block<T>(static_cast<T*>(alloc.allocate(count * sizeof(T), alloc.context)));
}

// Length of the match between the bytes at a and at b (b < a), knowing that
// the first two agree; never beyond kLongestMatch. Both may run into the zero
// padding after the input, which holds kLongestMatch bytes, so no read passes
// a + kLongestMatch - 1.
inline std::int64_t MatchLength(const std::uint8_t* a, const std::uint8_t* b) {
  std::int64_t k = 2;
  while (k + 8 <= kLongestMatch) {
    const std::uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return k + (std::countr_zero(diff) >> 3);
      } else {
        return k + (std::countl_zero(diff) >> 3);
      }
    }
    k += 8;
  }
  while (k < kLongestMatch && a[k] == b[k]) ++k;
  return k;
}

// Writes literal runs of whole groups of 4 while at least 4 of the bytes
// src[off, end) are pending; returns the new off.
inline std::int64_t FlushLiteralRuns(std::uint8_t*& out, const std::uint8_t* src, std::int64_t off,
                                     std::int64_t end) {
  while (end - off >= 4) {
    std::int64_t m = (end - off) & ~std::int64_t{3};
    if (m > kLongestLiteralRun) m = kLongestLiteralRun;
    *out++ = static_cast<std::uint8_t>(0xE0 + (m / 4 - 1));
    std::memcpy(out, src + off, static_cast<std::size_t>(m));
    out += m;
    off += m;
  }
  return off;
}

// Packs input into a new block. `copied` runs once the working copy holds
// the input (the refusals all come before it), so Pack can let go of the
// caller's block as early as the input is no longer needed.
template <typename OnCopied>
CodecBuffer Encode(std::span<const std::uint8_t> input, const codec_detail::Allocator& alloc, OnCopied copied) {
  if (input.data() == nullptr || input.empty() || input.size() > static_cast<std::size_t>(kMaxDeclaredSize)) {
    return {};
  }
  if (input.size() >= 2 && IsPacked(input.data())) return {};
  const std::int64_t n = static_cast<std::int64_t>(input.size());

  Block<std::uint8_t> work = Allocate<std::uint8_t>(alloc, static_cast<std::size_t>(n + kLongestMatch));
  if (!work) return {};
  std::memcpy(work.get(), input.data(), static_cast<std::size_t>(n));
  std::memset(work.get() + n, 0, static_cast<std::size_t>(kLongestMatch));
  copied();

  // Every ring entry that is read was written first (a candidate has been
  // entered, and its entry is read only inside the window), so only the
  // head table needs its -1 fill.
  Block<std::int32_t> ring = Allocate<std::int32_t>(alloc, static_cast<std::size_t>(kWindow));
  Block<std::int32_t> head = Allocate<std::int32_t>(alloc, 256 * 256);
  const std::int64_t capacity = MaxPackedLength(n);
  Block<std::uint8_t> area = Allocate<std::uint8_t>(alloc, static_cast<std::size_t>(capacity));
  if (!ring || !head || !area) return {};
  std::memset(head.get(), 0xFF, 256 * 256 * sizeof(std::int32_t));

  const std::uint8_t* src = work.get();
  std::int32_t* const chain = ring.get();
  std::int32_t* const heads = head.get();
  std::uint8_t* out = area.get();
  *out++ = 0x10;
  *out++ = 0xFB;
  *out++ = static_cast<std::uint8_t>((n >> 16) & 0xFF);
  *out++ = static_cast<std::uint8_t>((n >> 8) & 0xFF);
  *out++ = static_cast<std::uint8_t>(n & 0xFF);

  std::int64_t off = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const unsigned pair = (unsigned{src[i]} << 8) | src[i + 1];
    std::int64_t b = heads[pair];
    chain[i & kRingMask] = static_cast<std::int32_t>(b);
    heads[pair] = static_cast<std::int32_t>(i);
    if (i < off) continue;

    const std::uint8_t* here = src + i;
    std::int64_t best = 0;
    std::int64_t distance = 0;
    for (int examined = 0; b >= 0 && i - b < kWindow && examined < kChainDepth; ++examined) {
      const std::uint8_t* there = src + b;
      // A candidate that differs at the best length so far cannot beat it.
      if (best < 2 || there[best] == here[best]) {
        const std::int64_t k = MatchLength(here, there);
        if (k > best) {
          best = k;
          distance = i - b;
          if (k == kLongestMatch) break;  // nothing can be longer
        }
      }
      b = chain[b & kRingMask];
    }

    if (best > n - i) best = n - i;
    if (best <= 2 || (best == 3 && distance > 1024) || (best == 4 && distance > 16384)) continue;

    off = FlushLiteralRuns(out, src, off, i);
    const std::int64_t p = i - off;
    const std::int64_t d = distance - 1;
    if (best <= 10 && distance <= 1024) {
      *out++ = static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((best - 3) << 2) | p);
      *out++ = static_cast<std::uint8_t>(d & 0xFF);
    } else if (best <= 67 && distance <= 16384) {
      *out++ = static_cast<std::uint8_t>(0x80 | (best - 4));
      *out++ = static_cast<std::uint8_t>((p << 6) | (d >> 8));
      *out++ = static_cast<std::uint8_t>(d & 0xFF);
    } else {
      const std::int64_t l = best - 5;
      *out++ = static_cast<std::uint8_t>(0xC0 | ((d >> 12) & 0x10) | ((l >> 6) & 0x0C) | p);
      *out++ = static_cast<std::uint8_t>((d >> 8) & 0xFF);
      *out++ = static_cast<std::uint8_t>(d & 0xFF);
      *out++ = static_cast<std::uint8_t>(l & 0xFF);
    }
    for (std::int64_t j = off; j < i; ++j) *out++ = src[j];
    off = i + best;
  }

  off = FlushLiteralRuns(out, src, off, n);
  if (off > n) return {};  // a match never ends past the input; guards the loop above
  *out++ = static_cast<std::uint8_t>(0xFC + (n - off));
  for (std::int64_t j = off; j < n; ++j) *out++ = src[j];

  ring.reset();
  head.reset();
  work.reset();

  const std::int64_t packed = out - area.get();
  Block<std::uint8_t> result = Allocate<std::uint8_t>(alloc, static_cast<std::size_t>(packed));
  if (!result) return {};
  std::memcpy(result.get(), area.get(), static_cast<std::size_t>(packed));
  return {result.release(), static_cast<std::int32_t>(packed)};
}

}  // namespace

namespace codec_detail {

bool PackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc) {
  if (buffer == nullptr || length <= 0) return false;
  CodecBuffer packed = Encode({buffer, static_cast<std::size_t>(length)}, alloc, [&] {
    // From here on the caller's block is ours, on every path.
    std::free(buffer);
    buffer = nullptr;
    length = 0;
  });
  if (!packed) return false;
  length = packed.size();
  buffer = packed.release();
  return true;
}

}  // namespace codec_detail

bool Pack(std::uint8_t*& buffer, std::int32_t& length) {
  return codec_detail::PackWith(buffer, length, codec_detail::kMallocAllocator);
}

CodecBuffer PackBytes(std::span<const std::uint8_t> input) {
  return Encode(input, codec_detail::kMallocAllocator, [] {});
}

}  // namespace hoardex
