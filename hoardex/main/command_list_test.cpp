// The list-file commands' console output, for the modes the driver never
// passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hoardex/main/commands.h"
#include "tests/support/test_support.h"

namespace hoardex {
namespace {

using testsupport::ScratchDir;

// Each test gets a fresh folder and an open archive of two members, "one" and "two", so the entry
// counts expected below start from 2.
class ListFileRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(dir / "a.big", testsupport::BigImage().Add("one", "1111").Add("two", "22").Bytes());
    testsupport::WriteFile(dir / "src.txt", "source");
    ASSERT_TRUE(archive.Open((dir / "a.big").c_str()));
    archive.messages.AddTarget(sink);
  }
  // Rewrites list.txt on every call and captures only what RunListFile prints. The thread count is
  // left to its default, and result, when given, receives the function's own return value.
  std::string Run(const std::string& listBytes, int mode, bool* result = nullptr) {
    testsupport::WriteFile(dir / "list.txt", listBytes);
    ::testing::internal::CaptureStdout();
    const bool ok = RunListFile(archive, (dir / "list.txt").c_str(), mode);
    std::fflush(stdout);
    if (result != nullptr) *result = ok;
    return ::testing::internal::GetCapturedStdout();
  }

  // Destruction runs in reverse order, so the archive goes first, while the sink handed to its
  // messages and the folder holding its file still exist.
  ScratchDir dir;
  ConsoleSink sink;
  Coffer archive;
};

TEST_F(ListFileRun, ModesTwoAndThreeWorkLikeFourAndFive) {
  bool ok = false;
  EXPECT_EQ(Run("one " + (dir / "one.out") + "\r\n", kListExportAlias, &ok),
            "Successfully exported one to " + (dir / "one.out") + "\nProcessed 1 files (1 sucessful, 0 failed)\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(testsupport::ReadFile(dir / "one.out"), "1111");
  EXPECT_EQ(Run("three " + (dir / "src.txt") + "\r\n", kListImportAlias),
            "Successfully imported three to " + (dir / "src.txt") + "\nProcessed 1 files (1 sucessful, 0 failed)\n");
  // The two members from SetUp and the imported "three"; the export before it adds none.
  EXPECT_EQ(archive.EntryCount(), 3);
}

TEST_F(ListFileRun, OtherModesCountEveryLineAsFailed) {
  for (int mode : {0, 1, 6, -4}) {
    SCOPED_TRACE(mode);
    bool ok = false;
    EXPECT_EQ(Run("one x.out\r\nalone\r\n\r\nthree " + (dir / "src.txt") + "\r\n", mode, &ok),
              "Error in line 2: Not enought arguments\nProcessed 2 files (0 sucessful, 2 failed)\n");
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(archive.EntryCount(), 2);
  EXPECT_FALSE(testsupport::Exists(dir / "x.out"));
}

TEST_F(ListFileRun, MissingListFileIsTheOnlyFalse) {
  ::testing::internal::CaptureStdout();
  const std::string missing = dir / "missing.txt";
  EXPECT_FALSE(RunListFile(archive, missing.c_str(), kListImport));
  std::fflush(stdout);
  // The expected text ends without a newline and has no summary after it, because RunListFile
  // returns before the batch line.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening listfile " + missing);
}

}  // namespace
}  // namespace hoardex
