// Greedy encoder of packed blocks.
//
// The bytes written are fixed by the greedy search: at every position the
// longest match among the 50 most recent earlier positions (within the
// window) that begin with the same pair of bytes, the nearest one among
// equals. Every speed-up below finds the same match as that plain search.
//
// Only candidates that share three or more bytes can give a usable match, so
// the search walks chains of positions with the same four leading bytes and,
// when none of those is eligible, takes the nearest position with the same
// three. Whether a candidate is among the 50 that the plain search would
// examine is its rank in the pair chain, known without walking that chain
// from a running count of each pair's occurrences. The chains are hashed;
// a position whose hashed chain is crowded with other values falls back to
// walking the pair chain itself, so that no input makes the search slower
// than the plain one.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"
#include "hoardex/codec/command_stream.h"
#include "hoardex/codec/copy.h"
#include "hoardex/codec/encoder.h"

namespace hoardex {

namespace {

using codec_detail::Allocator;
using codec_detail::kLongestMatch;
using codec_detail::Load64;
using codec_detail::Workspace;

constexpr int kChainDepth = 50;
constexpr std::int64_t kWindow = 0x20000;
constexpr std::int64_t kRingMask = 0x1FFFF;

// Foreign values skipped on a hashed chain before the position falls back
// to the pair chain.
constexpr int kCollisionBudget = 48;

constexpr int kPrefetchHeads = 16;
constexpr int kPrefetchSlot = 8;

// Largest hash tables; smaller inputs use fewer bits, so that a call for a
// small member prepares little.
constexpr int kHash3Bits = 17;
constexpr int kHash4Bits = 18;

// Inputs up to this length leave reused tables uncleared.
constexpr std::int64_t kShortInput = 65536;

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first three bytes of a loaded word, wherever they lie in it.
constexpr std::uint32_t kFirstThree = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

// Per position of the window: the next older position of the same hashed
// four bytes and of the same pair, the four bytes themselves (so that a
// foreign value on a chain is told apart without reading the input) and the
// number of earlier occurrences of its pair. One cache line holds four
// positions.
struct Slot {
  std::int32_t next4;
  std::int32_t next2;
  std::uint32_t bytes;
  std::int32_t occ;
};

// A long input clears the tables it uses first. A short one given reused
// tables does not clear them (that would cost more than packing it): an
// entry left by an earlier input is told apart when it is read. A head names a position already
// entered for this input only if it lies before the current one; a pair's
// head must also begin with that pair (then this input wrote the entry, and
// its count with it). A hash head left over may still name an earlier
// position of another hash value: its chain then holds only foreign values,
// which the search skips or leaves to the pair chain. Every slot read
// belongs to a position entered for this input, inside the window.
// Per pair of leading bytes, side by side so that one cache line serves
// both: how often it occurred, and its most recent position.
struct Pair {
  std::uint32_t count;
  std::int32_t head;
};

struct GreedyTables {
  Pair pairs[256 * 256];
  std::int32_t head3[1 << kHash3Bits];
  std::int32_t head4[1 << kHash4Bits];
  Slot slots[kWindow];
};

// The pairs of a long input: one entry for each of the 65,536.
struct DirectPairs {
  Pair* pairs;
  Pair& Find(unsigned pair) const { return pairs[pair]; }
  const Pair* Bucket(unsigned pair) const { return &pairs[pair]; }
};

// The pairs of a short input, where clearing 65,536 entries would cost more
// than packing it: a table of twice as many entries as the input has bytes,
// filled in place (linear probing), each entry told apart by the pair its
// most recent position begins with. A position before the current one lies
// inside the input, with the byte after it.
struct HashedPairs {
  Pair* pairs;
  int shift;
  const std::uint8_t* input;
  std::uint32_t mask() const { return (std::uint32_t{1} << (32 - shift)) - 1; }
  std::uint32_t Home(unsigned pair) const { return (pair * 2654435761u) >> shift; }
  Pair& Find(unsigned pair) const {
    for (std::uint32_t h = Home(pair);; h = (h + 1) & mask()) {
      Pair& p = pairs[h];
      if (p.head < 0 || ((unsigned{input[p.head]} << 8) | input[p.head + 1]) == pair) return p;
    }
  }
  const Pair* Bucket(unsigned pair) const { return &pairs[Home(pair)]; }
};

// Inputs up to this length get tables sized to them, when no larger tables
// are at hand.
constexpr std::int64_t kSmallInput = 16384;

// Length of the match between the bytes at a and at b (b < a), knowing that
// the first `known` agree; never beyond kLongestMatch. Both may run into the
// zero padding after the input, which holds kLongestMatch bytes, so no read
// passes a + kLongestMatch - 1.
inline std::int64_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::int64_t known) {
  std::int64_t k = known;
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

struct Found {
  std::int64_t length = 0;
  std::int64_t distance = 0;
};

// Where the bytes of a position lie. Positions far from the end are read in
// the caller's input; the last ones, whose comparisons run past the end, in
// a copy of the end of the input (with the window before it) followed by
// kLongestMatch zero bytes. Both give the bytes of the working copy.
struct InInput {
  const std::uint8_t* data;
  const std::uint8_t* operator()(std::int64_t p) const { return data + p; }
};
struct InTail {
  const std::uint8_t* data;
  std::int64_t base;  // the input position of data[0]
  const std::uint8_t* operator()(std::int64_t p) const { return data + (p - base); }
};

// Positions from the end on which reads may pass it: a match comparison
// (kLongestMatch bytes, in words of 8) and the prefetch reads ahead.
constexpr std::int64_t kTail = kLongestMatch + 16;

// The plain search over the pair chain starting at b: the fallback.
template <typename At>
Found SearchPairChain(At at, const Slot* slots, std::int64_t i, std::int64_t b) {
  const std::uint8_t* here = at(i);
  Found f;
  for (int examined = 0; b >= 0 && i - b < kWindow && examined < kChainDepth; ++examined) {
    const std::uint8_t* there = at(b);
    if (f.length < 2 || there[f.length] == here[f.length]) {
      const std::int64_t k = MatchLength(here, there, 2);
      if (k > f.length) {
        f = {k, i - b};
        if (k == kLongestMatch) break;
      }
    }
    b = slots[b & kRingMask].next2;
  }
  return f;
}

// The tables one pass works with.
template <typename Pairs>
struct PassTables {
  Pairs pairs;
  std::int32_t* head3;
  std::int32_t* head4;
  Slot* slots;
};

template <typename Pairs>
class GreedyPass {
 public:
  GreedyPass(const std::uint8_t* input, std::int64_t n, const PassTables<Pairs>& tables, int bits3, int bits4,
             std::uint8_t* out)
      : in_(input), n_(n), t_(tables), shift3_(32 - bits3), shift4_(32 - bits4), out_(out) {}

  // Enters positions [from, to) and writes the matches found at those that
  // no earlier match covers.
  // kLeftovers: the tables may hold entries of earlier inputs.
  template <bool kLeftovers, typename At>
  void Run(At at, std::int64_t from, std::int64_t to) {
    Slot* const slots = t_.slots;
    const Pairs pairs = t_.pairs;
    std::int32_t* const head3 = t_.head3;
    std::int32_t* const head4 = t_.head4;
    const std::int64_t n = n_;
    for (std::int64_t i = from; i < to; ++i) {
      // The search is bound by memory latency: fetch the head entries of a
      // position a little ahead, and the chain slot of one nearer.
      if (i + kPrefetchHeads < n) {
        const std::uint8_t* const ahead = at(i + kPrefetchHeads);
        const std::uint32_t aheadWord = Load32(ahead);
        __builtin_prefetch(&head4[Hash4(aheadWord)]);
        __builtin_prefetch(&head3[Hash3(aheadWord)]);
        __builtin_prefetch(pairs.Bucket((unsigned{ahead[0]} << 8) | ahead[1]));
      }
      if (i + kPrefetchSlot < n && i + kPrefetchSlot >= off_) {
        const std::int32_t next = head4[Hash4(Load32(at(i + kPrefetchSlot)))];
        if (next >= 0) __builtin_prefetch(&slots[next & kRingMask]);
      }
      const std::uint8_t* const here = at(i);
      const std::uint32_t w = Load32(here);
      const unsigned pair = (unsigned{here[0]} << 8) | here[1];
      const std::uint32_t h3 = Hash3(w);
      const std::uint32_t h4 = Hash4(w);
      Pair& p = pairs.Find(pair);
      std::int64_t count = p.count;
      std::int64_t b2 = p.head;
      std::int64_t b3 = head3[h3];
      std::int64_t b = head4[h4];
      if constexpr (kLeftovers) {
        if (b2 < 0 || b2 >= i || in_[b2] != here[0] || in_[b2 + 1] != here[1]) {
          b2 = -1;
          count = 0;
        }
        if (b3 >= i) b3 = -1;
        if (b >= i) b = -1;
      }
      p.count = static_cast<std::uint32_t>(count + 1);
      slots[i & kRingMask] = {static_cast<std::int32_t>(b), static_cast<std::int32_t>(b2), w,
                              static_cast<std::int32_t>(count)};
      p.head = static_cast<std::int32_t>(i);
      head3[h3] = static_cast<std::int32_t>(i);
      head4[h4] = static_cast<std::int32_t>(i);
      if (i < off_) continue;

      // A candidate is among the 50 the plain search examines when fewer than
      // 50 later occurrences of its pair lie before i.
      const std::int64_t eligible = count - kChainDepth;
      Found f;
      int budget = kCollisionBudget;
      for (; b >= 0 && i - b < kWindow; b = slots[b & kRingMask].next4) {
        const Slot& s = slots[b & kRingMask];
        if (s.bytes != w) {
          if (--budget == 0) break;
          continue;
        }
        if (s.occ < eligible) break;
        __builtin_prefetch(&slots[s.next4 & kRingMask]);
        const std::uint8_t* const there = at(b);
        if (f.length < 4 || there[f.length] == here[f.length]) {
          const std::int64_t k = MatchLength(here, there, 4);
          if (k > f.length) {
            f = {k, i - b};
            if (k == kLongestMatch) break;
          }
        }
      }
      if (budget == 0) {
        f = SearchPairChain(at, slots, i, b2);
      } else if (f.length == 0 && b3 >= 0 && i - b3 <= 1024) {
        // No eligible candidate shares four bytes, so the nearest eligible one
        // that shares three is the match, and only within 1,024 bytes. The
        // most recent position of the hashed three bytes is that nearest one
        // unless another value took the bucket since: then the pair chain is
        // walked over those 1,024 bytes.
        const Slot& s = slots[b3 & kRingMask];
        if (((s.bytes ^ w) & kFirstThree) == 0) {
          if (s.occ >= eligible) f = {3, i - b3};
        } else {
          b = b2;
          for (int examined = 0; b >= 0 && i - b <= 1024 && examined < kChainDepth; ++examined) {
            const Slot& t = slots[b & kRingMask];
            if (((t.bytes ^ w) & kFirstThree) == 0) {
              f = {3, i - b};
              break;
            }
            b = t.next2;
          }
        }
      }

      std::int64_t best = f.length;
      if (best > n - i) best = n - i;
      if (best <= 2 || (best == 3 && f.distance > 1024) || (best == 4 && f.distance > 16384)) continue;

      off_ = codec_detail::FlushLiteralRuns(out_, in_, off_, i);
      codec_detail::WriteMatch(out_, best, f.distance, in_ + off_, i - off_);
      off_ = i + best;
    }
  }

  // Writes what remains after the last position; returns the block's end,
  // or null when the matches ran past the input (which would be a fault).
  std::uint8_t* Finish() {
    off_ = codec_detail::FlushLiteralRuns(out_, in_, off_, n_);
    if (off_ > n_) return nullptr;
    return codec_detail::WriteEnd(out_, in_, off_, n_);
  }

 private:
  std::uint32_t Hash3(std::uint32_t w) const { return ((w & kFirstThree) * 2246822519u) >> shift3_; }
  std::uint32_t Hash4(std::uint32_t w) const { return (w * 2654435761u) >> shift4_; }

  const std::uint8_t* in_;
  std::int64_t n_;
  PassTables<Pairs> t_;
  int shift3_;
  int shift4_;
  std::uint8_t* out_;
  std::int64_t off_ = 0;  // first input byte not yet written
};

// Packs input into a new block. `takeOver` runs once the refusals are past
// (the last of them a failed allocation of the working copy), so that Pack
// knows from when on the caller's block is its own.
template <typename OnTakeOver>
CodecBuffer Encode(std::span<const std::uint8_t> input, const Allocator& alloc, Workspace& space, OnTakeOver takeOver) {
  if (input.data() == nullptr || input.empty() || input.size() > static_cast<std::size_t>(kMaxDeclaredSize)) {
    return {};
  }
  if (input.size() >= 2 && IsPacked(input.data())) return {};
  const std::int64_t n = static_cast<std::int64_t>(input.size());

  // The working copy holds only the end of the input, with the window
  // before it and the zero padding after it.
  const std::int64_t tailStart = std::max<std::int64_t>(0, n - kTail);
  const std::int64_t tailBase = std::max<std::int64_t>(0, tailStart - kWindow);
  const std::int64_t tailBytes = n - tailBase;
  std::uint8_t* const work = space.work.Reserve(static_cast<std::size_t>(tailBytes + kLongestMatch), alloc);
  if (work == nullptr) return {};
  std::memcpy(work, input.data() + tailBase, static_cast<std::size_t>(tailBytes));
  std::memset(work + tailBytes, 0, static_cast<std::size_t>(kLongestMatch));
  takeOver();

  const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n)));
  const int bits3 = std::clamp(bits, 10, kHash3Bits);
  const int bits4 = std::clamp(bits + 1, 10, kHash4Bits);
  const auto run = [&](auto& pass, bool leftovers) {
    const InTail tail{work, tailBase};
    if (leftovers) {
      pass.template Run<true>(InInput{input.data()}, 0, tailStart);
      pass.template Run<true>(tail, tailStart, n);
    } else {
      pass.template Run<false>(InInput{input.data()}, 0, tailStart);
      pass.template Run<false>(tail, tailStart, n);
    }
    return pass.Finish();
  };
  std::uint8_t* area = nullptr;
  std::uint8_t* end = nullptr;

  if (n <= kSmallInput && space.greedy.capacity < sizeof(GreedyTables)) {
    // A short input without full-size tables at hand: tables sized to it,
    // all cleared.
    const int pairBits = std::max(static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n))) + 1, 8);
    const std::size_t pairCount = std::size_t{1} << pairBits;
    const std::size_t heads3 = std::size_t{1} << bits3, heads4 = std::size_t{1} << bits4;
    const std::size_t bytes = pairCount * sizeof(Pair) + (heads3 + heads4) * sizeof(std::int32_t) +
                              static_cast<std::size_t>(n) * sizeof(Slot);
    std::uint8_t* const block = space.small.Reserve(bytes, alloc);
    if (block == nullptr) return {};
    auto* const pairs = reinterpret_cast<Pair*>(block);
    auto* const head3 = reinterpret_cast<std::int32_t*>(pairs + pairCount);
    auto* const head4 = head3 + heads3;
    for (std::size_t k = 0; k < pairCount; ++k) pairs[k] = {0, -1};
    std::memset(head3, 0xFF, (heads3 + heads4) * sizeof(std::int32_t));
    const PassTables<HashedPairs> tables{{pairs, 32 - pairBits, input.data()}, head3, head4,
                                         reinterpret_cast<Slot*>(head4 + heads4)};
    area = space.output.Reserve(static_cast<std::size_t>(MaxPackedLength(n)), alloc);
    if (area == nullptr) return {};
    GreedyPass<HashedPairs> pass(input.data(), n, tables, bits3, bits4, codec_detail::WriteHeader(area, n));
    end = run(pass, false);
  } else {
    const bool fresh = space.greedy.capacity < sizeof(GreedyTables);
    auto* const tables = reinterpret_cast<GreedyTables*>(space.greedy.Reserve(sizeof(GreedyTables), alloc));
    if (tables == nullptr) return {};
    // Cleared: fresh tables, and for a long input the parts it uses. Reused
    // tables for a short input are cleared only as far as they never held
    // anything (the hash heads beyond those of earlier, shorter inputs).
    const bool clear = fresh || n > kShortInput;
    if (fresh) {
      space.greedyHeads3 = 0;
      space.greedyHeads4 = 0;
    }
    if (clear) {
      for (Pair& p : tables->pairs) p = {0, -1};
      std::memset(tables->head3, 0xFF, (std::size_t{1} << bits3) * sizeof(std::int32_t));
      std::memset(tables->head4, 0xFF, (std::size_t{1} << bits4) * sizeof(std::int32_t));
    }
    for (auto [head, ready, count] : {std::tuple{tables->head3, &space.greedyHeads3, std::int64_t{1} << bits3},
                                      std::tuple{tables->head4, &space.greedyHeads4, std::int64_t{1} << bits4}}) {
      if (*ready < count) {
        std::memset(head + *ready, 0xFF, static_cast<std::size_t>(count - *ready) * sizeof(std::int32_t));
        *ready = count;
      }
    }
    area = space.output.Reserve(static_cast<std::size_t>(MaxPackedLength(n)), alloc);
    if (area == nullptr) return {};
    const PassTables<DirectPairs> direct{{tables->pairs}, tables->head3, tables->head4, tables->slots};
    GreedyPass<DirectPairs> pass(input.data(), n, direct, bits3, bits4, codec_detail::WriteHeader(area, n));
    end = run(pass, !clear);
  }
  if (end == nullptr) return {};
  return codec_detail::TakeResult(space.output, end - area);
}

}  // namespace

