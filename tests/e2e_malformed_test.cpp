// Damaged and hostile archives, run through the real tool: every check the
// reader makes, with the exact message and exit status, and the file left
// exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BE32;
using testsupport::Hoardex;
using testsupport::LE32;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

std::string Header(const std::string& archiveSizeField, std::int32_t count, std::int32_t directorySize) {
  return "BIGF" + archiveSizeField + BE32(count) + BE32(directorySize);
}

std::string Record(std::int32_t offset, std::int32_t size, const std::string& name) {
  return BE32(offset) + BE32(size) + name + std::string(1, '\0');
}

// Pads to length with zero bytes.
std::string Padded(std::string bytes, std::size_t length) {
  bytes.resize(length, '\0');
  return bytes;
}

// One header and directory in a 64-byte file; the data bytes are "0123...".
std::string OneRecord(std::int32_t offset, std::int32_t size) {
  std::string bytes = Padded(Header(LE32(64), 1, 16 + 10 + 3) + Record(offset, size, "a"), 48);
  return bytes + "0123456789abcdef";
}

std::string ListLine(const std::string& name, std::int32_t offset, std::int32_t size) {
  char line[400];
  std::snprintf(line, sizeof line, "%-51s - %.8X - %10i \n", name.c_str(), static_cast<unsigned>(offset), size);
  return line;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Rejected {
  const char* label;
  std::string bytes;
  std::string message;  // the only output line; {big} stands for the path
};

// Every command refuses a damaged archive the same way: one error line, exit
// -1, the file byte for byte as it was and nothing else created.
TEST(Malformed, EveryCheckOfOpenRejectsWithItsMessage) {
  const std::string invalid = "error: {big} is an invalid BIG file\r\n";
  const std::string header = "error: {big} has a invalid header\r\n";
  auto entry = [](int i) {
    return "error: Entry " + std::to_string(i) + " has a invalid offset/length description in {big}\r\n";
  };
  auto longName = [](int i) {
    return "error: Entry " + std::to_string(i) + " has a too long filename - can't process file {big}\r\n";
  };
  const std::string good = Header(LE32(48), 0, 16) + std::string(32, '\0');
  const std::vector<Rejected> cases = {
      {"empty file", "", invalid},
      {"15 bytes", std::string("BIGF") + std::string(11, '\0'), invalid},
      {"15 bytes of a packed block", StoredBlock("0123456789").substr(0, 15), invalid},
      {"magic in lower case", "bigf" + good.substr(4), header},
      {"magic one letter off", "BIGG" + good.substr(4), header},
      // archiveSize: little-endian unless that is not the length, then big-endian.
      {"archive size one past the end (LE)", Header(LE32(49), 0, 16) + std::string(32, '\0'), header},
      {"archive size one past the end (BE)", Header(BE32(49), 0, 16) + std::string(32, '\0'), header},
      {"smaller little-endian size swaps to a huge one", Header(LE32(16), 0, 16) + std::string(32, '\0'), header},
      {"archive size INT32_MAX (BE)", Header(BE32(0x7FFFFFFF), 0, 16) + std::string(32, '\0'), header},
      {"directory size one past the end", Header(LE32(48), 0, 49) + std::string(32, '\0'), header},
      {"directory size INT32_MAX", Header(LE32(48), 0, 0x7FFFFFFF) + std::string(32, '\0'), header},
      // Records, each check on its own.
      {"offset 0", OneRecord(0, 1), entry(0)},
      {"offset -1", OneRecord(-1, 1), entry(0)},
      {"offset INT32_MIN", OneRecord(INT32_MIN, 0), entry(0)},
      {"offset past the end", OneRecord(65, 0), entry(0)},
      {"offset INT32_MAX", OneRecord(0x7FFFFFFF, 0), entry(0)},
      {"block one byte past the end", OneRecord(48, 17), entry(0)},
      {"size -1", OneRecord(48, -1), entry(0)},
      {"size INT32_MIN", OneRecord(63, INT32_MIN), entry(0)},
      {"size INT32_MAX", OneRecord(48, 0x7FFFFFFF), entry(0)},
      // Sums that a 32-bit addition would wrap to something small or negative.
      {"offset + size wraps to negative", OneRecord(1, 0x7FFFFFFF), entry(0)},
      {"offset + size wraps past 4 GiB", OneRecord(0x7FFFFFF0, 0x7FFFFFF0), entry(0)},
      {"bad second record",
       Padded(Header(LE32(64), 2, 16 + 20 + 3) + Record(48, 4, "a") + Record(60, 5, "b"), 64), entry(1)},
      // Directories that end before their records do.
      {"one record announced, none present", Header(LE32(16), 1, 16), entry(0)},
      {"count larger than the records present",
       Header(LE32(30), 2, 29) + Record(26, 4, "a") + "abcd", entry(1)},
      {"file ends inside the second record's numbers",
       Header(LE32(30), 2, 30) + Record(16, 0, "a") + BE32(16), entry(1)},
      {"huge count after one record (zeros follow)",
       Padded(Header(LE32(64), 0x7FFFFFFF, 29) + Record(48, 16, "a"), 64), entry(1)},
      // Names.
      {"name of 260 characters", Header(LE32(16 + 8 + 261), 1, 16) + Record(16, 0, std::string(260, 'n')),
       longName(0)},
      {"directory ends inside a name", Header(LE32(29), 1, 16) + BE32(16) + BE32(0) + "name\\", longName(0)},
      {"second name without terminator",
       Header(LE32(16 + 10 + 8 + 300), 2, 16) + Record(16, 0, "a") + BE32(16) + BE32(0) + std::string(300, 'x'),
       longName(1)},
  };

  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(dir / "src", "new data");
  WriteFile(dir / "list", "a " + (dir / "src") + "\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(big, c.bytes);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"/l", big}, {"/i", big, "a", dir / "src", "/c"}, {"/il", big, dir / "list"}, {"/r", big},
             {"/e", big, "a", dir / "out"}, {"/x", big, dir / "out"}, {"/t", big}}) {
      SCOPED_TRACE(args[0]);
      const auto run = Hoardex(args);
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.out, Replace(c.message, "{big}", big));
      // Only a file of a known other kind gets a hint; damaged archives none.
      EXPECT_EQ(run.err, c.bytes.empty() ? "info: " + big + " is no BIG archive: it is empty\r\n" : "");
      EXPECT_EQ(ReadFile(big), c.bytes);
      EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"game.big", "list", "src"}));
    }
  }
}

