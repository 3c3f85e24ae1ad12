// Opening, validating and looking up archives, and exporting members.
#include <filesystem>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/engine/archive_fixture.h"

namespace hoardex::testing {
namespace {

using testsupport::BE32;
using testsupport::BigImage;
using testsupport::LE32;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Builds a bare 16-byte header: 4 bytes of magic, the archive size in little-endian, then the
// entry count and the directory size in big-endian. The fields are taken as given and never
// checked against each other, so a case can make exactly one of them wrong.
std::string Header(std::int32_t archiveSizeLE, std::int32_t count, std::int32_t directorySize) {
  return "BIGF" + LE32(archiveSizeLE) + BE32(count) + BE32(directorySize);
}

// One image and what Open must say about it. A null message also demands an empty log, so a case
// that opens with a warning fails.
struct OpenCase {
  const char* label;
  std::string bytes;
  const char* message;  // expected error after the path, or null when it opens
};

TEST_F(ArchiveTest, OpenValidatesEveryField) {
  const std::string one = BigImage().Add("a.txt", "hello").Bytes();
  std::string badMagic = one;
  // Changes only the fourth byte of the magic, so the rest of the image stays valid and the magic
  // alone must cause the refusal.
  badMagic[3] = 'G';
  // Has no terminating zero before the image ends. A name of 255 characters is accepted in a later
  // test, so 300 is over the limit.
  const std::string longName(300, 'n');
  // The bad values sit just past a limit where they can: a size of 17 in a 16-byte file, or a
  // block at 30 of 11 bytes, which ends at 41 in a 40-byte image. The archive size is accepted in
  // either byte order. The unended name has offset 1 and size 0, which pass the block check, so
  // the name check is reached.
  const std::vector<OpenCase> cases = {
      {"15 bytes", std::string(15, 'B'), "is an invalid BIG file"},
      {"bare header", Header(16, 0, 16), nullptr},
      {"magic", badMagic, "has a invalid header"},
      {"archive size past end", Header(17, 0, 16), "has a invalid header"},
      {"big-endian archive size", "BIGF" + BE32(16) + BE32(0) + BE32(16), nullptr},
      {"directory size past end", Header(16, 0, 17), "has a invalid header"},
      {"offset 0", BigImage().AddRecord("a", 0, 1).MinLength(40).Bytes(), "Entry 0 has a invalid offset/length"},
      {"block past end", BigImage().AddRecord("a", 30, 11).MinLength(40).Bytes(),
       "Entry 0 has a invalid offset/length"},
      {"negative size", BigImage().AddRecord("a", 30, -1).MinLength(40).Bytes(),
       "Entry 0 has a invalid offset/length"},
      // 32-bit offset + size would wrap to a small number.
      {"wrapping sum", BigImage().Add("a", "x").AddRecord("b", 33, 0x7FFFFFFF).Bytes(),
       "Entry 1 has a invalid offset/length"},
      {"name without end", Header(16 + 8 + 300, 1, 16) + BE32(1) + BE32(0) + longName,
       "Entry 0 has a too long filename - can't process file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The log is shared by all rounds, and the count of one message below holds only if it starts
    // empty.
    log.lines.clear();
    WriteFile(Path("game.big"), c.bytes);
    const Outcome opened = archive.Open(Path("game.big").c_str());
    if (c.message == nullptr) {
      EXPECT_TRUE(opened) << log.Joined();
      EXPECT_TRUE(log.lines.empty()) << log.Joined();
    } else {
      EXPECT_FALSE(opened);
      EXPECT_FALSE(archive.IsOpen());
      // Must be an ASSERT, because the next lines read lines[0] and would run past an empty
      // vector.
      ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
      EXPECT_NE(log.lines[0].find(c.message), std::string::npos) << log.lines[0];
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix.
      EXPECT_EQ(log.lines[0].rfind("error: ", 0), 0u);
    }
    // Runs after failed opens too, so the next round starts with a closed archive and can rewrite
    // the same file.
    archive.Close();
  }
}

TEST_F(ArchiveTest, OpenReadsEntriesAndPackedSizes) {
  const std::string packed = testsupport::StoredBlock(std::string(300, 'x'));
  OpenBytes(BigImage().Add("Data\\One.txt", "plain data").Add("two", packed).Add("short", "\x10\xFB\x00\x01").Bytes());
  ASSERT_EQ(archive.EntryCount(), 3);
  EXPECT_EQ(archive.EntryAt(0).name, "Data\\One.txt");
  // Zero marks a member stored as it is; a packed member carries the size it unpacks to, 300 for
  // the next one.
  EXPECT_EQ(archive.EntryAt(0).unpackedSize, 0);
  EXPECT_EQ(archive.EntryAt(1).unpackedSize, 300);
  EXPECT_EQ(archive.EntryAt(2).unpackedSize, 0);  // shorter than 8 bytes
  // The second record starts at 37: 16 bytes of header, then the first record with 8 bytes of
  // offset and size, 12 of name and 1 terminating zero.
  EXPECT_EQ(archive.EntryAt(1).dirPos, 16 + 9 + 12);
  EXPECT_FALSE(archive.IsReadOnly());
  EXPECT_FALSE(archive.IsDirty());
}

// The header's directory size only decides how much is read at once: too
// small, too large or cutting a record, the directory reads the same, and
// a broken one fails with the same message.
TEST_F(ArchiveTest, TheDirectorySizeFieldChangesNothingRead) {
  // The names have 12, 0 and 255 characters: an ordinary one, the shortest and one near the limit.
  // Their records end at 16 + 21 + 9 + 264 = 310, so smaller field values fall short of the
  // directory or cut it.
  const BigImage image = BigImage().Add("Data\\One.txt", "plain data").Add("", "x").Add(std::string(255, 'n'), "yz");
  const std::string bytes = image.Bytes();
  const std::string longName(300, 'n');
  const std::string unended = "BIGF" + LE32(16 + 8 + 300) + BE32(1) + BE32(16 + 8 + 300) + BE32(1) + BE32(0) + longName;
  // Stops at the file size, since a directory size past the end of the file is refused as an
  // invalid header.
  for (std::int32_t field = 0; field <= static_cast<std::int32_t>(bytes.size()); ++field) {
    SCOPED_TRACE(::testing::Message() << "directory size field " << field);
    // Changes a copy, so each round sets the field on the same untouched image.
    OpenBytes(BigImage(image).DirectorySizeField(field).Bytes());
    ASSERT_EQ(archive.EntryCount(), 3);
    EXPECT_EQ(archive.EntryAt(0).name, "Data\\One.txt");
    EXPECT_EQ(archive.EntryAt(1).name, "");
    EXPECT_EQ(archive.EntryAt(2).name, std::string(255, 'n'));
    // The record with the empty name still takes 9 bytes, its offset, size and terminating zero,
    // which puts the third record at 46.
    EXPECT_EQ(archive.EntryAt(2).dirPos, 16 + 9 + 12 + 9);
    // Exporting the last member proves that its offset and size were read correctly too, not just
    // its name.
    EXPECT_TRUE(archive.Export(std::string(255, 'n').c_str(), Path("out").c_str()));
    EXPECT_EQ(ReadFile(Path("out")), "yz");
    archive.Close();

    log.lines.clear();
    // Replaces bytes 12 to 15, the directory size, and keeps the rest. The value is capped at this
    // image's own 324 bytes; a larger one would fail on the header before the name is looked at.
    WriteFile(Path("game.big"), unended.substr(0, 12) + BE32(std::min<std::int32_t>(field, 16 + 8 + 300)) +
                                    unended.substr(16));
    EXPECT_FALSE(archive.Open(Path("game.big").c_str()));
    EXPECT_NE(log.Joined().find("Entry 0 has a too long filename"), std::string::npos) << log.Joined();
  }
}

TEST_F(ArchiveTest, LookupsAndTheirMessages) {
  OpenBytes(BigImage().Add("data\\a.txt", "A").Add("DATA\\A.TXT", "B").Bytes());
  // Both members match when case is ignored, and the lower index wins.
  EXPECT_EQ(archive.GetEntry("Data\\A.Txt"), 0);
  EXPECT_EQ(archive.GetEntry("data\\b.txt"), -1);
  // GetEntry reports a miss by -1 alone. FindEntry, used next, also logs it and puts the given
  // verb into the message.
  EXPECT_TRUE(log.lines.empty());

  EXPECT_EQ(archive.FindEntry("nope", "export"), -1);
  EXPECT_EQ(archive.FindEntry("", "export"), -1);
  // An illegal index yields an empty Member and a logged error, so callers can read the result
  // without a check of their own.
  const Member none = archive.EntryAt(-1);
  EXPECT_TRUE(none.name.empty());
  EXPECT_EQ(none.size, 0);
  EXPECT_EQ(archive.GetEntry(nullptr), -1);
  const std::string path = Path("game.big");
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "error: Can't export file, nope is not in " + path,
                           "error: Can't export - invalid name specified",
                           "error: -1 is an illegal index. File has 2 entries",
                           "error: Invalid name for GetEntry specified",
                       }));

