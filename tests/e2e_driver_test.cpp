// The hoardex command line, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::ListDir;
using testsupport::ParseBig;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Runs the hoardex program as a separate process on small archives built in a scratch folder, and
// compares its console text, its exit status and the files it leaves. Most texts are compared
// whole, including line ends: info, warning and error lines end in "\r\n", results and listings in
// "\n". The status alone does not tell success: a failed "/i" or "/e" on an archive that could be
// opened still gives 0, so those tests rely on the text and the file contents. The read-only tests
// share a fixture that prepares the protected archive and the user the program runs as.
const std::string kUsage = testsupport::kUsage;

// Repeats a run of 19 characters, so longer texts compress well. The fill only sets the length.
// From 'z' the values leave ASCII, which does no harm as the data is only compared as bytes.
std::string Text(std::size_t count, char first) {
  std::string s(count, first);
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 19));
  return s;
}

TEST(Driver, WrongCommandLinesPrintUsageAndExit255) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "x").Bytes());
  // Commands are matched exactly, so "/L" and "/list" are wrong, and each command needs its full
  // number of arguments: "/i" with a name but no source gets the usage text too.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"/l"}, {"/L", big}, {"/list", big}, {"/i", big, "name"}, {"/e", big, "a"}, {"/il", big}, {"", big},
  };
  for (const auto& args : lines) {
    RunOptions options;
    // A newline is ready on standard input, so a run that reads a line there does not block the
    // test.
    options.input = "\n";
    const auto run = Hoardex(args, options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kUsage);
  }
  // A wrong command line leaves no new file behind.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

#ifdef _WIN32
// What a batch file sees: %errorlevel% and "if errorlevel 1", which tests
// "at least 1" and so takes -1 for success.
TEST(Driver, ExitStatusInABatchFile) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "x").Bytes());
  struct Case {
    const char* label;
    std::string arguments;
    const char* seen;
  };
  const std::vector<Case> cases = {
      {"missing", "/l \"" + (dir / "missing.big") + "\"", "255 fails"},
      {"usage", "/L \"" + big + "\" <nul", "255 fails"},
      {"listed", "/l \"" + big + "\"", "0 passes"},
      {"nomatch", "/x \"" + big + "\" \"" + (dir / "out") + "\" nomatch", "1 fails"},
  };
  std::string script = "@echo off\r\n";
  std::string expected;
  for (const auto& c : cases) {
    // The program's own output is thrown away, so that the script prints just the echo lines
    // compared below.
    script += "\"" + testsupport::HoardexPath() + "\" " + c.arguments + " >nul\r\n";
    // cmd expands %errorlevel% when it reads this line, after the program on the line before has
    // ended, so the value is that run's status.
    script += std::string("if errorlevel 1 (echo ") + c.label + " %errorlevel% fails) else (echo " + c.label +
              " %errorlevel% passes)\r\n";
    expected += std::string(c.label) + " " + c.seen + "\r\n";
  }
  // The script ends with 0 whatever the last run returned, so its own status only tells that it
  // ran to the end.
  WriteFile(dir / "check.bat", script + "exit /b 0\r\n");
  char system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryA(system, MAX_PATH), 0u);
  const auto run = testsupport::Run(std::string(system) + "\\cmd.exe", {"/c", dir / "check.bat"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
}
#endif

TEST(Driver, ListingFormat) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  // At 60 characters this name is wider than the padded name column. It is printed whole and
  // pushes the rest of its line to the right.
  const std::string longName = "data\\" + std::string(55, 'n');
  WriteFile(big, BigImage()
                     .Add("data\\readme.txt", "hello")
                     .Add(longName, "")
                     .Add("packed.bin", testsupport::StoredBlock(Text(300, 'a')))
                     .Bytes());
  const auto run = Hoardex({"/l", big});
  EXPECT_EQ(run.status, 0);
  // Offsets are hexadecimal, sizes decimal. The 5 bytes at 90 put the next member at 95, and as
  // that one is empty, the third starts at 95 as well. For a packed member the size is the stored
  // one, 309 for 300 bytes of text, marked with "(c)".
  EXPECT_EQ(run.out,
            "data\\readme.txt                                     - 00000090 -          5 \n" +
                longName + " - 00000095 -          0 \n" +
                "packed.bin                                          - 00000095 -        309 (c)\n");
}

