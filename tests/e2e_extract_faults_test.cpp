// "/x" and "/t" when the run is killed, the disk fills, or the disk stops
// reading or writing half way: files in the folder are old or new, never
// half-written, and every failure is said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fault_trace.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::Noise;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::Trace;
using testsupport::TraceOptions;
using testsupport::WriteFile;

using Tree = std::map<std::string, std::string>;

// Every file below folder, by its path inside it.
Tree ReadTree(const std::string& folder) {
  Tree tree;
  if (!std::filesystem::exists(folder)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) tree[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  }
  return tree;
}

void Plant(const std::string& folder, const Tree& tree) {
  std::filesystem::remove_all(folder);
  for (const auto& [name, data] : tree) {
    const std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, data);
  }
}

bool IsWorkingName(const std::string& path) {
  return std::filesystem::path(path).filename().string().rfind('~', 0) == 0;
}

// Killed before each file change in turn, a run leaves every file of the
// folder as it was or as the whole run makes it; what else it may leave are
// files with working names. Run again, it ends where the whole run ends.
TEST(ExtractFault, KilledRunLeavesEveryFileOldOrNew) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out";
  const Tree old = {{"data/a.txt", "old a"}, {"data/b.bin", Noise(3000, 1)}, {"keep.txt", "not a member"}};
  WriteFile(big, BigImage()
                     .Add("data\\a.txt", Noise(5000, 2))
                     .Add("data\\b.bin", StoredBlock(Noise(4000, 3)))
                     .Add("gui\\menu\\new.txt", Noise(700, 4))
                     .Add("top.txt", "top")
                     .Bytes());
  Plant(out, old);
  TraceOptions options;
  options.args = {"/x", big, out};
  options.outputPath = dir / "console";
  const auto whole = Trace(options);
  ASSERT_EQ(whole.status, 0);
  const Tree done = ReadTree(out);
  ASSERT_EQ(done.size(), 5u);
  ASSERT_GT(whole.changes, 12);
  for (int k = 1; k <= whole.changes; ++k) {
    SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(whole.changes));
    Plant(out, old);
    options.killBefore = k;
    ASSERT_TRUE(Trace(options).killed);
    for (const auto& [name, data] : ReadTree(out)) {
      if (IsWorkingName(name)) continue;
      const bool asBefore = old.count(name) != 0 && old.at(name) == data;
      const bool asAfter = done.count(name) != 0 && done.at(name) == data;
      EXPECT_TRUE(asBefore || asAfter) << name;
    }
    // A file being replaced is there all along, under its own name.
    const Tree now = ReadTree(out);
    for (const auto& [name, data] : old) EXPECT_EQ(now.count(name), 1u) << name;
    const auto again = Hoardex({"/x", big, out});
    EXPECT_EQ(again.status, 0);
    Tree finished = ReadTree(out);
    std::erase_if(finished, [](const auto& item) { return IsWorkingName(item.first); });
    EXPECT_EQ(finished, done);
  }
}

// A disk that fills or fails while a member is written: that member fails,
// the file it would replace keeps its bytes, nothing half-written stays, and
// the other members are extracted.
TEST(ExtractFault, FailedWritesKeepTheFileTheyWouldReplace) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "write failures are injected through x86-64 registers";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out";
  const std::string large = Noise(200000, 5);
  WriteFile(big, BigImage()
                     .Add("data\\large.bin", large)
                     .Add("data\\packed.bin", StoredBlock(large.substr(0, 90000)))
                     .Add("small.txt", "small")
                     .Bytes());
  const Tree old = {{"data/large.bin", "old large"}, {"data/packed.bin", "old packed"}};

  // The disk stops writing at the n-th write of one member's new file.
  for (const std::string member : {"large.bin", "packed.bin"}) {
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(member + " fails at write " + std::to_string(n));
      Plant(out, old);
      TraceOptions options;
      options.args = {"/x", big, out};
      options.outputPath = dir / "console";
      options.failWritesOf = out + "/data/~" + member;
      options.writesBeforeFailure = n;
      const auto run = Trace(options);
      if (run.failedWrites == 0) continue;  // the member took fewer writes
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "error: Error while writing to " + out + "/data/" + member +
                             "\r\nExtracted 2 members (1 failed, 0 skipped)\n");
      Tree expected = {{"data/large.bin", large}, {"data/packed.bin", large.substr(0, 90000)}, {"small.txt", "small"}};
      expected["data/" + member] = old.at("data/" + member);
      EXPECT_EQ(ReadTree(out), expected);
    }
  }

  // A full disk: no file may grow past 100,000 bytes.
  Plant(out, old);
  RunOptions full;
  full.fileSizeLimit = 100000;
  const auto run = Hoardex({"/x", big, out}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error: Error while writing to " + out + "/data/large.bin\r\n" +
                         "Extracted 2 members (1 failed, 0 skipped)\n");
  EXPECT_EQ(ReadTree(out),
            (Tree{{"data/large.bin", "old large"}, {"data/packed.bin", large.substr(0, 90000)}, {"small.txt", "small"}}));
}

