// List-file batches run through the real binary: printed lines, summary
// counts and the archive afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::EntryData;
using testsupport::ParseBig;
using testsupport::ParsedBig;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteFile;

#ifdef _WIN32
// A constant instead of more #ifdef blocks lets a test pick its expected text inside an
// expression.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Repetitive text that packs well.
std::string Repetitive(std::size_t length, const std::string& seed) {
  // Each round adds the seed, one digit taken from the current length and a blank, so the text is
  // the same on every run. For 300 characters of "charlie" a round adds 9, 34 rounds give 306, and
  // the resize cuts the last 6.
  std::string text;
  while (text.size() < length) text += seed + std::to_string(text.size() % 7) + " ";
  text.resize(length);
  return text;
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory, the
// two-entry archive and the three source files. Within one test the archive carries over from
// batch to batch.
class ListFileBatch : public ::testing::Test {
 protected:
  // Data blocks start well behind the directory, so new entries never move
  // them and the output holds only the batch's own lines.
  void SetUp() override {
    // The four bytes of the first entry fill 1024 to 1027, so the second starts right behind them
    // at 1028.
    WriteFile(dir / "a.big", BigImage().Add("data\\one.txt", "1111", 1024).Add("two", "22", 1028).Bytes());
    WriteFile(dir / "a.txt", "alpha");
    WriteFile(dir / "b.txt", b);
    WriteFile(dir / "c.txt", c);
  }
  RunResult Run(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    // The program runs inside the scratch directory, so the tests can use bare file names, and the
    // printed lines hold no path that changes from run to run.
    options.cwd = dir.path();
    return testsupport::Hoardex(args, options);
  }
  // Replaces list.txt on each call but leaves a.big as the last command left it. Tests that need
  // the list file to exist beforehand write it themselves and call Run.
  RunResult Batch(const char* command, const std::string& listBytes) {
    WriteFile(dir / "list.txt", listBytes);
    return Run({command, "a.big", "list.txt"});
  }
  ParsedBig Archive() { return ParseBig(ReadFile(dir / "a.big")); }
  // Returns the bytes as stored, so a packed entry comes back still packed. The name must match
  // exactly, case included. A missing name fails the test but returns an empty string, so the
  // checks that follow still run.
  std::string Data(const std::string& name) {
    const std::string bytes = ReadFile(dir / "a.big");
    for (const auto& entry : ParseBig(bytes).entries) {
      if (entry.name == name) return EntryData(bytes, entry);
    }
    ADD_FAILURE() << name << " is not in the archive";
    return {};
  }
  // Keeps the order of the parsed directory, so comparing the result also checks where new and
  // replaced entries stand.
  static std::vector<std::string> Names(const ParsedBig& big) {
    std::vector<std::string> names;
    for (const auto& entry : big.entries) names.push_back(entry.name);
    return names;
  }
  // A packed block: 0x10 0xFB, the unpacked length in 24 bits, then data.
  static void ExpectPackedBlockOf(const std::string& stored, std::size_t unpackedLength) {
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_GE(stored.size(), 5u);
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x10);
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0xFB);
    // The high byte comes first: 600 is stored as 00 02 58, which gives 2 * 256 + 88. The casts
    // keep bytes from 0x80 up from turning negative and filling the upper bits.
    const std::size_t length = (static_cast<unsigned char>(stored[2]) << 16) |
                               (static_cast<unsigned char>(stored[3]) << 8) | static_cast<unsigned char>(stored[4]);
    EXPECT_EQ(length, unpackedLength);
    EXPECT_LT(stored.size(), unpackedLength);
  }

  ScratchDir dir;
  // Members are initialized before SetUp runs, which writes these two texts to disk. The tests
  // then compare against them without reading the files again.
  const std::string b = Repetitive(600, "bravo");
  const std::string c = Repetitive(300, "charlie");
};

