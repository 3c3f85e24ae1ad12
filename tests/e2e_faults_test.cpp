// Full disks, failing reads and killed processes, run through the real tool.
//
// A full disk is a limit on the size of the files the run may write. A disk
// that fails half way, and a kill at an exact moment, come from running the
// tool under ptrace: every system call that changes a file is counted, and
// the run is killed just before the n-th one, for every n; reads of the
// archive can be made to fail with EIO from the n-th one on, as a failing
// disk would.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fault_trace.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::LE32;
using testsupport::ListDir;
using testsupport::ParseBig;
using testsupport::Noise;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::Trace;
using testsupport::TraceOptions;
using testsupport::WriteFile;

// The listing lines of a run of "/l", without the note about unpacking.
struct Listed {
  int status;
  std::string lines;
};
Listed List(const std::string& big) {
  const auto run = Hoardex({"/l", big});
  std::string lines;
  std::size_t at = 0;
  while (at < run.out.size()) {
    std::size_t end = run.out.find('\n', at);
    end = end == std::string::npos ? run.out.size() : end + 1;
    const std::string line = run.out.substr(at, end - at);
    if (line.rfind("info: ", 0) != 0) lines += line;
    at = end;
  }
  return {run.status, lines};
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line;
  return all;
}

// Entries and their stored bytes, in directory order.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& e : ParseBig(bytes).entries) all.emplace_back(e.name, testsupport::EntryData(bytes, e));
  return all;
}

// ---------------------------------------------------------------------------
// A full disk: the run may not write past a file length.

struct FullDiskImport {
  const char* label;
  const char* name;
};

TEST(Fault, FullDiskDuringImportChangesNothing) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string image = BigImage().Add("a", Noise(100, 1)).Add("z", Noise(50, 2)).Bytes();
  WriteFile(dir / "large", Noise(5000, 3));
  RunOptions limited;
  limited.fileSizeLimit = static_cast<long long>(image.size()) + 1000;
  const std::vector<FullDiskImport> cases = {
      {"new entry at the end", "new"},
      {"replaced entry moved to the end", "a"},
      {"last block grown in place", "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(big, image);
    for (const bool pack : {false, true}) {
      std::vector<std::string> args = {"/i", big, c.name, dir / "large"};
      if (pack) args.push_back("/c");
      const auto run = Hoardex(args, limited);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, std::string(pack ? "info: Compressing " + (dir / "large") + "\r\n" : "") +
                             "error: Error while writing to " + big + "\r\nerror: Error while importing " +
                             (dir / "large") + " to " + c.name + "\r\n");
      EXPECT_EQ(ReadFile(big), image);
    }
  }
}

// In a batch only the line that did not fit fails; the lines around it are
// stored, and the summary counts it.
TEST(Fault, FullDiskFailsOnlyTheLineThatDoesNotFit) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string a = Noise(100, 1), z = Noise(50, 2);
  const std::string image = BigImage().Add("a", a).Add("z", z).Bytes();
  WriteFile(big, image);
  WriteFile(dir / "s1", Noise(40, 4));
  WriteFile(dir / "large", Noise(5000, 3));
  WriteFile(dir / "s2", Noise(30, 5));
  WriteFile(dir / "list", "one " + (dir / "s1") + "\r\nz " + (dir / "large") + "\r\ntwo " + (dir / "s2") + "\r\n");
  RunOptions limited;
  limited.fileSizeLimit = static_cast<long long>(image.size()) + 1000;
  const auto run = Hoardex({"/il", big, dir / "list"}, limited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Lines({"Successfully imported one to " + (dir / "s1") + "\n",
                            "error: Error while writing to " + big + "\r\n",
                            "error: Error while importing " + (dir / "large") + " to z\r\n",
                            "Successfully imported two to " + (dir / "s2") + "\n",
                            "Processed 3 files (2 sucessful, 1 failed)\n"}));
  const std::string after = ReadFile(big);
  EXPECT_EQ(Contents(after), (std::vector<std::pair<std::string, std::string>>{
                                 {"a", a}, {"z", z}, {"one", Noise(40, 4)}, {"two", Noise(30, 5)}}));
  EXPECT_EQ(ParseBig(after).archiveSizeLE, after.size());
}

TEST(Fault, FullDiskDuringRebuildKeepsTheArchive) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  BigImage image;
  for (int i = 0; i < 6; ++i) image.Add("e" + std::to_string(5 - i), Noise(700, i));
  const std::string bytes = image.Bytes();
  WriteFile(big, bytes);
  RunOptions limited;
  limited.fileSizeLimit = 2000;
  const auto run = Hoardex({"/r", big}, limited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "error: Error while writing to " + (dir / "~game.big") + "\r\n");
  EXPECT_EQ(ReadFile(big), bytes);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// A changed packed archive whose working file cannot be made final, or
// whose packed form does not fit: the packed archive keeps its content, and
// the message says where the changes are.
TEST(Fault, FullDiskWhileClosingAPackedArchiveKeepsIt) {
  struct Case {
    const char* label;
    std::int64_t firstOffset;  // at the padded directory end it has to move at close
    std::vector<std::string> closing;
  };
  const std::vector<Case> cases = {
      {"directory rewrite at close", 48,
       {"error: Error while writing to {work}\r\n", "critical: Fatal error while updating the fileheader of {work}\r\n",
        "error: {big} was left as it was. Uncompressed datas will still remain in {work}\r\n"}},
      // The packed form of noise is a little longer than the noise.
      {"packing back", 64,
       {"info: Compressing...\r\n",
        "error: Can't write {big}, the disk is full or failing. The changed archive remains uncompressed in "
        "{work}\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string work = dir / "~game.big";
    const std::string inner =
        BigImage().Add("a", Noise(40000, 1), c.firstOffset).Add("z", Noise(64, 2), c.firstOffset + 40000).Bytes();
    const std::string packed = StoredBlock(inner);
    WriteFile(big, packed);
    WriteFile(dir / "src", Noise(64, 3));
    RunOptions limited;
    limited.fileSizeLimit = static_cast<long long>(inner.size()) + 100;
    const auto run = Hoardex({"/i", big, "z", dir / "src"}, limited);
    EXPECT_EQ(run.status, 0);
    std::string expected = "info: " + big + " is packed and will be unpacked to " + work + "\r\n" +
                           "Successfully imported z to " + (dir / "src") + "\n";
    for (const auto& line : c.closing) expected += Replace(Replace(line, "{big}", big), "{work}", work);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(ReadFile(big), packed);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"game.big", "src", "~game.big"}));
    // The changes are where the message says.
    const Listed listed = List(work);
    EXPECT_EQ(listed.status, 0) << listed.lines;
    if (listed.status == 0) {
      EXPECT_EQ(Contents(ReadFile(work)), (std::vector<std::pair<std::string, std::string>>{
                                              {"a", Noise(40000, 1)}, {"z", Noise(64, 3)}}));
    }
  }
}

