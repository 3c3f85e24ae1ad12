// The window's model driven as a front drives it, without a display: a
// queue stands for the window's thread, and the archive is a real file.
#include "hoardex/browser/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "hoardex/archive/api/coffer.h"
#include "tests/support/test_support.h"

namespace hoardex::browser {
namespace {

using testsupport::BigImage;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// The window's thread: tasks posted from anywhere, run when the test pumps.
class Queue final : public Dispatcher {
 public:
  // The task is queued under the lock and the waiter woken after it is released, so the woken
  // thread does not run straight into a held mutex.
  void Post(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  // Runs tasks until done holds; false when it still does not after 20 s.
  bool RunUntil(const std::function<bool()>& done) {
    // One deadline is set for the whole call, not a fresh 20 s for each task.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // done is tested before each task and on the pumping thread. The call returns as soon as it
    // holds and leaves later tasks queued for the next call.
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_until(lock, until, [this] { return !tasks_.empty(); })) return false;
        // The task is moved out under the lock but run after it is released. A task may call Post
        // itself, which would deadlock on this non-recursive mutex.
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

class Changes final : public Listener {
 public:
  // The bits pile up over calls, so a test that asks about one step must set seen to 0 before that
  // step.
  void Changed(unsigned changes) override { seen |= changes; }
  unsigned seen = 0;
};

// Counts up from first and starts again after 23 characters: 'a' gives a to w, then a again. From
// 'm' (109) the run reaches 109 + 22 = 131, so that text also holds bytes outside ASCII.
std::string Text(char first, std::size_t count) {
  std::string s(count, '\0');
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 23));
  return s;
}

const std::string kTeams = "Rovers,12\nUnited,9\n";
// 39 characters of the first line and 500 of filler make 539. NEEDLE is in capitals so that a
// search for "needle" shows that case does not count.
const std::string kPackedText = "Packed text holding a NEEDLE somewhere\n" + Text('a', 500);

// Each test gets a scratch directory of its own with a five-member game.big in it, and a Browser
// that has not opened it yet. Tests start operations on the browser, pump the queue until it is
// idle, then compare the list with what OnDisk reads through a separate Coffer.
class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    // The names mix "data" and "DATA" and are not added in list order, so tests can tell folding
    // and sorting from the order in the file. One member, packed.txt, is stored as a packed block.
    WriteFile(archive, BigImage()
                           .Add("readme.txt", "hello")
                           .Add("data\\teams.csv", kTeams)
                           .Add("DATA\\maps\\m1.txt", Text('m', 300))
                           .Add("data\\packed.txt", StoredBlock(kPackedText))
                           .Add("gui\\menu\\strings.txt", "needle in a string")
                           .Bytes());
  }

