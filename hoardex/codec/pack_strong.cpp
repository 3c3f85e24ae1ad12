// Strong encoder of packed blocks: a binary-tree match finder over the whole
// window and a parse that picks commands by their exact cost in bytes.
//
// The trees hold every position of the window, one tree per hash of the
// first four bytes, ordered by the bytes that follow; inserting a position
// walks its tree from the root and meets the longest matches on the way,
// nearest first for each length (at most kSearchDepth nodes). Three-byte
// matches, of use only within 1,024 bytes, come from a small table of the
// most recent position of each three bytes. The parse runs
// forward over a block of positions, keeping for each position the fewest
// bytes that encode everything before it, then walks back the cheapest path
// and writes it. A match of kNiceLength bytes or more ends the block and is
// taken as it stands.
//
// Costs, exactly as the format spends them: a back-reference takes 2, 3 or 4
// bytes by its length and distance and carries up to 3 pending literals for
// free; the other pending literals go in runs of up to 112 bytes at one
// command byte each. A literal therefore costs 1 byte, and 1 more when it is
// the 4th, 116th, 228th ... pending one, where a new run begins.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/command_stream.h"
#include "hoardex/codec/copy.h"
#include "hoardex/codec/encoder.h"

namespace hoardex::codec_detail {

namespace {

// Distances stay below 131,072 like those of the greedy encoder.
constexpr std::int64_t kWindow = 0x20000;
constexpr std::int64_t kNiceLength = 48;
constexpr int kSearchDepth = 16;
constexpr std::int64_t kBlock = 4096;
constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();

struct Match {
  std::int32_t length;
  std::int32_t distance;
};

// A back-reference of the chosen path, at a position of the block.
struct Chosen {
  std::int32_t at;
  std::int32_t length;
  std::int32_t distance;
};

// One position of the parse block: the cheapest way found to reach it.
struct Step {
  std::uint32_t cost;      // bytes from the block start
  std::uint32_t literals;  // pending literals on arrival
  std::int32_t length;     // of the back-reference that arrives here, 0 for a literal
  std::int32_t distance;
};

using codec_detail::Load64;

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bytes of a back-reference, or 0 when no form holds it.
inline std::uint32_t MatchCost(std::int64_t length, std::int64_t distance) {
  if (length <= 10 && distance <= 1024) return 2;
  if (length == 3) return 0;
  if (length <= 67 && distance <= 16384) return 3;
  if (length == 4) return 0;
  return 4;
}

// Bytes one more pending literal adds when `pending` were there before.
inline std::uint32_t LiteralCost(std::uint32_t pending) { return (pending + 1) % 112 == 4 ? 2 : 1; }

class Finder {
 public:
  Finder(const std::uint8_t* src, std::int64_t n, std::int32_t* head, int hashBits, std::int32_t* recent3,
         std::int32_t* tree, std::int64_t slotMask)
      : src_(src), n_(n), head_(head), hashShift_(32 - hashBits), recent3_(recent3), tree_(tree), slotMask_(slotMask) {}

  // Enters pos into the tree. When `found` is given, lists the matches of 3
  // or more bytes met on the way, lengths rising, each with the nearest
  // distance for its length; returns their count. Lengths stop at
  // kNiceLength or at the end of the input.
  int Insert(std::int64_t pos, Match* found) {
    const std::uint8_t* const cur = src_ + pos;
    const std::int64_t limit = std::min(kNiceLength, n_ - pos);
    // The head entry of a position a little ahead is fetched now: the
    // search waits on memory more than on anything else. (The padding
    // after the input keeps the read inside the working copy.)
    __builtin_prefetch(&head_[Hash(Load32(cur + 8))]);
    const std::uint32_t w = Load32(cur);
    // Three-byte matches count only within 1,024 bytes: the most recent
    // position of the same three bytes, from a table of their own; the
    // trees hold positions by their first four.
    std::int64_t best = 2;
    int count = 0;
    const std::uint32_t h3 = Hash3(w);
    const std::int64_t recent = recent3_[h3];
    recent3_[h3] = static_cast<std::int32_t>(pos);
    if (recent >= 0 && pos - recent <= 1024 && limit >= 3 && ((Load32(src_ + recent) ^ w) & kFirstThree) == 0) {
      best = 3;
      if (found != nullptr) found[count++] = {3, static_cast<std::int32_t>(pos - recent)};
    }
    const std::uint32_t h = Hash(w);
    std::int64_t candidate = head_[h];
    head_[h] = static_cast<std::int32_t>(pos);
    std::int32_t* smaller = &tree_[2 * (pos & slotMask_)];
    std::int32_t* larger = smaller + 1;
    std::int64_t smallerLength = 0;
    std::int64_t largerLength = 0;
    for (int depth = kSearchDepth;; --depth) {
      if (candidate < 0 || pos - candidate >= kWindow || depth == 0) {
        *smaller = -1;
        *larger = -1;
        break;
      }
      const std::uint8_t* const there = src_ + candidate;
      std::int64_t length = std::min(smallerLength, largerLength);
      length = Extend(cur, there, length, limit);
      if (length > best) {
        best = length;
        if (found != nullptr)
          found[count++] = {static_cast<std::int32_t>(length), static_cast<std::int32_t>(pos - candidate)};
      }
      std::int32_t* const node = &tree_[2 * (candidate & slotMask_)];
      if (length >= limit) {
        // Equal as far as the tree looks: pos takes the candidate's place.
        *smaller = node[0];
        *larger = node[1];
        break;
      }
      if (there[length] < cur[length]) {
        *smaller = static_cast<std::int32_t>(candidate);
        smaller = node + 1;
        smallerLength = length;
        candidate = node[1];
      } else {
        *larger = static_cast<std::int32_t>(candidate);
        larger = node;
        largerLength = length;
        candidate = node[0];
      }
    }
    return count;
  }