TEST(Fault, FullDiskWhileUnpackingRefusesToOpen) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string inner = BigImage().Add("a", Noise(4000, 1)).Bytes();
  const std::string packed = StoredBlock(inner);
  WriteFile(big, packed);
  RunOptions limited;
  limited.fileSizeLimit = 1000;
  const auto run = Hoardex({"/l", big}, limited);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "error: Error while writing to " + (dir / "~game.big") + "\r\n");
  EXPECT_EQ(ReadFile(big), packed);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// ---------------------------------------------------------------------------
// A disk that stops reading half way: from the n-th read of the archive on,
// every read fails with EIO, for every n.

TEST(Fault, ArchiveUnreadableHalfWayThroughExports) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "read failures are injected through x86-64 registers";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  BigImage image;
  std::string list;
  for (int i = 0; i < 8; ++i) {
    image.Add("e" + std::to_string(i), Noise(3000, i));
    list += "e" + std::to_string(i) + " " + (dir / ("out" + std::to_string(i))) + "\r\n";
  }
  const std::string bytes = image.Bytes();
  WriteFile(big, bytes);
  WriteFile(dir / "list", list);
  TraceOptions options;
  options.args = {"/el", big, dir / "list"};
  options.outputPath = dir / "console";
  options.failReadsOf = big;
  options.readsBeforeFailure = INT_MAX;
  const auto clean = Trace(options);
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.fileReads, 4);
  for (int n = 0; n <= clean.fileReads; ++n) {
    SCOPED_TRACE(n);
    for (int i = 0; i < 8; ++i) std::remove((dir / ("out" + std::to_string(i))).c_str());
    options.readsBeforeFailure = n;
    const auto run = Trace(options);
    EXPECT_EQ(ReadFile(big), bytes);
    if (run.status == 255) {
      // Failed while reading the directory: one error line, nothing else,
      // and a failed read is not passed off as a damaged record.
      EXPECT_EQ(run.out.rfind("error: ", 0), 0u) << run.out;
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      EXPECT_EQ(run.out.find("Entry "), std::string::npos) << run.out;
      continue;
    }
    ASSERT_EQ(run.status, 0);
    // Every line either succeeded with the whole entry, or said why not.
    std::string expected;
    int succeeded = 0;
    for (int i = 0; i < 8; ++i) {
      const std::string out = dir / ("out" + std::to_string(i));
      const std::string success = "Successfully exported e" + std::to_string(i) + " to " + out + "\n";
      if (run.out.find(success) != std::string::npos) {
        expected += success;
        ++succeeded;
        EXPECT_EQ(ReadFile(out), Noise(3000, i));
      } else {
        expected += "error: Error while reading from " + big + "\r\n";
      }
    }
    expected += "Processed 8 files (" + std::to_string(succeeded) + " sucessful, " + std::to_string(8 - succeeded) +
                " failed)\n";
    EXPECT_EQ(run.out, expected);
    if (run.failedReads > 0) {
      EXPECT_LT(succeeded, 8);
    }
  }
}

// Opening reads the header and the directory; a member's first bytes are
// read only when it is asked for. An export of one member of many, each far
// from the next, costs the same few reads as one of an archive of one
// member, while a listing reads every member's first bytes.
TEST(Fault, ExportingOneMemberReadsOnlyTheDirectoryAndThatMember) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  BigImage image;
  for (int i = 0; i < 64; ++i) image.Add("m" + std::to_string(i), Noise(40000, i));
  WriteFile(big, image.Bytes());
  TraceOptions options;
  options.outputPath = dir / "console";
  options.failReadsOf = big;
  options.readsBeforeFailure = INT_MAX;
  options.args = {"/e", big, "m40", dir / "out"};
  const auto exported = Trace(options);
  ASSERT_EQ(exported.status, 0) << exported.out;
  EXPECT_EQ(ReadFile(dir / "out"), Noise(40000, 40));
  options.args = {"/l", big};
  const auto listed = Trace(options);
  ASSERT_EQ(listed.status, 0);
  EXPECT_LE(exported.fileReads, 5);
  EXPECT_GE(listed.fileReads, 64);
}

// Root exports into a folder that another user owns. While the new file is
// written beside the destination, that user renames it away and puts a link
// to a root-only file under its name. What the replacement keeps of the
// destination (its owner and mode) is given to the file root wrote, never
// to whatever the name leads to: the linked file stays root's, unreadable to
// others, and the export fails rather than put the link in the
// destination's place.
TEST(Fault, ReplacingInAnotherUsersFolderGivesNothingAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as the victim beside an unprivileged user";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string home = dir / "home";
  const std::string secret = dir / "secret";
  const std::string out = home + "/out";
  WriteFile(big, BigImage().Add("m", "member").Bytes());
  WriteFile(secret, "root only");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  WriteFile(out, "old");
  ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chown(out.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

  TraceOptions options;
  options.args = {"/e", big, "m", out};
  options.outputPath = dir / "console";
  options.pauseAtWriteOf = home + "/~out";
  int racer = -1;
  options.whilePaused = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
      const bool swapped = dropped && ::rename((home + "/~out").c_str(), (home + "/taken").c_str()) == 0 &&
                           ::symlink(secret.c_str(), (home + "/~out").c_str()) == 0;
      ::_exit(swapped ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    racer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto run = Trace(options);
  ASSERT_EQ(racer, 0) << "the other user could not swap the name";
  struct stat st;
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(secret), "root only");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "error: Error while writing to " + out + "\r\n");
  EXPECT_EQ(ReadFile(out), "old");
  ASSERT_EQ(::lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A packed member larger than the pieces an export reads and writes: a
// failure at any of them is reported, and the destination keeps what it
// held; nothing is left beside it.
TEST(Fault, LargePackedExportFailingHalfWayKeepsTheDestination) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "failures are injected through x86-64 registers";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out";
  const std::string data = Noise(3000000, 7);
  const std::string bytes = BigImage().Add("m", StoredBlock(data)).Bytes();
  WriteFile(big, bytes);
  TraceOptions options;
  options.args = {"/e", big, "m", out};
  options.outputPath = dir / "console";
  options.failReadsOf = big;
  options.readsBeforeFailure = INT_MAX;
  options.failWritesOf = dir / "~out";
  options.writesBeforeFailure = INT_MAX;
  WriteFile(out, "old");
  const auto clean = Trace(options);
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(ReadFile(out), data);
  ASSERT_GT(clean.fileReads, 4);
  ASSERT_GT(clean.fileWrites, 2);
  const std::vector<std::string> kept = {"console", "game.big", "out"};
  for (const bool reads : {true, false}) {
    for (int n = 0; n < (reads ? clean.fileReads : clean.fileWrites); ++n) {
      SCOPED_TRACE(std::string(reads ? "reads" : "writes") + " failing from " + std::to_string(n));
      WriteFile(out, "old");
      TraceOptions failing = options;
      (reads ? failing.readsBeforeFailure : failing.writesBeforeFailure) = n;
      const auto run = Trace(failing);
      EXPECT_EQ(ReadFile(out), "old");
      EXPECT_EQ(ListDir(dir.path()), kept);
      EXPECT_EQ(run.out.find("Successfully exported"), std::string::npos) << run.out;
      if (run.status == 255) continue;  // the directory could not be read
      EXPECT_EQ(run.status, 0);
      const std::string error =
          reads ? "error: Error while reading from " + big + "\r\n" : "error: Error while writing to " + out + "\r\n";
      EXPECT_NE(run.out.find(error), std::string::npos) << run.out;
    }
  }
  EXPECT_EQ(ReadFile(big), bytes);
}

TEST(Fault, ArchiveUnreadableHalfWayThroughRebuild) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "read failures are injected through x86-64 registers";
  ScratchDir dir;
  const std::string big = dir / "game.big";
  BigImage image;
  for (int i = 0; i < 8; ++i) image.Add("e" + std::to_string(7 - i), Noise(3000, i));
  const std::string bytes = image.Bytes();
  TraceOptions options;
  options.args = {"/r", big};
  options.outputPath = dir / "console";
  options.failReadsOf = big;
  options.readsBeforeFailure = INT_MAX;
  WriteFile(big, bytes);
  const auto clean = Trace(options);
  ASSERT_EQ(clean.status, 0);
  const std::string rebuilt = ReadFile(big);
  int refused = 0, failed = 0;
  for (int n = 0; n < clean.fileReads; ++n) {
    SCOPED_TRACE(n);
    WriteFile(big, bytes);
    options.readsBeforeFailure = n;
    const auto run = Trace(options);
    EXPECT_EQ(ReadFile(big), bytes);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"console", "game.big"}));
    if (run.status == 255) {
      ++refused;
      EXPECT_EQ(run.out.rfind("error: ", 0), 0u) << run.out;
    } else {
      ++failed;
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, "error: Error while reading from " + big + "\r\n");
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_NE(rebuilt, bytes);
}

