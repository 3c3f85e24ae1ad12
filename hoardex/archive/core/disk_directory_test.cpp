// The rewrite plan against the plain rule: after applying it to what is on
// disk, the directory area holds exactly what a full rewrite writes.
#include "hoardex/archive/core/disk_directory.h"

#include "hoardex/archive/core/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hoardex {
namespace {

// The table keeps a copy of the name when the entry is appended.
DirEntry Entry(const char* name, std::int32_t offset, std::int32_t size) {
  DirEntry e;
  e.offset = offset;
  e.size = size;
  e.name = name;
  return e;
}

// The directory area, as a full rewrite leaves it; the header bytes are not
// part of the plan and stay as the disk has them (0xEE here).
std::vector<std::uint8_t> FullDirectory(const EntryTable& entries, std::int64_t padded) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(padded), 0);
  std::fill(bytes.begin(), bytes.begin() + big::kHeaderSize, 0xEE);
  std::size_t at = big::kHeaderSize;
  for (const DirEntry& e : entries.All()) {
    big::EncodeRecordNumbers(bytes.data() + at, e.offset, e.size);
    std::memcpy(bytes.data() + at + big::kRecordFixedSize, e.name, std::strlen(e.name) + 1);
    at += big::kRecordOverhead + std::strlen(e.name);
  }
  return bytes;
}

std::int64_t Padded(const EntryTable& entries) {
  return big::PadTo16(big::kHeaderSize + entries.RecordBytes() + big::kDirectoryTrailer);
}

// Applies the plan to disk (growing it as writes need) and returns the
// number of bytes it wrote.
std::size_t Apply(const DiskDirectory::Plan& plan, std::vector<std::uint8_t>& disk) {
  std::size_t written = 0;
  for (const auto& write : plan.writes) {
    const auto at = static_cast<std::size_t>(write.position);
    if (disk.size() < at + write.bytes.size()) disk.resize(at + write.bytes.size(), 0xEE);
    std::memcpy(disk.data() + at, write.bytes.data(), write.bytes.size());
    written += write.bytes.size();
  }
  return written;
}

class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entries.Append(Entry("data\\a.txt", 1000, 10));
    entries.Append(Entry("b", 2000, 20));
    entries.Append(Entry("gui\\menu.big", 3000, 30));
    // What is on disk: a full rewrite of these three.
    const auto plan = directory.PlanRewrite(entries, Padded(entries));
    ASSERT_TRUE(plan);
    Apply(*plan, disk);
    ASSERT_EQ(disk, FullDirectory(entries, Padded(entries)));
    directory.Trust(entries.Size(), plan->recordsEnd);
  }
  // Plans, applies, and checks the result against the full rewrite.
  std::size_t Rewrite() {
    const auto plan = directory.PlanRewrite(entries, Padded(entries));
    EXPECT_TRUE(plan);
    if (!plan) return 0;
    const std::size_t written = Apply(*plan, disk);
    disk.resize(static_cast<std::size_t>(Padded(entries)));
    EXPECT_EQ(disk, FullDirectory(entries, Padded(entries)));
    for (std::size_t i = 0; i < entries.Size(); ++i) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(disk.data() + entries[i].dirPos + 8)), entries[i].name);
    }
    directory.Trust(entries.Size(), plan->recordsEnd);
    return written;
  }

  EntryTable entries;
  DiskDirectory directory;
  std::vector<std::uint8_t> disk;
};

TEST_F(PlanTest, NothingChangedWritesOnlyTheClosingZerosAndPadding) {
  const std::int64_t recordsEnd = directory.TrustedEnd();
  EXPECT_EQ(Rewrite(), static_cast<std::size_t>(Padded(entries) - recordsEnd));
}

TEST_F(PlanTest, MovedBlocksArePatchedWhereTheirRecordsStand) {
  entries.SetBlock(0, 5000, 11);
  directory.MarkStale(0);
  entries.SetBlock(2, 6000, 33);
  directory.MarkStale(2);
  const std::int64_t tail = Padded(entries) - directory.TrustedEnd();
  EXPECT_EQ(Rewrite(), 2 * big::kRecordFixedSize + static_cast<std::size_t>(tail));
}

TEST_F(PlanTest, NewEntriesAddOnlyTheirRecords) {
  entries.Append(Entry("sound\\new.wav", 7000, 70));
  const std::int64_t oldEnd = directory.TrustedEnd();
  EXPECT_EQ(Rewrite(), static_cast<std::size_t>(Padded(entries) - oldEnd));
  EXPECT_EQ(entries[3].dirPos, oldEnd);
}

TEST_F(PlanTest, AWriteOverTrustedRecordsMakesTheNextRewriteFull) {
  directory.NoteWrite(Padded(entries), Padded(entries) + 100);  // beyond: nothing changes
  EXPECT_EQ(directory.TrustedRecords(), 3u);
  directory.NoteWrite(20, 21);
  EXPECT_EQ(directory.TrustedRecords(), 0u);
  std::fill(disk.begin() + 16, disk.end(), 0xAB);
  EXPECT_EQ(Rewrite(), static_cast<std::size_t>(Padded(entries) - big::kHeaderSize));
}