TEST_F(ListFileBatch, ImportBatchPrintsEachLineAndTheSummary) {
  // Seven lines, five of them counted: the line with one field is reported but left out of the
  // summary, and the blank line is passed over in silence while still taking up a line number.
  // Words after /c are ignored.
  const RunResult run = Batch("/il",
                              "new\\a.txt a.txt\r\n"
                              "alone\r\n"
                              "\r\n"
                              "new\\b.txt b.txt /c\r\n"
                              "new\\c.txt c.txt /C\r\n"
                              "two b.txt /c extra\r\n"
                              "bad missing.txt\r\n");
  // A failed line does not change the exit status; only the printed text tells of it.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Successfully imported new\\a.txt to a.txt\n"
            "Error in line 2: Not enought arguments\n"
            "info: Compressing b.txt\r\n"
            "Successfully imported new\\b.txt to b.txt\n"
            "Successfully imported new\\c.txt to c.txt\n"
            "info: Compressing b.txt\r\n"
            "Successfully imported two to b.txt\n"
            "error: Can't open missing.txt for reading\r\n"
            "Processed 5 files (4 sucessful, 1 failed)\n");
  // The reason keeps off standard output, which scripts read.
  EXPECT_EQ(run.err, "info: missing.txt: " + testsupport::NoSuchFile() + "\r\n");

  const ParsedBig big = Archive();
  // Importing to a name that exists replaces the entry in its place, so "two" stays second, while
  // new names follow in list order.
  EXPECT_EQ(Names(big), (std::vector<std::string>{"data\\one.txt", "two", "new\\a.txt", "new\\b.txt", "new\\c.txt"}));
  EXPECT_EQ(Data("data\\one.txt"), "1111");
  EXPECT_EQ(Data("new\\a.txt"), "alpha");
  EXPECT_EQ(Data("new\\c.txt"), c);  // upper-case /C does not pack
  ExpectPackedBlockOf(Data("new\\b.txt"), b.size());
  ExpectPackedBlockOf(Data("two"), b.size());
}