struct Accepted {
  const char* label;
  std::string bytes;
  std::string listing;
};

// The limits themselves are inside: each of these opens and lists.
TEST(Malformed, LimitsOfEachCheckAreAccepted) {
  const std::string name259(259, 'n');
  const std::vector<Accepted> cases = {
      {"bare header", Header(LE32(16), 0, 16), ""},
      {"rebuilt empty archive", Header(LE32(32), 0, 19) + std::string(16, '\0'), ""},
      {"big-endian archive size", Header(BE32(48), 0, 16) + std::string(32, '\0'), ""},
      // The swapped value of 80 00 00 00 is negative, so not past the end.
      {"little-endian size whose swap is negative", Header(std::string("\x80\0\0\0", 4), 0, 16) + std::string(32, '\0'),
       ""},
      {"archive size 0", Header(LE32(0), 0, 16) + std::string(32, '\0'), ""},
      {"archive size -1", Header(LE32(-1), 0, 16) + std::string(32, '\0'), ""},
      {"directory size equal to the length", Header(LE32(48), 0, 48) + std::string(32, '\0'), ""},
      {"negative directory size", Header(LE32(48), 0, -5) + std::string(32, '\0'), ""},
      {"negative count is no entries", Header(LE32(64), -1, 16) + std::string(48, '\x01'), ""},
      {"INT32_MIN count is no entries", Header(LE32(64), INT32_MIN, 16) + std::string(48, '\x01'), ""},
      {"block ends exactly at the end", OneRecord(48, 16), ListLine("a", 48, 16)},
      {"empty block at the very end", OneRecord(64, 0), ListLine("a", 64, 0)},
      {"offset 1", OneRecord(1, 63), ListLine("a", 1, 63)},
      {"name of 259 characters", Header(LE32(16 + 8 + 260), 1, 16) + Record(16, 0, name259),
       ListLine(name259, 16, 0)},
      {"empty name", Padded(Header(LE32(48), 1, 28) + Record(40, 8, ""), 40) + "12345678",
       ListLine("", 40, 8)},
  };
  ScratchDir dir;
  const std::string big = dir / "game.big";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(big, c.bytes);
    const auto run = Hoardex({"/l", big});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.listing);
    EXPECT_EQ(ReadFile(big), c.bytes);
  }
}