TEST_F(PlanTest, ACutTableRewritesFromTheCut) {
  entries.PopBack();
  directory.Shrink(entries.Size());
  EXPECT_EQ(Rewrite(), static_cast<std::size_t>(Padded(entries) - big::kHeaderSize));
  EXPECT_EQ(directory.TrustedRecords(), 2u);
}

TEST_F(PlanTest, RecordsThatDoNotFitBelowThePaddedEndAreRefused) {
  directory.Forget();
  EXPECT_FALSE(directory.PlanRewrite(entries, Padded(entries) - 16));
  EXPECT_TRUE(directory.PlanRewrite(entries, Padded(entries)));
}

TEST(SizeField, KeptForTheLengthItWasClearedAt) {
  DiskDirectory directory;
  EXPECT_FALSE(directory.SizeFieldCleared());
  const std::uint8_t saved[4] = {1, 2, 3, 4};
  directory.SizeFieldWasCleared(saved, 4096);
  EXPECT_TRUE(directory.SizeFieldCleared());
  EXPECT_EQ(directory.SizeFieldAt(4097), nullptr);
  ASSERT_NE(directory.SizeFieldAt(4096), nullptr);
  EXPECT_EQ(std::memcmp(directory.SizeFieldAt(4096), saved, 4), 0);
  directory.SizeFieldRestored();
  EXPECT_EQ(directory.SizeFieldAt(4096), nullptr);
  // A complete rewrite states the real length again.
  directory.SizeFieldWasCleared(saved, 4096);
  directory.Trust(0, big::kHeaderSize);
  EXPECT_FALSE(directory.SizeFieldCleared());
}

}  // namespace
}  // namespace hoardex

namespace hoardex {
namespace {

// Renames and deletions through the directory: the records before the first
// one changed are not written again, a name of the same length rewrites its
// record alone, and the result is the full rewrite; every byte written is
// one the plan said it would overwrite.
TEST(DirectoryChange, RewritesFromTheFirstRecordChanged) {
  struct Case {
    const char* label;
    std::function<void(Directory&)> change;
    std::int64_t firstWritten;  // past the header; -1: the record of entry 1 alone, then the tail
  };
  const std::int64_t record0 = 16, record1 = record0 + 9 + 10, record2 = record1 + 9 + 1;
  const std::vector<Case> cases = {
      {"renamed, same length", [](Directory& d) { d.SetName(1, "c"); }, -1},
      {"renamed, longer", [](Directory& d) { d.SetName(1, "longer\\name"); }, record1},
      {"renamed, shorter", [](Directory& d) { d.SetName(0, "a"); }, record0},
      {"last deleted", [](Directory& d) { d.Erase({false, false, true}); }, record2},
      {"two deleted", [](Directory& d) { d.Erase({false, true, true}); }, record1},
      {"first deleted", [](Directory& d) { d.Erase({true, false, false}); }, record0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Directory directory;
    directory.entries.Append(Entry("data\\a.txt", 1000, 10));
    directory.entries.Append(Entry("b", 2000, 20));
    directory.entries.Append(Entry("gui\\menu.big", 3000, 30));
    std::vector<std::uint8_t> disk;
    const auto first = directory.disk.PlanRewrite(directory.entries, Padded(directory.entries));
    ASSERT_TRUE(first);
    Apply(*first, disk);
    directory.disk.Trust(3, first->recordsEnd);
    const std::int64_t oldRecordsEnd = first->recordsEnd;

    c.change(directory);
    const std::int64_t padded = Padded(directory.entries);
    const auto overwrites = directory.disk.Overwrites(directory.entries, padded);
    const auto plan = directory.disk.PlanRewrite(directory.entries, padded);
    ASSERT_TRUE(plan);
    for (const auto& write : plan->writes) {
      const std::int64_t begin = write.position, end = begin + static_cast<std::int64_t>(write.bytes.size());
      const bool said = std::any_of(overwrites.begin(), overwrites.end(), [&](const auto& range) {
        return range.first <= begin && end <= range.first + range.second;
      });
      EXPECT_TRUE(said) << "a write at " << begin << " of " << write.bytes.size() << " bytes";
      if (c.firstWritten >= 0) {
        EXPECT_GE(begin, c.firstWritten);
      } else {
        EXPECT_TRUE(begin == record1 || begin >= oldRecordsEnd) << begin;
      }
    }
    Apply(*plan, disk);
    disk.resize(static_cast<std::size_t>(padded));
    std::fill(disk.begin(), disk.begin() + big::kHeaderSize, 0xEE);
    EXPECT_EQ(disk, FullDirectory(directory.entries, padded));
  }
}

}  // namespace
}  // namespace hoardex
