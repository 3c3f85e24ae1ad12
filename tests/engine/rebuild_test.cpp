// Rebuild: order, alignment, the empty archive, and the state left behind.
#include <filesystem>

#include "tests/engine/archive_fixture.h"

namespace hoardex::testing {
namespace {

using testsupport::BE32;
using testsupport::BigImage;
using testsupport::LE32;
using testsupport::Zeros;

TEST_F(ArchiveTest, RebuildSortsAlignsAndDropsHoles) {
  const std::string b = Bytes('b', 5), c = Bytes('c', 17), a = Bytes('a', 16), e;
  // The blocks lie out of order with holes between them, and "C" is upper case: it must sort
  // between b and e, not ahead of a as plain byte order would have it.
  OpenBytes(BigImage().Add("b", b, 300).Add("C", c, 100).Add("a", a, 200).Add("e", e, 90).Bytes());
  ASSERT_TRUE(archive.Rebuild()) << log.Joined();
  EXPECT_TRUE(log.lines.empty()) << log.Joined();
  // D = 16 + 4 * 10 + 3 = 59, padded 64.
  const std::string expected = BigImage().Add("a", a, 64).Add("b", b, 80).Add("C", c, 96).Add("e", e, 128).Bytes();
  EXPECT_EQ(ArchiveBytes(), expected);
  // a fills 64 to 80, b ends at 85 and c starts at 96, c ends at 113 and e starts at 128. As e is
  // empty, the file ends right there.
  EXPECT_EQ(ArchiveBytes().size(), 128u);
  ASSERT_EQ(archive.EntryCount(), 4);
  EXPECT_EQ(archive.EntryAt(2).name, "C");
  EXPECT_EQ(archive.EntryAt(2).offset, 96);
  // 16 header bytes and two records of 10 bytes (8 for the numbers, one letter, one zero) come
  // before this one.
  EXPECT_EQ(archive.EntryAt(2).dirPos, 36);
  EXPECT_EQ(archive.FileSize(), 128);
  // Nothing is left to write, so the Close below must not alter a byte.
  EXPECT_FALSE(archive.IsDirty());
  EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"game.big"});
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), expected);
}

TEST_F(ArchiveTest, RebuildOfAnEmptyArchiveIs32Bytes) {
  OpenBytes("BIGF" + LE32(16) + BE32(0) + BE32(16));
  ASSERT_TRUE(archive.Rebuild());
  // The directory size goes from 16 to 19 because the 3 closing bytes are now counted, and 19 pads
  // to 32: the header and 16 zeros.
  EXPECT_EQ(ArchiveBytes(), "BIGF" + LE32(32) + BE32(0) + BE32(19) + Zeros(16));
}

TEST_F(ArchiveTest, ImportAfterRebuildPatchesTheNewRecords) {
  OpenBytes(BigImage().Add("zz", "old z").Add("aa", "old a").Bytes());
  ASSERT_TRUE(archive.Rebuild());
  // The rebuild put aa before zz, so both records changed places. A position kept from before
  // would patch the record of aa instead.
  ASSERT_TRUE(archive.Import("ZZ", Source("z", "new z, longer").c_str(), false)) << log.Joined();
  archive.Close();
  const std::string bytes = ArchiveBytes();
  const auto parsed = testsupport::ParseBig(bytes);
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[0].name, "aa");
  EXPECT_EQ(testsupport::EntryData(bytes, parsed.entries[0]), "old a");
  EXPECT_EQ(parsed.entries[1].name, "zz");
  EXPECT_EQ(testsupport::EntryData(bytes, parsed.entries[1]), "new z, longer");
  EXPECT_EQ(parsed.archiveSizeLE, bytes.size());
}

TEST_F(ArchiveTest, RebuildKeepsTheArchiveWhenTheCopyCannotBeMade) {
  const std::string image = BigImage().Add("a", "data").Bytes();
  OpenBytes(image);
  // Every working name is taken.
  testsupport::WriteFile(Path("~game.big"), "x");
  // The format gives at least two digits, so the names run from ~game00.big to ~game98.big; with
  // ~game.big that makes 100 taken names.
  for (int i = 0; i <= 98; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "~game%.2i.big", i);
    testsupport::WriteFile(Path(name), "x");
  }
  EXPECT_FALSE(archive.Rebuild());
  EXPECT_EQ(log.lines, std::vector<std::string>{"error: Error while creating a temporary filename"});
  EXPECT_TRUE(archive.IsOpen());
  // The failed rebuild must not leave the archive marked as changed, or this Close could rewrite
  // the file.
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), image);
}

#ifndef _WIN32
// The rebuilt copy takes the place of the file a link names, with that
// file's permission bits; the link stays.
TEST_F(ArchiveTest, RebuildKeepsLinksAndPermissions) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("sub"));
  // The records are in reverse order, so finding a first at the end shows that the rebuild reached
  // the file behind the link.
  testsupport::WriteFile(Path("real.big"), BigImage().Add("b", "bee").Add("a", "ay", 100).Bytes());
  // The group bit shows that the bits come from this file and are not a fixed owner-only set.
  fs::permissions(Path("real.big"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("../real.big", Path("sub/link.big"));
  ASSERT_TRUE(archive.Open(Path("sub/link.big").c_str()));
  ASSERT_TRUE(archive.Rebuild()) << log.Joined();
  archive.Close();
  EXPECT_TRUE(fs::is_symlink(Path("sub/link.big")));
  EXPECT_EQ(fs::status(Path("real.big")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto parsed = testsupport::ParseBig(testsupport::ReadFile(Path("real.big")));
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[0].name, "a");
  EXPECT_EQ(testsupport::ListDir(Path("sub")), std::vector<std::string>{"link.big"});
}
#endif

}  // namespace
}  // namespace hoardex::testing