// The format's sizes are signed 32-bit: a file of 2 GiB or more is refused
// before anything is read (a sparse file, so no disk space is used).
TEST(Malformed, FileOf2GiBIsRefused) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string header = Header(LE32(0x7FFFFFFF), 0, 16);
  WriteFile(big, header);
  std::error_code grown;
  std::filesystem::resize_file(big, 0x80000000ULL, grown);
  ASSERT_FALSE(grown) << grown.message();
  const auto run = Hoardex({"/l", big});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "error: " + big + " is an invalid BIG file\r\n");
  std::ifstream in(big, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  EXPECT_EQ(head, header);
  EXPECT_EQ(std::filesystem::file_size(big), 0x80000000ULL);
}

struct PackedCase {
  const char* label;
  std::string bytes;
  std::string message;  // {big}: the packed archive, {work}: its working file
};

// A packed archive is unpacked into a working file first; a block that does
// not decode, or decodes to a damaged archive, is refused. The messages name
// the archive the user gave, nothing is left behind, and the packed archive
// itself is never touched.
TEST(Malformed, DamagedPackedArchives) {
  const std::string archive = Padded(Header(LE32(48), 1, 29) + Record(32, 16, "a"), 32) + "0123456789abcdef";
  const std::string stored = StoredBlock(archive);
  auto declaring = [&](std::uint32_t size) {
    std::string b = stored;
    b[2] = static_cast<char>(size >> 16);
    b[3] = static_cast<char>(size >> 8);
    b[4] = static_cast<char>(size);
    return b;
  };
  std::string badMagic = archive;
  badMagic[0] = 'b';
  std::string badRecord = archive;
  badRecord.replace(16, 4, BE32(0));
  const std::string decompress = "error: Error while decompressing {big}\r\n";
  const std::vector<PackedCase> cases = {
      {"declares more than it holds", declaring(49), decompress},
      {"declares less than it holds", declaring(47), decompress},
      {"declares 0 bytes", declaring(0), decompress},
      {"truncated inside a literal run", stored.substr(0, 30), decompress},
      {"last literal byte missing", stored.substr(0, stored.size() - 2), decompress},
      {"decodes to 15 bytes", StoredBlock(archive.substr(0, 15)) + std::string(8, '\0'), decompress},
      {"garbage after the marker", "\x10\xFB" + std::string(30, '\xFF'), decompress},
      {"back-reference before the start", std::string("\x10\xFB\x00\x00\x20\x00\x05", 7) + std::string(20, 'x'),
       decompress},
      {"decodes to a bad header", StoredBlock(badMagic),
       "info: {big} is packed and will be unpacked to {work}\r\nerror: {big} has a invalid header\r\n"},
      {"decodes to a bad record", StoredBlock(badRecord),
       "info: {big} is packed and will be unpacked to {work}\r\n"
       "error: Entry 0 has a invalid offset/length description in {big}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string work = dir / "~game.big";
    WriteFile(big, c.bytes);
    // Twice: a second failure finds the first name free again.
    for (int run = 0; run < 2; ++run) {
      const auto result = Hoardex({"/l", big});
      EXPECT_EQ(result.status, 255);
      EXPECT_EQ(result.out, Replace(Replace(c.message, "{big}", big), "{work}", work));
    }
    EXPECT_EQ(ReadFile(big), c.bytes);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  }
  // The sound block these were made from opens and leaves nothing behind.
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, stored);
  const auto run = Hoardex({"/l", big});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "info: " + big + " is packed and will be unpacked to " + (dir / "~game.big") + "\r\n" +
                         ListLine("a", 32, 16));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

}  // namespace
