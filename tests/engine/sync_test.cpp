// Bringing an archive up to date with a folder, comparing it with another
// archive or a folder, and the other ways a user's names and pipes reach the
// engine: '/' for '\', exports into a writer, the sums of a listing.
#include <algorithm>
#include <filesystem>
#include <map>
#include <span>
#include <utility>

#include "hoardex/codec/codec.h"
#include "tests/engine/archive_fixture.h"

namespace hoardex::testing {
namespace {

using testsupport::BigImage;
using testsupport::ParseBig;
using testsupport::ReadFile;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Keeps every message's code.
class Codes : public MsgNode {
 public:
  // Codes stay in order of arrival and are not cleared during a test, so a later Count includes
  // what earlier steps sent.
  std::vector<MessageCode> codes;
  std::size_t Count(MessageCode code) const { return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code)); }

 protected:
  void Output(const Message& message) override { codes.push_back(message.code); }
};

// The expected bytes come from calling the packers directly. Anything but Strong takes the greedy
// packer, Packing::None included, so plain data must be given without calling this.
std::string Packed(const std::string& data, Packing packing) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const CodecBuffer block = packing == Packing::Strong ? PackBytesStrong(bytes) : PackBytes(bytes);
  return std::string(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(block.size()));
}

// Text that packs well, different for each seed.
std::string Prose(int seed, std::size_t count = 3000) {
  std::string text;
  for (std::size_t i = 0; text.size() < count; ++i) {
    text += "line " + std::to_string(i % 17) + " of part " + std::to_string(seed) + ", the same words again\n";
  }
  // The last line runs past the count and is cut to the exact length. Texts of one seed therefore
  // share their start: Prose(4, 99), Prose(4, 100) and Prose(4, 101) differ only in how much of
  // the same text they hold.
  return text.substr(0, count);
}

// The stored bytes of every member, by name.
std::map<std::string, std::string> Stored(const std::string& image) {
  std::map<std::string, std::string> stored;
  // The data stays as stored, still packed where it was packed. Entries of the same exact name
  // would fall together here, the last one winning.
  for (const auto& entry : ParseBig(image).entries) stored[entry.name] = testsupport::EntryData(image, entry);
  return stored;
}

// An archive of seven members meets a folder of eight files: six files match a member below the
// prefix, two are new, and "audio\keep.bin" lies outside it. Both tests run the same update, once
// for real and once dry, and expect the same list from ExpectedTold.
class UpdateTest : public ArchiveTest {
 protected:
  // A copy of one callback report, with a name of its own so that it can be compared after the
  // update has ended.
  struct Told {
    std::string name;
    UpdatedFile::Change change;
    Packing packing;
    bool operator==(const Told&) const = default;
  };
  static std::vector<Told> ExpectedTold();

  void SetUp() override {
    // Each member stands for one way of being stored. "same.txt" is packed here and plain in the
    // folder, so it counts as unchanged only if the contents are compared unpacked.
    // "DATA/Slash.txt" differs from the file's name in both case and separator.
    OpenBytes(BigImage()
                  .Add("data\\plain.txt", Prose(1))
                  .Add("data\\greedy.txt", Packed(Prose(2), Packing::Greedy))
                  .Add("data\\strong.txt", Packed(Prose(3), Packing::Strong))
                  .Add("data\\foreign.txt", StoredBlock(Prose(4)))
                  .Add("data\\same.txt", Packed(Prose(5), Packing::Greedy))
                  .Add("DATA/Slash.txt", Prose(6))
                  .Add("audio\\keep.bin", Prose(7))
                  .Bytes());
    // Added only after the archive is open, so the counts hold nothing from the opening.
    archive.messages.AddTarget(codes);
    std::filesystem::create_directories(Path("mod/data"));
    const std::map<std::string, std::string> files = {
        {"plain.txt", Prose(11)}, {"greedy.txt", Prose(12)}, {"strong.txt", Prose(13)}, {"foreign.txt", Prose(14)},
        {"same.txt", Prose(5)},   {"slash.txt", Prose(16)},  {"new.txt", Prose(17)},   {"empty.txt", ""},
    };
    for (const auto& [name, data] : files) WriteFile(Path("mod/data/" + name), data);
  }