  // Starts the opening and pumps until it is over. A test that must look at the model while it is
  // still busy calls browser.Open instead.
  void Open(const std::string& path) {
    browser.Open(path);
    Idle();
  }
  // The model's results arrive as queued tasks, so nothing moves on until the queue is pumped. A
  // failed ASSERT returns from Idle alone; the calling test goes on.
  void Idle() { ASSERT_TRUE(queue.RunUntil([this] { return !browser.Busy(); })); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < browser.RowCount(); ++row) names.push_back(browser.Cell(row, Column::Name));
    return names;
  }
  // Some tests call this just to have the cells asked for, which starts the reading of values not
  // known yet. The method does not hide the enum in Column::Name, since a name before :: is looked
  // up among types and namespaces.
  std::vector<std::string> Column(Column column) {
    std::vector<std::string> cells;
    for (int row = 0; row < browser.RowCount(); ++row) cells.push_back(browser.Cell(row, column));
    return cells;
  }
  int Folder(const std::string& prefix) { return browser.Tree().Find(prefix); }
  // Takes names as the list shows them now, so the folder must be shown first. Rows are collected
  // in list order, whatever the order of the names. A name that is not listed makes the counts
  // differ, and the selection is then left as it was.
  void Select(const std::vector<std::string>& names) {
    std::vector<int> rows;
    for (int row = 0; row < browser.RowCount(); ++row) {
      if (std::find(names.begin(), names.end(), browser.Cell(row, Column::Name)) != names.end()) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), names.size());
    browser.SetSelection(rows);
  }
  // The members as the engine reads them now, with their bytes.
  std::map<std::string, std::string> OnDisk() {
    Coffer coffer;
    std::map<std::string, std::string> members;
    if (!coffer.Open(archive.c_str(), Access::Read)) return members;
    for (std::int32_t i = 0; i < coffer.EntryCount(); ++i) {
      std::vector<std::uint8_t> bytes;
      EXPECT_TRUE(coffer.Read(i, 0, 1 << 20, bytes));
      members[coffer.EntryAt(i).name] = std::string(bytes.begin(), bytes.end());
    }
    return members;
  }
  // Searches the messages of all operations still listed, not just the last one, so the part
  // looked for must be peculiar to the step under test.
  bool Said(const std::string& part) const {
    for (const MessageLine& line : browser.Messages()) {
      if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Members are built in this order and destroyed in reverse: archive needs dir, and browser must
  // go before the queue and the listener it was given.
  ScratchDir dir;
  std::string archive = dir / "game.big";
  Queue queue;
  Changes changes;
  Browser browser{queue, changes, dir / "settings/browser.conf"};
};

TEST_F(BrowserTest, OpensIntoAFolderTreeAndAListBelowTheFolderShown) {
  Open(archive);
  ASSERT_TRUE(browser.HasArchive());
  EXPECT_EQ(browser.Title(), "game.big - hoardex");
  EXPECT_NE(browser.StatusText().find("5 members"), std::string::npos) << browser.StatusText();
  // The order ignores case: DATA\maps comes before data\packed.txt because m is before p, not
  // because capitals sort first.
  EXPECT_EQ(Names(), (std::vector<std::string>{"DATA\\maps\\m1.txt", "data\\packed.txt", "data\\teams.csv",
                                               "gui\\menu\\strings.txt", "readme.txt"}));
  // "DATA\" and "data\" are one folder.
  const int data = Folder("data\\");
  ASSERT_GE(data, 0);
  EXPECT_EQ(Folder("DATA\\"), data);
  browser.ShowFolder(data);
  EXPECT_EQ(Names(), (std::vector<std::string>{"maps\\m1.txt", "packed.txt", "teams.csv"}));
  // Row 2 is teams.csv, which is not packed, so it takes up just its own 19 bytes.
  EXPECT_EQ(Column(Column::Stored)[2], std::to_string(kTeams.size()));
  // Sizes are read when shown: a packed member shows its unpacked length.
  Column(Column::Size);
  // "..." stands in a cell whose value has not been read yet; the value comes with a later task.
  ASSERT_TRUE(queue.RunUntil([this] { return browser.Cell(1, Column::Packed) != "..."; }));
  EXPECT_EQ(browser.Cell(1, Column::Packed), "yes");
  EXPECT_EQ(browser.Cell(1, Column::Size), std::to_string(kPackedText.size()));
  EXPECT_EQ(browser.Cell(2, Column::Packed), "");
}

TEST_F(BrowserTest, FiltersByTextOrPatternAndSortsByEveryColumn) {
  Open(archive);
  struct Case {
    std::string filter;
    std::vector<std::string> listed;
  } cases[] = {
      {"TEAM", {"data\\teams.csv"}},
      {"*.txt", {"DATA\\maps\\m1.txt", "data\\packed.txt", "gui\\menu\\strings.txt", "readme.txt"}},
      {"DATA\\??????.*", {"data\\packed.txt"}},
      {"nothing", {}},
  };
  // Plain text is found anywhere in the name, whatever its case. With * or ? the pattern must fit
  // the whole name, and * also runs across backslashes. Six question marks fit "packed" but not
  // "teams" with 5 characters or "maps\m1" with 7.
  for (const Case& c : cases) {
    browser.SetFilter(c.filter);
    EXPECT_EQ(Names(), c.listed) << c.filter;
  }
  browser.SetFilter("");
  // false means descending: packed.txt takes the most room and readme.txt, with 5 bytes, the
  // least.
  browser.SortBy(Column::Stored, false);
  EXPECT_EQ(Names().front(), "data\\packed.txt");
  EXPECT_EQ(Names().back(), "readme.txt");
  // By size: every packed flag is read first, then the unpacked length counts.
  browser.SortBy(Column::Size, true);
  // The flags are read in the background, so the order by size is settled once the browser is
  // idle.
  Idle();
  EXPECT_EQ(browser.SortColumn(), Column::Size);
  EXPECT_EQ(Names().back(), "data\\packed.txt");
  EXPECT_EQ(Names().front(), "readme.txt");
  browser.SortBy(Column::Name, false);
  EXPECT_EQ(Names().front(), "readme.txt");
}

// The search looks into packed members as well and ignores case: "needle" finds NEEDLE in
// packed.txt.
TEST_F(BrowserTest, SearchListsTheMembersWhoseContentsHoldTheText) {
  Open(archive);
  browser.SearchText("needle");
  Idle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"data\\packed.txt", "gui\\menu\\strings.txt"}));
  // An empty text ends the search and brings all five members back at once, with no pumping in
  // between.
  browser.SearchText("");
  EXPECT_EQ(browser.RowCount(), 5);
}