// ---------------------------------------------------------------------------
// A disk that stops writing half way, inside the file's current length as
// well: from the n-th write on, every write fails with EIO, for every n.
// Afterwards the archive opens, a member whose line printed its success line
// holds its new data and every other member its old data, and a failure is
// reported as one.

// Runs options once cleanly (then afterClean, when set), and again for every
// way the disk can fail half way through the writes to failWritesOf that the
// clean run made: one write failing (the disk recovers), and every write from
// the n-th on failing (it does not). reset puts the files back before each
// run; check looks at what each run did.
void ForEachWriteFailure(TraceOptions options, const std::function<void()>& reset,
                         const std::function<void(const testsupport::TraceResult&, int failing)>& check,
                         const std::function<void()>& afterClean = nullptr) {
  options.writesBeforeFailure = INT_MAX;
  reset();
  const auto clean = Trace(options);
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.fileWrites, 0);
  if (afterClean) afterClean();
  for (const int failing : {1, -1}) {
    for (int n = 0; n < clean.fileWrites; ++n) {
      SCOPED_TRACE(std::to_string(n) + (failing < 0 ? " and on" : " only"));
      reset();
      options.writesBeforeFailure = n;
      options.writesFailing = failing;
      check(Trace(options), failing);
    }
  }
}

struct WriteFailureCase {
  const char* label;
  std::vector<std::string> args;  // {big}, {dir} replaced
  std::string failing;            // the file whose writes fail: {big} or a working file
  std::string inPlace;            // a member whose new bytes go over its old ones
};

TEST(Fault, WritesFailingHalfWayLeaveEveryMemberOldOrNew) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "write failures are injected through x86-64 registers";
  const std::string grow = "a_name_long_enough_to_grow_the_directory_past_the_first_blocks";
  const std::vector<WriteFailureCase> cases = {
      {"replace the last member in place", {"/i", "{big}", "e3", "{dir}/new3"}, "{big}", "e3"},
      {"replace a member that is not last", {"/i", "{big}", "e0", "{dir}/new0"}, "{big}", ""},
      {"new member that moves blocks", {"/i", "{big}", grow, "{dir}/new9"}, "{big}", ""},
      {"batch", {"/il", "{big}", "{dir}/list"}, "{big}", "e3"},
      {"rebuild", {"/r", "{big}"}, "{dir}/~game.big", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    BigImage image;
    std::map<std::string, std::string> before, after;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "e" + std::to_string(i);
      before[name] = Noise(700 + 100 * i, i);
      image.Add(name, before[name]);
    }
    const std::string bytes = image.Bytes();
    for (const int i : {0, 3, 9}) WriteFile(dir / ("new" + std::to_string(i)), Noise(900, 50 + i));
    after["e0"] = Noise(900, 50);
    after["e3"] = Noise(900, 53);
    after[grow] = Noise(900, 59);
    WriteFile(dir / "list", "e0 " + (dir / "new0") + "\r\n" + grow + " " + (dir / "new9") + "\r\ne3 " + (dir / "new3") +
                                "\r\n");
    auto expand = [&](std::string text) { return Replace(Replace(text, "{big}", big), "{dir}", dir.path()); };
    TraceOptions options;
    for (const auto& a : c.args) options.args.push_back(expand(a));
    options.outputPath = dir / "console";
    options.failWritesOf = expand(c.failing);
    ForEachWriteFailure(
        options, [&] { WriteFile(big, bytes); },
        [&](const testsupport::TraceResult& run, int failing) {
          ASSERT_EQ(run.status, 0) << run.out;
          ASSERT_GT(run.failedWrites, 0);
          // The message says what failed.
          EXPECT_TRUE(run.out.find("error: Error while writing to ") != std::string::npos ||
                      run.out.find("warning: Error while clearing free space in ") != std::string::npos)
              << run.out;
          const Listed listed = List(big);
          ASSERT_EQ(listed.status, 0) << listed.lines;
          const std::string now = ReadFile(big);
          std::map<std::string, std::string> members;
          for (const auto& [name, data] : Contents(now)) members[name] = data;
          for (const auto& [name, data] : members) {
            const bool reported = run.out.find("Successfully imported " + name + " ") != std::string::npos;
            if (reported) {
              EXPECT_TRUE(data == after[name]) << name << " does not hold its new data: " << run.out;
            } else if (before.count(name) == 0) {
              ADD_FAILURE() << name << " is in the archive, but its import failed: " << run.out;
            } else if (failing > 0 || name != c.inPlace) {
              // Only a member written over its own old bytes, on a disk that
              // cannot even put them back, may hold a mix.
              EXPECT_TRUE(data == before[name]) << name << " does not hold its old data: " << run.out;
            }
          }
          for (const auto& [name, data] : before) EXPECT_EQ(members.count(name), 1u) << name;
          if (c.args[0] == "/r") {
            EXPECT_EQ(now, bytes);
          }
          for (const auto& name : ListDir(dir.path())) EXPECT_NE(name[0], '~') << name;
        });
  }
}