  // Reports are collected in the order they are made, so comparing the result checks the order as
  // well. A failed update is noted without stopping the test, and the list so far is still
  // returned.
  std::vector<Told> Run(const UpdateOptions& options, UpdateTally& tally) {
    std::vector<Told> told;
    const Outcome updated = archive.Update(Path("mod/data").c_str(), options, [&](const UpdatedFile& file) {
      told.push_back({file.name, file.change, file.packing});
    }, tally);
    EXPECT_TRUE(updated) << log.Joined();
    return told;
  }

  Codes codes;
};

using Change = UpdatedFile::Change;

// What goes in and how, in byte order of the files' names: each replaced
// member under its own name with the packing it had, the new ones as asked.
const std::vector<std::pair<std::string, std::pair<Change, Packing>>> kUpdated = {
    {"data\\empty.txt", {Change::Added, Packing::None}},
    {"data\\foreign.txt", {Change::Replaced, Packing::Greedy}},
    {"data\\greedy.txt", {Change::Replaced, Packing::Greedy}},
    {"data\\new.txt", {Change::Added, Packing::Strong}},
    {"data\\plain.txt", {Change::Replaced, Packing::None}},
    {"data\\same.txt", {Change::Unchanged, Packing::None}},
    {"DATA/Slash.txt", {Change::Replaced, Packing::None}},
    {"data\\strong.txt", {Change::Replaced, Packing::Strong}},
};

// Unchanged and failed files are told of as they are met, the others as they
// go in.
std::vector<UpdateTest::Told> UpdateTest::ExpectedTold() {
  std::vector<Told> expected;
  for (const auto& [name, what] : kUpdated) expected.push_back({name, what.first, what.second});
  // The partition must be stable: it moves "data\same.txt" to the front and leaves the other seven
  // in their order, from "data\empty.txt" to "data\strong.txt".
  std::stable_partition(expected.begin(), expected.end(), [](const Told& t) { return t.change == Change::Unchanged; });
  return expected;
}

TEST_F(UpdateTest, OnlyWhatDiffersGoesInAndKeepsItsPacking) {
  UpdateTally tally;
  // The prefix names a folder: its backslash is added.
  const std::vector<Told> told = Run(UpdateOptions{"data", Packing::Strong, 1, false}, tally);
  EXPECT_EQ(told, ExpectedTold());
  // The eight files divide into two added (empty, new), five replaced (foreign, greedy, plain,
  // slash, strong) and one unchanged (same).
  EXPECT_EQ(tally.added, 2);
  EXPECT_EQ(tally.replaced, 5);
  EXPECT_EQ(tally.unchanged, 1);
  EXPECT_EQ(tally.failed, 0);
  // The one message belongs to "data\foreign.txt", whose block comes from StoredBlock and not from
  // either packer; its replacement goes in with greedy packing.
  EXPECT_EQ(codes.Count(MessageCode::PackerUnknown), 1u);
  // The archive is closed first so that the checks below see the file as closing leaves it.
  archive.Close();

  const std::map<std::string, std::string> stored = Stored(ArchiveBytes());
  // Seven members and two additions make nine. Had "slash.txt" gone in beside "DATA/Slash.txt"
  // instead of replacing it, there would be ten.
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(stored.at("data\\plain.txt"), Prose(11));
  EXPECT_EQ(stored.at("data\\greedy.txt"), Packed(Prose(12), Packing::Greedy));
  EXPECT_EQ(stored.at("data\\strong.txt"), Packed(Prose(13), Packing::Strong));
  EXPECT_EQ(stored.at("data\\foreign.txt"), Packed(Prose(14), Packing::Greedy));
  EXPECT_EQ(stored.at("data\\same.txt"), Packed(Prose(5), Packing::Greedy));
  EXPECT_EQ(stored.at("DATA/Slash.txt"), Prose(16));
  EXPECT_EQ(stored.at("data\\new.txt"), Packed(Prose(17), Packing::Strong));
  // Strong packing was asked for new files, but an empty one goes in unpacked, as zero bytes.
  EXPECT_EQ(stored.at("data\\empty.txt"), "");
  EXPECT_EQ(stored.at("audio\\keep.bin"), Prose(7));
}