namespace codec_detail {

bool PackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc) {
  if (buffer == nullptr || length <= 0) return false;
  Workspace space;
  bool taken = false;
  CodecBuffer packed = Encode({buffer, static_cast<std::size_t>(length)}, alloc, space, [&] { taken = true; });
  if (taken) {
    // Past the refusals the caller's block is ours, on every path.
    std::free(buffer);
    buffer = nullptr;
    length = 0;
  }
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
  Workspace space;
  return Encode(input, codec_detail::kMallocAllocator, space, [] {});
}

CodecBuffer PackBytesStrong(std::span<const std::uint8_t> input) {
  Workspace space;
  return codec_detail::EncodeStrong(input, codec_detail::kMallocAllocator, space);
}

struct Packer::State {
  Workspace space;
};

Packer::Packer() : state_(std::make_unique<State>()) {}
Packer::~Packer() = default;
Packer::Packer(Packer&&) noexcept = default;
Packer& Packer::operator=(Packer&&) noexcept = default;

CodecBuffer Packer::Pack(std::span<const std::uint8_t> input) {
  if (!state_) state_ = std::make_unique<State>();
  return Encode(input, codec_detail::kMallocAllocator, state_->space, [] {});
}

CodecBuffer Packer::PackStrong(std::span<const std::uint8_t> input) {
  if (!state_) state_ = std::make_unique<State>();
  return codec_detail::EncodeStrong(input, codec_detail::kMallocAllocator, state_->space);
}

}  // namespace hoardex