  archive.Close();
  log.lines.clear();
  // On a closed archive even index 0 is refused, with two messages in this order.
  EXPECT_FALSE(archive.CheckIndex(0));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"error: Bigfile not open", "error: No bigfile is open"}));
}

TEST_F(ArchiveTest, LookupFindsTheFirstOfEqualNamesInLargeTables) {
  // Names repeat in other cases, so every lookup has several candidates.
  BigImage image;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "data\\file" + std::to_string(i % 1000) + ".bin";
    // Gives three spellings of each name: data\file7.bin at 7, Data\file7.bin at 1007 and
    // Data\File7.bin at 2007. A lookup must return 7 whatever the case of the probe.
    if (i >= 1000) name[0] = 'D';
    if (i >= 2000) name[5] = 'F';
    names.push_back(name);
    image.AddRecord(name, 1, 0);
  }
  OpenBytes(image.Bytes());
  std::string newName = "data\\late.bin";
  // Adds entry 3000 after opening, so the lookup must also know names that were not in the
  // directory when it was read.
  ASSERT_TRUE(archive.Import(newName.c_str(), Source("late", "x").c_str(), false));
  names.push_back(newName);
  for (const std::string& probe : {std::string("DATA\\FILE7.BIN"), std::string("data\\file999.bin"),
                                   std::string("Data\\Late.Bin"), std::string("data\\file1000.bin")}) {
    // A plain scan from the front gives the reference answer: 7, 999 and 3000 for the first three
    // probes, and -1 for file1000, as the numbers stop at 999.
    std::int32_t expected = -1;
    for (std::size_t i = 0; i < names.size() && expected < 0; ++i) {
      if (strcasecmp(names[i].c_str(), probe.c_str()) == 0) expected = static_cast<std::int32_t>(i);
    }
    EXPECT_EQ(archive.GetEntry(probe.c_str()), expected) << probe;
  }
}