TEST_F(UpdateTest, ADryRunTellsTheSameAndChangesNothing) {
  const std::string before = ArchiveBytes();
  UpdateTally tally;
  // The prefix already ends in a backslash here and must give the same names as "data" does above,
  // with no second backslash.
  const std::vector<Told> told = Run(UpdateOptions{"data\\", Packing::Strong, 1, true}, tally);
  EXPECT_EQ(told, ExpectedTold());
  EXPECT_EQ(tally.added, 2);
  EXPECT_EQ(tally.replaced, 5);
  // Closing comes before the comparison, so that a change written only at closing would show too.
  archive.Close();
  EXPECT_EQ(ArchiveBytes(), before);
  // The list names a packing for the files, yet no packing may be announced in a dry run.
  EXPECT_EQ(codes.Count(MessageCode::Packing), 0u);
}

// One archive is compared with a second archive and with a folder. Between them they hold equal
// contents stored differently, changed contents, lengths one byte apart, and names that only one
// side has.
class CompareTest : public ArchiveTest {
 protected:
  void SetUp() override {
    OpenBytes(BigImage()
                  .Add("data\\same.txt", Prose(1))
                  .Add("data\\packed.txt", Packed(Prose(2), Packing::Greedy))
                  .Add("data\\differs.txt", Prose(3))
                  .Add("data\\longer.txt", Prose(4, 100))
                  .Add("DATA/Case.txt", Prose(5))
                  .Add("data\\mine.txt", Prose(6))
                  .Add("data\\same.txt", "a later one of the same name does not count")
                  .Add("top.txt", Prose(8))
                  .Bytes());
    archive.messages.AddTarget(codes);
    // The other archive holds the same bytes differently stored, and names
    // in other letters and separators.
    WriteFile(Path("other.big"), BigImage()
                                     .Add("data\\packed.txt", Prose(2))
                                     .Add("DATA\\SAME.TXT", Packed(Prose(1), Packing::Strong))
                                     .Add("data\\differs.txt", Prose(30))
                                     .Add("data\\longer.txt", Prose(4, 101))
                                     .Add("data\\case.txt", Prose(5))
                                     .Add("data\\theirs.txt", Prose(9))
                                     .Add("top.txt", Prose(8))
                                     .Bytes());
    // These files carry no "data\" in their names, so they match the members only when the prefix
    // supplies it. "longer.txt" is one byte shorter than the member here and one byte longer in
    // the other archive, which covers both directions.
    std::filesystem::create_directories(Path("folder/data"));
    for (const auto& [name, data] : std::map<std::string, std::string>{{"same.txt", Prose(1)},
                                                                        {"packed.txt", Prose(2)},
                                                                        {"differs.txt", Prose(31)},
                                                                        {"longer.txt", Prose(4, 99)},
                                                                        {"case.txt", Prose(5)},
                                                                        {"theirs.txt", Prose(9)}}) {
      WriteFile(Path("folder/data/" + name), data);
    }
  }

  using Kind = Difference::Kind;
  // The outcome is handed back and not checked here, because one test expects the comparison to
  // fail.
  std::vector<std::pair<Kind, std::string>> Run(const char* other, const char* prefix, CompareTally& tally,
                                                Outcome& outcome) {
    std::vector<std::pair<Kind, std::string>> told;
    outcome = archive.Compare(Path(other).c_str(), CompareOptions{prefix},
                              [&](const Difference& d) { told.emplace_back(d.kind, d.name); }, tally);
    return told;
  }

  Codes codes;
};

