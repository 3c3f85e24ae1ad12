// Archives that are one packed block: worked on through a working file.
#include <filesystem>

#include "tests/engine/archive_fixture.h"
#include "hoardex/codec/codec.h"

namespace hoardex::testing {
namespace {

using testsupport::BigImage;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Unpacks a copy of the block. The buffer comes from malloc to match the free below, and length
// goes in as the packed size and is read back as the unpacked one.
std::string Unpacked(const std::string& block) {
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(block.size()));
  std::memcpy(buffer, block.data(), block.size());
  std::int32_t length = static_cast<std::int32_t>(block.size());
  const bool ok = Unpack(buffer, length);
  std::string out = ok ? std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(length)) : "";
  std::free(buffer);
  // A failed unpack gets a text of its own, so it can't pass for a block that unpacks to nothing.
  return ok ? out : "<damaged>";
}

class PackedTest : public ArchiveTest {
 protected:
  // Writes the packed file but does not open it, so each test can first prepare the folder. inner
  // is what the working file should hold; packed is what the file on disk should still hold when
  // nothing was changed.
  void SetUp() override {
    inner = BigImage().Add("a.txt", "first member").Add("b.txt", Bytes('b', 300)).Bytes();
    packed = StoredBlock(inner);
    WriteFile(Path("game.big"), packed);
  }
  std::string inner, packed;
};

TEST_F(PackedTest, UnchangedArchiveLeavesNoTrace) {
  ASSERT_TRUE(archive.Open(Path("game.big").c_str())) << log.Joined();
  EXPECT_STREQ(archive.ArchivePath(), Path("~game.big").c_str());
  EXPECT_STREQ(archive.PackedPath(), Path("game.big").c_str());
  // Read while the archive is still open, since the working file is gone after Close.
  EXPECT_EQ(ReadFile(Path("~game.big")), inner);
  ASSERT_EQ(archive.EntryCount(), 2);
  ASSERT_TRUE(archive.Export("b.txt", Path("b.out").c_str()));
  EXPECT_EQ(ReadFile(Path("b.out")), Bytes('b', 300));
  archive.Close();
  EXPECT_EQ(ReadFile(Path("game.big")), packed);
  // The listing covers the whole folder, so a working file left behind would show up; b.out is the
  // export made above.
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"b.out", "game.big"}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "info: " + Path("game.big") + " is packed and will be unpacked to " + Path("~game.big"),
                       }));
}

TEST_F(PackedTest, LeftOverWorkingFileIsKeptAndTheNextNameUsed) {
  WriteFile(Path("~game.big"), "left over");
  ASSERT_TRUE(archive.Open(Path("game.big").c_str()));
  EXPECT_STREQ(archive.ArchivePath(), Path("~game00.big").c_str());
  archive.Close();
  EXPECT_EQ(ReadFile(Path("~game.big")), "left over");
  EXPECT_FALSE(testsupport::Exists(Path("~game00.big")));
}

TEST_F(PackedTest, ChangedArchiveIsPackedBack) {
  ASSERT_TRUE(archive.Open(Path("game.big").c_str()));
  // Source leaves its file "c" in the same folder, which is why the listing below has it beside
  // game.big.
  ASSERT_TRUE(archive.Import("c.txt", Source("c", Bytes('c', 1000)).c_str(), false));
  // Drops the line about unpacking, so the comparison below sees just what Close reports.
  log.lines.clear();
  archive.Close();
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "info: Compressing...",
                           "info: Compressed file " + Path("~game.big") + " to " + Path("game.big"),
                       }));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"c", "game.big"}));
  const std::string unpacked = Unpacked(ReadFile(Path("game.big")));
  const auto parsed = testsupport::ParseBig(unpacked);
  ASSERT_EQ(parsed.entries.size(), 3u);
  EXPECT_EQ(testsupport::EntryData(unpacked, parsed.entries[0]), "first member");
  EXPECT_EQ(testsupport::EntryData(unpacked, parsed.entries[2]), Bytes('c', 1000));
  // The size field inside the block must give the unpacked length, not the length of game.big on
  // disk.
  EXPECT_EQ(parsed.archiveSizeLE, unpacked.size());
}

TEST_F(PackedTest, RebuildReplacesOnlyTheWorkingCopy) {
  ASSERT_TRUE(archive.Open(Path("game.big").c_str()));
  // A rebuild alone does not count as a change to pack back: game.big must keep its old packed
  // bytes after Close.
  ASSERT_TRUE(archive.Rebuild()) << log.Joined();
  archive.Close();
  EXPECT_EQ(ReadFile(Path("game.big")), packed);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

TEST_F(ArchiveTest, DamagedPackedArchiveFailsCleanly) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  // The first case cuts a block that should give 40 bytes down to 30 bytes in all. The second
  // gives the 4 bytes "BIGF", too few for the 16-byte header; the zeros after it lengthen the
  // file, not the output.
  const std::vector<Case> cases = {
      {"stream ends early", StoredBlock(std::string(40, 'x')).substr(0, 30)},
      {"unpacks to less than a header", StoredBlock("BIGF") + std::string(12, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own folder, so the listing at the end shows what this case alone left
    // behind.
    testsupport::ScratchDir folder;
    const std::string path = folder / "game.big";
    WriteFile(path, c.bytes);
    // Both cases share the fixture's archive and log, so lines from the first must not reach the
    // second.
    log.lines.clear();
    EXPECT_FALSE(archive.Open(path.c_str()));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(log.lines, std::vector<std::string>{"error: Error while decompressing " + path});
    EXPECT_EQ(ReadFile(path), c.bytes);
    EXPECT_EQ(testsupport::ListDir(folder.path()), std::vector<std::string>{"game.big"});
  }
}

#ifndef _WIN32
// Packing back replaces the file a link names, keeps the link, and keeps the
// archive's permission bits (a private archive stays private).
TEST_F(PackedTest, PackingBackKeepsLinksAndPermissions) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("sub"));
  fs::rename(Path("game.big"), Path("real.big"));
  // Owner-only bits differ from what a new file usually gets, so a replacement that did not take
  // them over would be noticed.
  fs::permissions(Path("real.big"), fs::perms::owner_read | fs::perms::owner_write);
  // A relative target is resolved from the link's own folder, so this names real.big one level
  // above sub.
  fs::create_symlink("../real.big", Path("sub/link.big"));
  ASSERT_TRUE(archive.Open(Path("sub/link.big").c_str())) << log.Joined();
  ASSERT_TRUE(archive.Import("c.txt", Source("c", "new member").c_str(), false));
  archive.Close();
  EXPECT_TRUE(fs::is_symlink(Path("sub/link.big")));
  EXPECT_EQ(fs::status(Path("real.big")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Shows that the import reached the real file; without this, the link and permission checks
  // would also pass if nothing had been written.
  EXPECT_NE(ReadFile(Path("real.big")), packed);
  ASSERT_TRUE(archive.Open(Path("real.big").c_str()));
  EXPECT_EQ(archive.EntryCount(), 3);
  archive.Close();
  // No working file may stay beside the link either.
  EXPECT_EQ(ListDir(Path("sub")), std::vector<std::string>{"link.big"});
}
#endif

}  // namespace
}  // namespace hoardex::testing
