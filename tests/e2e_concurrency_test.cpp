// Runs at the same time on one archive: a run that changes it has it to
// itself, runs that read it share it, and nothing is lost between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::ParseBig;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Starts several hoardex processes at once against one archive and checks that the end state holds
// what each of them was told to add. Members get their data from their batch name and number, so
// the checks can work out the expected bytes again instead of keeping them. The first two tests
// let real runs race and look at the archive after they have joined. The last one plays the other
// run itself with a file lock, which has to be taken before the tested run starts and released
// only after the checks made while it waits.
std::string Data(const std::string& batch, int i) { return batch + " member " + std::to_string(i) + " of the batch"; }

// A list file of count new members, their sources written beside it.
std::string Batch(const ScratchDir& dir, const std::string& batch, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    const std::string source = dir / (batch + std::to_string(i));
    WriteFile(source, Data(batch, i));
    // Every third member is imported with "/c", so one batch mixes plain and compressed members:
    // of 200, the 67 numbered 0, 3 up to 198.
    list += batch + "\\" + std::to_string(i) + " " + source + (i % 3 == 0 ? " /c" : "") + "\r\n";
  }
  WriteFile(dir / (batch + ".lst"), list);
  return dir / (batch + ".lst");
}

// Every member of every batch exports with its own data.
void ExpectAllMembers(const ScratchDir& dir, const std::string& big, const std::vector<std::string>& batches,
                      int count) {
  // Exports through a list file, so one run covers all batches. Member "a\5" goes to the file
  // "outa5" beside the archive; "out" is a prefix here, not a folder.
  std::string list;
  for (const auto& batch : batches) {
    for (int i = 0; i < count; ++i) list += batch + "\\" + std::to_string(i) + " " + (dir / "out") + batch + std::to_string(i) + "\r\n";
  }
  WriteFile(dir / "export.lst", list);
  const RunResult run = Hoardex({"/el", big, dir / "export.lst"});
  const int all = static_cast<int>(batches.size()) * count;
  // The summary proves that each member was found; the contents are only sampled below.
  EXPECT_NE(run.out.find("Processed " + std::to_string(all) + " files (" + std::to_string(all) + " sucessful, 0 failed)"),
            std::string::npos)
      << run.out.substr(0, 2000);
  for (const auto& batch : batches) {
    // Steps of 17 keep the sample small yet meet both kinds of member: 0 and 51 were added with
    // "/c", 17 and 34 without. The slash binds before the plus, so this is the same path as in the
    // list.
    for (int i = 0; i < count; i += 17) EXPECT_EQ(ReadFile(dir / "out" + batch + std::to_string(i)), Data(batch, i));
  }
}

// Searched for within the output of a single "/il" run, so count is that run's own batch, not the
// total of both.
std::string Summary(int count) {
  return "Processed " + std::to_string(count) + " files (" + std::to_string(count) + " sucessful, 0 failed)\n";
}

// One race: a batch "a" against a second run on the same archive.
struct Together {
  const char* label;
  bool packed;
  std::vector<std::string> second;  // besides a batch "a": {} for a second batch "b", else a command
};

TEST(Concurrency, ChangesStartedTogetherAreAllKept) {
  const std::vector<Together> cases = {
      {"two batches", false, {}},
      {"two batches on a packed archive", true, {}},
      {"a batch and a rebuild", false, {"/r"}},
      {"a batch and an import", false, {"/i", "single", "{single}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string plain = BigImage().Add("first", "one").Add("second", "two").Bytes();
    // For a packed case the whole archive is wrapped in one block, so it has to be unpacked before
    // members can be added.
    WriteFile(big, c.packed ? StoredBlock(plain) : plain);
    const int count = c.packed ? 60 : 200;
    const std::string listA = Batch(dir, "a", count);
    const std::string listB = Batch(dir, "b", count);
    WriteFile(dir / "single", "single member");
    std::vector<std::string> second = {"/il", big, listB};
    if (!c.second.empty()) {
      // The archive goes in right after the command: {"/i", "single", "{single}"} becomes "/i",
      // the archive, "single" and the source path. The placeholder is needed because the scratch
      // folder does not exist yet when the table is built.
      second = {c.second[0], big};
      for (std::size_t i = 1; i < c.second.size(); ++i) {
        second.push_back(c.second[i] == "{single}" ? dir / "single" : c.second[i]);
      }
    }
    // Each thread writes only its own result, and both are read after the joins, so they need no
    // lock.
    RunResult first, other;
    std::thread one([&] { first = Hoardex({"/il", big, listA}); });
    std::thread two([&] { other = Hoardex(second); });
    one.join();
    two.join();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(other.status, 0);
    EXPECT_NE(first.out.find(Summary(count)), std::string::npos) << first.out.substr(0, 2000);
    if (c.second.empty()) {
      EXPECT_NE(other.out.find(Summary(count)), std::string::npos) << other.out.substr(0, 2000);
      ExpectAllMembers(dir, big, {"a", "b"}, count);
    } else {
      // A rebuild or a single import prints no "Processed" summary, so the absence of an error is
      // checked instead.
      EXPECT_EQ(other.out.find("error"), std::string::npos) << other.out;
      ExpectAllMembers(dir, big, {"a"}, count);
    }
    // Only the import case has three parts; its member must have survived the batch written beside
    // it.
    if (c.second.size() == 3) {
      EXPECT_EQ(Hoardex({"/e", big, "single", dir / "single.out"}).status, 0);
      EXPECT_EQ(ReadFile(dir / "single.out"), "single member");
    }
    // Names beginning with '~' are working files; none may remain once both runs have ended.
    for (const auto& name : testsupport::ListDir(dir.path())) EXPECT_NE(name[0], '~') << name;
  }
}

// Runs that add to an archive not made yet: one makes it, the others wait
// for it and add to what it made; none is told the archive already exists.
TEST(Concurrency, RunsStartedTogetherOnANewArchiveAllAdd) {
  constexpr int kRuns = 8;
  // Which run comes first is up to the scheduler, so the race is repeated, each time in a fresh
  // folder without an archive.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ScratchDir dir;
    const std::string big = dir / "new.big";
    for (int i = 0; i < kRuns; ++i) {
      std::filesystem::create_directories(dir / ("f" + std::to_string(i)));
      WriteFile(dir / ("f" + std::to_string(i) + "/member" + std::to_string(i)), Data("f", i));
    }
    // Sized before the threads start, so that no element moves while a thread writes to its own.
    std::vector<RunResult> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
      // The index is captured by value because the loop changes it while earlier threads may still
      // be running.
      threads.emplace_back([&, i] { runs[i] = Hoardex({"/a", big, dir / ("f" + std::to_string(i))}); });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(runs[i].status, 0) << runs[i].out;
      EXPECT_EQ(runs[i].out.find("already exists"), std::string::npos) << runs[i].out;
    }
    const auto parsed = ParseBig(ReadFile(big));
    std::vector<std::string> names;
    for (const auto& entry : parsed.entries) names.push_back(entry.name);
    // The order in the archive depends on which run got in first, so names are compared sorted. A
    // lost member or one added twice still shows.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    // Already in sorted order only while the numbers have one digit; from 11 runs on, "member10"
    // would sort before "member2" and this list would need sorting too.
    for (int i = 0; i < kRuns; ++i) expected.push_back("member" + std::to_string(i));
    EXPECT_EQ(names, expected);
  }
}