TEST_F(ArchiveTest, ExportWritesStoredOrUnpackedBytes) {
  const std::string text = Bytes('a', 500);
  // The broken member is built with an explicit length of 6, because its zero bytes would
  // otherwise end the string early.
  OpenBytes(BigImage()
                .Add("plain", "stored bytes")
                .Add("packed", testsupport::StoredBlock(text))
                .Add("empty", "")
                .Add("broken", std::string("\x10\xFB\x00\x00\x09\xFC", 6) + "xx")
                .Bytes());
  EXPECT_TRUE(archive.Export("PLAIN", Path("plain.out").c_str()));
  EXPECT_EQ(ReadFile(Path("plain.out")), "stored bytes");
  EXPECT_TRUE(archive.Export("packed", Path("packed.out").c_str()));
  EXPECT_EQ(ReadFile(Path("packed.out")), text);
  // An empty member is exported successfully as an empty file, with just a warning.
  EXPECT_TRUE(archive.Export("empty", Path("empty.out").c_str()));
  EXPECT_EQ(ReadFile(Path("empty.out")), "");
  EXPECT_FALSE(archive.Export("broken", Path("broken.out").c_str()));
  EXPECT_FALSE(testsupport::Exists(Path("broken.out")));
  EXPECT_FALSE(archive.Export("missing", Path("missing.out").c_str()));
  EXPECT_FALSE(testsupport::Exists(Path("missing.out")));
  // Exporting by index reports a bad index in the same way as EntryAt and creates no file.
  EXPECT_FALSE(archive.Export(-1, Path("index.out").c_str()));
  EXPECT_FALSE(testsupport::Exists(Path("index.out")));
  // The stored member logs nothing. The broken one logs its info line before the error, since
  // unpacking is announced before it is tried.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "info: packed was compressed and will be written uncompressed",
                           "warning: empty is an empty file",
                           "info: broken was compressed and will be written uncompressed",
                           "error: Error while decompressing broken",
                           "error: Can't export file, missing is not in " + Path("game.big"),
                           "error: -1 is an illegal index. File has 4 entries",
                       }));
}

// An export writes beside its destination and takes its place only when
// complete: a failure leaves an existing file exactly as it was, and no
// half-written or working file behind.
TEST_F(ArchiveTest, FailedExportLeavesTheDestinationAsItWas) {
  OpenBytes(BigImage().Add("broken", std::string("\x10\xFB\x00\x00\x09\xFC", 6) + "xx").Add("ok", "fine").Bytes());
  testsupport::WriteFile(Path("keep.txt"), "precious");
  EXPECT_FALSE(archive.Export("broken", Path("keep.txt").c_str()));
  EXPECT_EQ(ReadFile(Path("keep.txt")), "precious");
  EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"game.big", "keep.txt"}));
  // A name taken by a left-over working file is skipped, never emptied.
  testsupport::WriteFile(Path("~keep.txt"), "someone else's");
  EXPECT_TRUE(archive.Export("ok", Path("keep.txt").c_str()));
  EXPECT_EQ(ReadFile(Path("keep.txt")), "fine");
  EXPECT_EQ(ReadFile(Path("~keep.txt")), "someone else's");
  // The list is exact, so the working file that was used under another name must be gone as well.
  EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"game.big", "keep.txt", "~keep.txt"}));
}

