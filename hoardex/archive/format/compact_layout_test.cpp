// The compact layout: the end that a test reports as what a rebuild would
// leave is the end of the layout a rebuild writes, ties among equal names
// included.
#include "hoardex/archive/format/compact_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace hoardex {
namespace {

TEST(CompactLayout, TheEndAloneIsTheEndOfTheWholeLayout) {
  std::mt19937 random(11);
  const std::string letters = "aAb_";
  for (int round = 0; round < 500; ++round) {
    std::vector<DirEntry> entries(random() % 12);
    std::vector<std::string> names;
    names.reserve(entries.size());
    std::int64_t directorySize = big::kHeaderSize + big::kDirectoryTrailer;
    for (DirEntry& entry : entries) {
      names.emplace_back(1 + random() % 2, letters[random() % letters.size()]);
      entry.name = names.back().c_str();
      entry.size = random() % 4 == 0 ? 0 : static_cast<std::int32_t>(random() % 70);
      directorySize += RecordSize(entry);
    }
    CompactLayout layout;
    const std::int64_t end = LayOutCompactly(entries, directorySize, &layout);
    ASSERT_EQ(LayOutCompactly(entries, directorySize), end) << "round " << round;
    std::int64_t position = big::PadTo16(directorySize);
    ASSERT_EQ(layout.offsets.size(), entries.size());
    for (std::size_t k = 0; k < layout.order.size(); ++k) {
      EXPECT_EQ(layout.offsets[k] % 16, 0);
      EXPECT_GE(layout.offsets[k], position);
      position = layout.offsets[k] + entries[layout.order[k]].size;
    }
    EXPECT_EQ(position, end);
  }
}

}  // namespace
}  // namespace hoardex
