// "/t" run as a user runs it: every kind of finding with its exact line,
// every damaged member found, and nothing changed or left behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BE32;
using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::LE32;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

#ifdef _WIN32
// A constant rather than a macro lets one test table serve both platforms: it adds the device-name
// line for aux.txt and turns the expected count of findings for the names case from 4 into 5.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Each word carries the text length so far modulo 11, so neighbouring words differ while the seed
// keeps repeating. The last word is cut to fit: length 7 with seed "b" builds "b0 b3 b6 " and
// returns "b0 b3 b". Length 0 returns an empty string.
std::string Repetitive(std::size_t length, const std::string& seed) {
  std::string text;
  while (text.size() < length) text += seed + std::to_string(text.size() % 11) + " ";
  text.resize(length);
  return text;
}

// Overwrites the three-byte, high-byte-first length at offset 2 of a packed block and leaves its
// data alone, so header and data disagree. 401 is 0x000191 and is stored as 00 01 91. The block
// needs at least five bytes, and bits of the length above the 24th are dropped. It works on a
// copy, so one packed block can serve several members.
std::string Declaring(std::string block, std::uint32_t declared) {
  block[2] = static_cast<char>(declared >> 16);
  block[3] = static_cast<char>(declared >> 8);
  block[4] = static_cast<char>(declared);
  return block;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that itself contains the
  // searched text is not expanded again. The searched text must not be empty, or the loop would
  // find a match at every step and never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The closing line of a run. Damaged members are counted among the findings too, so five damaged
// members and nothing else give "5 findings, 5 damaged". It ends in a bare \n, while the finding
// lines before it end in \r\n.
std::string Summary(int members, int findings, int damaged) {
  return "Tested " + std::to_string(members) + " members: " + std::to_string(findings) + " findings, " +
         std::to_string(damaged) + " damaged\n";
}

struct TestCase {
  const char* label;
  std::string bytes;
  std::string out;  // {big} stands for the archive's path
  // In this table 1 goes with at least one damaged member; warnings and info lines alone leave it
  // at 0.
  int status;
};

TEST(Test, EachFindingWithItsLineAndNothingChanged) {
  const std::string text = Repetitive(400, "text");
  const std::string packed = StoredBlock(text);
  // Damage of every kind a packed member can have; plain members beside them
  // that merely look packed.
  const std::string damaged = BigImage()
                                  .Add("good", packed)
                                  .Add("declares more", Declaring(packed, 401))
                                  .Add("declares less", Declaring(packed, 399))
                                  .Add("cut short", packed.substr(0, packed.size() - 3))
                                  .Add("stops at once", std::string("\x10\xFB\x00\x01\x00\xFC", 6) + std::string(10, 'x'))
                                  .Add("reaches before its start", std::string("\x10\xFB\x00\x00\x20\x00\x05", 7) +
                                                                       std::string(20, 'x'))
                                  .Add("declares nothing", Declaring(packed, 0))
                                  .Add("seven bytes", std::string("\x10\xFB\x00\x00\x09zz", 7))
                                  .Bytes();
  // One line for each damaged member, in the order they were added, quoting the length its header
  // declares: 00 01 00 is 256 and 00 00 20 is 32. Three of the eight members get no line: the good
  // one, the one declaring 0 bytes, and the one of seven bytes that declares 9.
  const std::string damagedLines =
      "error: declares more is damaged: its packed data does not unpack to 401 bytes\r\n"
      "error: declares less is damaged: its packed data does not unpack to 399 bytes\r\n"
      "error: cut short is damaged: its packed data does not unpack to 400 bytes\r\n"
      "error: stops at once is damaged: its packed data does not unpack to 256 bytes\r\n"
      "error: reaches before its start is damaged: its packed data does not unpack to 32 bytes\r\n";

  const std::string sizeZero = BigImage().Add("a", "alpha").ArchiveSizeField(0).Bytes();
  // Blocks 0..15 of a shared 16-byte block at 128, one inside it, one right
  // behind it, an empty one inside it, and one over the header.
  const std::string shared = BigImage()
                                 .Add("a", "0123456789abcdef", 128)
                                 .AddRecord("inside", 130, 4)
                                 .AddRecord("same", 128, 16)
                                 .Add("behind", "behind", 144)
                                 .AddRecord("empty", 131, 0)
                                 .AddRecord("header", 4, 8)
                                 .MinLength(150)
                                 .Bytes();
  const std::string names = BigImage()
                                .Add("Data\\A.txt", "1")
                                .Add("data\\a.txt", "2")
                                .Add("..\\up.txt", "3")
                                .Add("aux.txt", "4")
                                .Add("", "5")
                                .Add("DATA\\A.TXT", "6")
                                .Bytes();
  // Both later spellings are reported against Data\A.txt, the first of that name, and not against
  // each other. The member with the empty name leaves two spaces after "warning:".
  std::string nameLines =
      "warning: data\\a.txt can't be reached by name, Data\\A.txt comes first with the same name\r\n"
      "warning: ..\\up.txt can't be extracted: the name has a '..' part\r\n";
  // Added between the other lines because the findings follow the order of the members, where
  // aux.txt stands before the empty name.
  if (kWindows) nameLines += "warning: aux.txt can't be extracted: the name has a part that is a device name\r\n";
  nameLines +=
      "warning:  can't be extracted: the name has an empty part\r\n"
      "warning: DATA\\A.TXT can't be reached by name, Data\\A.txt comes first with the same name\r\n";

  // Overlaps are expected by offset, not by member order: header at 4, same at 128, inside at 130.
  // The block at 144 starts exactly where the 16 bytes at 128 end, and the empty one covers
  // nothing, so neither is a finding. The line on reclaimable bytes counts as a finding, the line
  // saying that an archive is packed does not. The size field 0x25000000 is 37 with its bytes
  // swapped and is accepted without a warning.
  const std::vector<TestCase> cases = {
      {"sound", BigImage().Add("a", "alpha").Add("b\\c", packed).Bytes(), Summary(2, 0, 0), 0},
      {"no members", BigImage().Bytes(), Summary(0, 0, 0), 0},
      {"bare header", "BIGF" + LE32(16) + BE32(0) + BE32(16), Summary(0, 0, 0), 0},
      {"damaged members", damaged, damagedLines + Summary(8, 5, 5), 1},
      {"size field 0, left by a stopped import", sizeZero,
       "warning: The header of {big} gives 0 bytes, the file has " + std::to_string(sizeZero.size()) + "\r\n" +
           Summary(1, 1, 0),
       0},
      {"size field big-endian", BigImage().Add("a", "alpha").ArchiveSizeField(0x25000000).Bytes(), Summary(1, 0, 0),
       0},
      {"overlapping blocks", shared,
       "warning: The data of header overlaps the header or the directory\r\n"
       "warning: The data of same overlaps that of a\r\n"
       "warning: The data of inside overlaps that of a\r\n" +
           Summary(6, 3, 0),
       0},
      {"names", names, nameLines + Summary(6, kWindows ? 5 : 4, 0), 0},
      {"holes", BigImage().Add("b", "bravo", 1000).Add("a", "alpha", 2000).Bytes(),
       "info: 1936 bytes would be reclaimed by /r\r\n" + Summary(2, 1, 0), 0},
      {"damaged member of a packed archive", StoredBlock(BigImage().Add("x", Declaring(packed, 7)).Add("y", "y").Bytes()),
       "info: {big} is packed and will be unpacked in memory\r\n"
       "error: x is damaged: its packed data does not unpack to 7 bytes\r\n" +
           Summary(2, 1, 1),
       1},
      // A packed archive is never rebuilt in place, so it has nothing to reclaim.
      {"packed archive with holes", StoredBlock(BigImage().Add("a", "alpha", 1000).Bytes()),
       "info: {big} is packed and will be unpacked in memory\r\n" + Summary(1, 0, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    WriteFile(big, c.bytes);
    const auto run = Hoardex({"/t", big});
    EXPECT_EQ(run.status, c.status);
    // The path differs from run to run, so it is filled in only now, once the scratch folder
    // exists.
    EXPECT_EQ(run.out, Replace(c.out, "{big}", big));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(big), c.bytes);
    // A working file left beside the archive would show up as a second name.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  }
}

// The bytes /t says a rebuild would reclaim are the bytes /r reclaims.
TEST(Test, ReclaimableBytesAreWhatARebuildReclaims) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  // Which block a rebuild puts last decides its length: the one of the
  // greatest name, or among names equal but for case, the one the sort
  // leaves there.
  const std::vector<std::vector<std::pair<std::string, std::size_t>>> layouts = {
      {{"zeta", 333}, {"Alpha", 77}, {"mid\\dle", 1029}, {"beta", 0}},
      {{"zeta", 333}, {"Alpha", 77}, {"ZETA", 1000}, {"beta", 0}, {"Zeta", 4}},
      {{"b", 20}, {"B", 3}, {"a", 9}},
  };
  for (const auto& layout : layouts) {
    BigImage image;
    std::int64_t offset = 600;
    for (const auto& [name, size] : layout) {
      image.Add(name, Repetitive(size, name), offset);
      // Leaves 1000 unused bytes behind each block, so there is something to reclaim. The first
      // layout puts its blocks at 600, 1933, 3010 and 5039.
      offset += static_cast<std::int64_t>(size) + 1000;
    }
    const std::string bytes = image.Bytes();
    SCOPED_TRACE(layout.front().first + " ... " + layout.back().first);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    WriteFile(big, bytes);
    const auto test = Hoardex({"/t", big});
    EXPECT_EQ(test.status, 0);
    const std::size_t line = test.out.find("info: ");
    // Must stop the test here: without a match, the position plus 6 would wrap round and a number
    // would be read from the wrong place.
    ASSERT_NE(line, std::string::npos) << test.out;
    // Skips the six characters of "info: "; the conversion stops at the space after the digits.
    const long long reclaimed = std::stoll(test.out.substr(line + 6));
    ASSERT_EQ(Hoardex({"/r", big}).status, 0);
    // Compares the promise with the real change in file length. Had the file grown, the unsigned
    // difference would wrap and become negative in the cast, which cannot equal a promised gain.
    EXPECT_EQ(static_cast<long long>(bytes.size() - ReadFile(big).size()), reclaimed);
    // A second test after the rebuild must find nothing more to reclaim, so one rebuild is enough.
    const auto again = Hoardex({"/t", big});
    EXPECT_EQ(again.out.find("reclaimed"), std::string::npos) << again.out;
  }
}

// A packed archive is tested in memory: no working file beside it or in the
// temporary folder, so it can be tested where nothing may be written.
TEST(Test, PackedArchiveLeavesNoFileAnywhere) {
  ScratchDir dir, temporary;
  const std::string big = dir / "game.big";
  const std::string bytes = StoredBlock(BigImage().Add("a", "alpha").Add("b", StoredBlock(Repetitive(99, "b"))).Bytes());
  WriteFile(big, bytes);
  RunOptions options;
  // Platforms look up the temporary folder under different names, so all three point to the
  // watched folder; a working file made through any of them would appear in its listing.
  options.env = {"TMPDIR=" + temporary.path(), "TMP=" + temporary.path(), "TEMP=" + temporary.path()};
#ifndef _WIN32
  // Neither folder may be written by the user who runs it.
  options.unprivileged = true;
#endif
  const auto run = Hoardex({"/t", big}, options);
  EXPECT_EQ(run.status, 0);
  // Being packed is told to the user but is no finding, hence 0 after an info line. The packed
  // member b is sound as well.
  EXPECT_EQ(run.out, "info: " + big + " is packed and will be unpacked in memory\r\n" + Summary(2, 0, 0));
  EXPECT_EQ(ReadFile(big), bytes);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  EXPECT_EQ(ListDir(temporary.path()), std::vector<std::string>{});
}

// Status 255 marks a run that could not test anything, be it for a missing argument or an archive
// that cannot be opened. That keeps it apart from 1, which reports damage found.
TEST(Test, WrongArgumentsAndMissingArchives) {
  ScratchDir dir;
  RunOptions key;
  // The run without an archive gets a line end as its input.
  key.input = "\n";
  const auto usage = Hoardex({"/t"}, key);
  EXPECT_EQ(usage.status, 255);
  EXPECT_EQ(usage.out, testsupport::kUsage);
  const auto missing = Hoardex({"/t", dir / "missing.big"});
  EXPECT_EQ(missing.status, 255);
  // Two lines are expected: the error naming the archive, then an info line with the system's
  // reason for it.
  EXPECT_EQ(missing.out, "error: Can't open " + (dir / "missing.big") + " for reading\r\ninfo: " +
                             (dir / "missing.big") + ": " + testsupport::kNoSuchFile + "\r\n");
}

}  // namespace