// /a into a new archive on a disk that fails half way, in the archive or in
// the copy that makes it compact, and into an existing one whose directory
// rewrite fails: every success line's member is in the archive with its
// bytes, even where the directory could not be written at all, the summary
// counts exactly those lines and sets the exit status, no message names a
// file the user never gave, and a new archive that got nothing goes again.
TEST(Fault, AddingToANewArchiveOnAFailingDisk) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "write failures are injected through x86-64 registers";
  struct Case {
    const char* label;
    std::vector<std::string> flags;
    const char* failing;
    long long fileSizeLimit;  // the last, largest file does not fit below it
    bool existing = false;    // an archive whose first block is in the growing directory's way
  };
  const std::vector<Case> cases = {
      {"unpacked, the archive", {}, "new.big", -1},
      {"unpacked, the compact copy after a file did not fit", {}, "~new.big", 100000},
      {"packed, the archive", {"/c"}, "new.big", -1},
      {"packed, the compact copy", {"/c"}, "~new.big", -1},
      {"an existing archive", {}, "new.big", -1, true},
  };
  const std::string old = Noise(500, 69);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string big = dir / "new.big";
    std::map<std::string, std::string> files;
    std::filesystem::create_directories(dir / "mod");
    for (int i = 0; i < 5; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      // The largest is written on its own, not with the others.
      files[name] = Noise(i == 4 ? 1200000 : 3000 + 500 * i, 70 + i) + std::string(2000, 'x');
      WriteFile(dir / ("mod/" + name), files[name]);
    }
    TraceOptions options;
    options.args = {"/a", big, dir / "mod"};
    options.args.insert(options.args.end(), c.flags.begin(), c.flags.end());
    options.outputPath = dir / "console";
    options.fileSizeLimit = c.fileSizeLimit;
    options.failWritesOf = dir / c.failing;
    options.writesBeforeFailure = INT_MAX;
    if (c.existing) WriteFile(big, BigImage().Add("old", old).Bytes());
    const auto clean = Trace(options);
    ASSERT_EQ(clean.status, c.fileSizeLimit < 0 ? 0 : 1) << clean.out;
    ASSERT_GT(clean.fileWrites, 0);
    for (const int failing : {1, -1}) {
      for (int n = 0; n < clean.fileWrites; ++n) {
        SCOPED_TRACE(std::to_string(n) + (failing < 0 ? " and on" : " only"));
        std::filesystem::remove(big);
        if (c.existing) WriteFile(big, BigImage().Add("old", old).Bytes());
        options.writesBeforeFailure = n;
        options.writesFailing = failing;
        const auto run = Trace(options);
        ASSERT_GT(run.failedWrites, 0);
        EXPECT_EQ(run.out.find('~'), std::string::npos) << run.out;
        for (const auto& name : ListDir(dir.path())) EXPECT_NE(name[0], '~') << name;
        if (run.status == 255) {
          // The empty archive itself could not be made.
          EXPECT_FALSE(testsupport::Exists(big)) << run.out;
          continue;
        }
        // The directory could not be written at all: said so, and the
        // archive still opens.
        const bool unwritten =
            run.out.find("critical: Fatal error while updating the fileheader of " + big) != std::string::npos;
        if (unwritten) {
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(Hoardex({"/l", big}).status, 0);
        }
        std::set<std::string> told;
        for (const auto& [name, data] : files) {
          if (run.out.find("Successfully imported " + name + " ") != std::string::npos) told.insert(name);
        }
        const std::string summary = "Processed 5 files (" + std::to_string(told.size()) + " sucessful, " +
                                    std::to_string(5 - told.size()) + " failed)\n";
        EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;
        EXPECT_EQ(run.status, told.size() == 5 && !unwritten ? 0 : 1) << run.out;
        if (told.empty() && (unwritten || c.existing)) continue;
        if (told.empty()) {
          EXPECT_FALSE(testsupport::Exists(big)) << run.out;
          EXPECT_NE(run.out.find("info: Removed " + big + " again: nothing was added to it\r\n"), std::string::npos)
              << run.out;
          continue;
        }
        std::filesystem::remove_all(dir / "back");
        const auto extracted = Hoardex({"/x", big, dir / "back"});
        ASSERT_EQ(extracted.status, 0) << extracted.out;
        std::set<std::string> members;
        for (const auto& name : ListDir(dir / "back")) {
          if (c.existing && name == "old") {
            EXPECT_TRUE(ReadFile(dir / "back/old") == old);
            continue;
          }
          members.insert(name);
          EXPECT_TRUE(ReadFile(dir / ("back/" + name)) == files[name]) << name;
        }
        EXPECT_EQ(members, told) << run.out;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Short of memory for real: a large archive under a limited address space.
// Where the directory just fits, a rebuild (which needs the new order and
// the new directory as well) runs out: it says so and leaves the archive as
// it was; an import either works or says so.

TEST(Fault, LimitedAddressSpaceReportsAndKeepsTheArchive) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  ScratchDir dir;
  const std::string big = dir / "game.big";
  constexpr int kMembers = 200000;
  BigImage image;
  for (int i = 0; i < kMembers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d\\%06d", i);
    image.Add(name, std::string(4, static_cast<char>('a' + i % 26)));
  }
  const std::string bytes = image.Bytes();
  WriteFile(big, bytes);
  WriteFile(dir / "src", "new member");

  // The smallest limit, to a megabyte, at which an export works.
  auto exports = [&](long long limit) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    const auto run = Hoardex({"/e", big, "d\\000007", dir / "out"}, options);
    return run.status == 0 && run.out.find("Successfully exported") != std::string::npos;
  };
  long long low = 8LL << 20, high = 4LL << 30;
  ASSERT_TRUE(exports(high));
  ASSERT_FALSE(exports(low));
  while (high - low > (1LL << 20)) {
    const long long mid = low + (high - low) / 2;
    (exports(mid) ? high : low) = mid;
  }
  RunOptions tight;
  tight.addressSpaceLimit = low;
  const auto opening = Hoardex({"/e", big, "d\\000007", dir / "out"}, tight);
  EXPECT_NE(opening.out.find("Not enough memory"), std::string::npos) << opening.out;

  RunOptions limited;
  limited.addressSpaceLimit = high;
  const auto rebuild = Hoardex({"/r", big}, limited);
  EXPECT_EQ(rebuild.status, 0);
  EXPECT_EQ(rebuild.out, "error: Not enough memory to rebuild " + big + "\r\n");
  EXPECT_EQ(ReadFile(big), bytes);

  const auto import = Hoardex({"/i", big, "extra", dir / "src"}, limited);
  EXPECT_EQ(import.status, 0);
  const bool imported = import.out.find("Successfully imported extra") != std::string::npos;
  if (!imported) {
    EXPECT_NE(import.out.find("Not enough memory"), std::string::npos) << import.out;
  }
  const auto listing = Hoardex({"/e", big, "extra", dir / "extra.out"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.out.find("Successfully exported") != std::string::npos, imported) << listing.out;
  for (const auto& name : ListDir(dir.path())) EXPECT_NE(name[0], '~') << name;
#endif
}

// ---------------------------------------------------------------------------
// Killed at every point: before each call that changes a file, in turn.

int FileChanges(const std::vector<std::string>& args) {
  TraceOptions options;
  options.args = args;
  options.outputPath = "/dev/null";
  const auto run = Trace(options);
  EXPECT_EQ(run.status, 0);
  return run.changes;
}

void KillBefore(const std::vector<std::string>& args, int change) {
  TraceOptions options;
  options.args = args;
  options.outputPath = "/dev/null";
  options.killBefore = change;
  EXPECT_TRUE(Trace(options).killed);
}

// Leaves only the named files in the folder.
void Keep(const ScratchDir& dir, const std::set<std::string>& names) {
  for (const auto& name : ListDir(dir.path())) {
    if (names.count(name) == 0) std::remove((dir / name).c_str());
  }
}

// Once the next run has opened the archive, nothing a killed run was
// working on is left beside it.
void ExpectNothingLeftBeside(const ScratchDir& dir, const std::set<std::string>& kept) {
  for (const auto& name : ListDir(dir.path())) EXPECT_EQ(kept.count(name), 1u) << name;
}

// An archive's members as the tool itself reads them (plain or packed): the
// listing's names, each exported. Empty with status 255 when it does not open.
struct Members {
  int status = 0;
  std::map<std::string, std::string> data;
};
Members ReadMembers(const ScratchDir& dir, const std::string& big) {
  Members members;
  const auto listing = Hoardex({"/l", big});
  members.status = listing.status;
  std::string list;
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < listing.out.size()) {
    const std::size_t end = listing.out.find('\n', at);
    const std::string line = listing.out.substr(at, end - at);
    at = end + 1;
    if (line.rfind("info: ", 0) == 0) continue;
    std::string name = line.substr(0, line.rfind(" - ", line.rfind(" - ") - 1));
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
    list += "\"" + name + "\" \"" + (dir / ("member." + std::to_string(names.size()))) + "\"\r\n";
  }
  WriteFile(dir / "members.lst", list);
  Hoardex({"/el", big, dir / "members.lst"});
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string out = dir / ("member." + std::to_string(i + 1));
    members.data[names[i]] = testsupport::Exists(out) ? ReadFile(out) : "<does not export>";
    std::remove((dir / ("member." + std::to_string(i + 1))).c_str());
  }
  std::remove((dir / "members.lst").c_str());
  return members;
}