TEST_F(CompareTest, WithAnArchiveOrAFolder) {
  using K = Difference::Kind;
  // One comparison: what to compare with, below which prefix, the differences in the order they
  // must be told, and how many members must count as the same.
  struct Case {
    const char* other;
    const char* prefix;
    std::vector<std::pair<K, std::string>> told;
    std::int64_t same;
  };
  // What differs below data\, seen from either side.
  const std::vector<std::pair<K, std::string>> belowData = {{K::Differ, "data\\differs.txt"},
                                                            {K::Differ, "data\\longer.txt"},
                                                            {K::OnlyInFirst, "data\\mine.txt"},
                                                            {K::OnlyInSecond, "data\\theirs.txt"}};
  // Without a prefix four members are the same: same, packed, case and top; "data/" leaves out
  // "top.txt", which makes three. In the last row the archive is compared with itself: it has
  // eight entries, but the second "data\same.txt" is not counted, so seven are the same.
  const std::vector<Case> cases = {
      {"other.big", "", belowData, 4},
      // Only what lies below the prefix, on both sides.
      {"other.big", "data/", belowData, 3},
      {"folder/data", "data", belowData, 3},
      // Without the prefix, the folder's files name members at the top.
      {"folder/data", "",
       {{K::OnlyInFirst, "data\\same.txt"},
        {K::OnlyInFirst, "data\\packed.txt"},
        {K::OnlyInFirst, "data\\differs.txt"},
        {K::OnlyInFirst, "data\\longer.txt"},
        {K::OnlyInFirst, "DATA/Case.txt"},
        {K::OnlyInFirst, "data\\mine.txt"},
        {K::OnlyInFirst, "top.txt"},
        {K::OnlyInSecond, "case.txt"},
        {K::OnlyInSecond, "differs.txt"},
        {K::OnlyInSecond, "longer.txt"},
        {K::OnlyInSecond, "packed.txt"},
        {K::OnlyInSecond, "same.txt"},
        {K::OnlyInSecond, "theirs.txt"}},
       0},
      {"game.big", "", {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.other) + " with prefix \"" + c.prefix + "\"");
    CompareTally tally;
    Outcome outcome = false;
    // The order counts: first the differences met in the order of this archive's members, then the
    // names found only on the other side.
    EXPECT_EQ(Run(c.other, c.prefix, tally, outcome), c.told);
    EXPECT_TRUE(outcome) << log.Joined();
    EXPECT_EQ(tally.same, c.same);
    EXPECT_EQ(tally.failed, 0);
  }
  // Nothing was made beside either archive.
  EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"folder", "game.big", "other.big"}));
}

TEST_F(CompareTest, WhatCannotBeReadFailsAndTheRestIsCompared) {
  // A packed member whose block does not unpack to its declared size.
  std::string damaged = Packed(Prose(30), Packing::Greedy);
  // Half of the block is cut off, so the member is still found by its name but cannot be unpacked
  // in full.
  damaged.resize(damaged.size() / 2);
  WriteFile(Path("other.big"), BigImage().Add("data\\differs.txt", damaged).Add("top.txt", Prose(8)).Bytes());
  CompareTally tally;
  Outcome outcome = true;
  Run("other.big", "", tally, outcome);
  EXPECT_FALSE(outcome);
  // The damaged member counts as failed and not as a difference, and "top.txt" after it is still
  // compared and found the same.
  EXPECT_EQ(tally.failed, 1);
  EXPECT_EQ(tally.same, 1);
  EXPECT_EQ(codes.Count(MessageCode::DamagedMember), 1u);

  // The tally and the codes carry on from the first run, so only codes that run did not send are
  // counted here.
  Run("missing.big", "", tally, outcome);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(codes.Count(MessageCode::CantOpenForReading), 1u);
  EXPECT_EQ(codes.Count(MessageCode::SystemSaid), 1u);
}

// A name typed with '/' finds the member of '\', and a new name or a
// prefix typed so is stored with '\'.
TEST_F(ArchiveTest, SlashesInTypedNamesStandForBackslashes) {
  OpenBytes(BigImage().Add("data\\a.txt", "a").Add("data\\b.txt", "b").Add("odd/c.txt", "c").Bytes());
  Codes codes;
  archive.messages.AddTarget(codes);
  // Both names are typed with '/': the first must find "data\a.txt", the second must be stored as
  // "data\renamed.txt".
  ASSERT_TRUE(archive.Rename("data/a.txt", "data/renamed.txt")) << log.Joined();
  // Old and new name differ only in case and separator. The member must not count as taking its
  // own new name, and afterwards it is stored with '\'.
  ASSERT_TRUE(archive.Rename("ODD\\C.TXT", "odd\\c.txt")) << log.Joined();
  // The new name is refused although it is typed with '/', because "data\b.txt" already has it.
  EXPECT_FALSE(archive.Rename("data/renamed.txt", "data/b.txt"));
  EXPECT_EQ(codes.Count(MessageCode::NameTaken), 1u);
  ASSERT_TRUE(archive.Delete({"data/b.txt"}, [](const char*) {}));
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) names.push_back(archive.EntryAt(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"data\\renamed.txt", "odd\\c.txt"}));

  // An import keeps the name it is given, and warns of the member it most
  // likely meant.
  ASSERT_TRUE(archive.Import("odd/c.txt", Source("src", "s").c_str(), Packing::None));
  EXPECT_EQ(codes.Count(MessageCode::SlashTwin), 1u);
  EXPECT_EQ(archive.EntryAt(2).name, "odd/c.txt");
  ASSERT_TRUE(archive.Import("ODD\\c.txt", Source("src", "t").c_str(), Packing::None));
  EXPECT_EQ(codes.Count(MessageCode::SlashTwin), 1u);  // the member itself: no new one
  EXPECT_EQ(archive.EntryCount(), 3);
}

