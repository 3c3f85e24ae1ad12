/*
 * Runs the vcl file routines on real files in a ScratchDir, which becomes the current folder, and
 * compares what is on disk afterwards with what the calls reported. Paths mostly go in with
 * backslashes and free letter case, while results are checked with forward slashes and exact
 * spelling. TakeSnapshot holds files and their contents, so a refused call can be shown to have
 * changed nothing; empty folders need a check of their own. The rename tests run twice, once per
 * way of refusing to replace.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "GameFolder.h"
#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

using namespace modswitch_test;

namespace {

TEST(Resolve, ExactCaseFirstThenAnyCase) {
  ScratchDir dir;
  WriteFile("DATA/Gui/STAD/1.BIG", "a");
  WriteFile("DATA/Gui/STAD/1.big", "b");
  WriteFile("DATA/Gui/STAD/Kop2.Big", "c");
  // Both spellings of 1.big exist, so this lookup and the next must each find the entry spelled
  // exactly that way. KOP2.BIG has no exact match and falls back to Kop2.Big.
  EXPECT_EQ(vcl::fs::Resolve(".\\data\\gui\\stad\\1.big").path, "DATA/Gui/STAD/1.big");
  EXPECT_EQ(vcl::fs::Resolve(".\\data\\gui\\stad\\1.BIG").path, "DATA/Gui/STAD/1.BIG");
  EXPECT_EQ(vcl::fs::Resolve("data/GUI/stad/KOP2.BIG").path, "DATA/Gui/STAD/Kop2.Big");
  const vcl::fs::Resolved missing = vcl::fs::Resolve(".\\data\\gui\\stad\\zlmr1.big");
  EXPECT_FALSE(missing.exists);
  // Folders that exist take their spelling from the disk and only the missing last part stays as
  // asked, so a file made at this path lands in DATA/Gui/STAD and not in a second tree beside it.
  EXPECT_EQ(missing.path, "DATA/Gui/STAD/zlmr1.big");
  EXPECT_EQ(vcl::fs::Resolve(".\\nothing\\here").path, "nothing/here");
  EXPECT_EQ(vcl::ExpandFileNameCase(".\\data\\gui\\stad\\kop2.big"), "DATA/Gui/STAD/Kop2.Big");
}

// Both ways of refusing to replace: the kernel's own, and hard link plus unlink where that is missing.
class RenameFileTest : public ::testing::TestWithParam<bool> {
protected:
  // The setting outlives the fixture, so TearDown has to put true back or later tests would run
  // with the fallback.
  void SetUp() override { vcl::fs::SetNoReplaceRenameSupported(GetParam()); }
  void TearDown() override { vcl::fs::SetNoReplaceRenameSupported(true); }
  ScratchDir dir_;
};

TEST_P(RenameFileTest, MovesToAFreeName) {
  WriteFile("data/a.big", "A");
  EXPECT_TRUE(vcl::RenameFile(".\\data\\a.big", ".\\data\\b.big"));
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/b.big", "A"}}));
}

TEST_P(RenameFileTest, RefusesAndChangesNothing) {
  WriteFile("data/a.big", "A");
  WriteFile("data/taken.big", "T");
  WriteFile("data/Upper.BIG", "U");
  const Snapshot before = TakeSnapshot();
  struct Case {
    const char* from;
    const char* to;
    const char* reason;
  };
  for (const Case& c : {Case{".\\data\\a.big", ".\\data\\taken.big", "File exists"},
                        Case{".\\data\\a.big", ".\\data\\TAKEN.big", "File exists"},  // a case variant exists
                        Case{".\\data\\a.big", ".\\data\\upper.big", "File exists"},
                        Case{".\\data\\a.big", ".\\data", "File exists"},  // a folder
                        Case{".\\data\\none.big", ".\\data\\free.big", "No such file or directory"},
                        Case{".\\data\\a.big", ".\\nofolder\\a.big", "No such file or directory"}}) {
    EXPECT_FALSE(vcl::RenameFile(c.from, c.to)) << c.from << " -> " << c.to;
    // Read before TakeSnapshot, which does file work of its own.
    EXPECT_EQ(vcl::SysErrorMessage(vcl::GetLastOSError()), c.reason) << c.from << " -> " << c.to;
    EXPECT_EQ(TakeSnapshot(), before);
  }
}

TEST_P(RenameFileTest, ChangesOnlyTheLetterCase) {
  WriteFile("data/chants.bin", "C");
  // A lookup of CHANTS.BIN in any case finds chants.bin, the source itself; that hit must not
  // count as a taken name.
  EXPECT_TRUE(vcl::RenameFile(".\\data\\chants.bin", ".\\data\\CHANTS.BIN"));
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/CHANTS.BIN", "C"}}));
}

TEST_P(RenameFileTest, FindsSourceInAnyCase) {
  WriteFile("Data/Audio/Chants/chants.bin", "C");
  EXPECT_TRUE(vcl::RenameFile(".\\data\\audio\\chants\\CHANTS.BIN", ".\\data\\audio\\chants\\kop.bin"));
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"Data/Audio/Chants/kop.bin", "C"}}));
}

// Putting a file back under the name it had, beside one that differs in letter case only.
TEST_P(RenameFileTest, ExactNamesIgnoreCaseVariantsButReplaceNothing) {
  WriteFile("data/kop1.big", "G");
  WriteFile("data/1.BIG", "P");
  // RenameFile takes 1.BIG for the target and refuses; RenameFileExact sees 1.big as free, but
  // still refuses a name that exists letter for letter.
  EXPECT_FALSE(vcl::RenameFile(".\\data\\kop1.big", ".\\data\\1.big"));
  EXPECT_TRUE(vcl::RenameFileExact("data/kop1.big", "data/1.big"));
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/1.BIG", "P"}, {"data/1.big", "G"}}));
  EXPECT_FALSE(vcl::RenameFileExact("data/1.big", "data/1.BIG"));
  EXPECT_EQ(vcl::SysErrorMessage(vcl::GetLastOSError()), "File exists");
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/1.BIG", "P"}, {"data/1.big", "G"}}));
}

INSTANTIATE_TEST_SUITE_P(Ways, RenameFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NoReplaceRename" : "LinkAndUnlink"; });

TEST(DeleteFile, RemovesOnlyWritableFiles) {
  ScratchDir dir;
  WriteFile("data/a.big", "A");
  WriteFile("data/ro.big", "R");
  ASSERT_EQ(::chmod("data/ro.big", 0444), 0);
  ::mkdir("data/sub", 0755);
  EXPECT_TRUE(vcl::DeleteFile(".\\DATA\\A.BIG"));
  EXPECT_FALSE(vcl::DeleteFile(".\\data\\a.big"));  // gone already
  // POSIX unlink goes by the folder's permissions and not the file's, so refusing a 0444 file
  // takes a check beyond the system call.
  EXPECT_FALSE(vcl::DeleteFile(".\\data\\ro.big"));
  EXPECT_FALSE(vcl::DeleteFile(".\\data\\sub"));
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/ro.big", "R"}}));
  EXPECT_TRUE(PathExists("data/sub"));
}

TEST(ForceDirectories, ReusesFoldersInAnyCaseAndMakesTheRest) {
  ScratchDir dir;
  ::mkdir("Data", 0755);
  EXPECT_TRUE(vcl::ForceDirectories(".\\data\\audio\\chants"));
  EXPECT_TRUE(PathExists("Data/audio/chants"));
  EXPECT_FALSE(PathExists("data"));
  EXPECT_TRUE(vcl::DirectoryExists(".\\DATA\\AUDIO"));
  EXPECT_FALSE(vcl::FileExists(".\\data\\audio"));
  WriteFile("Data/f", "");
  // Data/f is a file where the path needs a folder, so nothing can be made below it.
  EXPECT_FALSE(vcl::ForceDirectories(".\\data\\f\\x"));
}

TEST(RemoveDir, RemovesOnlyEmptyFolders) {
  ScratchDir dir;
  WriteFile("Data/Full/f", "F");
  ::mkdir("Data/Empty", 0755);
  EXPECT_TRUE(vcl::RemoveDir(".\\data\\empty"));
  EXPECT_FALSE(vcl::RemoveDir(".\\data\\full"));
  EXPECT_FALSE(vcl::RemoveDir(".\\data\\full\\f"));
  EXPECT_FALSE(vcl::RemoveDir(".\\data\\none"));
  EXPECT_EQ(Folders(), (std::vector<std::string>{"Data", "Data/Full"}));
}

// The folder the switcher names when it finds no state there: in full, in the program's code page.
TEST(GetCurrentDir, FullPathInTheCodePage) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir("Gry łódź", 0755), 0);  // in UTF-8, as the file system holds it
  ASSERT_EQ(::chdir("Gry łódź"), 0);
  // In code page 1250 the bytes B3, F3 and 9F are ł, ó and ź. The literal is split before the d
  // because a hex escape takes in any hex digit that follows it.
  EXPECT_EQ(vcl::GetCurrentDir(), dir.Path() + "/Gry \xB3\xF3" "d\x9F");
}

TEST(FormatDateTime, ReplacesTokensWithLocalTime) {
  const vcl::TDateTime when = std::chrono::system_clock::from_time_t(1234567890);
  const time_t t = 1234567890;
  struct tm local{};
  ::localtime_r(&t, &local);
  char expected[64];
  std::strftime(expected, sizeof expected, "%Y-%m-%d_%H-%M-%S", &local);
  // Minutes are nn because mm already means the month. The expected text also goes through local
  // time, so the test holds in any time zone.
  EXPECT_EQ(vcl::FormatDateTime("yyyy-mm-dd_hh-nn-ss", when), expected);
}

}  // namespace