struct KillCase {
  const char* label;
  std::function<void(const ScratchDir&)> setup;  // writes game.big and the inputs
  std::vector<std::string> args;                 // {big}, {dir} replaced
};

// Kills the run before each file change in turn. Afterwards the archive
// opens, and every member holds its old data or the data the whole run gives
// it; a member that is new may be missing, none may appear from nowhere.
void ExpectEveryKillLeavesOldOrNew(const KillCase& c) {
  SCOPED_TRACE(c.label);
  ScratchDir dir;
  const std::string big = dir / "game.big";
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(Replace(Replace(a, "{big}", big), "{dir}", dir.path()));
  c.setup(dir);
  const std::vector<std::string> written = ListDir(dir.path());
  const std::set<std::string> inputs(written.begin(), written.end());
  const Members before = ReadMembers(dir, big);
  ASSERT_EQ(before.status, 0);
  const int changes = FileChanges(args);
  const Members after = ReadMembers(dir, big);
  ASSERT_NE(before.data, after.data);
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(changes));
    Keep(dir, {});
    c.setup(dir);
    KillBefore(args, k);
    const Members now = ReadMembers(dir, big);
    ASSERT_EQ(now.status, 0);
    // A second name (hard link) sees the same file.
    if (inputs.count("other.big") != 0) {
      EXPECT_EQ(ReadFile(dir / "other.big"), ReadFile(big));
    }
    for (const auto& [name, data] : now.data) {
      const bool old = before.data.count(name) != 0 && before.data.at(name) == data;
      const bool changed = after.data.count(name) != 0 && after.data.at(name) == data;
      EXPECT_TRUE(old || changed) << name;
    }
    for (const auto& [name, data] : before.data) {
      if (after.data.count(name) != 0) {
        EXPECT_EQ(now.data.count(name), 1u) << name;
      }
    }
    ExpectNothingLeftBeside(dir, inputs);
  }
}

TEST(Fault, KilledFirstImportsLeaveAnArchiveThatOpens) {
  const std::string empty = "BIGF" + testsupport::LE32(16) + testsupport::BE32(0) + testsupport::BE32(16);
  auto sources = [](const ScratchDir& dir) {
    WriteFile(dir / "large", Noise(20000, 7));
    WriteFile(dir / "text", std::string(30000, 't') + "end");
  };
  const std::vector<KillCase> cases = {
      {"first member of an empty archive", [&](const ScratchDir& d) { WriteFile(d / "game.big", empty); sources(d); },
       {"/i", "{big}", "data\\large.bin", "{dir}/large"}},
      {"first member packed", [&](const ScratchDir& d) { WriteFile(d / "game.big", empty); sources(d); },
       {"/i", "{big}", "data\\text.txt", "{dir}/text", "/c"}},
      {"first member of an empty packed archive",
       [&](const ScratchDir& d) { WriteFile(d / "game.big", StoredBlock(empty)); sources(d); },
       {"/i", "{big}", "data\\text.txt", "{dir}/text", "/c"}},
  };
  for (const auto& c : cases) ExpectEveryKillLeavesOldOrNew(c);
}

void WriteMod(const ScratchDir& dir) {
  std::filesystem::create_directories(dir / "mod/data");
  std::filesystem::create_directories(dir / "mod/gui");
  WriteFile(dir / "mod/data/e2", Noise(2500, 31));  // replaces a member
  WriteFile(dir / "mod/data/new1", Noise(700, 32));
  WriteFile(dir / "mod/gui/new2", std::string(4000, 'g'));
  WriteFile(dir / "mod/long_enough_a_name_to_grow_the_directory_into_the_first_block", Noise(300, 33));
}

TEST(Fault, KilledAddsLeaveOldOrNewMembers) {
  auto existing = [](const ScratchDir& d) {
    BigImage image;
    for (int i = 0; i < 4; ++i) image.Add("data\\e" + std::to_string(i), Noise(400 + 50 * i, i));
    WriteFile(d / "game.big", image.Bytes());
    WriteMod(d);
  };
  ExpectEveryKillLeavesOldOrNew({"folder into an archive", existing, {"/a", "{big}", "{dir}/mod"}});
  ExpectEveryKillLeavesOldOrNew({"folder into an archive, packed", existing, {"/a", "{big}", "{dir}/mod", "/c"}});

  // A new archive: killed, it is missing or it opens (empty or whole).
  ScratchDir dir;
  WriteMod(dir);
  const std::string big = dir / "game.big";
  const std::vector<std::string> args = {"/a", big, dir / "mod"};
  const int changes = FileChanges(args);
  const Members whole = ReadMembers(dir, big);
  ASSERT_EQ(whole.data.size(), 4u);
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(changes));
    Keep(dir, {"mod"});
    KillBefore(args, k);
    if (!testsupport::Exists(big)) {
      // The next run is the same /a, which makes it.
      EXPECT_EQ(Hoardex(args).status, 0);
      ExpectNothingLeftBeside(dir, {"game.big", "mod"});
      continue;
    }
    const Members now = ReadMembers(dir, big);
    ASSERT_EQ(now.status, 0);
    EXPECT_TRUE(now.data.empty() || now.data == whole.data);
    ExpectNothingLeftBeside(dir, {"game.big", "mod"});
  }
}