#ifndef _WIN32
// Replacing keeps what the user set: a link stays a link to the file it
// names, which gets the new bytes and keeps its permission bits.
TEST_F(ArchiveTest, ExportReplacesThroughLinksAndKeepsPermissions) {
  OpenBytes(BigImage().Add("ok", "fine").Bytes());
  std::filesystem::create_directory(Path("sub"));
  testsupport::WriteFile(Path("real.txt"), "old");
  // Mode 0640 usually differs from what a newly created file gets, so a replacement that lost the
  // old bits would show.
  std::filesystem::permissions(Path("real.txt"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::group_read);
  // The target is relative to the link's folder, not to the working directory, so the export must
  // resolve it from sub.
  std::filesystem::create_symlink("../real.txt", Path("sub/link.txt"));
  EXPECT_TRUE(archive.Export("ok", Path("sub/link.txt").c_str())) << log.Joined();
  EXPECT_TRUE(std::filesystem::is_symlink(Path("sub/link.txt")));
  EXPECT_EQ(ReadFile(Path("real.txt")), "fine");
  EXPECT_EQ(std::filesystem::status(Path("real.txt")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_EQ(testsupport::ListDir(Path("sub")), std::vector<std::string>{"link.txt"});
  // Devices are written as they are.
  EXPECT_TRUE(archive.Export("ok", "/dev/null")) << log.Joined();
}

// A pipe has no positions: a member goes into it in order, piece by piece.
TEST_F(ArchiveTest, ExportIntoAPipe) {
  std::string large(3 << 20, '\0');
  // The pattern repeats every 1280 bytes, which is 5 times 256. A piece whose size is a power of
  // two is never a multiple of that, so swapping or repeating such pieces changes the result.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 / 5);
  OpenBytes(BigImage().Add("large", large).Bytes());
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  std::string piped;
  // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
  // own thread; on one thread the export would hang.
  std::thread reader([&] { piped = ReadFile(Path("pipe")); });
  // Not an ASSERT: returning here would destroy a thread that has not been joined, which ends the
  // whole program.
  EXPECT_TRUE(archive.Export("large", Path("pipe").c_str())) << log.Joined();
  reader.join();
  // Compares inside EXPECT_TRUE so that a failure prints a size instead of two strings of 3 MiB.
  EXPECT_TRUE(piped == large) << piped.size() << " bytes came through";
}
#endif

TEST_F(ArchiveTest, ExportOntoTheOpenArchiveIsRefused) {
  const std::string image = BigImage().Add("a", "data").Bytes();
  OpenBytes(image);
  std::error_code linked;
  std::filesystem::create_hard_link(Path("game.big"), Path("alias.big"), linked);
  ASSERT_FALSE(linked) << linked.message();
  // The same file under its own path, a second hard link and a path with a dot in it. Comparing
  // path strings would catch only the first, so the files themselves must be compared.
  for (const std::string& target : {Path("game.big"), Path("alias.big"), dir.path() + "/./game.big"}) {
    log.lines.clear();
    EXPECT_FALSE(archive.Export("a", target.c_str()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "error: Can't export a to " + target + ", the file is the open archive");
  }
  archive.Close();
  EXPECT_EQ(ReadFile(Path("game.big")), image);
}

TEST_F(ArchiveTest, OpenClosesTheChangedArchiveFirst) {
  OpenBytes(BigImage().Add("a", "1111").Bytes());
  ASSERT_TRUE(archive.Import("b", Source("b.src", "2222").c_str(), false));
  WriteFile(Path("other.big"), Header(16, 0, 16));
  // No Close comes before this, so Open itself has to finish the pending import into the first
  // archive.
  ASSERT_TRUE(archive.Open(Path("other.big").c_str()));
  const auto parsed = testsupport::ParseBig(ArchiveBytes());
  ASSERT_EQ(parsed.entries.size(), 2u);
  // The size in the header must match the finished file, including the imported member.
  EXPECT_EQ(parsed.archiveSizeLE, ArchiveBytes().size());
  EXPECT_EQ(archive.EntryCount(), 0);
}

// Deleting and renaming change the archive where it lies, after whatever the
// session did before; a change that cannot begin (another file holds the
// journal's name) leaves the archive and the session's view of it as they
// were, and the session goes on.
TEST_F(ArchiveTest, ChangesInPlaceFollowTheSessionAndAFailedOneLeavesItAsItWas) {
  OpenBytes(BigImage().Add("a", Bytes('a', 300)).Add("b", Bytes('b', 200)).Bytes());
  ASSERT_TRUE(archive.Import("new", Source("new.src", Bytes('n', 500)).c_str(), false)) << log.Joined();
  ASSERT_TRUE(archive.Import("a", Source("a.src", Bytes('A', 40)).c_str(), false)) << log.Joined();
  ASSERT_TRUE(archive.Delete({"b"}, [](const char*) {})) << log.Joined();
  const std::string longName(180, 'r');
  ASSERT_TRUE(archive.Rename("new", longName.c_str())) << log.Joined();
  // Reads names and contents through the open session, so it shows the session's view rather than
  // the file's. EXPECT is used because ASSERT cannot return from a lambda that yields a value.
  auto members = [&] {
    std::vector<std::pair<std::string, std::string>> all;
    for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
      std::vector<std::uint8_t> data;
      EXPECT_TRUE(archive.Read(i, 0, 1 << 20, data));
      all.emplace_back(archive.EntryAt(i).name, std::string(data.begin(), data.end()));
    }
    return all;
  };
  const std::vector<std::pair<std::string, std::string>> expected = {{"a", Bytes('A', 40)}, {longName, Bytes('n', 500)}};
  EXPECT_EQ(members(), expected);

  testsupport::WriteFile(Path("game.big-journal"), "not a journal");
  // Taken after the successful changes, so the comparison below covers just the two refused ones.
  const std::string bytes = ArchiveBytes();
  log.lines.clear();
  EXPECT_FALSE(archive.Delete({"a"}, [](const char*) {}));
  EXPECT_FALSE(archive.Rename("a", "c"));
  const std::string refused = "error: Can't change " + Path("game.big") + ": " + Path("game.big-journal") +
                              " is in the way of its journal";
  EXPECT_EQ(log.lines, (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(members(), expected);
  EXPECT_EQ(ArchiveBytes(), bytes);
  archive.Close();
  // The foreign file still holds the journal's name, and the archive must open all the same.
  // Reading again from disk shows that the file agrees with what the session held.
  ASSERT_TRUE(archive.Open(Path("game.big").c_str())) << log.Joined();
  EXPECT_EQ(members(), expected);
}

// A rename moves a block only when the longer directory needs its room: not
// the first block of a rebuilt archive, which starts right at the padded
// end of the directory.
TEST_F(ArchiveTest, RenamingMovesOnlyTheBlocksTheDirectoryNeedsRoomOf) {
  OpenBytes(BigImage().Add("a", Bytes('a', 300)).Add("b", Bytes('b', 200)).Add("c", Bytes('c', 100)).Bytes());
  ASSERT_TRUE(archive.Rebuild()) << log.Joined();
  auto offsets = [&] {
    std::vector<std::int32_t> all;
    for (std::int32_t i = 0; i < archive.EntryCount(); ++i) all.push_back(archive.EntryAt(i).offset);
    return all;
  };
  const std::vector<std::int32_t> rebuilt = offsets();
  // The new name is as long as the old one, so the directory keeps its length and no block has to
  // move.
  ASSERT_TRUE(archive.Rename("b", "x")) << log.Joined();
  EXPECT_EQ(offsets(), rebuilt);
  ASSERT_TRUE(archive.Delete({"x"}, [](const char*) {})) << log.Joined();
  // Deleting the middle member leaves its space as a gap; the third block is not pulled forward.
  EXPECT_EQ(offsets(), (std::vector<std::int32_t>{rebuilt[0], rebuilt[2]}));
  // Sixteen bytes longer the directory still ends where the first block
  // starts; thirty-one, and it reaches into that block only.
  ASSERT_TRUE(archive.Rename("a", "a_sixteen_more_b")) << log.Joined();
  EXPECT_EQ(offsets(), (std::vector<std::int32_t>{rebuilt[0], rebuilt[2]}));
  ASSERT_TRUE(archive.Rename("a_sixteen_more_b", "a_thirty_one_bytes_more_than_a_b")) << log.Joined();
  const std::vector<std::int32_t> now = offsets();
  // The displaced block lands behind the last one, which itself stays where the rebuild put it.
  EXPECT_GT(now[0], rebuilt[2]);
  EXPECT_EQ(now[1], rebuilt[2]);
}

}  // namespace
}  // namespace hoardex::testing