TEST(Driver, OpenFailureAndFailingCommands) {
  ScratchDir dir;
  const auto missing = Hoardex({"/l", dir / "missing.big"});
  EXPECT_EQ(missing.status, 255);
  // An archive that cannot be opened gives 255, unlike a command that fails on an open one.
  EXPECT_EQ(missing.out, "error: Can't open " + (dir / "missing.big") + " for reading\r\n");

  const std::string big = dir / "game.big";
  const std::string image = BigImage().Add("a.txt", "alpha").Add("empty", "").Bytes();
  WriteFile(big, image);
  const auto unknown = Hoardex({"/e", big, "b.txt", dir / "out"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out, "error: Can't export file, b.txt is not in " + big + "\r\n");
  // Names match without regard to case. The warning shows the name as the archive has it, the
  // success line as it was typed; the extra argument is ignored.
  const auto empty = Hoardex({"/e", big, "EMPTY", dir / "out", "ignored"});
  EXPECT_EQ(empty.out, "warning: empty is an empty file\r\nSuccessfully exported EMPTY to " + (dir / "out") + "\n");
  EXPECT_EQ(ReadFile(dir / "out"), "");
  EXPECT_EQ(ReadFile(big), image);
}

TEST(Driver, ImportFlagIsCaseSensitive) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "x").Bytes());
  const std::string text = Text(4000, 'a');
  WriteFile(dir / "src", text);
  // "/C" is not the flag and counts as a surplus argument, so the file is stored plain.
  const auto plain = Hoardex({"/i", big, "plain", dir / "src", "/C"});
  EXPECT_EQ(plain.out, "Successfully imported plain to " + (dir / "src") + "\n");
  const auto packed = Hoardex({"/i", big, "packed", dir / "src", "/c", "extra"});
  EXPECT_EQ(packed.out, "info: Compressing " + (dir / "src") + "\r\nSuccessfully imported packed to " + (dir / "src") + "\n");
  const auto parsed = ParseBig(ReadFile(big));
  ASSERT_EQ(parsed.entries.size(), 3u);
  // Imports of new names are appended, so entry 1 is the plain member with all 4000 bytes and
  // entry 2 the compressed one.
  EXPECT_EQ(parsed.entries[1].size, 4000);
  EXPECT_LT(parsed.entries[2].size, 4000);
  const auto out = Hoardex({"/e", big, "packed", dir / "back"});
  EXPECT_EQ(out.out, "info: packed was compressed and will be written uncompressed\r\nSuccessfully exported packed to " +
                         (dir / "back") + "\n");
  EXPECT_EQ(ReadFile(dir / "back"), text);
}