TEST_F(BrowserTest, ExtractsTheSelectionAsTheFolderShownHoldsItAndEverythingAtWholeNames) {
  Open(archive);
  browser.ShowFolder(Folder("data\\"));
  Select({"maps\\m1.txt", "packed.txt"});
  // Names are taken below the folder shown, so data\maps\m1.txt lands in out/maps and not in
  // out/data/maps.
  browser.ExtractSelected(dir / "out");
  Idle();
  EXPECT_EQ(ReadFile(dir / "out/maps/m1.txt"), Text('m', 300));
  EXPECT_EQ(ReadFile(dir / "out/packed.txt"), kPackedText);
  EXPECT_FALSE(testsupport::Exists(dir / "out/teams.csv"));
  // The selection and the folder shown do not matter here: all five members are written under
  // their whole names.
  browser.ExtractAll(dir / "all");
  Idle();
  EXPECT_EQ(ReadFile(dir / "all/data/teams.csv"), kTeams);
  EXPECT_EQ(ReadFile(dir / "all/gui/menu/strings.txt"), "needle in a string");
  EXPECT_TRUE(Said("Extracted 5 members (0 failed, 0 skipped)"));
}

TEST_F(BrowserTest, DeletesAndRenamesAndListsTheArchiveAnew) {
  Open(archive);
  browser.ShowFolder(Folder("data\\"));
  Select({"teams.csv", "maps\\m1.txt"});
  EXPECT_TRUE(browser.Enabled(Action::Delete));
  // Two rows are selected, and renaming needs a single one while deleting does not.
  EXPECT_FALSE(browser.Enabled(Action::Rename));
  browser.DeleteSelected();
  Idle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"packed.txt"}));
  EXPECT_EQ(OnDisk().count("data\\teams.csv"), 0u);
  // The maps folder went with its only member; the folder shown stays.
  EXPECT_EQ(Folder("data\\maps\\"), -1);

  EXPECT_EQ(browser.RenameText(0), "packed.txt");
  // The name it has already and an empty name are both refused with false, before any operation
  // starts.
  EXPECT_FALSE(browser.Rename(0, "packed.txt"));
  EXPECT_FALSE(browser.Rename(0, ""));
  EXPECT_TRUE(browser.Rename(0, "sub\\renamed.txt"));
  Idle();
  const auto members = OnDisk();
  ASSERT_EQ(members.count("data\\sub\\renamed.txt"), 1u);
  EXPECT_EQ(members.at("data\\sub\\renamed.txt"), kPackedText);
  EXPECT_EQ(Names(), (std::vector<std::string>{"sub\\renamed.txt"}));
}

// The selection was made from a listing that is out of date when the delete runs. Going by
// position alone, it would remove new.txt, which the user never saw.
TEST_F(BrowserTest, AChangeByAnotherRunSinceTheListingIsNotOverwritten) {
  Open(archive);
  Select({"readme.txt"});
  {
    // Another run puts a member at readme.txt's place in the directory.
    Coffer other;
    ASSERT_TRUE(other.Open(archive.c_str()));
    ASSERT_TRUE(other.Delete({"readme.txt"}, [](const char*) {}));
    // The comma expression first writes the file to import and then yields its path. The temporary
    // string behind c_str() lives until the whole statement ends, so the pointer stays valid
    // during Import.
    ASSERT_TRUE(other.Import("new.txt", (WriteFile(dir / "n", "new"), (dir / "n").c_str()), Packing::None));
    other.Close();
  }
  browser.DeleteSelected();
  Idle();
  EXPECT_TRUE(Said("Nothing was done: the archive changed since it was listed"));
  const auto members = OnDisk();
  EXPECT_EQ(members.count("new.txt"), 1u);
  // Five members less readme.txt plus new.txt make five again; a delete that went through would
  // leave four.
  EXPECT_EQ(members.size(), 5u);
  // And the list shows the archive as it is now.
  EXPECT_EQ(Names().back(), "new.txt");
}

