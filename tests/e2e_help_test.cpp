// Asking hoardex for help or its version, as opposed to getting a command line wrong.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::Hoardex;
using testsupport::RunOptions;
using testsupport::ScratchDir;

const std::string kBanner = testsupport::kBanner;
const std::string kUsage = testsupport::kUsage;

// One command line with all that is expected of it. Both tests below walk the same table, so a new
// row must state the output as well as whether a key is read.
struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  bool waitsForKey;
  // Rows that leave this out expect standard error to stay empty.
  std::string err = "";  // what was wrong, said before the usage
};

// Only the exact words ask; look-alikes stay wrong command lines.
const Case kCases[] = {
    {{"--help"}, 0, kUsage, false},
    {{"-h"}, 0, kUsage, false},
    {{"/?"}, 0, kUsage, false},
    {{"--help", "game.big", "whatever"}, 0, kUsage, false},
    {{"--version"}, 0, kBanner, false},
    {{"--version", "/l", "game.big"}, 0, kBanner, false},
    {{"--HELP"}, 255, kUsage, true, "error: --HELP is no command\n"},
    {{"-help"}, 255, kUsage, true, "error: -help is no command\n"},
    {{"/h"}, 255, kUsage, true, "error: /h is no command\n"},
    {{"-v"}, 255, kUsage, true, "error: -v is no command\n"},
    {{"/l", "--help"}, 255, "error: Can't open --help for reading\r\n", false,
     "info: --help: " + std::string(testsupport::kNoSuchFile) + "\r\n"},
};

std::string Describe(const std::vector<std::string>& args) {
  std::string text = "hoardex";
  for (const auto& arg : args) text += " " + arg;
  return text;
}

TEST(Help, AnsweredOnStandardOutput) {
  ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c.args));
    RunOptions options;
    options.cwd = dir.path();
    // The mistaken command lines read a key before they end, so each run is given one line feed.
    options.input = "\n";
    const auto run = Hoardex(c.args, options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

#ifndef _WIN32
// Whether the run read its standard input: given a regular file, the file's
// offset, shared with the child, moves only if the child read from it.
bool ReadsStandardInput(const std::vector<std::string>& args, const std::string& folder) {
  const std::string input = folder + "/key";
  // The file must hold bytes: at the end of an empty file a read leaves the offset at 0, the same
  // as no read at all.
  testsupport::WriteFile(input, "\nmore keys\n");
  const int in = ::open(input.c_str(), O_RDONLY);
  const int out = ::open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0) throw std::runtime_error("cannot open the child's standard files");
  std::vector<std::string> argv = {testsupport::HoardexPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    // execv wants a null-terminated array of pointers. They point into the strings of argv, which
    // must not change from here on.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (::chdir(folder.c_str()) == 0) ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Taken only after waitpid, when the child can no longer move the offset.
  const off_t offset = ::lseek(in, 0, SEEK_CUR);
  ::close(in);
  ::close(out);
  // 127 is the child's own sign that chdir or execv failed; the table expects only 0 and 255.
  // Without this check a program that never ran would leave the offset at 0 and pass for one that
  // does not wait.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) throw std::runtime_error("the run did not start");
  return offset != 0;
}

TEST(Help, WaitsForAKeyOnlyAfterAMistake) {
  ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c.args));
    EXPECT_EQ(ReadsStandardInput(c.args, dir.path()), c.waitsForKey);
  }
}
#endif

}  // namespace
