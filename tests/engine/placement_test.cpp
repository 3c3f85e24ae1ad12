// Where imported data lands and how the directory is rewritten, checked
// byte for byte against hand-made images of the expected archive.
#include "tests/engine/archive_fixture.h"

namespace hoardex::testing {
namespace {

using testsupport::BE32;
using testsupport::BigImage;
using testsupport::LE32;
using testsupport::Zeros;

// p, a 100-byte hole, then q and r back to back; 16 free bytes lie between
// the directory and p, which the gap search never finds.
class HoleTest : public ArchiveTest {
 protected:
  void SetUp() override {
    OpenBytes(BigImage().Add("p", p, 80).Add("q", q, 196).Add("r", r, 216).Bytes());
  }
  const std::string p = Bytes('p', 16), q = Bytes('q', 20), r = Bytes('r', 10);
};

TEST_F(HoleTest, NewEntryTakesTheFirstGapThatFits) {
  const std::string n = Bytes('N', 100);
  ASSERT_TRUE(archive.Import("n", Source("n", n).c_str(), false)) << log.Joined();
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), BigImage().Add("p", p, 80).Add("q", q, 196).Add("r", r, 216).Add("n", n, 96).Bytes());
}

TEST_F(HoleTest, NewEntryTooLargeForEveryGapGoesToTheEnd) {
  const std::string n = Bytes('N', 101);
  ASSERT_TRUE(archive.Import("n", Source("n", n).c_str(), false));
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), BigImage().Add("p", p, 80).Add("q", q, 196).Add("r", r, 216).Add("n", n, 226).Bytes());
}

TEST_F(HoleTest, ReplacingPlacesByTheSameRules) {
  // r holds the last block: rewritten in place even when longer.
  const std::string r2 = Bytes('R', 30);
  ASSERT_TRUE(archive.Import("R", Source("r2", r2).c_str(), false));
  // p is not last: even the same length leaves its place, and the hole
  // behind p is not searched because p itself is the entry being placed.
  const std::string p2 = Bytes('P', 16);
  ASSERT_TRUE(archive.Import("p", Source("p2", p2).c_str(), false));
  // Now p's new copy is last; q follows it.
  const std::string q2 = Bytes('Q', 90);
  ASSERT_TRUE(archive.Import("q", Source("q2", q2).c_str(), false));
  archive.Close();
  std::string expected = BigImage().Add("p", p2, 246).Add("q", q2, 262).Add("r", r2, 216).Bytes();
  expected.replace(80, 16, p);  // the old copies stay as holes
  expected.replace(196, 20, q);
  EXPECT_EQ(ArchiveBytes(), expected);
  EXPECT_EQ(archive.EntryCount(), 0);
}

TEST_F(ArchiveTest, StoredNameKeepsItsCaseAndTooLongNamesAreRefused) {
  OpenBytes(BigImage().Add("data\\a.txt", "old!").Bytes());
  ASSERT_TRUE(archive.Import("DATA\\A.TXT", Source("a", "new!").c_str(), false));
  const std::string longest(259, 'L');
  ASSERT_TRUE(archive.Import(longest.c_str(), Source("l", "1").c_str(), false));
  // One more character does not fit the format: refused, nothing changes,
  // and asking again does not add a cut-short twin.
  const std::string tooLong(260, 'L');
  for (int attempt = 0; attempt < 2; ++attempt) {
    log.lines.clear();
    EXPECT_FALSE(archive.Import(tooLong.c_str(), Source("l", "2").c_str(), false));
    EXPECT_EQ(log.Joined(), "error: " + tooLong + " is too long a name for a BIG file (at most 259 characters)\n");
  }
  ASSERT_EQ(archive.EntryCount(), 2);
  EXPECT_EQ(archive.EntryAt(0).name, "data\\a.txt");
  archive.Close();
  const std::string bytes = ArchiveBytes();
  const auto parsed = testsupport::ParseBig(bytes);
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(testsupport::EntryData(bytes, parsed.entries[0]), "new!");
  EXPECT_EQ(parsed.entries[1].name, longest);
  EXPECT_EQ(testsupport::EntryData(bytes, parsed.entries[1]), "1");
}