TEST(Fault, KilledDeletesAndRenamesLeaveOldOrNewMembers) {
  auto archive = [](bool packed) {
    return [packed](const ScratchDir& d) {
      BigImage image;
      for (int i = 0; i < 6; ++i) image.Add("data\\e" + std::to_string(i), Noise(300 + 40 * i, i));
      WriteFile(d / "game.big", packed ? StoredBlock(image.Bytes()) : image.Bytes());
    };
  };
  const std::string longName(200, 'r');
  const std::vector<KillCase> cases = {
      {"delete", archive(false), {"/d", "{big}", "data\\e1", "*e4"}},
      {"rename", archive(false), {"/rn", "{big}", "data\\e2", longName}},
      {"delete in a packed archive", archive(true), {"/d", "{big}", "data\\e0"}},
      {"rename in a packed archive", archive(true), {"/rn", "{big}", "data\\e5", longName}},
      {"delete in a packed archive of two names",
       [&](const ScratchDir& d) {
         archive(true)(d);
         ASSERT_EQ(::link((d / "game.big").c_str(), (d / "other.big").c_str()), 0);
       },
       {"/d", "{big}", "data\\e3"}},
  };
  for (const auto& c : cases) ExpectEveryKillLeavesOldOrNew(c);
}

// Six members, the first block right behind the directory, so that a longer
// name makes the directory grow over it.
std::string SixMembers() {
  BigImage image;
  for (int i = 0; i < 6; ++i) image.Add("data\\e" + std::to_string(i), Noise(300 + 40 * i, i));
  return image.Bytes();
}

std::map<std::string, std::string> MemberMap(const std::string& bytes) {
  std::map<std::string, std::string> all;
  for (const auto& [name, data] : Contents(bytes)) all[name] = data;
  return all;
}

// A disk that fails half way through a change made in place: from the n-th
// write of the archive on, one write or every write fails. Once the archive
// is opened again it holds its old members, or its new ones when the run
// said it succeeded.
TEST(Fault, WritesFailingHalfWayThroughAChangeInPlace) {
  if (!testsupport::kCanInjectFailures) GTEST_SKIP() << "write failures are injected through x86-64 registers";
  const std::vector<std::vector<std::string>> cases = {
      {"/d", "{big}", "data\\e1", "*e4"},
      {"/rn", "{big}", "data\\e2", std::string(200, 'r')},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string old = SixMembers();
    TraceOptions options;
    for (const auto& a : args) options.args.push_back(Replace(a, "{big}", big));
    options.outputPath = dir / "console";
    options.failWritesOf = big;
    const std::map<std::string, std::string> before = MemberMap(old);
    std::map<std::string, std::string> after;
    ForEachWriteFailure(
        options, [&] { WriteFile(big, old); },
        [&](const testsupport::TraceResult& run, int) {
          ASSERT_GT(run.failedWrites, 0);
          EXPECT_NE(run.out.find(" while "), std::string::npos) << run.out;
          const bool succeeded = run.out.find("Successfully ") != std::string::npos;
          ASSERT_EQ(List(big).status, 0);
          EXPECT_EQ(MemberMap(ReadFile(big)), succeeded ? after : before) << run.out;
          EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"console", "game.big"}));
        },
        [&] {
          after = MemberMap(ReadFile(big));
          ASSERT_NE(before, after);
        });
  }
}

// A full disk while the journal is written: the archive is not touched.
TEST(Fault, FullDiskWhileTheJournalIsWrittenChangesNothing) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/d", "data\\e1"}, "Deleted 0 members\n"},
      {{"/rn", "data\\e2", "x"}, ""},
  };
  for (const auto& [args, summary] : cases) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string old = SixMembers();
    WriteFile(big, old);
    RunOptions limited;
    limited.fileSizeLimit = 100;
    std::vector<std::string> full = {args[0], big};
    full.insert(full.end(), args.begin() + 1, args.end());
    const auto run = Hoardex(full, limited);
    EXPECT_EQ(run.out, "error: Error while writing to " + big + "-journal\r\n" + summary);
    EXPECT_EQ(ReadFile(big), old);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  }
}

// A change stopped half way leaves its journal: a run that may not write the
// archive refuses to show it, the next run that may puts it back.
TEST(Fault, AHalfChangedArchiveIsPutBackBeforeAnyoneReadsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to read as a user who may not write the archive";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string big = dir / "game.big";
  const std::string journal = big + "-journal";
  const std::string old = SixMembers();
  WriteFile(big, old);
  const Listed oldListing = List(big);
  const std::vector<std::string> args = {"/rn", big, "data\\e2", std::string(200, 'r')};
  const int changes = FileChanges(args);
  std::string half;
  for (int k = 1; k <= changes && half.empty(); ++k) {
    Keep(dir, {});
    WriteFile(big, old);
    ::chmod(big.c_str(), 0644);
    KillBefore(args, k);
    if (testsupport::Exists(journal) && ReadFile(big) != old) half = ReadFile(big);
  }
  ASSERT_FALSE(half.empty());
  const std::string saved = ReadFile(journal);

  RunOptions nobody;
  nobody.unprivileged = true;
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"/l", big}, {"/t", big}, {"/x", big, dir / "out"}}) {
    SCOPED_TRACE(command[0]);
    const auto refused = Hoardex(command, nobody);
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out,
              "error: " + big +
                  " was left half changed by a run that stopped; a run that may write it puts it back from " + journal +
                  "\r\n");
    EXPECT_EQ(ReadFile(big), half);
    EXPECT_EQ(ReadFile(journal), saved);
  }

  const auto listed = Hoardex({"/l", big});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "info: " + big + " was left half changed by a run that stopped; it is put back as it was\r\n" +
                            oldListing.lines);
  EXPECT_EQ(ReadFile(big), old);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// Whatever replaces or changes an archive keeps what the user gave it: its
