// Where the blocks of an archive lie, kept ordered so that the placement
// rules answer in logarithmic time what the plain rules answer by scanning
// every entry (or every pair of entries). The answers are exactly those of
// the scans: same last block, same first-fit gap in table order, same lowest
// block.
//
// Entries are known by their table index. An entry is "placed" once its
// data has a position in the file; a new entry that has not been written
// yet is not placed and takes part in nothing.
#ifndef HOARDEX_ARCHIVE_CORE_BLOCK_INDEX_H
#define HOARDEX_ARCHIVE_CORE_BLOCK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hoardex {

class BlockIndex {
 public:
  // Forgets everything; the table has no entries.
  void Clear();
  // The table now has count entries; new ones are not placed, and entries
  // beyond count are dropped (they must not be placed).
  void Resize(std::size_t count);
  // Address space for count entries, so growing up to it copies nothing.
  void Reserve(std::size_t count);
  std::size_t Count() const { return blocks_.size(); }

  // Places an entry's block, or moves it.
  void Place(std::size_t index, std::int64_t offset, std::int64_t size);
  // Makes the index hold count entries, entry i placed where blockOf(i) says
  // (a std::optional of {offset, size}; none for a new entry). The index is
  // the one that placing them one by one in table order makes, built from
  // the sorted blocks in one pass: at 100,000 entries that is the difference
  // between a change taking a few and some hundred milliseconds.
  template <typename BlockOf>
  void Build(std::size_t count, BlockOf blockOf) {
    Clear();
    Resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (const auto block = blockOf(i)) {
        Block& b = blocks_[i];
        b.offset = block->first;
        b.size = block->second;
        b.placed = true;
        b.priority = NextPriority();
      }
    }
    Link();
  }
  bool IsPlaced(std::size_t index) const { return blocks_[index].placed; }

  // The entry with the greatest offset, the earliest in the table among
  // equal offsets; none when no block has an offset above 0.
  std::optional<std::size_t> LastBlock() const;
  // True when a non-empty block other than self's holds a byte of
  // [begin, begin + length).
  bool OthersUse(std::size_t self, std::int64_t begin, std::int64_t length) const;
  // First fit in table order among entries 0 to Count() - 2 other than self
  // whose block ends at or after floor: the end of the first entry whose
  // following gap (to the nearest block start at or after it, leaving out
  // that entry and self) holds length bytes and is not covered by a block
  // that began before it. -1 for none.
  //
  // Two limits look like oversights and are not: the last entry of the table
  // is never a candidate, and the space before the first block is never
  // found. Where data lands is part of the output (the same imports give the
  // same bytes on every run and in every version), so both stay, even though
  // they leave usable space unused.
  std::int64_t FindGap(std::size_t self, std::int64_t length, std::int64_t floor = 0) const;
  // The lowest block starting below limit, earliest in the table among equal
  // offsets; false when there is none.
  bool Lowest(std::int64_t limit, std::size_t& index) const;
  // Calls fn(index) for every placed entry starting exactly at offset.
  void ForEachAt(std::int64_t offset, const std::function<void(std::size_t)>& fn) const;
  // Calls fn(begin, end) with the part of [begin, end) inside each non-empty
  // block that shares a byte with it.
  void ForEachOverlap(std::int64_t begin, std::int64_t end,
                      const std::function<void(std::int64_t, std::int64_t)>& fn) const;

 private:
  // Two trees over the same nodes (a node is an entry's index): one ordered
  // by (start, index) that also knows the greatest end below each node, one
  // ordered by (end, index).
  struct Links {
    std::int32_t left = -1, right = -1;
  };
  struct Block {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool placed = false;
    std::uint32_t priority = 0;
    Links byStart, byEnd;
    std::int64_t maxEnd = 0;
  };
  enum class Order { Start, End };

  std::int64_t End(std::size_t i) const { return blocks_[i].offset + blocks_[i].size; }

  void Unplace(std::size_t index);
  std::uint32_t NextPriority();
  // Builds both trees and the stored gaps of the placed blocks at once.
  void Link();
  std::int32_t LinkTree(const std::vector<std::int32_t>& sorted, Order order);
  // Recomputes the stored gap of every entry whose gap a block over
  // [offset, end) can decide.
  void Touch(std::int64_t offset, std::int64_t end);
  // The gap behind entry i, leaving out i and skip; -1 for none.
  std::int64_t GapAfter(std::size_t i, std::size_t skip) const;
  // Largest block start below offset, or -1.
  std::int64_t StartBefore(std::int64_t offset) const;

  // Tree primitives.
  std::int64_t Position(std::int32_t node, Order order) const;
  Links& LinksOf(std::int32_t node, Order order);
  const Links& LinksOf(std::int32_t node, Order order) const;
  bool Less(std::int32_t a, std::int32_t b, Order order) const;
  void Update(std::int32_t node, Order order);
  void Split(std::int32_t node, std::int32_t key, Order order, std::int32_t& left, std::int32_t& right);
  std::int32_t Merge(std::int32_t left, std::int32_t right, Order order);
  void Insert(std::int32_t& root, std::int32_t node, Order order);
  void Erase(std::int32_t& root, std::int32_t node, Order order);
  // Calls fn(index) in order for every node at position >= from until fn
  // returns false; false when it was stopped.
  // (A template, not a std::function: a visit never asks for memory.)
  template <typename Fn>
  bool VisitFrom(std::int32_t node, std::int64_t from, Order order, Fn&& fn) const;

  // Which blocks cover position x (start < x < end).
  bool AnyCovering(std::int64_t x, std::size_t skipA, std::size_t skipB) const;
  bool AnyCoveringIn(std::int32_t node, std::int64_t x, std::size_t skipA, std::size_t skipB) const;
  template <typename Fn>
  void ForEachCoveringIn(std::int32_t node, std::int64_t x, Fn&& fn) const;

  // Stored gaps by table index, with the maximum over each range, for
  // "first entry whose gap is at least n".
  void SetGap(std::size_t index, std::int64_t gap);
  std::int64_t FirstGapAtLeast(std::size_t from, std::size_t to, std::int64_t length) const;
  void GrowGapTree(std::size_t count);

  std::vector<Block> blocks_;
  std::int32_t startRoot_ = -1;
  std::int32_t endRoot_ = -1;
  std::uint32_t seed_ = 0x9E3779B9u;
  std::vector<std::int64_t> gapTree_;  // 1-based heap; leaves from gapLeaves_
  std::size_t gapLeaves_ = 0;
};

}  // namespace hoardex

#endif
