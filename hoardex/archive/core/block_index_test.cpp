// An index built at once from a table answers every question as the index
// that placing the blocks one by one makes, and goes on doing so as blocks
// move afterwards. Layouts are random and crowded: shared starts, empty
// blocks, overlaps, blocks inside others and entries not placed.
#include "hoardex/archive/core/block_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace hoardex {
namespace {

using Block = std::optional<std::pair<std::int64_t, std::int64_t>>;

Block RandomBlock(std::mt19937& random, std::int64_t span) {
  if (random() % 8 == 0) return std::nullopt;
  const std::int64_t offset = 1 + static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(span));
  const std::int64_t size = random() % 5 == 0 ? 0 : 1 + static_cast<std::int64_t>(random() % 40);
  return std::pair(offset, size);
}

// Every answer of both indexes, at every position and length worth asking.
void ExpectSameAnswers(const BlockIndex& built, const BlockIndex& placed, std::int64_t span, const char* when) {
  SCOPED_TRACE(when);
  ASSERT_EQ(built.Count(), placed.Count());
  EXPECT_EQ(built.LastBlock(), placed.LastBlock());
  for (std::int64_t limit : {std::int64_t{1}, span / 2, span + 100}) {
    std::size_t a = 99999, b = 99999;
    EXPECT_EQ(built.Lowest(limit, a), placed.Lowest(limit, b));
    EXPECT_EQ(a, b) << "limit " << limit;
  }
  for (std::size_t self = 0; self <= built.Count(); ++self) {
    for (std::int64_t length : {0, 1, 3, 17, 60}) {
      for (std::int64_t floor : {std::int64_t{0}, span / 3}) {
        EXPECT_EQ(built.FindGap(self, length, floor), placed.FindGap(self, length, floor))
            << "self " << self << " length " << length << " floor " << floor;
      }
    }
  }
  for (std::int64_t at = 0; at < span + 50; at += 3) {
    for (std::size_t self = 0; self < built.Count(); self += 7) {
      EXPECT_EQ(built.OthersUse(self, at, 5), placed.OthersUse(self, at, 5)) << "at " << at << " self " << self;
    }
    std::vector<std::size_t> x, y;
    built.ForEachAt(at, [&](std::size_t i) { x.push_back(i); });
    placed.ForEachAt(at, [&](std::size_t i) { y.push_back(i); });
    EXPECT_EQ(x, y) << "at " << at;
    std::vector<std::pair<std::int64_t, std::int64_t>> u, v;
    built.ForEachOverlap(at, at + 9, [&](std::int64_t lo, std::int64_t hi) { u.emplace_back(lo, hi); });
    placed.ForEachOverlap(at, at + 9, [&](std::int64_t lo, std::int64_t hi) { v.emplace_back(lo, hi); });
    EXPECT_EQ(u, v) << "at " << at;
  }
}

TEST(BlockIndexTest, BuiltAtOnceAnswersAsPlacedOneByOne) {
  std::mt19937 random(7);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{70},
                                  std::size_t{300}}) {
    for (const std::int64_t span : {std::int64_t{30}, std::int64_t{2000}}) {
      SCOPED_TRACE(testing::Message() << count << " entries over " << span << " bytes");
      std::vector<Block> table(count);
      for (Block& b : table) b = RandomBlock(random, span);

      BlockIndex built, placed;
      built.Build(count, [&](std::size_t i) { return table[i]; });
      placed.Resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        if (table[i]) placed.Place(i, table[i]->first, table[i]->second);
      }
      ExpectSameAnswers(built, placed, span, "as built");

      // Moves and new entries after the build keep both trees and the gaps
      // true.
      for (int step = 0; step < 20 && count > 0; ++step) {
        const std::size_t i = random() % count;
        Block b = RandomBlock(random, span);
        if (!b) b = std::pair(span + step, std::int64_t{4});
        built.Place(i, b->first, b->second);
        placed.Place(i, b->first, b->second);
      }
      built.Resize(count + 3);
      placed.Resize(count + 3);
      built.Place(count + 1, span / 2, 10);
      placed.Place(count + 1, span / 2, 10);
      ExpectSameAnswers(built, placed, span + 20, "after moves");
    }
  }
}

}  // namespace
}  // namespace hoardex