TEST_F(ArchiveTest, FirstEntryOfAnEmptyArchiveLandsPastTheDirectory) {
  // Written once, one byte past the padded directory (a block that starts
  // exactly there would be in the way of the rewrite), never over the
  // header, and without a hole, whatever its size.
  const std::string bare = "BIGF" + LE32(16) + BE32(0) + BE32(16);
  struct Case {
    std::string name, data;
    std::string expected;
  };
  const std::string a = Bytes('a', 20);
  const std::string big = Bytes('B', 5000);
  const std::vector<Case> cases = {
      {"a.txt", a, "BIGF" + LE32(69) + BE32(1) + BE32(33) + BE32(49) + BE32(20) + "a.txt" + Zeros(1) + Zeros(3) +
                       Zeros(16) + a},
      {"z", "", "BIGF" + LE32(33) + BE32(1) + BE32(29) + BE32(33) + BE32(0) + "z" + Zeros(1) + Zeros(3) + Zeros(4)},
      {"big.bin", big, "BIGF" + LE32(49 + 5000) + BE32(1) + BE32(35) + BE32(49) + BE32(5000) + "big.bin" + Zeros(1) +
                           Zeros(3) + Zeros(14) + big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBytes(bare);
    ASSERT_TRUE(archive.Import(c.name.c_str(), Source("src", c.data).c_str(), false)) << log.Joined();
    EXPECT_EQ(ArchiveBytes(), c.expected);
    archive.Close();
    EXPECT_EQ(ArchiveBytes(), c.expected);
  }
}

TEST_F(ArchiveTest, EmptyArchiveHeaderLeavesTheRestAlone) {
  std::string image = "BIGF" + BE32(40) + BE32(0) + BE32(16) + Bytes('x', 24);
  OpenBytes(image);
  EXPECT_TRUE(archive.UpdateHeader());
  image.replace(0, 16, "BIGF" + LE32(40) + BE32(0) + BE32(16));
  EXPECT_EQ(ArchiveBytes(), image);
}

TEST_F(ArchiveTest, GrowingDirectoryMovesBlocksLowestFirst) {
  // Records: b's block lies below a's; a new name makes both be in the way.
  const std::string a = Bytes('a', 7), b = Bytes('b', 5), c = Bytes('c', 9);
  OpenBytes(BigImage().Add("a", a, 70).Add("b", b, 64).Add("c", c, 100).Bytes());
  const std::string name(20, 'n');
  const std::string n = Bytes('N', 3);
  ASSERT_TRUE(archive.Import(name.c_str(), Source("n", n).c_str(), false));
  // n first fills the gap behind a (77). D = 16 + 3 * 10 + 29 + 3 = 78,
  // padded 80: b, a and n are in the way and move in that order.
  std::string expected = BigImage().Add("a", a, 114).Add("b", b, 109).Add("c", c, 100).Add(name, n, 121).Bytes();
  EXPECT_EQ(ArchiveBytes(), expected);
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    const Member e = archive.EntryAt(i);
    EXPECT_EQ(ArchiveBytes().substr(static_cast<std::size_t>(e.dirPos) + 8, e.name.size()), e.name);
  }
}

TEST_F(ArchiveTest, SharedBlockMovesOnceForAllItsRecords) {
  const std::string shared = Bytes('s', 8);
  OpenBytes(BigImage().Add("a", shared, 48).AddRecord("b", 48, 8).Bytes());
  ASSERT_TRUE(archive.Import("n", Source("n", "nnnn").c_str(), false)) << log.Joined();
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), BigImage().Add("a", shared, 65).AddRecord("b", 65, 8).Add("n", "nnnn", 73).Bytes());
}

