// The engine against the plain algorithms, on random archives and random
// sequences of imports, closes and rebuilds: the files must stay identical.
#include <random>

#include "tests/engine/archive_fixture.h"
#include "tests/engine/reference_archive.h"

namespace hoardex::testing {
namespace {

using testsupport::BE32;
using testsupport::LE32;

std::string RandomBytes(std::mt19937& random, std::size_t count) {
  std::string s(count, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

std::string RandomName(std::mt19937& random) {
  // Three letters in both cases, an underscore and a backslash make short names collide often once
  // case is ignored, so imports hit existing entries and an archive can hold duplicates. In ASCII
  // both signs lie between 'Z' and 'a', so the sort order depends on which way case is folded.
  static const std::string letters = "aAbBcC_\\";
  std::string name(1 + random() % 4, 'a');
  for (char& c : name) c = letters[random() % letters.size()];
  return name;
}

// Records with holes, shared blocks, overlaps, empty blocks and blocks right
// at the padded directory end.
std::string RandomArchive(std::mt19937& random) {
  const std::size_t count = random() % 24;
  std::vector<std::string> names(count);
  // 16 header bytes and 3 closing bytes; each record then adds a 4-byte offset, a 4-byte size, the
  // name and its zero.
  std::int64_t directorySize = 19;
  for (auto& name : names) {
    name = RandomName(random);
    directorySize += 9 + static_cast<std::int64_t>(name.size());
  }
  const std::int64_t padded = (directorySize + 15) / 16 * 16;
  std::string data(static_cast<std::size_t>(padded), '\0');
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;
  // About one archive in three has its first block start right at the padded end or takes 0 from
  // the second draw; the others leave up to 39 bytes free.
  std::int64_t cursor = padded + (random() % 3 == 0 ? 0 : random() % 40);
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t offset = cursor, size = random() % 60;
    const unsigned kind = random() % 10;
    if (kind == 0 && !blocks.empty()) {
      std::tie(offset, size) = blocks.back();  // the same block twice
    } else if (kind == 1 && !blocks.empty() && blocks.back().second > 2) {
      // After a block of 3 bytes the offset is 1 or 2 past its start, so still inside it. The size
      // stays as drawn, so the new block may run past the end of the old one. The guard above also
      // keeps the modulus from being zero.
      offset = blocks.back().first + 1 + random() % (blocks.back().second - 1);  // starts inside
    } else if (kind == 2) {
      size = 0;
    }
    // The offset must lie within the string for replace, so the string grows first, even for an
    // empty block.
    if (static_cast<std::int64_t>(data.size()) < offset + size) data.resize(static_cast<std::size_t>(offset + size));
    data.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(size), RandomBytes(random, static_cast<std::size_t>(size)));
    blocks.emplace_back(offset, size);
    // An overlapping block may end before the earlier one does; max keeps the cursor from going
    // back into used bytes.
    cursor = std::max(cursor, offset + size) + (random() % 2 ? 0 : random() % 50);
  }
  if (static_cast<std::int64_t>(data.size()) < cursor) data.resize(static_cast<std::size_t>(cursor));
  std::string dir = "BIGF" + LE32(static_cast<std::int32_t>(data.size())) + BE32(static_cast<std::int32_t>(count)) +
                    BE32(static_cast<std::int32_t>(directorySize));
  for (std::size_t i = 0; i < count; ++i) {
    dir += BE32(static_cast<std::int32_t>(blocks[i].first)) + BE32(static_cast<std::int32_t>(blocks[i].second));
    dir += names[i] + '\0';
  }
  // The records end 3 bytes short of directorySize, so they fit below padded and overwrite no
  // block.
  data.replace(0, dir.size(), dir);
  return data;
}

TEST_F(ArchiveTest, MatchesThePlainAlgorithmsOnRandomArchives) {
  // The seed is fixed and the standard defines the generator's sequence, so a failing round and
  // step can be reached again.
  std::mt19937 random(2024);
  const std::string source = Path("source");
  for (int round = 0; round < 150; ++round) {
    const std::string image = RandomArchive(random);
    reference::Archive expected(image);
    OpenBytes(image);
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      const unsigned what = random() % 20;
      std::string action;
      if (what == 0) {
        action = "close";
        archive.Close();
        expected.Close();
        // The reference keeps its entries in memory across a close; the engine has to read its own
        // back from the file.
        ASSERT_TRUE(archive.Open(Path("game.big").c_str())) << log.Joined();
      } else if (what == 1) {
        action = "rebuild";
        ASSERT_TRUE(archive.Rebuild()) << log.Joined();
        expected.Rebuild();
      } else {
        std::string name = RandomName(random);
        // Values 2 to 11 aim at an existing entry, with its case changed at random; 12 to 19 keep
        // the random name, which may still match one by chance.
        if (what < 12 && !expected.Entries().empty()) {
          name = expected.Entries()[random() % expected.Entries().size()].name;
          for (char& c : name) {
            if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
          }
        }
        std::size_t size = random() % 120;
        if (random() % 8 == 0) size = 0;
        const std::string data = RandomBytes(random, size);
        action = "import " + name + " (" + std::to_string(size) + " bytes)";
        testsupport::WriteFile(source, data);
        ASSERT_TRUE(archive.Import(name.c_str(), source.c_str(), false)) << log.Joined();
        expected.Import(name, data);
      }
      // The test stops at the first difference, because each later step builds on the state
      // checked here.
      ASSERT_EQ(ArchiveBytes(), expected.Bytes()) << action;
      ASSERT_EQ(archive.EntryCount(), static_cast<std::int32_t>(expected.Entries().size()));
      for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
        const auto& want = expected.Entries()[static_cast<std::size_t>(i)];
        ASSERT_EQ(archive.EntryAt(i).offset, want.offset) << action << " entry " << i;
        ASSERT_EQ(archive.EntryAt(i).dirPos, want.dirPos) << action << " entry " << i;
      }
    }
    archive.Close();
    expected.Close();
    ASSERT_EQ(ArchiveBytes(), expected.Bytes()) << "final close, round " << round;
    ASSERT_TRUE(log.lines.empty()) << log.Joined();
  }
}

}  // namespace
}  // namespace hoardex::testing