// other names (hard links), its extended attributes and its access control
// list (kept as one).
TEST(Replacing, KeepsOtherNamesExtendedAttributesAndAccessLists) {
  // version 2; the owner rw, user 65534 r, the group r, the mask r, others nothing
  std::string acl = LE32(2);
  for (const auto& [tag, perm, id] : std::vector<std::tuple<int, int, std::uint32_t>>{{0x01, 6, 0xFFFFFFFF},
                                                                                      {0x02, 4, 65534},
                                                                                      {0x04, 4, 0xFFFFFFFF},
                                                                                      {0x10, 4, 0xFFFFFFFF},
                                                                                      {0x20, 0, 0xFFFFFFFF}}) {
    acl += std::string{static_cast<char>(tag), 0, static_cast<char>(perm), 0} + LE32(static_cast<std::int32_t>(id));
  }
  struct Case {
    bool packed;
    bool linked;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {false, false, {"/r", "{big}"}},
      {false, true, {"/r", "{big}"}},
      {false, true, {"/d", "{big}", "data\\e1"}},
      {false, true, {"/rn", "{big}", "data\\e1", "x"}},
      {true, false, {"/rn", "{big}", "data\\e1", "x"}},
      {true, true, {"/i", "{big}", "new", "{big}"}},
  };
  for (const auto& [packed, linked, args] : cases) {
    SCOPED_TRACE(args[0] + (packed ? " packed" : "") + (linked ? " linked" : ""));
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string old = packed ? StoredBlock(SixMembers()) : SixMembers();
    WriteFile(big, old);
    if (linked) {
      ASSERT_EQ(::link(big.c_str(), (dir / "other.big").c_str()), 0);
    }
    if (::setxattr(big.c_str(), "user.origin", "mod kit", 7, 0) != 0 ||
        ::setxattr(big.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "the file system keeps no extended attributes or access lists";
    }
    std::vector<std::string> full;
    for (const auto& a : args) full.push_back(Replace(a, "{big}", big));
    const auto run = Hoardex(full);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string now = ReadFile(big);
    EXPECT_TRUE(now != old);
    if (linked) {
      EXPECT_TRUE(ReadFile(dir / "other.big") == now);
    }
    char value[64] = {};
    EXPECT_EQ(::getxattr(big.c_str(), "user.origin", value, sizeof value), 7);
    EXPECT_STREQ(value, "mod kit");
    std::string kept(acl.size() + 16, '\0');
    const ssize_t got = ::getxattr(big.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    EXPECT_EQ(kept.substr(0, got < 0 ? 0 : static_cast<std::size_t>(got)), acl);
  }
}

// The directory of an existing archive is written once for a folder, not
// once a file as a list file's new members are.
TEST(Fault, AddingWritesTheDirectoryOnce) {
  ScratchDir dir;
  WriteFile(dir / "game.big", BigImage().Add("first", Noise(3000, 1)).Bytes());
  std::filesystem::create_directories(dir / "mod");
  std::string list;
  for (int i = 0; i < 30; ++i) {
    WriteFile(dir / ("mod/f" + std::to_string(100 + i)), Noise(100, 40 + i));
    list += "f" + std::to_string(100 + i) + " " + (dir / ("mod/f" + std::to_string(100 + i))) + "\r\n";
  }
  WriteFile(dir / "list", list);
  auto writes = [&](const std::vector<std::string>& args) {
    WriteFile(dir / "game.big", BigImage().Add("first", Noise(3000, 1)).Bytes());
    TraceOptions options;
    options.args = args;
    options.outputPath = dir / "console";
    options.failWritesOf = dir / "game.big";
    options.writesBeforeFailure = INT_MAX;
    return Trace(options).fileWrites;
  };
  const int byFolder = writes({"/a", dir / "game.big", dir / "mod"});
  const int byList = writes({"/il", dir / "game.big", dir / "list"});
  // A write a member and a few for the directory, against several a member.
  EXPECT_LE(byFolder, 30 + 8);
  EXPECT_GT(byList, 2 * 30);
}

// An archive of two names (a hard link) is rebuilt where it lies, behind a
// journal, so that both names see the result; the next open of one that was
// stopped puts it back.
TEST(Fault, KilledRebuildLeavesTheOldOrTheNewArchive) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "two names" : "one name");
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string other = dir / "other.big";
    BigImage image;
    for (int i = 0; i < 40; ++i) {
      const int key = (i * 17) % 40;  // out of name order
      image.Add("data\\file" + std::to_string(key), Noise(100 + (key * 733) % 4000, key));
    }
    const std::string old = image.Bytes();
    auto setup = [&] {
      Keep(dir, {});
      WriteFile(big, old);
      if (linked) {
        ASSERT_EQ(::link(big.c_str(), other.c_str()), 0);
      }
    };
    setup();
    const Listed oldListing = List(big);
    const std::vector<std::string> args = {"/r", big};
    const int changes = FileChanges(args);
    const std::string rebuilt = ReadFile(big);
    ASSERT_NE(rebuilt, old);
    if (linked) {
      EXPECT_EQ(ReadFile(other), rebuilt);
    }
    const Listed newListing = List(big);
    ASSERT_GT(changes, 10);
    for (int k = 1; k <= changes; ++k) {
      SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(changes));
      setup();
      KillBefore(args, k);
      const Listed listed = List(big);
      const std::string after = ReadFile(big);
      EXPECT_TRUE(after == old || after == rebuilt);
      EXPECT_EQ(listed.status, 0);
      EXPECT_EQ(listed.lines, after == rebuilt ? newListing.lines : oldListing.lines);
      if (linked) {
        EXPECT_EQ(ReadFile(other), after);
      }
      ExpectNothingLeftBeside(dir, {"game.big", "other.big"});
      // Run again, it ends where the whole run would have.
      EXPECT_EQ(Hoardex(args).out, "");
      EXPECT_EQ(ReadFile(big), rebuilt);
    }
  }
}

TEST(Fault, KilledBatchOnAPackedArchiveLeavesTheOldOrTheNewArchive) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  BigImage image;
  for (int i = 0; i < 10; ++i) image.Add("e" + std::to_string(i), Noise(500 + 97 * i, i));
  const std::string old = StoredBlock(image.Bytes());
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"e3", Noise(3000, 20)},         {"new_entry_one", Noise(200, 21)}, {"e9", Noise(4000, 22)},
      {"packs_well", std::string(5000, 'q')}, {"e0", Noise(50, 23)},     {"new_entry_two", Noise(900, 24)},
  };
  std::string list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string src = dir / ("s" + std::to_string(i));
    WriteFile(src, lines[i].second);
    list += lines[i].first + " " + src + (lines[i].first == "packs_well" ? " /c" : "") + "\r\n";
  }
  WriteFile(dir / "list", list);
  std::set<std::string> inputs = {"game.big", "list"};
  for (std::size_t i = 0; i < lines.size(); ++i) inputs.insert("s" + std::to_string(i));

  WriteFile(big, old);
  const Listed oldListing = List(big);
  const std::vector<std::string> args = {"/il", big, dir / "list"};
  const int changes = FileChanges(args);
  const std::string changed = ReadFile(big);
  ASSERT_NE(changed, old);
  const Listed newListing = List(big);
  ASSERT_GT(changes, 10);
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(changes));
    Keep(dir, inputs);
    WriteFile(big, old);
    KillBefore(args, k);
    const std::string after = ReadFile(big);
    EXPECT_TRUE(after == old || after == changed);
    const Listed listed = List(big);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.lines, after == changed ? newListing.lines : oldListing.lines);
    ExpectNothingLeftBeside(dir, inputs);
  }
}

}  // namespace