// A plain file whose first bytes are a packed block's signature would be read
// back as a packed block: it is stored packed, however it is added, and comes
// back as it was; where it is too large to be packed it is refused.
TEST(Driver, PlainFilesThatLookPackedAreStoredPacked) {
  ScratchDir dir;
  const std::string source = dir / "looks.bin";
  // The length is given because the literal holds zero bytes; without it the string would end
  // after the first two.
  const std::string bytes = std::string("\x10\xFB\x00\x00\x20", 5) + "plain bytes, not a packed block at all";
  WriteFile(source, bytes);
  const std::string stored = "info: " + source + " begins as compressed data does and will be stored compressed\r\n";
  WriteFile(dir / "list.txt", "m " + source + "\r\n");
  std::filesystem::create_directories(dir / "folder");
  WriteFile(dir / "folder/m", bytes);
  // As the program names a file it found in the folder.
  const std::string foundM = dir / (std::string("folder") + ScratchDir::kSeparator + "m");
  const std::string inFolder = "info: " + foundM +
                               " begins as compressed data does and will be stored compressed\r\n";
  struct Case {
    const char* label;
    // Also decides whether the archive holds "other" before the command runs.
    bool existing;                  // the archive exists beforehand (/a then adds the general way)
    std::vector<std::string> args;  // after the archive
    std::string out;
  };
  // With "/c" compression was asked for, so only the usual "Compressing" line appears; the other
  // ways have to announce it.
  const std::vector<Case> cases = {
      {"/i", true, {"/i", "m", source}, stored + "Successfully imported m to " + source + "\n"},
      {"/i /c", true, {"/i", "m", source, "/c"},
       "info: Compressing " + source + "\r\nSuccessfully imported m to " + source + "\n"},
      {"/il", true, {"/il", dir / "list.txt"},
       stored + "Successfully imported m to " + source + "\nProcessed 1 files (1 sucessful, 0 failed)\n"},
      {"/a, new archive", false, {"/a", dir / "folder"},
       inFolder + "Successfully imported m to " + foundM + "\nProcessed 1 files (1 sucessful, 0 failed)\n"},
      {"/a, existing archive", true, {"/a", dir / "folder"},
       inFolder + "Successfully imported m to " + foundM + "\nProcessed 1 files (1 sucessful, 0 failed)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string big = dir / "game.big";
    // Each case starts afresh. Without this the new-archive case would find the archive the case
    // before it left.
    std::filesystem::remove(big);
    if (c.existing) WriteFile(big, BigImage().Add("other", "x").Bytes());
    // The archive path goes between the command and its remaining arguments.
    std::vector<std::string> args = {c.args[0], big};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const auto run = Hoardex(args);
    EXPECT_EQ(run.out, c.out);
    const auto back = Hoardex({"/e", big, "m", dir / "back"});
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(ReadFile(dir / "back"), bytes);
    // A member stored plain with these first bytes would be taken for a broken block, so the
    // archive is also run through "/t".
    const auto tested = Hoardex({"/t", big});
    EXPECT_EQ(tested.status, 0) << tested.out;
    EXPECT_EQ(tested.out.find("damaged member"), std::string::npos) << tested.out;
  }

  // 15 MiB or more cannot be packed, so it cannot be stored at all.
  std::string large(15 << 20, 'x');
  large[0] = '\x10';
  large[1] = '\xFB';
  WriteFile(dir / "large.bin", large);
  const std::string big = dir / "large.big";
  const std::string image = BigImage().Add("other", "x").Bytes();
  WriteFile(big, image);
  const std::string refused = "error: " + (dir / "large.bin") +
                              " begins as compressed data does, which a BIG file holds only compressed, and is too "
                              "large to be compressed (15 MB or more)\r\n";
  // The empty string stands for no flag and is not passed on. Asking for compression must not
  // change the refusal, and the archive keeps its bytes both times.
  for (const char* flag : {"", "/c"}) {
    SCOPED_TRACE(flag);
    std::vector<std::string> args = {"/i", big, "large", dir / "large.bin"};
    if (*flag != '\0') args.push_back(flag);
    const auto run = Hoardex(args);
    EXPECT_EQ(run.out, refused);
    EXPECT_EQ(ReadFile(big), image);
  }
}

// The archive belongs to root and is write-protected, run by an unprivileged
// user in a folder it may write to and by root: protection binds both. On
// Windows the archive has the read-only attribute, which binds every user.
class ReadOnlyArchive : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
#ifdef _WIN32
    WriteFile(big, image);
    ASSERT_TRUE(::SetFileAttributesA(big.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteFile(dir / "src", "new data");
    // Wine run by root lets root write anyway; run it as an ordinary user.
    if (std::FILE* writable = std::fopen(big.c_str(), "r+b")) {
      std::fclose(writable);
      GTEST_SKIP() << "the read-only attribute is not enforced for this user";
    }
#else
    ::chmod(dir.path().c_str(), 0777);
    // Written before the mode is lowered, since an ordinary user could not write it afterwards.
    // The folder is open to all because the unprivileged run creates its exports and working files
    // there.
    WriteFile(big, image);
    ::chmod(big.c_str(), 0444);
    WriteFile(dir / "src", "new data");
    std::filesystem::create_directories(dir / "folder");
    WriteFile(dir / "folder/f", "in a folder");
    WriteFile(dir / "packed.big", StoredBlock(image));
    ::chmod((dir / "packed.big").c_str(), 0444);
    // The parameter is true for the run as root and false for the run that gives up its
    // privileges.
    options.unprivileged = !GetParam();
#endif
  }
  ScratchDir dir;
  // Members are initialised in the order they are declared, so dir has to stay above big.
  const std::string big = dir / "game.big";
  // Stored as b, then a, so that a rebuild, which sorts, gives a visibly different archive.
  const std::string image = BigImage().Add("b", "bravo").Add("a", "alpha").Bytes();
  RunOptions options;
};

TEST_P(ReadOnlyArchive, ExportWorksEveryChangeIsRefused) {
  const auto exported = Hoardex({"/e", big, "a", dir / "a.out"}, options);
  EXPECT_EQ(exported.out, "Successfully exported a to " + (dir / "a.out") + "\n");
  EXPECT_EQ(ReadFile(dir / "a.out"), "alpha");
  const std::string refused = "error: " + big + " is readonly and can't be modified\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Each command is refused with the same line, but only "/i" still returns 0. "/d" and "/a" also
  // print their summaries, with nothing counted.
  std::vector<Case> cases = {
      {{"/i", big, "a", dir / "src"}, refused, 0},
      {{"/d", big, "a"}, refused + "Deleted 0 members\n", 1},
      {{"/rn", big, "a", "c"}, refused, 1},
      {{"/a", big, dir / "folder"}, refused + "Processed 0 files (0 sucessful, 0 failed)\n", 1},
  };
#ifndef _WIN32
  // A packed archive's working file is the run's own: the packed file's
  // protection is the one that counts.
  const std::string packed = dir / "packed.big";
  // Unpacking is announced first and works, as it only writes the run's own file. The error then
  // names the packed archive, not the working file.
  cases.push_back({{"/i", packed, "a", dir / "src"},
                   "info: " + packed + " is packed and will be unpacked to " + (dir / "~packed.big") + "\r\nerror: " +
                       packed + " is readonly and can't be modified\r\n",
                   0});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto run = Hoardex(c.args, options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }
  EXPECT_EQ(ReadFile(big), image);
#ifndef _WIN32
  EXPECT_EQ(ReadFile(packed), StoredBlock(image));
  // The working file is removed even though the import was refused.
  EXPECT_FALSE(testsupport::Exists(dir / "~packed.big"));
#endif
}

TEST_P(ReadOnlyArchive, RebuildKeepsTheArchiveAndTheCopy) {
  // The rebuild itself succeeds and only replacing the archive is refused, so the status is 0 and
  // the copy is kept under its working name for the user.
  const auto run = Hoardex({"/r", big}, options);
  EXPECT_EQ(run.status, 0);
  // The archive is the user's, not a working file; nothing went wrong with it.
  EXPECT_EQ(run.out, "error: " + big + " is readonly and can't be modified\r\ninfo: The rebuilt copy of " + big +
                         " is in " + (dir / "~game.big") + "\r\n");
  EXPECT_EQ(ReadFile(big), image);
  const auto parsed = ParseBig(ReadFile(dir / "~game.big"));
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[0].name, "a");
  EXPECT_EQ(parsed.entries[0].offset, 48);
  // "alpha" takes bytes 48 to 52, and the next member starts at the next multiple of 16, which is
  // 64.
  EXPECT_EQ(parsed.entries[1].offset, 64);
}