  std::uint32_t Hash(std::uint32_t w) const { return w * 2654435761u >> hashShift_; }
  static std::uint32_t Hash3(std::uint32_t w) { return (w & kFirstThree) * 2246822519u >> (32 - kRecent3Bits); }
  static constexpr int kRecent3Bits = 12;

  // The length of the match at distance d from pos, up to `limit`.
  std::int64_t Extend(const std::uint8_t* cur, const std::uint8_t* there, std::int64_t length,
                      std::int64_t limit) const {
    // Words may run past `limit` into the padding after the input; the
    // result is clamped.
    while (length < limit) {
      const std::uint64_t diff = Load64(cur + length) ^ Load64(there + length);
      if (diff != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          length += std::countr_zero(diff) >> 3;
        } else {
          length += std::countl_zero(diff) >> 3;
        }
        return std::min(length, limit);
      }
      length += 8;
    }
    return limit;
  }

  static constexpr std::uint32_t kFirstThree = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

 private:
  const std::uint8_t* src_;
  std::int64_t n_;
  std::int32_t* head_;
  int hashShift_;
  std::int32_t* recent3_;
  std::int32_t* tree_;
  std::int64_t slotMask_;
};

}  // namespace

CodecBuffer EncodeStrong(std::span<const std::uint8_t> input, const Allocator& alloc, Workspace& space,
                         AlreadyPacked already) {
  if (input.data() == nullptr || input.empty() || input.size() > static_cast<std::size_t>(kMaxDeclaredSize)) {
    return {};
  }
  if (already == AlreadyPacked::Refuse && input.size() >= 2 && IsPacked(input.data())) return {};
  const std::int64_t n = static_cast<std::int64_t>(input.size());

  std::uint8_t* const work = space.work.Reserve(static_cast<std::size_t>(n + kLongestMatch), alloc);
  if (work == nullptr) return {};
  std::memcpy(work, input.data(), static_cast<std::size_t>(n));
  std::memset(work + n, 0, static_cast<std::size_t>(kLongestMatch));

  // Tables sized to the input, so that a small member needs little: a tree
  // node per position of the window, a hash head per two positions.
  const std::int64_t slots = std::min(n, kWindow);
  const std::int64_t slotMask = n > kWindow ? kWindow - 1 : -1;
  const int hashBits = std::clamp(static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n))) - 2, 8, 16);
  const std::size_t headBytes =
      ((std::size_t{1} << hashBits) + (std::size_t{1} << Finder::kRecent3Bits)) * sizeof(std::int32_t);
  const std::size_t treeBytes = static_cast<std::size_t>(slots) * 2 * sizeof(std::int32_t);
  // The parse block: its positions, and the steps that matches from them reach.
  const std::int64_t block = std::min(kBlock, n);
  const std::int64_t stepCount = block + kNiceLength + 1;
  const std::size_t stepBytes = static_cast<std::size_t>(stepCount) * sizeof(Step);
  const std::size_t matchBytes = (kNiceLength + 1) * sizeof(Match);
  const std::size_t pathBytes = static_cast<std::size_t>(block) * sizeof(Chosen);
  std::uint8_t* const tables = space.strong.Reserve(headBytes + treeBytes + stepBytes + matchBytes + pathBytes, alloc);
  if (tables == nullptr) return {};
  auto* const head = reinterpret_cast<std::int32_t*>(tables);
  auto* const tree = reinterpret_cast<std::int32_t*>(tables + headBytes);
  auto* const steps = reinterpret_cast<Step*>(tables + headBytes + treeBytes);
  auto* const matches = reinterpret_cast<Match*>(tables + headBytes + treeBytes + stepBytes);
  auto* const path = reinterpret_cast<Chosen*>(tables + headBytes + treeBytes + stepBytes + matchBytes);
  std::memset(head, 0xFF, headBytes);

  std::uint8_t* const area = space.output.Reserve(static_cast<std::size_t>(MaxPackedLength(n)), alloc);
  if (area == nullptr) return {};
  std::uint8_t* out = WriteHeader(area, n);

  const std::uint8_t* const src = work;
  Finder finder(src, n, head, hashBits, head + (std::size_t{1} << hashBits), tree, slotMask);
  auto insertable = [n](std::int64_t pos) { return n - pos >= 3; };

  std::int64_t off = 0;       // first byte not yet written
  std::int64_t start = 0;     // first position of the block
  std::uint32_t carried = 0;  // literals pending at the block start
  while (start < n) {
    steps[0] = {0, carried, 0, 0};
    // Steps are marked unreached as the parse comes within a match's reach
    // of them, so a block that ends early costs no more than its length.
    std::int64_t marked = 0;

    std::int64_t end = 0;
    Match forced{0, 0};
    for (;; ++end) {
      const std::int64_t pos = start + end;
      if (pos >= n || end == block) break;
      for (const std::int64_t reach = std::min(end + kNiceLength, stepCount - 1); marked < reach;) {
        steps[++marked].cost = kUnreached;
      }
      const int found = insertable(pos) ? finder.Insert(pos, matches) : 0;
      if (found > 0) {
        const Match longest = matches[found - 1];
        if (longest.length >= kNiceLength ||
            (longest.length >= n - pos && MatchCost(longest.length, longest.distance) != 0)) {
          const std::int64_t limit = std::min(kLongestMatch, n - pos);
          const std::int64_t length = finder.Extend(src + pos, src + pos - longest.distance, longest.length, limit);
          forced = {static_cast<std::int32_t>(length), longest.distance};
          break;
        }
      }
      const Step& here = steps[end];
      const std::uint32_t literalCost = here.cost + LiteralCost(here.literals);
      if (literalCost < steps[end + 1].cost) steps[end + 1] = {literalCost, here.literals + 1, 0, 0};
      std::int64_t length = 3;
      for (int k = 0; k < found; ++k) {
        const std::int64_t distance = matches[k].distance;
        for (; length <= matches[k].length; ++length) {
          const std::uint32_t bytes = MatchCost(length, distance);
          if (bytes == 0) continue;
          const std::uint32_t cost = here.cost + bytes;
          Step& target = steps[end + length];
          if (cost < target.cost) {
            target = {cost, 0, static_cast<std::int32_t>(length), static_cast<std::int32_t>(distance)};
          }
        }
      }
    }

    // Walk the cheapest path back to the block start, then write it forward.
    std::int64_t count = 0;
    for (std::int64_t at = end; at > 0;) {
      const Step& s = steps[at];
      if (s.length == 0) {
        --at;
      } else {
        at -= s.length;
        path[count++] = {static_cast<std::int32_t>(at), s.length, s.distance};
      }
    }
    while (count > 0) {
      const Chosen& c = path[--count];
      const std::int64_t pos = start + c.at;
      off = FlushLiteralRuns(out, src, off, pos);
      WriteMatch(out, c.length, c.distance, src + off, pos - off);
      off = pos + c.length;
    }
    start += end;
    if (forced.length > 0) {
      off = FlushLiteralRuns(out, src, off, start);
      WriteMatch(out, forced.length, forced.distance, src + off, start - off);
      off = start + forced.length;
      for (std::int64_t pos = start + 1; pos < off && insertable(pos); ++pos) finder.Insert(pos, nullptr);
      start = off;
    }
    carried = static_cast<std::uint32_t>(start - off);
  }
  if (off > n) return {};  // a match never ends past the input; guards the parse
  out = WriteEnd(out, src, off, n);
  return TakeResult(space.output, out - area);
}

}  // namespace hoardex::codec_detail