// Sources are read and packed ahead on worker threads; what reaches the
// archive and the console is what one thread gives, byte for byte. A line
// whose source is the archive itself reads it in its turn.
TEST_F(ListFileBatch, WorkerThreadsChangeNothingButTheTime) {
  std::string list;
  // The sources grow from 200 to 5923 bytes, so the packing jobs differ in size. The lines take
  // turns between no flag, /c and /c9.
  for (int i = 0; i < 60; ++i) {
    const std::string source = "s" + std::to_string(i);
    WriteFile(dir / source, Repetitive(200 + 97 * i, "member" + std::to_string(i % 7)));
    list += "m\\" + std::to_string(i) + " " + source + (i % 3 == 0 ? "" : i % 3 == 1 ? " /c" : " /c9") + "\r\n";
    // These two sit in the middle of the batch, so that ordinary lines are still to come when the
    // archive is read as a source and when a source is missing. They bring the total to 62 lines,
    // one of which fails.
    if (i == 30) list += "self a.big /c\r\nmissing nothing.txt /c\r\n";
  }
  WriteFile(dir / "list.txt", list);
  const std::string original = ReadFile(dir / "a.big");
  std::string firstOut, firstArchive;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    // Both runs must start from the same archive; otherwise the second would replace entries where
    // the first added them.
    WriteFile(dir / "a.big", original);
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env = {std::string("HOARDEX_THREADS=") + threads};
    const RunResult run = testsupport::Hoardex({"/il", "a.big", "list.txt"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Processed 62 files (61 sucessful, 1 failed)"), std::string::npos) << run.out;
    // The run with one thread comes first and sets the reference; the run with four is compared
    // with it.
    if (firstOut.empty()) {
      firstOut = run.out;
      firstArchive = ReadFile(dir / "a.big");
    } else {
      EXPECT_EQ(run.out, firstOut);
      // Compared inside EXPECT_TRUE so that a mismatch does not print two binary archives.
      EXPECT_TRUE(ReadFile(dir / "a.big") == firstArchive);
    }
  }
  // /c9 gives ordinary packed blocks that export exactly.
  const RunResult exported = Run({"/e", "a.big", "m\\2", "m2.out"});
  EXPECT_EQ(exported.out, "info: m\\2 was compressed and will be written uncompressed\r\nSuccessfully exported m\\2 to m2.out\n");
  EXPECT_EQ(ReadFile(dir / "m2.out"), ReadFile(dir / "s2"));
  ExpectPackedBlockOf(Data("m\\2"), ReadFile(dir / "s2").size());
}

TEST_F(ListFileBatch, PackedImportsExportBackUnchanged) {
  // An ASSERT, because the listing and the export below mean nothing unless all three imports
  // worked.
  ASSERT_EQ(Batch("/il", "x\\b.txt b.txt /c\r\nx\\c.txt c.txt /c\r\nx\\a.txt a.txt\r\n").out,
            "info: Compressing b.txt\r\n"
            "Successfully imported x\\b.txt to b.txt\n"
            "info: Compressing c.txt\r\n"
            "Successfully imported x\\c.txt to c.txt\n"
            "Successfully imported x\\a.txt to a.txt\n"
            "Processed 3 files (3 sucessful, 0 failed)\n");
  const RunResult listing = Run({"/l", "a.big"});
  EXPECT_NE(listing.out.find("x\\b.txt "), std::string::npos);
  EXPECT_NE(listing.out.find(" (c)\n"), std::string::npos);

  // The second line asks in upper case for a name stored in lower case. The lookup ignores case;
  // the info line then prints the stored name and the success line the name as the list spells it.
  const RunResult run = Batch("/el", "x\\b.txt b.out\r\nX\\C.TXT c.out\r\nx\\a.txt a.out\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "info: x\\b.txt was compressed and will be written uncompressed\r\n"
            "Successfully exported x\\b.txt to b.out\n"
            "info: x\\c.txt was compressed and will be written uncompressed\r\n"
            "Successfully exported X\\C.TXT to c.out\n"
            "Successfully exported x\\a.txt to a.out\n"
            "Processed 3 files (3 sucessful, 0 failed)\n");
  EXPECT_EQ(ReadFile(dir / "b.out"), b);
  EXPECT_EQ(ReadFile(dir / "c.out"), c);
  EXPECT_EQ(ReadFile(dir / "a.out"), "alpha");
}

TEST_F(ListFileBatch, ExportRefusesTheListFileAndTheArchiveAsDestination) {
  const std::string before = ReadFile(dir / "a.big");
  // The list file is named plainly, through "./" and through a hard link, so comparing names alone
  // would not catch all three. The fourth line shows that a missing entry is reported ahead of a
  // forbidden destination. The last line must still work after five failures.
  const std::string list =
      "two list.txt\r\n"
      "data\\one.txt ./list.txt\r\n"
      "two link.txt\r\n"
      "nope list.txt\r\n"
      "two a.big\r\n"
      "two two.out\r\n";
  // The hard link needs an existing list.txt, so the list is written here and Run is used in place
  // of Batch.
  WriteFile(dir / "list.txt", list);
  std::error_code linked;
  std::filesystem::create_hard_link(dir / "list.txt", dir / "link.txt", linked);
  ASSERT_FALSE(linked) << linked.message();
  const RunResult run = Run({"/el", "a.big", "list.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "error: Can't export two to list.txt, the file is the open list file\r\n"
            "error: Can't export data\\one.txt to ./list.txt, the file is the open list file\r\n"
            "error: Can't export two to link.txt, the file is the open list file\r\n"
            "error: Can't export file, nope is not in a.big\r\n"
            "error: Can't export two to a.big, the file is the open archive\r\n"
            "Successfully exported two to two.out\n"
            "Processed 6 files (1 sucessful, 5 failed)\n");
  // Unchanged bytes show that the refusals came before either file was opened for writing and
  // emptied.
  EXPECT_EQ(ReadFile(dir / "list.txt"), list);
  EXPECT_EQ(ReadFile(dir / "a.big"), before);
  EXPECT_EQ(ReadFile(dir / "two.out"), "22");
}

TEST_F(ListFileBatch, EmptyAndMissingListFiles) {
  const std::string before = ReadFile(dir / "a.big");
  // An empty list is a batch of zero lines and still prints its summary. A list that cannot be
  // opened prints one message, with no line end and no summary. Both exit with 0.
  for (const char* command : {"/il", "/el"}) {
    SCOPED_TRACE(command);
    const RunResult empty = Batch(command, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "Processed 0 files (0 sucessful, 0 failed)\n");

    const RunResult missing = Run({command, "a.big", "missing.txt"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "Error opening listfile missing.txt");
  }
  EXPECT_EQ(ReadFile(dir / "a.big"), before);
}

// What Notepad saves: "UTF-8 with BOM" reads as the same bytes without the
// mark; "Unicode" (UTF-16, either byte order) is refused as a whole, with
// the way out, before any line runs.
TEST_F(ListFileBatch, ByteOrderMarksOfNotepad) {
  // A mark further on is a character of the name. Windows stores names in
  // its code page, which has none for it (printed redirected as '?').
  const RunResult utf8 = Batch("/il", "\xEF\xBB\xBF\"new\\a.txt\" a.txt\r\n\xEF\xBB\xBFnew\\b.txt b.txt\r\n");
  // The first mark is dropped before the fields are split, or the quote behind it would not open a
  // quoted field. The second mark stays part of the name.
  EXPECT_EQ(utf8.out, kWindows ? "Successfully imported new\\a.txt to a.txt\n"
                                 "error: Line 2 of list.txt is not run: the system's code page cannot spell "
                                 "?new\\b.txt\r\n"
                                 "Processed 2 files (1 sucessful, 1 failed)\n"
                               : "Successfully imported new\\a.txt to a.txt\n"
                                 "Successfully imported \xEF\xBB\xBFnew\\b.txt to b.txt\n"
                                 "Processed 2 files (2 sucessful, 0 failed)\n");
  EXPECT_EQ(Data("new\\a.txt"), "alpha");

  // Sets a zero byte before or after each character, which is right for plain ASCII text: "n"
  // becomes 00 6E or 6E 00.
  auto utf16 = [](const std::string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "UTF-16 BE" : "UTF-16 LE");
    // Read again here because the UTF-8 batch above has changed the archive.
    const std::string before = ReadFile(dir / "a.big");
    for (const char* command : {"/il", "/el"}) {
      const RunResult run = Batch(command, utf16("new\\u.txt a.txt\r\ntwo two.out\r\n", bigEndian));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out,
                "error: Can't read listfile list.txt: it is saved as UTF-16 (Unicode); save it as ANSI or UTF-8\r\n");
    }
    EXPECT_EQ(ReadFile(dir / "a.big"), before);
    // The second list line would have created this file under /el, so its absence shows that no
    // line was run.
    EXPECT_FALSE(testsupport::Exists(dir / "two.out"));
  }
}

TEST_F(ListFileBatch, LastLineIsHandledOnceWithOrWithoutLineEnd) {
  for (const char* end : {"", "\r\n"}) {
    SCOPED_TRACE(std::string("end of ") + (end[0] != '\0' ? "CR LF" : "nothing"));
    // Only the end of the last line differs between the two passes. A count of 1 would mean the
    // unfinished line was lost, a count of 3 that it ran twice or that an empty line was counted.
    const RunResult run = Batch("/el", std::string("two two.out\r\ndata\\ONE.txt one.out") + end);
    EXPECT_EQ(run.out,
              "Successfully exported two to two.out\n"
              "Successfully exported data\\ONE.txt to one.out\n"
              "Processed 2 files (2 sucessful, 0 failed)\n");
    EXPECT_EQ(ReadFile(dir / "one.out"), "1111");
  }
}

// What every Linux editor writes: LF line ends read exactly like CR LF,
// quoted fields and a trailing /c included.
TEST_F(ListFileBatch, LineFeedOnlyListsReadLikeCrLf) {
  // Holds a blank line, a quoted field and a /c, each right before a line feed, where a reader
  // that expects CR LF could cut off or keep one character too many.
  const std::string list = "new\\a.txt a.txt\n\nnew\\q.txt \"a.txt\"\nnew\\c.txt \"c.txt\" /c\n";
  const RunResult run = Batch("/il", list);
  EXPECT_EQ(run.out,
            "Successfully imported new\\a.txt to a.txt\n"
            "Successfully imported new\\q.txt to a.txt\n"
            "info: Compressing c.txt\r\n"
            "Successfully imported new\\c.txt to c.txt\n"
            "Processed 3 files (3 sucessful, 0 failed)\n");
  EXPECT_EQ(Names(Archive()),
            (std::vector<std::string>{"data\\one.txt", "two", "new\\a.txt", "new\\q.txt", "new\\c.txt"}));
  EXPECT_EQ(Data("new\\q.txt"), "alpha");
  ExpectPackedBlockOf(Data("new\\c.txt"), c.size());

  const std::string lfArchive = ReadFile(dir / "a.big");
  // Called by hand to put the first archive back, so the CR LF run starts from the same state as
  // the LF run.
  SetUp();
  std::string crlf;
  for (const char ch : list) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(Batch("/il", crlf).out, run.out);
  EXPECT_EQ(ReadFile(dir / "a.big"), lfArchive);
}

TEST_F(ListFileBatch, QuotesBlanksTabsAndZeroBytes) {
  WriteFile(dir / "my file.txt", "spaced");
  // Seven lines, six counted. An empty quoted name and leading blanks both give an empty name,
  // which fails and counts. A leading tab belongs to the name. An unclosed quote takes the rest of
  // its line, leaving no second field. A closing quote ends the field even without a blank. The
  // zero byte is added on its own, since a literal would end there, and what follows it on the
  // line is ignored.
  const std::string list = std::string(
                               "\"new\\my file.txt\" \"my file.txt\"\r\n"
                               "\"\" a.txt\r\n"
                               "  x a.txt\r\n"
                               "\tnew\\tab.txt a.txt\r\n"
                               "\"new\\half a.txt\r\n"
                               "\"new\\glued\"a.txt\r\n"
                               "new\\zero.txt a.txt") +
                           '\0' + "junk here\r\n";
  const RunResult run = Batch("/il", list);
  EXPECT_EQ(run.out,
            "Successfully imported new\\my file.txt to my file.txt\n"
            "error: Nullpointer error or no name specified\r\n"
            "error: Nullpointer error or no name specified\r\n"
            "Successfully imported \tnew\\tab.txt to a.txt\n"
            "Error in line 5: Not enought arguments\n"
            "Successfully imported new\\glued to a.txt\n"
            "Successfully imported new\\zero.txt to a.txt\n"
            "Processed 6 files (4 sucessful, 2 failed)\n");
  EXPECT_EQ(Names(Archive()), (std::vector<std::string>{"data\\one.txt", "two", "new\\my file.txt", "\tnew\\tab.txt",
                                                        "new\\glued", "new\\zero.txt"}));
  EXPECT_EQ(Data("new\\my file.txt"), "spaced");
  EXPECT_EQ(Data("new\\zero.txt"), "alpha");
}

TEST_F(ListFileBatch, LongLinesArriveInPiecesWithTheirOwnNumbers) {
  // Line 1 is 3,000 characters: a piece of 2,046 holding one word, then a
  // piece of 954 holding an import.
  std::string piece2 = "new\\long.txt a.txt";
  // Blanks fill the 18 characters of the import up to the full 954.
  piece2.resize(954, ' ');
  const std::string line1 = "a" + std::string(2045, ' ') + piece2;
  ASSERT_EQ(line1.size(), 3000u);
  // A name of 267 characters whose last 8 name a file: cut at 259, the rest
  // would be read as the source. Unquoted and quoted, the line is refused.
  const std::string name = std::string(262, 'n') + "a.txt";
  // With this file present, a name cut at 259 would import without complaint, since the 8
  // characters left over spell "nnna.txt". The test would then fail on the output and on the entry
  // count.
  WriteFile(dir / "nnna.txt", "the name's last characters");
  const std::string lines = line1 + "\r\nsingle\r\n" + name + " x.bin\r\n\"" + name + "\" x.bin\r\n";
  const RunResult run = Batch("/il", lines);
  EXPECT_EQ(run.out,
            "Error in line 1: Not enought arguments\n"
            "Successfully imported new\\long.txt to a.txt\n"
            "Error in line 3: Not enought arguments\n"
            "error: Line 4 of list.txt has a field of more than 259 characters and is not run\r\n"
            "error: Line 5 of list.txt has a field of more than 259 characters and is not run\r\n"
            "Processed 3 files (1 sucessful, 2 failed)\n");
  EXPECT_EQ(Data("new\\long.txt"), "alpha");
  // The two entries of the fixture plus the one import: neither over-long name reached the
  // archive, not even shortened.
  EXPECT_EQ(Archive().entryCount, 3);
}

}  // namespace