#ifdef _WIN32
// The value is not read on Windows, where the attribute binds every user, so one instance is
// enough.
INSTANTIATE_TEST_SUITE_P(AsTheUser, ReadOnlyArchive, ::testing::Values(false));
#else
// Every test of the fixture runs twice, first unprivileged and then as root.
INSTANTIATE_TEST_SUITE_P(AsTheUserAndAsRoot, ReadOnlyArchive, ::testing::Values(false, true));
#endif

TEST(Driver, RebuildThenListShowsTheNewOrder) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("b", "bravo").Add("C", "charlie").Add("a", "alpha").Bytes());
  const auto run = Hoardex({"/r", big, "ignored"});
  EXPECT_EQ(run.out, "");
  // The order ignores case: by plain byte values "C" would come before "a". The offsets, 40, 50
  // and 60 in hexadecimal, show each member starting on a 16-byte boundary.
  EXPECT_EQ(Hoardex({"/l", big}).out,
            "a                                                   - 00000040 -          5 \n"
            "b                                                   - 00000050 -          5 \n"
            "C                                                   - 00000060 -          7 \n");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

TEST(Driver, PackedArchiveIsListedThroughAWorkingFile) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string packed = testsupport::StoredBlock(BigImage().Add("a", "alpha").Bytes());
  WriteFile(big, packed);
  const auto run = Hoardex({"/l", big});
  // The offset is the member's place in the unpacked archive, not in the packed file.
  EXPECT_EQ(run.out, "info: " + big + " is packed and will be unpacked to " + (dir / "~game.big") +
                         "\r\na                                                   - 00000020 -          5 \n");
  // Listing changes nothing, so the archive stays packed as it was and the working file is gone
  // afterwards.
  EXPECT_EQ(ReadFile(big), packed);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// A full disk, played by a limit on the size of files the run may write.
TEST(Driver, FullDiskIsReportedAndLosesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "file size limits of a process are Posix only";
#endif
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string a = Text(100, 'a'), z = Text(50, 'z');
  const std::string image = BigImage().Add("a", a).Add("z", z).Bytes();
  WriteFile(big, image);
  WriteFile(dir / "large", Text(5000, 'L'));
  RunOptions limited;
  // Leaves 1000 bytes of room for a 5000-byte import, so writing can begin but cannot finish.
  limited.fileSizeLimit = static_cast<long long>(image.size()) + 1000;

  // A new entry at the end of the file, and the last block grown in place.
  for (const char* name : {"new", "z"}) {
    SCOPED_TRACE(name);
    const auto run = Hoardex({"/i", big, name, dir / "large"}, limited);
    // A failed import returns 0 even here, so the two error lines below are what reports it: one
    // names the archive, the other the file and the member.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("Successfully"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error: Error while writing to " + big + "\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error: Error while importing " + (dir / "large") + " to " + name + "\r\n"),
              std::string::npos);
    // Cut back to what it was: no half-written tail, no stale header.
    EXPECT_EQ(ReadFile(big), image);
  }
}

}  // namespace