TEST_F(BrowserTest, AddsFilesAndFoldersUnderTheFolderDroppedOnAskingAboutReplacedMembers) {
  Open(archive);
  WriteFile(dir / "teams.csv", "Rovers,14\n");
  bool created = false;
  // kits/home is made together with its parent, so both files below can be written.
  ASSERT_TRUE(platform::Folder::OpenOrCreate((dir / "kits/home").c_str(), created));
  WriteFile(dir / "kits/home/shirt.txt", "red");
  WriteFile(dir / "kits/away.txt", "blue");

  browser.SetPacking(Packing::Greedy);
  // Planning just looks: it drops the path that does not exist, gives folders a name ending in a
  // backslash and lists the members that would be replaced, so that a front can ask before Add.
  const AddPlan plan = browser.PlanAdd({dir / "teams.csv", dir / "kits", dir / "missing"}, Folder("data\\"));
  ASSERT_EQ(plan.items.size(), 2u);
  EXPECT_EQ(plan.items[0].name, "data\\teams.csv");
  EXPECT_FALSE(plan.items[0].folder);
  EXPECT_EQ(plan.items[1].name, "data\\kits\\");
  EXPECT_TRUE(plan.items[1].folder);
  EXPECT_EQ(plan.replaced, (std::vector<std::string>{"data\\teams.csv"}));
  // The plan carries the packing that was set when it was made.
  EXPECT_EQ(plan.packing, Packing::Greedy);

  browser.Add(plan);
  Idle();
  const auto members = OnDisk();
  EXPECT_EQ(members.at("data\\teams.csv"), "Rovers,14\n");
  EXPECT_EQ(members.at("data\\kits\\home\\shirt.txt"), "red");
  EXPECT_EQ(members.at("data\\kits\\away.txt"), "blue");
  // shirt.txt and away.txt raise five to seven. teams.csv is replaced and adds no member, yet it
  // counts among the 3 files added.
  EXPECT_EQ(members.size(), 7u);
  EXPECT_TRUE(Said("Added 3 files (0 failed)"));
  // Packed as chosen.
  browser.ShowFolder(Folder("data\\kits\\"));
  // Called for its effect: asking for the cells starts the reading of the packed flags.
  Column(Column::Packed);
  ASSERT_TRUE(queue.RunUntil([this] { return browser.Cell(0, Column::Packed) != "..."; }));
  EXPECT_EQ(Column(Column::Packed), (std::vector<std::string>{"yes", "yes"}));
}

TEST_F(BrowserTest, WaitsForAnotherRunAndCancelGivesUp) {
  Coffer other;
  // Held open for changing, the archive keeps the browser out until other is closed.
  ASSERT_TRUE(other.Open(archive.c_str(), Access::Change));
  // The fixture's Open would pump until idle, which cannot come while other holds the archive, and
  // would fail after 20 s.
  browser.Open(archive);
  ASSERT_TRUE(queue.RunUntil([this] { return browser.Progress().waiting; }));
  EXPECT_TRUE(browser.Enabled(Action::Cancel));
  EXPECT_FALSE(browser.Progress().waitingText.empty());
  browser.Cancel();
  // other still holds the archive here, so it is the Cancel that ends the wait and not the archive
  // becoming free.
  Idle();
  EXPECT_FALSE(browser.HasArchive());
  EXPECT_FALSE(browser.Progress().waiting);
  other.Close();
  // The next operation is not cancelled by the last Cancel.
  Open(archive);
  EXPECT_TRUE(browser.HasArchive());
}

