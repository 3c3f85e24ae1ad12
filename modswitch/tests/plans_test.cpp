/*
 * Runs the Install and Reset plans on a scratch game folder and checks that they turn ModOffState
 * and ModOnState into each other without losing a file. ExpandPlan makes single steps out of a
 * plan's rows, PlanRun does them and can undo them, and a RecoveryFolder takes in files that have
 * to be cleared out of the way. RunSwitch puts the state list and "Value.dat" on top of that. The
 * tests go from the tables through whole, interrupted and undone runs to switches that fail, where
 * files, folders and list must be as before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "GameFolder.h"
#include "src/Plans.h"
#include "src/Switch.h"
#include "vcl/Classes.h"
#include "vcl/CodePage.h"

using namespace modswitch_test;

namespace {

// Runs every step of a plan; each must be done or skipped.
void RunAll(std::span<const PlanRow> plan, RecoveryFolder& recovery) {
  PlanRun run(recovery);
  const std::optional<MoveFailure> failure = run.Do(ExpandPlan(plan), [] {});
  // The streamed text is evaluated only when the expectation fails, so an empty optional is not
  // dereferenced here.
  EXPECT_FALSE(failure.has_value()) << failure->from << " -> " << failure->to << ": " << failure->reason;
}

void Install() {
  // The stamp is fixed, so a recovery folder made by this run gets a predictable name instead of
  // one taken from the clock.
  RecoveryFolder recovery("2004-05-06_07-08-09");
  RunAll(InstallPlan, recovery);
}
void Reset() {
  RecoveryFolder recovery("2004-05-06_07-08-09");
  RunAll(ResetPlan, recovery);
}

// File steps done before each of the plan's ticks.
std::vector<int> StepsBeforeTicks(std::span<const PlanRow> plan) {
  // Keeps a running count and notes it at each tick; ticks themselves are not counted. Two
  // renames, a tick, a delete and a tick give {2, 3}.
  std::vector<int> marks;
  int steps = 0;
  for (const PlanStep& step : ExpandPlan(plan)) {
    if (step.kind == StepKind::Tick) {
      marks.push_back(steps);
    } else {
      ++steps;
    }
  }
  return marks;
}

int Count(std::span<const PlanRow> plan, StepKind kind) {
  const auto steps = ExpandPlan(plan);
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [&](const PlanStep& s) { return s.kind == kind; }));
}

TEST(PlanTables, StepsAndTicks) {
  // Install has one rename more than the listed 125 steps: the back-up of a game's own back0.big (step 91).
  EXPECT_EQ(Count(InstallPlan, StepKind::Rename), 124);
  EXPECT_EQ(Count(InstallPlan, StepKind::Delete), 2);
  // A plan goes on after its last tick: 124 renames and 2 deletes make 126 steps, and the tenth
  // tick stands after 125. Reset has 174 steps and its tenth tick after 171. The test that breaks
  // the save at the end counts on there being ten ticks.
  EXPECT_EQ(StepsBeforeTicks(InstallPlan), (std::vector<int>{80, 90, 95, 101, 109, 111, 114, 119, 123, 125}));
  EXPECT_EQ(Count(ResetPlan, StepKind::Rename), 124);
  EXPECT_EQ(Count(ResetPlan, StepKind::Delete), 50);
  EXPECT_EQ(StepsBeforeTicks(ResetPlan), (std::vector<int>{112, 127, 130, 134, 142, 148, 154, 158, 161, 171}));

  const auto install = ExpandPlan(InstallPlan);
  EXPECT_EQ(install.front().from, ".\\data\\gui\\stad\\1.big");
  EXPECT_EQ(install.front().to, ".\\data\\gui\\stad\\kop1.big");
  // Index 33 is still a live stadium name and index 34 the first zlmr one. Backups have to come
  // first: a rename does not replace, so 1.big must have moved to kop1.big before zlmr1.big can
  // take its name.
  EXPECT_EQ(install[33].from, ".\\data\\gui\\stad\\42.big");
  EXPECT_EQ(install[34].from, ".\\data\\gui\\stad\\zlmr1.big");
  EXPECT_EQ(install.back().from, ".\\data\\gui\\kits\\mk2022.big");
  EXPECT_EQ(install.back().to, ".\\data\\gui\\kits\\k2022.big");
  const auto reset = ExpandPlan(ResetPlan);
  // Reset begins by clearing the parked names, since the mod's files move back to them and a stray
  // file there would block the rename.
  EXPECT_EQ(reset.front().kind, StepKind::Delete);
  EXPECT_EQ(reset.front().from, ".\\data\\gui\\stad\\zlmr1.big");
  EXPECT_EQ(reset.back().to, ".\\data\\gui\\kits\\mk2022.big");
}

TEST(Plans, InstallThenResetGiveTheTwoFolderStates) {
  ScratchDir dir;
  WriteTree(ModOffState());
  Install();
  EXPECT_EQ(TakeSnapshot(), ModOnState());
  Reset();
  EXPECT_EQ(TakeSnapshot(), ModOffState());
  Install();
  EXPECT_EQ(TakeSnapshot(), ModOnState());
  // No recovery folder is made unless a file has to go into it, and in a plain round trip nothing
  // is in the way.
  EXPECT_FALSE(PathExists("zlmr-recovery"));
}

TEST(Plans, GameBack0IsKeptAsKback0AndRestored) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  off["data/gui/back/back0.big"] = "game back0";
  WriteTree(off);
  // The game's back0.big is parked as kback0.big. In tests without that file the same step finds
  // no source and is skipped.
  Install();
  Snapshot on = ModOnState();
  on["data/gui/back/kback0.big"] = "game back0";
  EXPECT_EQ(TakeSnapshot(), on);
  Reset();
  EXPECT_EQ(TakeSnapshot(), off);
  EXPECT_FALSE(PathExists("zlmr-recovery"));
}

TEST(Plans, MissingModFileLeavesTheLiveNameFree) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  off.erase("data/gui/stad/zlmr7.big");
  WriteTree(off);
  // A step whose source is missing is skipped and does not stop the plan. The game's 7.big still
  // moves to kop7.big, nothing fills the live name, and Reset later finds only the backup to move.
  Install();
  Snapshot on = ModOnState();
  on.erase("data/gui/stad/7.big");
  EXPECT_EQ(TakeSnapshot(), on);
  EXPECT_EQ(ReadFile("data/gui/stad/kop7.big"), "game data/gui/stad/7.big");
  Reset();
  EXPECT_EQ(TakeSnapshot(), off);
}

TEST(Plans, TakenLiveNamesInBackAndKitsKeepTheModParked) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  off["data/gui/back/backl1.big"] = "player backl1";
  off["data/gui/kits/k700.big"] = "player k700";
  WriteTree(off);
  // In these two folders a taken live name is no failure: the player's file stays and the mod's
  // remains under its m name. In the stadium folder the same situation stops the switch, as the
  // SwitchFailure cases show.
  Install();
  Snapshot on = ModOnState();
  on["data/gui/back/backl1.big"] = "player backl1";
  on["data/gui/back/mbackl1.big"] = "mod data/gui/back/backl1.big";
  on["data/gui/kits/k700.big"] = "player k700";
  on["data/gui/kits/mk700.big"] = "mod data/gui/kits/k700.big";
  EXPECT_EQ(TakeSnapshot(), on);
}

TEST(Plans, NoPlanFilesNothingChanges) {
  ScratchDir dir;
  const Snapshot other{{"readme.txt", "x"}, {"data/other.big", "y"}};
  WriteTree(other);
  Install();
  EXPECT_EQ(TakeSnapshot(), other);
  Reset();
  EXPECT_EQ(TakeSnapshot(), other);
}

TEST(Plans, APlanOnTheStateItMadeChangesNothing) {
  ScratchDir dir;
  WriteTree(ModOnState());
  // Here 1.big is the mod's and kop1.big already holds the game's, so the backup step has to be
  // skipped and not fail on a taken name. On a mod-off folder a stray kop5.big must stop that kind
  // of step.
  Install();
  EXPECT_EQ(TakeSnapshot(), ModOnState());
  // The new folder becomes the current one while the first still exists; locals are destroyed in
  // reverse order, so this one goes first.
  ScratchDir other;
  WriteTree(ModOffState());
  Reset();
  EXPECT_EQ(TakeSnapshot(), ModOffState());
  EXPECT_FALSE(PathExists("zlmr-recovery"));
}

// Names as a Windows copy may spell them: folders and files in mixed case.
std::string Scramble(const std::string& path, size_t seed) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    // Raises each character whose index plus seed divides by three. With seed 0 "kop1.big" becomes
    // "Kop1.bIg", with seed 1 "koP1.Big". The cast to unsigned char is needed because toupper is
    // undefined for negative values.
    if (((i + seed) % 3) == 0) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  }
  return out;
}

// The mod-off folder as a Windows copy may spell it: every folder one way throughout, every file its own way.
Snapshot ScrambledModOff() {
  // Folders are looked up by their whole path, so a subfolder needs a row of its own. The rows
  // must spell a shared parent the same way, such as DATA/Gui, or the tree would split in two.
  const std::pair<const char*, const char*> folders[] = {
      {"data/gui/stad", "DATA/Gui/STAD"},     {"data/audio/chants", "DATA/AUDIO/Chants"},
      {"data/audio/music", "DATA/AUDIO/MUSIC"}, {"data/cmn/fe", "DATA/CMN/Fe"},
      {"data/cmn", "DATA/CMN"},               {"data/gui/back", "DATA/Gui/Back"},
      {"data/gui/intro", "DATA/Gui/INTRO"},   {"data/gui/league", "DATA/Gui/league"},
      {"data/gui/team", "DATA/Gui/Team"},     {"data/gui/kits", "DATA/Gui/KITS"},
      {"data", "DATA"}};
  Snapshot scrambled;
  size_t seed = 0;
  for (const auto& [path, contents] : ModOffState()) {
    // Relies on a slash in the path. For a bare name rfind gives npos, and the name would be used
    // both as folder and as file.
    const size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    for (const auto& [plain, mixed] : folders) {
      if (folder == plain) {
        folder = mixed;
        break;
      }
    }
    // The seed moves on with each file, so neighbouring files get different patterns; the pattern
    // repeats after three.
    scrambled[folder + "/" + Scramble(path.substr(slash + 1), seed++)] = contents;
  }
  return scrambled;
}

TEST(Plans, CaseVariantsOfNamesAreMatched) {
  ScratchDir dir;
  WriteTree(ScrambledModOff());
  Install();
  // Both sides are folded because only the names matter here, not how a moved file ends up
  // spelled.
  EXPECT_EQ(FoldCase(TakeSnapshot()), FoldCase(ModOnState()));
  Reset();
  EXPECT_EQ(FoldCase(TakeSnapshot()), FoldCase(ModOffState()));
  EXPECT_FALSE(PathExists("data"));  // the existing folders were used, none made beside them
}

TEST(Plans, AnUndoneSwitchGivesBackTheNamesAsSpelled) {
  ScratchDir dir;
  const Snapshot scrambled = ScrambledModOff();
  WriteTree(scrambled);
  std::filesystem::create_directory("DATA/Gui/Team/KTrophies.BIG");  // stops Install near its end
  const Snapshot before = TakeSnapshot();
  RecoveryFolder recovery("x");
  PlanRun run(recovery);
  const std::optional<MoveFailure> failure = run.Do(ExpandPlan(InstallPlan), [] {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->from, ".\\data\\gui\\team\\trophies.big");
  // Undo returns the files it could not put back, so an empty result means that it managed them
  // all.
  EXPECT_TRUE(run.Undo().empty());
  // Compared without FoldCase: undoing must bring back the spelling found on disk, not the one
  // used in the plan.
  EXPECT_EQ(TakeSnapshot(), before);
}

// Every content present before a run is still somewhere in the folder afterwards.
std::vector<std::string> Contents(const Snapshot& s) {
  std::vector<std::string> v;
  for (const auto& [path, contents] : s) v.push_back(contents);
  // Sorting makes the comparison independent of file names, and duplicates are kept, so losing one
  // of two equal files still shows.
  std::sort(v.begin(), v.end());
  return v;
}

std::string OnlyRecoveryFolder() {
  std::vector<std::string> names;
  for (const auto& [path, contents] : TakeSnapshot()) {
    // "zlmr-recovery/" is 14 characters long, so this cuts out the part up to the next slash:
    // "zlmr-recovery/x/data/f" gives "x".
    if (path.rfind("zlmr-recovery/", 0) == 0) names.push_back(path.substr(14, path.find('/', 14) - 14));
  }
  // unique drops only neighbours, so this relies on the snapshot listing one folder's files
  // together. No folder, or more than one, gives an empty string, which callers treat as a
  // failure.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names.size() == 1 ? names[0] : "";
}

TEST(Recovery, InstallKeepsAGameFileWhoseBackupNameIsTaken) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  off["data/audio/chants/KOP.BIN"] = "leftover";
  WriteTree(off);
  Install();
  const std::string stamp = OnlyRecoveryFolder();
  ASSERT_FALSE(stamp.empty());
  Snapshot on = ModOnState();
  on.erase("data/audio/chants/kop.bin");
  on["data/audio/chants/KOP.BIN"] = "leftover";
  // For the chants file a taken backup name does not stop Install. The game's file goes into the
  // recovery folder under its full path, which frees CHANTS.BIN for the mod's file, and the
  // leftover stays where it was.
  on["zlmr-recovery/" + stamp + "/data/audio/chants/CHANTS.BIN"] = "game data/audio/chants/CHANTS.BIN";
  EXPECT_EQ(TakeSnapshot(), on);
}

TEST(Recovery, ResetKeepsAStrayFileAtAParkedName) {
  ScratchDir dir;
  Snapshot on = ModOnState();
  on["data/gui/stad/zlmr3.big"] = "stray";
  on["data/cmn/fe/MPOL.DB"] = "stray pol";
  WriteTree(on);
  Reset();
  const std::string stamp = OnlyRecoveryFolder();
  ASSERT_FALSE(stamp.empty());
  Snapshot off = ModOffState();
  off["zlmr-recovery/" + stamp + "/data/gui/stad/zlmr3.big"] = "stray";
  // The stray lies on disk as MPOL.DB but is expected here as mpol.db: the recovery copy does not
  // keep the spelling from the disk.
  off["zlmr-recovery/" + stamp + "/data/cmn/fe/mpol.db"] = "stray pol";
  EXPECT_EQ(TakeSnapshot(), off);
}

// A switch cut off between making its recovery folder and moving a file in leaves the folders empty: the next
// switch removes them, and leaves a recovery folder that holds a file as it is.
TEST(Recovery, EmptyFoldersLeftByACutOffSwitchGoWithTheNext) {
  ScratchDir dir;
  Snapshot on = ModOnState();
  on["zlmr-recovery/2004-05-06_07-08-09/data/audio/chants/CHANTS.BIN"] = "kept";
  on["Value.dat"] = "1\r\n";
  WriteTree(on);
  ASSERT_TRUE(std::filesystem::create_directories("zlmr-recovery/2004-05-06_07-08-10/data/gui/stad"));
  vcl::TStringList list;
  list.Add("1");
  RunSwitch(ResetPlan, "0", list, [] {});
  // Snapshots show files only, so empty folders left behind can be seen only through Folders. The
  // 07-08-10 tree is gone and the 07-08-09 one, which holds a file, is whole.
  EXPECT_EQ(Folders("zlmr-recovery"), (std::vector<std::string>{"2004-05-06_07-08-09", "2004-05-06_07-08-09/data",
                                                                 "2004-05-06_07-08-09/data/audio",
                                                                 "2004-05-06_07-08-09/data/audio/chants"}));
  Snapshot off = ModOffState();
  off["Value.dat"] = "0\r\n";
  off["zlmr-recovery/2004-05-06_07-08-09/data/audio/chants/CHANTS.BIN"] = "kept";
  EXPECT_EQ(TakeSnapshot(), off);
}

TEST(Recovery, ResetOnAModOffFolderDestroysNothing) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  for (const char* name : {"back0.big", "backl1.big", "backl2.big", "bl56.big"}) off[std::string("data/gui/back/") + name] = name;
  WriteTree(off);
  Reset();
  // Only contents are compared. Reset goes by names and may move these four files as if they were
  // the mod's, which is acceptable as long as none is lost.
  EXPECT_EQ(Contents(TakeSnapshot()), Contents(off));
  Install();
  EXPECT_EQ(Contents(TakeSnapshot()), Contents(off));
}

TEST(Recovery, RunsInTheSameSecondGetTheirOwnFolders) {
  ScratchDir dir;
  WriteFile("data/audio/chants/CHANTS.BIN", "first");
  WriteFile("data/audio/chants/mCHANTS.BIN", "mod");
  WriteFile("data/audio/chants/kop.bin", "taken");
  RecoveryFolder first("2004-05-06_07-08-09");
  RunAll(InstallPlan, first);
  EXPECT_EQ(first.Folder(), ".\\zlmr-recovery\\2004-05-06_07-08-09");
  // The first run moved "first" into recovery, because kop.bin is taken, and made "mod" the live
  // file. With a new mCHANTS.BIN the second run has to move "mod" away as well; its stamp is in
  // use, so it gets the suffix -2 and does not mix with the first folder.
  WriteFile("data/audio/chants/mCHANTS.BIN", "mod 2");
  RecoveryFolder second("2004-05-06_07-08-09");
  RunAll(InstallPlan, second);
  EXPECT_EQ(second.Folder(), ".\\zlmr-recovery\\2004-05-06_07-08-09-2");
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/audio/chants/CHANTS.BIN", "mod 2"},
                                      {"data/audio/chants/kop.bin", "taken"},
                                      {"zlmr-recovery/2004-05-06_07-08-09/data/audio/chants/CHANTS.BIN", "first"},
                                      {"zlmr-recovery/2004-05-06_07-08-09-2/data/audio/chants/CHANTS.BIN", "mod"}}));
}

// A plan cut off after any step (a crash, a power cut) is finished by running it again, and taken back by
// running the other plan.
struct Interruption {
  // The name becomes the test's suffix, install picks the plan that is cut off, and gameBack0 adds
  // a back0.big of the game's own so that its backup step has work to do.
  const char* name;
  bool install;
  bool gameBack0;
};

// googletest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class InterruptedPlan : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedPlan, SameButtonFinishesItOtherButtonUndoesIt) {
  const Interruption& p = GetParam();
  Snapshot off = ModOffState();
  Snapshot on = ModOnState();
  if (p.gameBack0) {
    off["data/gui/back/back0.big"] = "game back0";
    on["data/gui/back/kback0.big"] = "game back0";
  }
  const Snapshot& start = p.install ? off : on;
  const Snapshot& goal = p.install ? on : off;
  const auto steps = ExpandPlan(p.install ? InstallPlan : ResetPlan);
  const auto otherSteps = ExpandPlan(p.install ? ResetPlan : InstallPlan);
  // Each call builds a new RecoveryFolder and PlanRun, as a restarted program would, so nothing
  // but the folder on disk carries over from the cut-off run to the next.
  auto run = [](std::span<const PlanStep> part) {
    RecoveryFolder recovery("cut");
    return PlanRun(recovery).Do(part, [] {});
  };
  // One folder throughout: each round starts from and returns to the starting state.
  ScratchDir dir;
  WriteTree(start);
  for (size_t cut = 0; cut <= steps.size(); ++cut) {
    // A tick moves no file, so cutting after it leaves the same folder as cutting before it. Cut 0
    // and the full length are both tried: nothing done yet, and all done.
    if (cut > 0 && steps[cut - 1].kind == StepKind::Tick) continue;
    for (const bool finish : {true, false}) {
      // Stops after the first `cut` steps without calling Undo, as a crash would. With cut 3,
      // three steps are done and the next run starts from the top of a whole plan.
      ASSERT_FALSE(run(std::span(steps).first(cut)));
      const std::optional<MoveFailure> failure = run(finish ? steps : otherSteps);
      ASSERT_FALSE(failure) << "cut after " << cut << ": " << failure->from << " " << failure->reason;
      ASSERT_EQ(TakeSnapshot(), finish ? goal : start) << "cut after " << cut << (finish ? ", finished" : ", undone");
      ASSERT_FALSE(PathExists("zlmr-recovery")) << "cut after " << cut;
      if (finish) {
        // A finished round ends in the goal state, so the other plan takes it back for the next
        // round; an undone round is already at the start. The ASSERTs end the test early because
        // later rounds build on this state.
        ASSERT_FALSE(run(otherSteps));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, InterruptedPlan,
                         ::testing::Values(Interruption{"Install", true, false}, Interruption{"Reset", false, false},
                                           Interruption{"InstallWithGameBack0", true, true},
                                           Interruption{"ResetWithGameBack0", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A switch that cannot be done leaves the folder, "Value.dat" and the state list as they were, and says why.
struct FailureCase {
  const char* name;
  bool install;          // Install on a mod-off folder, or Reset on a mod-on one
  Snapshot extra;        // added to the folder; "<folder>" makes a folder of that name
  std::vector<std::string> lines;  // "Value.dat" and the list loaded from it
  std::string message;   // in UTF-8; "<stamp>" stands for the recovery folder's time stamp
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Begins with the colon and line break that follow the target's name, so a case appends it
// directly to the path.
const std::string kTaken = ":\nnazwa jest już zajęta.\nNic nie zostało zmienione.";

// `actual` is `expected` with a time stamp in place of "<stamp>".
bool MatchesWithStamp(const std::string& actual, const std::string& expected) {
  const size_t at = expected.find("<stamp>");
  if (at == std::string::npos) return actual == expected;
  const std::string head = expected.substr(0, at);
  // "<stamp>" is 7 characters long, so this is what follows it.
  const std::string tail = expected.substr(at + 7);
  // The length is checked first, so that the subtractions cannot wrap around and head and tail
  // cannot overlap in a short text.
  if (actual.size() < head.size() + tail.size() || actual.compare(0, head.size(), head) != 0 ||
      actual.compare(actual.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string stamp = actual.substr(head.size(), actual.size() - head.size() - tail.size());
  // What remains between head and tail must look like a stamp: "2004-05-06_07-08-09-2" passes, an
  // empty string or one with letters does not.
  return !stamp.empty() && stamp.find_first_not_of("0123456789_-") == std::string::npos;
}

std::vector<std::string> Lines(const vcl::TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count; ++i) lines.push_back(list.Strings[i]);
  return lines;
}

class SwitchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SwitchFailure, FolderAndStateStayAsTheyWere) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  WriteTree(c.install ? ModOffState() : ModOnState());
  std::string state;
  for (const std::string& line : c.lines) state += line + "\r\n";
  WriteFile("Value.dat", state);
  vcl::TStringList list;
  // Loaded before the extra entries are made, because one case turns "Value.dat" itself into a
  // folder and the list must still hold the old lines.
  list.LoadFromFile("Value.dat");
  for (const auto& [path, contents] : c.extra) {
    // Clears a file of that name first, since a folder cannot be created over it; removing a
    // missing path does no harm.
    std::filesystem::remove(path);
    if (contents == "<folder>") {
      std::filesystem::create_directories(path);
    } else {
      WriteFile(path, contents);
    }
  }
  const Snapshot files = TakeSnapshot();
  const std::vector<std::string> folders = Folders();

  int ticks = 0;
  try {
    RunSwitch(c.install ? InstallPlan : ResetPlan, c.install ? "1" : "0", list, [&] { ++ticks; });
    ADD_FAILURE() << "the switch went through";
  } catch (const vcl::Exception& e) {
    EXPECT_TRUE(MatchesWithStamp(vcl::Cp1250ToUtf8(e.Message), c.message)) << vcl::Cp1250ToUtf8(e.Message);
  }
  EXPECT_EQ(TakeSnapshot(), files);
  // Also catches an empty recovery folder left behind, which the file snapshot cannot show.
  EXPECT_EQ(Folders(), folders);
  EXPECT_EQ(Lines(list), c.lines);
  // A failed switch must not have reported its tenth and last tick.
  EXPECT_LT(ticks, 10);
}

// The cases differ in how far the switch gets. In the ClearedStray cases, files already moved to
// recovery must come back out when a later rename is refused. The state file cases carry the bare
// error without the closing line about nothing being changed, unlike a save that fails at the end.
// For EmptyStateFile no lines are written, so the list is empty and index 0 is out of range.
INSTANTIATE_TEST_SUITE_P(
    Plans, SwitchFailure,
    ::testing::Values(
        FailureCase{"BackupNameTakenByAFolder", true, {{"data/gui/team/k76.big", "<folder>"}}, {"0", "note"},
                    "Nie można przenieść pliku\ndata/gui/team/76.big\ndo\ndata/gui/team/k76.big" + kTaken},
        FailureCase{"BackupNameTakenByAStrayFile", true, {{"data/gui/stad/kop5.big", "stray"}}, {"0"},
                    "Nie można przenieść pliku\ndata/gui/stad/5.big\ndo\ndata/gui/stad/kop5.big" + kTaken},
        FailureCase{"ModFileInTheWayOfItsOwnBackup", true, {{"data/cmn/fe/keng.db", "old backup"}}, {"0"},
                    "Nie można przenieść pliku\ndata/cmn/fe/eng.db\ndo\ndata/cmn/fe/keng.db" + kTaken},
        FailureCase{"ParkedNameTakenWhereNothingClearsIt", false, {{"data/audio/music/msonglist.bin", "stray"}}, {"1"},
                    "Nie można przenieść pliku\ndata/audio/music/songlist.bin\ndo\n"
                    "data/audio/music/msonglist.bin" + kTaken},
        FailureCase{"ClearedStrayComesBackWhenALaterStepFails", false,
                    {{"data/gui/stad/zlmr3.big", "stray"}, {"data/cmn/fe/MPOL.DB", "stray pol"},
                     {"data/zlmr_05.big", "<folder>"}},
                    {"1"},
                    "Nie można przenieść pliku\ndata/zdata_05.big\ndo\ndata/zlmr_05.big" + kTaken},
        // Names that differ in letter case only: the box names the one in the way, and each file goes back
        // beside it under its own spelling.
        FailureCase{"InstallLiveNameTakenByACaseVariant", true, {{"data/gui/stad/1.BIG", "player's"}}, {"0"},
                    "Nie można przenieść pliku\ndata/gui/stad/zlmr1.big\ndo\ndata/gui/stad/1.BIG" + kTaken},
        FailureCase{"ResetLiveNameTakenByACaseVariant", false, {{"data/gui/stad/1.BIG", "player's"}}, {"1"},
                    "Nie można przenieść pliku\ndata/gui/stad/kop1.big\ndo\ndata/gui/stad/1.BIG" + kTaken},
        FailureCase{"ClearedStrayComesBackBesideACaseVariant", false,
                    {{"data/gui/stad/zlmr3.big", "stray"}, {"data/gui/stad/ZLMR3.BIG", "stray too"}}, {"1"},
                    "Nie można przenieść pliku\ndata/gui/stad/3.big\ndo\ndata/gui/stad/ZLMR3.BIG" + kTaken},
        FailureCase{"RecoveryFolderCannotBeMade", false,
                    {{"data/gui/stad/zlmr3.big", "stray"}, {"zlmr-recovery", "a file"}}, {"1"},
                    "Nie można przenieść pliku\ndata/gui/stad/zlmr3.big\ndo\n"
                    "zlmr-recovery/<stamp>/data/gui/stad/zlmr3.big:\nNot a directory.\n"
                    "Nic nie zostało zmienione."},
        FailureCase{"StateFileIsAFolder", true, {{"Value.dat", "<folder>"}}, {"0"},
                    "Cannot create file \"Value.dat\". Is a directory"},
        FailureCase{"EmptyStateFile", true, {}, {}, "List index out of bounds (0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Saving the state can still fail after every step was done; then every step is taken back.
TEST(SwitchFailure, StateThatCannotBeSavedAtTheEndTakesTheStepsBack) {
  ScratchDir dir;
  WriteTree(ModOnState());
  WriteFile("data/gui/stad/zlmr3.big", "stray");  // cleared into the recovery folder on the way
  WriteFile("Value.dat", "1\r\n");
  vcl::TStringList list;
  list.LoadFromFile("Value.dat");
  const Snapshot before = TakeSnapshot();
  int ticks = 0;
  auto lastTickTakesTheName = [&] {
    // Waits for the last tick, so "Value.dat" is still a normal file when the switch starts and
    // turns into a folder only just before the state is saved.
    if (++ticks == 10) {
      std::filesystem::remove("Value.dat");
      std::filesystem::create_directory("Value.dat");
    }
  };
  try {
    RunSwitch(ResetPlan, "0", list, lastTickTakesTheName);
    ADD_FAILURE() << "the switch went through";
  } catch (const vcl::EFCreateError&) {
    ADD_FAILURE() << "the save's own error, not taken back";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(vcl::Cp1250ToUtf8(e.Message), "Cannot create file \"Value.dat\". Is a directory.\nNic nie zostało zmienione.");
  }
  Snapshot expected = before;
  // "Value.dat" is a folder by now, and the snapshot lists files only.
  expected.erase("Value.dat");
  EXPECT_EQ(TakeSnapshot(), expected);
  EXPECT_FALSE(PathExists("zlmr-recovery"));
  EXPECT_EQ(Lines(list), std::vector<std::string>{"1"});
}

// A file that cannot be put back is named, with where it is now; the rest are put back all the same.
TEST(SwitchFailure, FilesThatCannotBePutBackAreNamed) {
  ScratchDir dir;
  WriteTree(ModOffState());
  WriteFile("Value.dat", "0\r\n");
  std::filesystem::create_directories("data/gui/team/k76.big");  // stops Install in the team folder
  vcl::TStringList list;
  list.LoadFromFile("Value.dat");
  int ticks = 0;
  // At the first tick the stadium files have moved; someone takes the name zlmr1.big meanwhile.
  auto takeAName = [&] {
    // Reset and undo both need zlmr1.big free; taking it while its file is live as 1.big makes one
    // step impossible to take back.
    if (++ticks == 1) WriteFile("data/gui/stad/zlmr1.big", "newcomer");
  };
  try {
    RunSwitch(InstallPlan, "1", list, takeAName);
    ADD_FAILURE() << "the switch went through";
  } catch (const vcl::Exception& e) {
    // One taken name blocks two files. The mod's file cannot return to zlmr1.big, so it still
    // occupies 1.big, and therefore the game's file cannot leave kop1.big. Each line gives the
    // name wanted, the present name and the reason.
    EXPECT_EQ(vcl::Cp1250ToUtf8(e.Message),
              "Nie można przenieść pliku\ndata/gui/team/76.big\ndo\ndata/gui/team/k76.big:\nnazwa jest już "
              "zajęta.\nNie udało się przywrócić plików:\n"
              "data/gui/stad/zlmr1.big (jest teraz data/gui/stad/1.big): File exists\n"
              "data/gui/stad/1.big (jest teraz data/gui/stad/kop1.big): File exists");
  }
  // Apart from that pair the folder is back in its mod-off state, and the newcomer's file is not
  // overwritten.
  Snapshot expected = ModOffState();
  expected["data/gui/stad/zlmr1.big"] = "newcomer";
  expected["data/gui/stad/1.big"] = "mod data/gui/stad/1.big";
  expected["data/gui/stad/kop1.big"] = "game data/gui/stad/1.big";
  expected["Value.dat"] = "0\r\n";
  EXPECT_EQ(TakeSnapshot(), expected);
  EXPECT_EQ(Lines(list), std::vector<std::string>{"0"});
}

}  // namespace