// A disk that stops reading the archive half way, from the n-th read on, for
// every n: each member is extracted whole or said to be unreadable, and /t
// counts every unreadable member as damage.
TEST(ExtractFault, ArchiveUnreadableHalfWay) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "read failures are injected through x86-64 registers";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out";
  BigImage image;
  Tree members;
  for (int i = 0; i < 6; ++i) {
    const std::string data = Noise(2000 + 5000 * i, 10 + i);
    const std::string name = "m" + std::to_string(i);
    // Farther apart than the tool reads ahead, so that each is read on its own.
    image.Add(name, i % 2 == 0 ? data : StoredBlock(data), (1 + 5 * i) * 1048576);
    members[name] = data;
  }
  const std::string bytes = image.Bytes();
  WriteFile(big, bytes);

  for (const std::string command : {"/x", "/t"}) {
    TraceOptions options;
    options.args = command == "/x" ? std::vector<std::string>{"/x", big, out} : std::vector<std::string>{"/t", big};
    options.outputPath = dir / "console";
    options.failReadsOf = big;
    options.readsBeforeFailure = INT_MAX;
    const auto clean = Trace(options);
    ASSERT_EQ(clean.status, 0);
    ASSERT_GT(clean.fileReads, 6);
    for (int n = 0; n <= clean.fileReads; ++n) {
      SCOPED_TRACE(command + " with reads failing from read " + std::to_string(n));
      std::filesystem::remove_all(out);
      options.readsBeforeFailure = n;
      const auto run = Trace(options);
      if (run.status == 255) {
        // The directory could not be read: one line, and no folder made.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      if (command == "/t" && run.out.rfind("error: Error while reading from " + big + "\r\n", 0) == 0) {
        // The header could not be read again: the test stops there.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "Tested 6 members: 1 findings, 0 damaged\n");
        continue;
      }
      int unreadable = 0;
      Tree extracted = ReadTree(out);
      for (const auto& [name, data] : members) {
        const bool said = run.out.find("error: Can't read " + name + " from " + big + "\r\n") != std::string::npos;
        unreadable += said ? 1 : 0;
        if (command == "/x") {
          EXPECT_EQ(extracted.count(name), said ? 0u : 1u) << name;
          if (!said) {
            EXPECT_EQ(extracted[name], data) << name;
          }
        }
      }
      EXPECT_EQ(run.status, unreadable > 0 ? 1 : 0) << run.out;
      EXPECT_EQ(unreadable > 0, run.failedReads > 0) << run.out;
      const std::string summary = command == "/x" ? "Extracted " + std::to_string(6 - unreadable) + " members (" +
                                                        std::to_string(unreadable) + " failed, 0 skipped)\n"
                                                  : "Tested 6 members: " + std::to_string(unreadable + 1) +
                                                        " findings, " + std::to_string(unreadable) + " damaged\n";
      EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), summary) << run.out;
    }
  }
  EXPECT_EQ(ReadFile(big), bytes);
}

}  // namespace