TEST_F(BrowserTest, ReadsTheArchiveAgainWhenAnotherRunChangedIt) {
  Open(archive);
  // The file is as it was listed, so this Poll starts nothing.
  browser.Poll();
  EXPECT_FALSE(browser.Busy());
  {
    Coffer other;
    ASSERT_TRUE(other.Open(archive.c_str()));
    ASSERT_TRUE(other.Rename("readme.txt", "readme.old"));
    other.Close();
  }
  // Opening the archive has set bits already; without this the check for kListing could pass on an
  // old one.
  changes.seen = 0;
  browser.Poll();
  Idle();
  EXPECT_TRUE(Said("was changed by another program"));
  EXPECT_NE(changes.seen & kListing, 0u);
  EXPECT_EQ(Names().back(), "readme.old");
}

TEST_F(BrowserTest, PreviewsTheOneMemberSelectedUnpacked) {
  Open(archive);
  Select({"data\\packed.txt"});
  // The preview is made in the background, and its kind stays None until it has arrived.
  ASSERT_TRUE(queue.RunUntil([this] { return browser.CurrentPreview().kind != PreviewKind::None; }));
  EXPECT_EQ(browser.CurrentPreview().kind, PreviewKind::Text);
  EXPECT_EQ(browser.CurrentPreview().text, kPackedText);
  // Two selected: no preview; nor when another folder is shown.
  Select({"data\\packed.txt", "readme.txt"});
  // Checked without pumping: a new selection drops the old preview at once. That also keeps the
  // next wait from ending on the preview of packed.txt.
  EXPECT_EQ(browser.CurrentPreview().kind, PreviewKind::None);
  Select({"readme.txt"});
  ASSERT_TRUE(queue.RunUntil([this] { return browser.CurrentPreview().kind != PreviewKind::None; }));
  EXPECT_EQ(browser.CurrentPreview().text, "hello");
  browser.ShowFolder(Folder("data\\"));
  EXPECT_EQ(browser.CurrentPreview().kind, PreviewKind::None);
}

// Follows one edit all the way round: the member is unpacked to a file, the file is changed, Poll
// notices it, and PutBack stores it packed as before.
TEST_F(BrowserTest, AMemberOpenedInAnotherProgramGoesBackPackedWhenSaved) {
  Open(archive);
  Select({"data\\packed.txt"});
  browser.OpenMember();
  // kLaunch tells the front that a file is ready to be opened; TakeLaunch then hands over its
  // path.
  ASSERT_TRUE(queue.RunUntil([this] { return (changes.seen & kLaunch) != 0; }));
  const std::string file = browser.TakeLaunch();
  EXPECT_EQ(ReadFile(file), kPackedText);
  browser.Poll();
  // The file has not been saved since it was written out, so there is nothing to put back.
  EXPECT_FALSE(browser.PendingEdit());
  WriteFile(file, "edited\n");
  browser.Poll();
  // Must be an ASSERT, as the next line dereferences the result.
  ASSERT_TRUE(browser.PendingEdit());
  EXPECT_EQ(browser.PendingEdit()->member, "data\\packed.txt");
  browser.PutBack();
  Idle();
  EXPECT_EQ(OnDisk().at("data\\packed.txt"), "edited\n");
  browser.ShowFolder(Folder("data\\"));
  const std::vector<std::string> names = Names();
  // If the name is not listed, find gives the end and row equals RowCount, which the ASSERT_LT
  // below catches before the row is used.
  const int row = static_cast<int>(std::find(names.begin(), names.end(), "packed.txt") - names.begin());
  ASSERT_LT(row, browser.RowCount());
  Column(Column::Packed);
  ASSERT_TRUE(queue.RunUntil([&] { return browser.Cell(row, Column::Packed) != "..."; }));
  EXPECT_EQ(browser.Cell(row, Column::Packed), "yes");
}

TEST_F(BrowserTest, DraggedOutMembersAreFilesBeforeTheDropIsTold) {
  Open(archive);
  browser.ShowFolder(Folder("data\\"));
  Select({"maps\\m1.txt", "teams.csv"});
  // The paths are handed out at once, under a ticket. The queue is not pumped before
  // FinishDragOut, so that call must see the files finished without help from the window's thread.
  const Browser::DragOut out = browser.BeginDragOut();
  ASSERT_EQ(out.paths.size(), 2u);
  EXPECT_TRUE(browser.FinishDragOut(out.ticket));
  EXPECT_EQ(ReadFile(out.paths[1]), kTeams);
  // A member in a subfolder is dragged as that folder: paths[0] is maps, with m1.txt inside it.
  EXPECT_EQ(ReadFile(out.paths[0] + "/m1.txt"), Text('m', 300));
  // Tasks left over from the drag are run before the fixture is taken down.
  Idle();
}