TEST_F(ArchiveTest, OverlappingBlocksAreNeitherOverwrittenNorZeroed) {
  // a is inside b's bytes; the gap after a is not free.
  const std::string b = Bytes('b', 30), c = Bytes('c', 10);
  OpenBytes(BigImage().AddRecord("a", 90, 10).Add("b", b, 85).Add("c", c, 150).Bytes());
  const std::string n = Bytes('N', 20);
  ASSERT_TRUE(archive.Import("n", Source("n", n).c_str(), false));
  archive.Close();
  EXPECT_EQ(ArchiveBytes(),
            BigImage().AddRecord("a", 90, 10).Add("b", b, 85).Add("c", c, 150).Add("n", n, 115).Bytes());
}

TEST_F(ArchiveTest, LastBlockIsNotRewrittenInPlaceOverAnotherRecord) {
  // The empty e shares f's offset and comes first, so it counts as last.
  const std::string f = Bytes('f', 10);
  OpenBytes(BigImage().Add("e", "", 64).Add("f", f, 64).Bytes());
  ASSERT_TRUE(archive.Import("e", Source("e", "eeeee").c_str(), false));
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), BigImage().Add("e", "eeeee", 74).Add("f", f, 64).Bytes());
}

TEST_F(ArchiveTest, EmptyNewEntryFillsAZeroGap) {
  const std::string a = Bytes('a', 4), b = Bytes('b', 4);
  OpenBytes(BigImage().Add("a", a, 80).Add("b", b, 84).Bytes());
  ASSERT_TRUE(archive.Import("e", Source("e", "").c_str(), false));
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), BigImage().Add("a", a, 80).Add("b", b, 84).Add("e", "", 84).Bytes());
}

TEST_F(ArchiveTest, PackingAndItsRefusals) {
  OpenBytes(BigImage().Add("a", "1234").Bytes());
  const std::string marked = std::string("\x10\xFB\x00\x01\x00", 5) + "rest";
  ASSERT_TRUE(archive.Import("raw", Source("raw", marked).c_str(), false));
  EXPECT_EQ(archive.EntryAt(1).unpackedSize, 256);
  log.lines.clear();
  EXPECT_FALSE(archive.Import("again", Source("m", marked).c_str(), true));
  EXPECT_FALSE(archive.Import("none", Source("e", "").c_str(), true));
  EXPECT_EQ(archive.EntryCount(), 2);  // no half-made entries stay behind
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "info: Compressing " + Path("m"),
                           "error: Error while compressing " + Path("m"),
                           "info: Compressing " + Path("e"),
                           "error: Error while compressing " + Path("e"),
                       }));
}

TEST_F(ArchiveTest, PackedImportRoundTrips) {
  OpenBytes(BigImage().Add("a", "1234").Bytes());
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 17) + " of the chants list\r\n";
  ASSERT_TRUE(archive.Import("text", Source("t", text).c_str(), true)) << log.Joined();
  const Member entry = archive.EntryAt(1);
  EXPECT_EQ(entry.unpackedSize, static_cast<std::int32_t>(text.size()));
  EXPECT_LT(entry.size, entry.unpackedSize);
  ASSERT_TRUE(archive.Export("text", Path("out").c_str()));
  EXPECT_EQ(testsupport::ReadFile(Path("out")), text);
}

TEST_F(ArchiveTest, ClosedArchiveAndBadArgumentsRefuseImports) {
  EXPECT_FALSE(archive.Import("a", Source("a", "x").c_str(), false));
  OpenBytes(BigImage().Add("a", "1234").Bytes());
  EXPECT_FALSE(archive.Import("a", Path("does-not-exist").c_str(), false));
  EXPECT_FALSE(archive.Import("", Path("a").c_str(), false));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "error: Bigfile not open",
                           "error: Can't open " + Path("does-not-exist") + " for reading",
                           "info: " + Path("does-not-exist") + ": " + testsupport::kNoSuchFile,
                           "error: Nullpointer error or no name specified",
                       }));
}

}  // namespace
}  // namespace hoardex::testing