namespace {

// A new entry whose record pushes the directory into the first block: the
// block has to move to the end of the file, and that is what does not fit.
// Afterwards the archive must still open with every entry it had.
TEST(Fault, FullDiskDuringDirectoryRewriteKeepsTheArchive) {
  // Two lengths: the old archiveSize field, read against a longer file,
  // must not make the header invalid whatever its bytes are.
  for (const std::size_t first : {500u, 560u}) {
    SCOPED_TRACE(first);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string image = BigImage().Add("a", Noise(first, 1)).Add("z", Noise(50, 2)).Bytes();
    const auto before = Contents(image);
    WriteFile(big, image);
    const std::string name = "a_name_long_enough_to_grow_the_directory";
    WriteFile(dir / "small", Noise(10, 3));
    RunOptions limited;
    limited.fileSizeLimit = static_cast<long long>(image.size()) + 10 + 200;
    const auto run = Hoardex({"/i", big, name, dir / "small"}, limited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Lines({"error: Error while writing to " + big + "\r\n",
                              "critical: Fatal error while updating the fileheader of " + big + "\r\n",
                              "error: Error while importing " + (dir / "small") + " to " + name + "\r\n"}));
    const Listed listed = List(big);
    EXPECT_EQ(listed.status, 0) << listed.lines;
    if (listed.status == 0) {
      EXPECT_EQ(Contents(ReadFile(big)), before);
    }
  }
}

TEST(Fault, ArchiveUnreadableHalfWayThroughDirectoryRewriteKeepsTheArchive) {
  for (const std::size_t first : {500u, 560u}) {
    SCOPED_TRACE(first);
    ScratchDir dir;
    const std::string big = dir / "game.big";
    const std::string image = BigImage().Add("a", Noise(first, 1)).Add("z", Noise(50, 2)).Bytes();
    const auto before = Contents(image);
    const std::string name = "a_name_long_enough_to_grow_the_directory";
    WriteFile(dir / "small", Noise(10, 3));
    TraceOptions options;
    options.args = {"/i", big, name, dir / "small"};
    options.outputPath = dir / "console";
    options.failReadsOf = big;
    options.readsBeforeFailure = INT_MAX;
    WriteFile(big, image);
    const auto clean = Trace(options);
    for (int n = 0; n < clean.fileReads; ++n) {
      SCOPED_TRACE(n);
      WriteFile(big, image);
      options.readsBeforeFailure = n;
      const auto run = Trace(options);
      if (run.status == 255) continue;  // failed at open
      // Reads that glibc makes while seeking may fail without harm; what
      // the output says must match what the archive holds.
      const bool success = run.out.find("Successfully") != std::string::npos;
      const Listed listed = List(big);
      EXPECT_EQ(listed.status, 0) << run.out << listed.lines;
      if (listed.status == 0) {
        auto expected = before;
        if (success) expected.emplace_back(name, Noise(10, 3));
        EXPECT_EQ(Contents(ReadFile(big)), expected) << run.out;
      }
    }
  }
}

TEST(Fault, KilledBatchOnAPlainArchiveKeepsEveryEntryItIsNotWriting) {
  for (const bool unlucky : {false, true}) {
    SCOPED_TRACE(unlucky ? "old length with a small low byte" : "old length with a large low byte");
    ScratchDir dir;
    const std::string big = dir / "game.big";
    BigImage image;
    for (int i = 0; i < 8; ++i) image.Add("e" + std::to_string(i), Noise(300 + 200 * i, i));
    image.MinLength(unlucky ? 0x2010 : 0x1FB0);
    const std::string old = image.Bytes();
    const std::string grow = "a_rather_long_new_entry_name_that_grows_the_directory";
    const std::vector<std::tuple<std::string, std::string, bool>> lines = {
        {"e2", Noise(5000, 101), false},  // to the end of the file
        {"e2", Noise(6000, 102), false},  // now the last block: grows in place
        {grow, Noise(100, 103), false},   // the rewrite moves e0 out of the way
        {"e5", std::string(3000, 'q'), true},  // packed, into the gap at its own place
        {"e1", Noise(50, 105), false},
    };
    std::string list;
    std::set<std::string> inputs = {"game.big", "list"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string src = "s" + std::to_string(i);
      WriteFile(dir / src, std::get<1>(lines[i]));
      inputs.insert(src);
      list += std::get<0>(lines[i]) + " " + (dir / src) + (std::get<2>(lines[i]) ? " /c" : "") + "\r\n";
    }
    WriteFile(dir / "list", list);
    WriteFile(big, old);
    const std::vector<std::string> args = {"/il", big, dir / "list"};
    const int changes = FileChanges(args);
    const auto final = Contents(ReadFile(big));
    // Every content each entry may show: before the batch, and after each line.
    std::map<std::string, std::set<std::string>> allowed;
    for (const auto& [name, data] : Contents(old)) allowed[name].insert(data);
    for (const auto& [name, data] : final) allowed[name].insert(data);
    for (const auto& [name, data, pack] : lines) {
      if (!pack) allowed[name].insert(data);
    }
    for (int k = 1; k <= changes; ++k) {
      SCOPED_TRACE("killed before file change " + std::to_string(k) + " of " + std::to_string(changes));
      Keep(dir, inputs);
      WriteFile(big, old);
      KillBefore(args, k);
      const Listed listed = List(big);
      EXPECT_EQ(listed.status, 0) << Hoardex({"/l", big}).out;
      if (listed.status != 0) continue;
      std::vector<std::string> torn;
      for (const auto& [name, data] : Contents(ReadFile(big))) {
        if (allowed[name].count(data) == 0) torn.push_back(name);
      }
      // Only the entry being written may hold a mix, and only one.
      EXPECT_LE(torn.size(), 1u);
      for (const auto& name : torn) EXPECT_TRUE(name == "e2" || name == "e5") << name << " holds neither old nor new data";
    }
  }
}

}  // namespace

namespace {

// Packed, one byte makes a 7-byte block; readers take blocks under 8 bytes
// for plain data, so the export must still give the one byte back.
TEST(Fault, PackedImportOfOneByteExportsThatByte) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "alpha").Bytes());
  WriteFile(dir / "one", "#");
  EXPECT_EQ(Hoardex({"/i", big, "one", dir / "one", "/c"}).status, 0);
  const auto run = Hoardex({"/e", big, "one", dir / "back"});
  EXPECT_EQ(run.out.find("Successfully exported"), 0u) << run.out;
  EXPECT_EQ(ReadFile(dir / "back"), "#");
}

// An empty record may point into the directory area (offset 16 here); data
// imported into it must not be written over the directory.
TEST(Fault, ImportIntoABlockInsideTheDirectoryKeepsTheData) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string name = "xxxxxxxxxxxxxx1";
  WriteFile(big, "BIGF" + testsupport::LE32(40) + testsupport::BE32(1) + testsupport::BE32(16) +
                     testsupport::BE32(16) + testsupport::BE32(0) + name + std::string(1, '\0'));
  WriteFile(dir / "src", "#B");
  EXPECT_EQ(Hoardex({"/i", big, name, dir / "src"}).out, "Successfully imported " + name + " to " + (dir / "src") + "\n");
  EXPECT_EQ(Hoardex({"/e", big, name, dir / "back"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "back"), "#B");
}

}  // namespace