// Holds a lock on the archive the way another run would.
class OtherRun {
 public:
  // Close-on-exec: a started run must not inherit the lock it waits for.
  OtherRun(const std::string& path, int how) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { ::flock(fd_, how); }
  // Where a case never calls Release, the lock lasts to the end of the loop body, after the run
  // has joined. That is how the sharing case shows that the reader did not need the lock to go.
  ~OtherRun() { Release(); }
  // Closing the descriptor gives up the flock. The -1 makes a second call, such as the
  // destructor's, do nothing.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(Concurrency, AChangeWaitsForOtherRunsAndSaysSoOnce) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string bytes = BigImage().Add("first", "one").Bytes();
  WriteFile(big, bytes);
  WriteFile(dir / "src", "new data");
  struct Case {
    const char* label;
    int held;                        // what the other run holds
    std::vector<std::string> args;   // this run
    bool waits;
  };
  const std::vector<Case> cases = {
      {"an import waits for a reader", LOCK_SH, {"/i", big, "first", dir / "src"}, true},
      {"an import waits for a writer", LOCK_EX, {"/i", big, "first", dir / "src"}, true},
      {"a reader waits for a writer", LOCK_EX, {"/e", big, "first", dir / "out"}, true},
      {"readers share", LOCK_SH, {"/e", big, "first", dir / "out"}, false},
  };
  const std::string waiting = "info: " + big + " is in use by another run of hoardex; waiting for it to finish\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Restores what an earlier import changed, before the lock is taken on the file.
    WriteFile(big, bytes);
    OtherRun other(big, c.held);
    RunResult run;
    bool finished = false;
    // Into a file, which the console library would fill in blocks: the
    // line must be there while the run waits.
    const std::string output = dir / "out.txt";
    // The shell takes the program path as $0 and the rest as "$@", so arguments keep their spaces.
    // With exec the program replaces the shell, and its exit status is the one returned.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > \"$OUTPUT\"", testsupport::HoardexPath()};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    testsupport::RunOptions options;
    options.env = {"OUTPUT=" + output};
    std::thread runner([&] {
      run = testsupport::Run("/bin/sh", shell, options);
      finished = true;
    });
    if (c.waits) {
      // Gives the run time to start, print its line and block. Until the release it must neither
      // end nor touch the archive.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      EXPECT_FALSE(finished);
      EXPECT_EQ(ReadFile(big), bytes);
      EXPECT_EQ(ReadFile(output), waiting);
      other.Release();
    }
    runner.join();
    // The shell sent the output to the file, so it is read back from there.
    run.out = ReadFile(output);
    EXPECT_EQ(run.status, 0);
    // True only if the output begins with the waiting line, which the sharing reader must not
    // print.
    EXPECT_EQ(run.out.rfind(waiting, 0) == 0, c.waits) << run.out;
    // First and last match coincide when there is one match, but also when there is none; the next
    // check rules out none.
    EXPECT_EQ(run.out.find("Successfully"), run.out.rfind("Successfully")) << run.out;
    EXPECT_NE(run.out.find("Successfully"), std::string::npos) << run.out;
  }
}

}  // namespace
