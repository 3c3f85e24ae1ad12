#include <gtest/gtest.h>

#include <algorithm>

#include "GameFolder.h"
#include "src/Plans.h"

using namespace modswitch_test;

namespace {

void Install() {
  RunPlan(InstallPlan, [] {});
}
void Reset() {
  RunPlan(ResetPlan, [] {});
}

// File steps done before each of the plan's ticks.
std::vector<int> StepsBeforeTicks(std::span<const PlanRow> plan) {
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
  EXPECT_EQ(StepsBeforeTicks(InstallPlan), (std::vector<int>{80, 90, 95, 101, 109, 111, 114, 119, 123, 125}));
  EXPECT_EQ(Count(ResetPlan, StepKind::Rename), 124);
  EXPECT_EQ(Count(ResetPlan, StepKind::Delete), 50);
  EXPECT_EQ(StepsBeforeTicks(ResetPlan), (std::vector<int>{112, 127, 130, 134, 142, 148, 154, 158, 161, 171}));

  const auto install = ExpandPlan(InstallPlan);
  EXPECT_EQ(install.front().from, ".\\data\\gui\\stad\\1.big");
  EXPECT_EQ(install.front().to, ".\\data\\gui\\stad\\kop1.big");
  EXPECT_EQ(install[33].from, ".\\data\\gui\\stad\\42.big");
  EXPECT_EQ(install[34].from, ".\\data\\gui\\stad\\zlmr1.big");
  EXPECT_EQ(install.back().from, ".\\data\\gui\\kits\\mk2022.big");
  EXPECT_EQ(install.back().to, ".\\data\\gui\\kits\\k2022.big");
  const auto reset = ExpandPlan(ResetPlan);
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
  EXPECT_FALSE(PathExists("zlmr-recovery"));
}

TEST(Plans, GameBack0IsKeptAsKback0AndRestored) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  off["data/gui/back/back0.big"] = "game back0";
  WriteTree(off);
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
  Install();
  EXPECT_EQ(TakeSnapshot(), ModOnState());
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
    if (((i + seed) % 3) == 0) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  }
  return out;
}

TEST(Plans, CaseVariantsOfNamesAreMatched) {
  ScratchDir dir;
  // Every folder spelled one way throughout, every file its own way.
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
    const size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    for (const auto& [plain, mixed] : folders) {
      if (folder == plain) {
        folder = mixed;
        break;
      }
    }
    scrambled[folder + "/" + Scramble(path.substr(slash + 1), seed++)] = contents;
  }
  WriteTree(scrambled);
  Install();
  EXPECT_EQ(FoldCase(TakeSnapshot()), FoldCase(ModOnState()));
  Reset();
  EXPECT_EQ(FoldCase(TakeSnapshot()), FoldCase(ModOffState()));
  EXPECT_FALSE(PathExists("data"));  // the existing folders were used, none made beside them
}

// Every content present before a run is still somewhere in the folder afterwards.
std::vector<std::string> Contents(const Snapshot& s) {
  std::vector<std::string> v;
  for (const auto& [path, contents] : s) v.push_back(contents);
  std::sort(v.begin(), v.end());
  return v;
}

std::string OnlyRecoveryFolder() {
  std::vector<std::string> names;
  for (const auto& [path, contents] : TakeSnapshot()) {
    if (path.rfind("zlmr-recovery/", 0) == 0) names.push_back(path.substr(14, path.find('/', 14) - 14));
  }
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
  off["zlmr-recovery/" + stamp + "/data/cmn/fe/mpol.db"] = "stray pol";
  EXPECT_EQ(TakeSnapshot(), off);
}

TEST(Recovery, ResetOnAModOffFolderDestroysNothing) {
  ScratchDir dir;
  Snapshot off = ModOffState();
  for (const char* name : {"back0.big", "backl1.big", "backl2.big", "bl56.big"}) off[std::string("data/gui/back/") + name] = name;
  WriteTree(off);
  Reset();
  EXPECT_EQ(Contents(TakeSnapshot()), Contents(off));
  Install();
  EXPECT_EQ(Contents(TakeSnapshot()), Contents(off));
}

TEST(Recovery, RunsInTheSameSecondGetTheirOwnFolders) {
  ScratchDir dir;
  WriteFile("data/audio/chants/CHANTS.BIN", "first");
  WriteFile("data/audio/chants/mCHANTS.BIN", "mod");
  WriteFile("data/audio/chants/kop.bin", "taken");
  const auto steps = ExpandPlan(InstallPlan);
  RecoveryFolder first("2004-05-06_07-08-09");
  RunSteps(steps, [] {}, first);
  EXPECT_EQ(first.Folder(), ".\\zlmr-recovery\\2004-05-06_07-08-09");
  WriteFile("data/audio/chants/mCHANTS.BIN", "mod 2");
  RecoveryFolder second("2004-05-06_07-08-09");
  RunSteps(steps, [] {}, second);
  EXPECT_EQ(second.Folder(), ".\\zlmr-recovery\\2004-05-06_07-08-09-2");
  EXPECT_EQ(TakeSnapshot(), (Snapshot{{"data/audio/chants/CHANTS.BIN", "mod 2"},
                                      {"data/audio/chants/kop.bin", "taken"},
                                      {"zlmr-recovery/2004-05-06_07-08-09/data/audio/chants/CHANTS.BIN", "first"},
                                      {"zlmr-recovery/2004-05-06_07-08-09-2/data/audio/chants/CHANTS.BIN", "mod"}}));
}

// A plan cut off after any step (a crash, a power cut) and then run again from the start ends where the whole
// plan would have.
struct Interruption {
  const char* name;
  bool install;
  bool gameBack0;
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class InterruptedPlan : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedPlan, RerunReachesTheIntendedState) {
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
  for (size_t cut = 0; cut <= steps.size(); ++cut) {
    ScratchDir dir;
    WriteTree(start);
    RecoveryFolder recovery("cut");
    RunSteps(std::span(steps).first(cut), [] {}, recovery);
    RunSteps(steps, [] {}, recovery);
    ASSERT_EQ(TakeSnapshot(), goal) << "cut after " << cut << " steps";
    ASSERT_FALSE(PathExists("zlmr-recovery")) << "cut after " << cut << " steps";
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, InterruptedPlan,
                         ::testing::Values(Interruption{"Install", true, false}, Interruption{"Reset", false, false},
                                           Interruption{"InstallWithGameBack0", true, true},
                                           Interruption{"ResetWithGameBack0", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
