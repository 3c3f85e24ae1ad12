// The model's parts that need no archive file: the folder tree, the numbers
// shown, the settings file and the table of actions.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "hoardex/browser/actions.h"
#include "hoardex/browser/folder_tree.h"
#include "hoardex/browser/format.h"
#include "hoardex/browser/settings.h"
#include "hoardex/browser/wording.h"
#include "hoardex/messages/msgnode.h"
#include "tests/support/test_support.h"

namespace hoardex::browser {
namespace {

// Makes a listing without an archive. Offsets go up by 16 from 16 on, so no two members share one.
Snapshot Of(const std::vector<std::string>& names) {
  Snapshot snapshot;
  std::int32_t offset = 0;
  for (const std::string& name : names) snapshot.Add(Member{name, offset += 16, 10, -1, 0});
  return snapshot;
}

TEST(FolderTree, FoldersComeFromTheNamesPartsWhateverTheirCase) {
  // Three spellings of data and two of maps must fall together. The last name ends in a backslash,
  // so it makes the folder a and counts as a member inside it.
  const FolderTree tree(Of({"b.txt", "Data\\x", "data\\Maps\\y", "DATA\\maps\\z", "audio\\a", "data\\a\\"}));
  const FolderTree::Folder& root = tree.At(FolderTree::kRoot);
  EXPECT_EQ(root.members, 6);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(tree.At(root.children[0]).name, "audio");
  const int data = root.children[1];
  EXPECT_EQ(tree.At(data).name, "Data");  // as its first member spells it
  EXPECT_EQ(tree.At(data).prefix, "Data\\");
  EXPECT_EQ(tree.At(data).members, 4);
  ASSERT_EQ(tree.At(data).children.size(), 2u);
  // The prefix is spelled as the member that first made the folder has it, so it may differ in
  // case from the prefix of its parent, "Data\".
  EXPECT_EQ(tree.At(tree.At(data).children[0]).prefix, "data\\a\\");
  const int maps = tree.At(data).children[1];
  EXPECT_EQ(tree.At(maps).members, 2);
  EXPECT_EQ(tree.At(maps).parent, data);
  EXPECT_EQ(tree.RowOf(maps), 1);

  struct Case {
    const char* text;
    int found;
  } finds[] = {{"", FolderTree::kRoot}, {"data\\", data}, {"DATA\\MAPS\\", maps}, {"data", -1}, {"maps\\", -1}};
  // A prefix needs its closing backslash and must start at the root, hence -1 for "data" and for
  // "maps\".
  for (const Case& c : finds) EXPECT_EQ(tree.Find(c.text), c.found) << c.text;
  EXPECT_EQ(tree.FolderOf("data\\maps\\q"), maps);
  EXPECT_EQ(tree.FolderOf("top"), FolderTree::kRoot);
  // A name whose folder does not exist gives -1, not the root.
  EXPECT_EQ(tree.FolderOf("nowhere\\q"), -1);
}

TEST(Format, NumbersAsTheWindowShowsThem) {
  struct Case {
    std::int64_t value;
    const char* count;
    const char* bytes;
  } cases[] = {
      {0, "0", "0 bytes"},
      {1, "1", "1 byte"},
      {999, "999", "999 bytes"},
      {1024, "1,024", "1.0 KiB"},
      {100000, "100,000", "97.7 KiB"},
      {15 << 20, "15,728,640", "15.0 MiB"},
      {std::int64_t{3} << 30, "3,221,225,472", "3.00 GiB"},
      {-1234, "-1,234", "-1234 bytes"},
  };
  // 100000 / 1024 is 97.66, shown as 97.7 KiB. -1234 stays in bytes, since the unit is chosen by
  // the signed value.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatCount(c.value), c.count);
    EXPECT_EQ(FormatBytes(c.value), c.bytes);
  }
  // The smallest number has no positive counterpart in 64 bits, so simply negating it would
  // overflow.
  EXPECT_EQ(FormatCount(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(FormatOffset(0x11C), "0000011C");
  EXPECT_EQ(FormatOffset(-1), "FFFFFFFF");
}

TEST(Settings, KeepsRecentArchivesNewestFirstOnceEachAndThePacking) {
  testsupport::ScratchDir dir;
  // The folder deeper does not exist yet, so Save has to make it.
  const std::string path = dir / "deeper/browser.conf";
  Settings settings;
  for (int i = 0; i < 10; ++i) settings.AddRecent("a" + std::to_string(i));
  // Eight are kept, so a0 and a1 have dropped out by now. a5 is moved to the front rather than
  // listed twice, and no other is lost by it.
  settings.AddRecent("a5");
  settings.packing = Packing::Strong;
  ASSERT_TRUE(settings.Save(path));
  Settings read;
  read.Load(path);
  EXPECT_EQ(read.Recent(), (std::vector<std::string>{"a5", "a9", "a8", "a7", "a6", "a4", "a3", "a2"}));
  EXPECT_EQ(read.packing, Packing::Strong);
  // No file of this name may be left beside the settings after saving.
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
}

TEST(Settings, WhatIsNotUnderstoodKeepsItsDefault) {
  testsupport::ScratchDir dir;
  // The empty recent is passed over, the repeated x.big is listed once, and the packing is None
  // after both packing lines.
  testsupport::WriteFile(dir / "c", "packing=c\r\nnoise\nrecent=\nrecent=x.big\nrecent=x.big\npacking=zip\n");
  Settings read;
  read.Load(dir / "c");
  EXPECT_EQ(read.Recent(), (std::vector<std::string>{"x.big"}));
  EXPECT_EQ(read.packing, Packing::None);
  Settings missing;
  // A file that is not there is no error; the settings keep their defaults.
  missing.Load(dir / "none");
  EXPECT_TRUE(missing.Recent().empty());
}

TEST(Actions, EachHasAMenuAndShortcutsAreTheStandardOnesAndNeverTwice) {
  std::set<std::string> shortcuts;
  for (const ActionInfo& info : Actions()) {
    // Comparing addresses shows that InfoOf finds this very row. An action listed twice would fail
    // at one of its rows.
    EXPECT_EQ(&InfoOf(info.action), &info);
    EXPECT_STRNE(MenuTitle(info.menu), "");
    // An empty shortcut means the action has none; several actions may share that.
    if (*info.shortcut != '\0') {
      // second is false when the shortcut was in the set already, that is, when two actions claim
      // the same keys.
      EXPECT_TRUE(shortcuts.insert(info.shortcut).second) << info.shortcut;
    }
  }
  const std::pair<Action, const char*> standard[] = {
      {Action::Open, "Ctrl+O"},   {Action::New, "Ctrl+N"}, {Action::Delete, "Del"},
      {Action::Rename, "F2"},     {Action::Find, "Ctrl+F"}, {Action::ExtractSelected, "Ctrl+E"},
      {Action::Quit, "Ctrl+Q"}};
  for (const auto& [action, shortcut] : standard) EXPECT_STREQ(InfoOf(action).shortcut, shortcut);
  // A front that binds keys itself can take every shortcut of the table apart.
  for (const ActionInfo& info : Actions()) {
    if (*info.shortcut != '\0') {
      EXPECT_TRUE(ParseShortcut(info.shortcut)) << info.shortcut;
    }
  }
}

// The refused texts mark the limits: a modifier without a key or given twice, an unknown modifier,
// function keys outside F1 to F12, a small letter, and two letters together.
TEST(Actions, ShortcutsTakenApart) {
  const struct {
    const char* text;
    bool ctrl, shift, alt;
    const char* key;  // nullptr: refused
  } cases[] = {
      {"Ctrl+Shift+I", true, true, false, "I"}, {"Del", false, false, false, "Del"},
      {"Ctrl+Return", true, false, false, "Return"}, {"Alt+F12", false, false, true, "F12"},
      {"F5", false, false, false, "F5"}, {"Ctrl+1", true, false, false, "1"},
      {"", false, false, false, nullptr}, {"Ctrl+", false, false, false, nullptr},
      {"Ctrl+Ctrl+O", false, false, false, nullptr}, {"Meta+O", false, false, false, nullptr},
      {"F13", false, false, false, nullptr}, {"F0", false, false, false, nullptr},
      {"o", false, false, false, nullptr}, {"Ctrl+OO", false, false, false, nullptr}};
  for (const auto& c : cases) {
    const std::optional<Shortcut> parsed = ParseShortcut(c.text);
    // Must be an ASSERT: were the two to differ, the lines below could compare a key that is
    // nullptr.
    ASSERT_EQ(parsed.has_value(), c.key != nullptr) << c.text;
    // A refused text has nothing more to compare.
    if (!parsed) continue;
    EXPECT_EQ(parsed->key, c.key) << c.text;
    EXPECT_EQ(parsed->ctrl, c.ctrl) << c.text;
    EXPECT_EQ(parsed->shift, c.shift) << c.text;
    EXPECT_EQ(parsed->alt, c.alt) << c.text;
  }
}

TEST(Wording, QuestionsCountAndNameWhatTheyAskAbout) {
  EXPECT_EQ(DeleteQuestion(1), "Delete 1 selected member from the archive?");
  EXPECT_EQ(DeleteQuestion(3), "Delete 3 selected members from the archive?");
  EXPECT_EQ(ReplaceQuestion({"a.txt"}), "1 member of the same name will be replaced:\n\na.txt");
  std::vector<std::string> many;
  // Three names more than the question will spell out. The last one named is m19, so the limit is
  // 20, and m20 to m22 are just counted as "and 3 more".
  for (std::size_t i = 0; i < kNamedReplacements + 3; ++i) many.push_back("m" + std::to_string(i));
  const std::string asked = ReplaceQuestion(many);
  EXPECT_NE(asked.find("\nm19\nand 3 more"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("m20"), std::string::npos);
  EditedMember edit;
  edit.member = "data\\x.txt";
  // No packing has been set on the edit here, so the question ends without a word about it.
  EXPECT_EQ(PutBackQuestion(edit), "data\\x.txt was saved in another program. Put it back into the archive?");
  edit.packing = Packing::Greedy;
  EXPECT_NE(PutBackQuestion(edit).find("archive, packed as it was?"), std::string::npos);
  MessageLine line;
  line.text = "Testing game.big";
  line.heading = true;
  EXPECT_EQ(MessageText(line), "Testing game.big");
  // A heading is shown as it is; other lines get the name of their level in front.
  line.heading = false;
  line.level = MSG_ERROR;
  line.text = "broken";
  EXPECT_EQ(MessageText(line), std::string(LevelName(MSG_ERROR)) + ": broken");
}

}  // namespace
}  // namespace hoardex::browser