TEST_F(ArchiveTest, APrefixNamesAFolder) {
  std::filesystem::create_directories(Path("mod/sub"));
  WriteFile(Path("mod/sub/x.txt"), "x");
  for (const char* prefix : {"data", "data/", "data\\", "data/more", ""}) {
    SCOPED_TRACE(std::string("prefix ") + prefix);
    // Each round starts from an archive without members, so entry 0 is the file just added.
    OpenBytes(BigImage().Bytes());
    ASSERT_TRUE(archive.AddFolder(Path("mod").c_str(), AddOptions{prefix, Packing::None, 1}, [](const AddedFile&) {}));
    // With no prefix the name starts at the folder's own "sub". The check for '/' further down is
    // needed because FolderPrefix supplies the expected name: it shows that "data/more" was really
    // turned into backslashes.
    const std::string expected = prefix[0] == '\0' ? "sub\\x.txt" : FolderPrefix(prefix) + "sub\\x.txt";
    EXPECT_EQ(archive.EntryAt(0).name, expected);
    EXPECT_EQ(expected.find('/'), std::string::npos);
    archive.Close();
  }
}

TEST_F(ArchiveTest, ExportsIntoAWriterAndSumsUp) {
  const std::string text = Prose(3, 200000);
  OpenBytes(BigImage().Add("plain", "plain bytes").Add("packed", Packed(text, Packing::Greedy)).Add("empty", "").Bytes());
  std::string got;
  // The writer appends, since the data may come in more than one call, and returns true to let the
  // export go on.
  auto keep = [&](const std::uint8_t* data, std::size_t count) {
    got.append(reinterpret_cast<const char*>(data), count);
    return true;
  };
  // The name is found in other letter case, and the writer receives the unpacked text.
  ASSERT_TRUE(archive.Export("PACKED", keep, "standard output"));
  EXPECT_EQ(got, text);
  got.clear();
  ASSERT_TRUE(archive.Export("empty", keep, "standard output"));
  EXPECT_EQ(got, "");
  // A writer that fails ends the export, which says where it could not write.
  EXPECT_FALSE(archive.Export("plain", [](const std::uint8_t*, std::size_t) { return false; }, "standard output"));
  EXPECT_NE(log.Joined().find("error: Error while writing to standard output"), std::string::npos) << log.Joined();
  EXPECT_FALSE(archive.Export("missing", keep, "standard output"));

  const ListingTotals totals = archive.Totals();
  // The size adds up unpacked lengths, the stored sum what the archive holds: "plain bytes" gives
  // 11 to both, and the empty member nothing.
  EXPECT_EQ(totals.members, 3);
  EXPECT_EQ(totals.size, static_cast<std::int64_t>(11 + text.size()));
  EXPECT_EQ(totals.stored, static_cast<std::int64_t>(11 + Packed(text, Packing::Greedy).size()));
  // Saving is measured against the first number: 150 of 200 is 75 percent, growth from 100 to 110
  // is minus 10, and a size of 0 gives 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(SavedPercent(200, 50), 75.0);
  EXPECT_DOUBLE_EQ(SavedPercent(100, 110), -10.0);
  EXPECT_DOUBLE_EQ(SavedPercent(0, 0), 0.0);
}

}  // namespace
}  // namespace hoardex::testing
