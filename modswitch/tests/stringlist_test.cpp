/*
 * Checks how TStringList reads and writes a text file: which bytes end a line, what is written
 * back, and which errors come out. Most tests load or fill a list in a ScratchDir, save it and
 * look at the bytes on disk. The later ones cover the save itself, which writes a new file beside
 * the old one and renames it into place, and so has to take care of mode, links and leftovers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <type_traits>

#include "GameFolder.h"
#include "vcl/Classes.h"

using namespace modswitch_test;
using vcl::TStringList;

namespace {

// A const list gives copies of its lines, never something to assign to.
static_assert(std::is_same_v<decltype(std::declval<const TStringList&>().Strings[0]), std::string>);
// A list that can be changed gives a proxy instead of a string, so that an assignment reaches the
// list. Reading a value needs a conversion, hence the casts to std::string further down.
static_assert(!std::is_same_v<decltype(std::declval<TStringList&>().Strings[0]), std::string>);

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count; ++i) lines.push_back(list.Strings[i]);
  return lines;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(StringList, LineRulesOnLoad) {
  // CR, LF and CR LF each end a line, but LF CR counts as two ends, so "a\n\rb" has an empty line
  // in the middle. An end at the very end adds no line. A zero byte stops the load: "1\0\r\n2"
  // gives only "1". Those strings are built with a length, because a plain literal would stop at
  // the zero.
  const LineCase cases[] = {
      {"1\r\n", {"1"}},
      {"0", {"0"}},
      {"0\n", {"0"}},
      {"0\r", {"0"}},
      {"1 \r\n", {"1 "}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"x\r\r\n", {"x", ""}},
      {"\r\n", {""}},
      {"", {}},
      {std::string("\0" "1\r\n", 4), {}},
      {std::string("1\0\r\n2", 5), {"1"}},
      {"0\r\nsecond line\r\n", {"0", "second line"}},
  };
  ScratchDir dir;
  for (const LineCase& c : cases) {
    WriteFile("Value.dat", c.bytes);
    TStringList list;
    list.LoadFromFile("Value.dat");
    EXPECT_EQ(Lines(list), c.lines) << "bytes: " << ::testing::PrintToString(c.bytes);
  }
}

TEST(StringList, SaveEndsEveryLineWithCrLf) {
  ScratchDir dir;
  WriteFile("Value.dat", "0");
  TStringList list;
  list.LoadFromFile("Value.dat");
  list.Strings[0] = "1";
  list.SaveToFile("Value.dat");
  EXPECT_EQ(ReadFile("Value.dat"), "1\r\n");

  WriteFile("Value.dat", "0\nany text \t here\rlast");
  // Loading replaces the earlier lines and does not append to them.
  list.LoadFromFile("Value.dat");
  list.Strings[0] = "1";
  list.SaveToFile("Value.dat");
  EXPECT_EQ(ReadFile("Value.dat"), "1\r\nany text \t here\r\nlast\r\n");
}

TEST(StringList, IndexOutOfRangeRaises) {
  TStringList list;
  // The cast forces the read; without it only the proxy would be made.
  EXPECT_THROW((void)static_cast<std::string>(list.Strings[0]), vcl::EStringListError);
  EXPECT_THROW(list.Strings[0] = "1", vcl::EStringListError);
  list.Add("only");
  EXPECT_THROW((void)static_cast<std::string>(list.Strings[1]), vcl::EStringListError);
  EXPECT_THROW((void)static_cast<std::string>(list.Strings[-1]), vcl::EStringListError);
  EXPECT_EQ(static_cast<std::string>(list.Strings[0]), "only");
}

TEST(StringList, LoadFailuresRaiseOpenError) {
  ScratchDir dir;
  TStringList list;
  try {
    list.LoadFromFile("Value.dat");
    FAIL() << "no error for a missing file";
  } catch (const vcl::EFOpenError& e) {
    EXPECT_NE(e.Message.find("\"Value.dat\""), std::string::npos) << e.Message;
  }
  ::mkdir("Folder.dat", 0755);
  // On Linux a folder can be opened for reading and fails only when it is read, so that failure
  // has to raise the open error too.
  EXPECT_THROW(list.LoadFromFile("Folder.dat"), vcl::EFOpenError);
}

TEST(StringList, NamesMatchWithoutRegardToCase) {
  ScratchDir dir;
  WriteFile("VALUE.DAT", "1\r\n");
  TStringList list;
  list.LoadFromFile("Value.dat");
  ASSERT_EQ(list.Count, 1);
  list.Strings[0] = "0";
  list.SaveToFile("Value.dat");
  // Saving finds the existing VALUE.DAT and keeps its spelling.
  EXPECT_EQ(ReadFile("VALUE.DAT"), "0\r\n");
  EXPECT_FALSE(PathExists("Value.dat"));
}

TEST(StringList, SaveReplacesInOneStepKeepingMode) {
  ScratchDir dir;
  WriteFile("Value.dat", "0\r\n");
  // An unusual mode, which the new file has only if it is carried over from the old one.
  ASSERT_EQ(::chmod("Value.dat", 0640), 0);
  struct stat before;
  ASSERT_EQ(::stat("Value.dat", &before), 0);
  TStringList list;
  list.Add("1");
  list.SaveToFile("Value.dat");
  struct stat after;
  ASSERT_EQ(::stat("Value.dat", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file was renamed over the old one
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"Value.dat", "1\r\n"}}));  // nothing left beside it
}

// A crash during a save can leave the new contents' file beside "Value.dat"; the next save clears it, and a link
// found there is removed, never written through.
TEST(StringList, SaveClearsWhatACutOffSaveLeftBeside) {
  for (const bool link : {false, true}) {
    ScratchDir dir;
    WriteFile("Value.dat", "0\r\n");
    WriteFile("outside/kept.txt", "kept");
    if (link) {
      // A relative link target counts from the folder that holds the link, here the scratch folder
      // itself.
      ASSERT_EQ(::symlink("outside/kept.txt", ".Value.dat.new"), 0);
    } else {
      WriteFile(".Value.dat.new", "1\r");
    }
    TStringList list;
    list.Add("1");
    list.SaveToFile("Value.dat");
    EXPECT_EQ(TakeSnapshot(), (Snapshot{{"Value.dat", "1\r\n"}, {"outside/kept.txt", "kept"}})) << link;
    EXPECT_FALSE(PathExists(".Value.dat.new")) << link;
  }
}

TEST(StringList, SaveThroughALinkWritesItsTarget) {
  ScratchDir dir;
  WriteFile("real/state.txt", "0\r\n");
  ASSERT_EQ(::symlink("real/state.txt", "Value.dat"), 0);
  TStringList list;
  list.Add("1");
  // Renaming the new file onto "Value.dat" would replace the link, so the save has to work on the
  // file it points to.
  list.SaveToFile("Value.dat");
  EXPECT_EQ(ReadFile("real/state.txt"), "1\r\n");
  struct stat st;
  // lstat looks at the link itself, where stat would follow it.
  ASSERT_EQ(::lstat("Value.dat", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(StringList, SaveOntoADirectoryRaisesCreateError) {
  ScratchDir dir;
  ::mkdir("Value.dat", 0755);
  TStringList list;
  list.Add("1");
  EXPECT_THROW(list.SaveToFile("Value.dat"), vcl::EFCreateError);
  // A missing folder is not created on the way; it raises the same error.
  EXPECT_THROW(list.SaveToFile("missing\\Value.dat"), vcl::EFCreateError);
}

}  // namespace