TEST_F(BrowserTest, RemembersThePackingAndTheRecentArchives) {
  WriteFile(dir / "other.big", BigImage().Add("x", "y").Bytes());
  Open(archive);
  Open(dir / "other.big");
  browser.SetPacking(Packing::Strong);
  // Reads the same settings file while the first browser still lives, so the settings must be
  // saved when they change and not when the browser is destroyed.
  Browser next(queue, changes, dir / "settings/browser.conf");
  EXPECT_EQ(next.Recent(), (std::vector<std::string>{dir / "other.big", archive}));
  EXPECT_TRUE(next.Checked(Action::PackStrong));
  EXPECT_FALSE(next.Checked(Action::PackNone));
  // A packing chosen from a menu, as the fronts run the actions that ask nothing.
  EXPECT_TRUE(next.Run(Action::PackGreedy));
  EXPECT_TRUE(next.Checked(Action::PackGreedy));
  EXPECT_FALSE(next.Checked(Action::PackStrong));
}

TEST_F(BrowserTest, ActionsThatAskNothingRunInTheModelAndOthersAreLeftToTheFront) {
  Open(archive);
  ASSERT_TRUE(browser.HasArchive());
  for (const Action asks : {Action::Open, Action::AddFiles, Action::Delete, Action::Rename, Action::ExtractSelected,
                            Action::SearchText, Action::ShowMessages, Action::About, Action::Quit}) {
    // false leaves the action to the front, which has something to ask or show first.
    EXPECT_FALSE(browser.Run(asks)) << InfoOf(asks).label;
  }
  // Nothing selected: Open with Default Program is not enabled, so it is taken but does nothing.
  EXPECT_TRUE(browser.Run(Action::OpenMember));
  EXPECT_FALSE(browser.Busy());
  ASSERT_TRUE(browser.Run(Action::Test));
  // Busy holds as soon as Run returns, before any task has been pumped.
  EXPECT_TRUE(browser.Busy());
  Idle();
  // rfind with position 0 can match nowhere but at the start, so this looks for a heading that
  // begins with "Testing".
  EXPECT_NE(std::find_if(browser.Messages().begin(), browser.Messages().end(),
                         [](const MessageLine& line) { return line.heading && line.text.rfind("Testing", 0) == 0; }),
            browser.Messages().end());
}

TEST_F(BrowserTest, APackedArchiveIsListedAndChangedAndStaysPacked) {
  const std::string packed = dir / "packed.big";
  // The archive as a whole is wrapped in a packed block here, not a single member.
  WriteFile(packed, StoredBlock(BigImage().Add("a.txt", "alpha").Add("sub\\b.txt", "beta").Bytes()));
  Open(packed);
  ASSERT_TRUE(browser.HasArchive());
  EXPECT_NE(browser.StatusText().find("packed archive"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
  // Looking leaves no working file beside it.
  EXPECT_EQ(testsupport::ListDir(dir.path()).size(), 3u);
  EXPECT_TRUE(browser.Rename(0, "c.txt"));
  Idle();
  const std::string bytes = ReadFile(packed);
  ASSERT_GE(bytes.size(), 2u);
  // The file must still begin as a packed block after the rename, not as a plain archive.
  EXPECT_EQ(bytes.substr(0, 2), "\x10\xFB");
  Coffer coffer;
  ASSERT_TRUE(coffer.Open(packed.c_str(), Access::Read));
  EXPECT_EQ(coffer.GetEntry("c.txt"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "sub\\b.txt"}));
}

TEST_F(BrowserTest, ADamagedArchiveSaysWhyAndKeepsNothingOpen) {
  WriteFile(dir / "bad.big", "BIGF garbage");
  browser.Open(dir / "bad.big");
  Idle();
  EXPECT_FALSE(browser.HasArchive());
  EXPECT_NE(changes.seen & kAttention, 0u);
  bool error = false;
  // Headings are left out, so the error has to come from a line that says what went wrong.
  for (const MessageLine& line : browser.Messages()) error |= line.level >= MSG_ERROR && !line.heading;
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace hoardex::browser
