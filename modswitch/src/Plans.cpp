/*
 * Holds the two move lists as constant tables and expands them into steps with full relative
 * paths. Small builders fill one row each and fix what a rename does when its target name is
 * taken. ExpandPlan walks a table from top to bottom and turns a numbered row into one step for
 * each number before it goes on to the next row. The order of rows is part of the plan, since one
 * row clears a live name and a later one fills it. Nothing here touches the disk.
 */
#include "src/Plans.h"

using namespace vcl;

namespace {

// These paths are relative, so a plan works on whatever folder is current when its steps run.
// RecoveryFolder::Take strips the leading dot and backslash to rebuild the same path inside the
// recovery folder.
constexpr const char* Stad = ".\\data\\gui\\stad";
constexpr const char* Chants = ".\\data\\audio\\chants";
constexpr const char* Music = ".\\data\\audio\\music";
constexpr const char* Data = ".\\data";
constexpr const char* Cmn = ".\\data\\cmn";
constexpr const char* Fe = ".\\data\\cmn\\fe";
constexpr const char* Back = ".\\data\\gui\\back";
constexpr const char* Intro = ".\\data\\gui\\intro";
constexpr const char* League = ".\\data\\gui\\league";
constexpr const char* Team = ".\\data\\gui\\team";
constexpr const char* Kits = ".\\data\\gui\\kits";

// The numbers have gaps: 19 to 23, 30, 31 and 40 are not in the list. Install and Reset both use
// the whole array, so a change here reaches both plans.
constexpr int Stadiums[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            18, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39, 41, 42};
// The kits rows pick these by position, not by value, so a number put in the middle shifts the
// slices after it. Install takes slices of 2, 3, 5, 4, 2 and 1, Reset slices of 1, 3, 10 and 3;
// both add up to the 17 numbers here. A number added at the end needs the last slice of both plans
// made longer, or it is never moved.
constexpr int KitNumbers[] = {319, 320, 321, 432, 433, 700, 705, 706, 708, 710, 1440, 1596, 1597, 1870, 1871, 1873, 2022};

// The first argument is an index and the second a length: KitsFrom(2, 3) gives 321, 432 and 433.
// The two together must not reach past the end of KitNumbers. The span points into that array and
// copies nothing.
constexpr std::span<const int> KitsFrom(size_t first, size_t count) { return std::span(KitNumbers).subspan(first, count); }

// With one name the second stays null, and AddSteps leaves it out of the step's guards.
constexpr Guards When(const char* first, const char* second = nullptr) { return {first, second}; }

// The file a rename makes room for.
struct For {
  // A type of its own keeps the waiting name apart from the two names before it: a bare string
  // does not convert to it, so the call has to spell out which one it is.
  const char* name;
};

// The strict rename: a taken target fails the whole switch. It suits a row that follows the one
// clearing its target, as when zlmr.db becomes dovo.db after dovo.db has become kop.db.
constexpr PlanRow Ren(const char* folder, const char* from, const char* to, std::span<const int> numbers = {}) {
  return {StepKind::Rename, folder, from, to, numbers, {}, IfTaken::Stop, nullptr};
}
// A rename that clears a live name for a file waiting under another name.
constexpr PlanRow MakeRoom(const char* folder, const char* from, const char* to, For waiting,
                           std::span<const int> numbers = {}) {
  // The waiting file is looked at only when the target is taken; with a free target the rename
  // goes ahead. If kop1.big exists, 1.big stays where it is while zlmr1.big is absent, but the
  // switch stops when zlmr1.big is there.
  return {StepKind::Rename, folder, from, to, numbers, {}, IfTaken::StayUnlessWaiting, waiting.name};
}
// A rename that leaves its file where it is when the target name is taken.
constexpr PlanRow RenOrStay(const char* folder, const char* from, const char* to, std::span<const int> numbers = {},
                            Guards guards = {}) {
  // The only rename builder that takes guards. Without them the file moves whenever it exists and
  // the target is free.
  return {StepKind::Rename, folder, from, to, numbers, guards, IfTaken::Stay, nullptr};
}
// The guards have no default, so each deletion must name what has to exist before it acts. In the
// audio folders, CHANTS.BIN goes only if it is still there after the rename to kop.bin and
// mCHANTS.BIN is waiting. There is no target, and the taken-name rule is not used for a deletion.
constexpr PlanRow Del(const char* folder, const char* name, Guards guards, std::span<const int> numbers = {}) {
  return {StepKind::Delete, folder, name, nullptr, numbers, guards, IfTaken::Stop, nullptr};
}
// Its names are null, so it must not reach AddSteps, which builds strings from them. Each table
// holds ten of these, so a run that gets to its end makes ten tick calls whichever plan it
// follows.
constexpr PlanRow Tick{StepKind::Tick, nullptr, nullptr, nullptr, {}, {}, IfTaken::Stop, nullptr};

// A game file whose backup name is taken cannot be backed up: Install stops there, except in the audio folders,
// where the plan clears the live name by a deletion instead. The back and kits live names may be taken by files
// of the player's own; the mod's file then stays parked.
constexpr PlanRow InstallRows[] = {
    MakeRoom(Stad, "#.big", "kop#.big", For{"zlmr#.big"}, Stadiums),
    Ren(Stad, "zlmr#.big", "#.big", Stadiums),
    RenOrStay(Chants, "CHANTS.BIN", "kop.bin"),
    Del(Chants, "CHANTS.BIN", When("mCHANTS.BIN")),
    Ren(Chants, "mCHANTS.BIN", "CHANTS.BIN"),
    RenOrStay(Music, "songlist.bin", "kop.bin"),
    Del(Music, "songlist.bin", When("msonglist.bin")),
    Ren(Music, "msonglist.bin", "songlist.bin"),
    MakeRoom(Data, "zdata_04.big", "kop_04.big", For{"zlmr_04.big"}),
    MakeRoom(Data, "zdata_05.big", "kop_05.big", For{"zlmr_05.big"}),
    MakeRoom(Data, "zdata_06.big", "kop_06.big", For{"zlmr_06.big"}),
    Ren(Data, "zlmr_04.big", "zdata_04.big"),
    Ren(Data, "zlmr_05.big", "zdata_05.big"),
    Ren(Data, "zlmr_06.big", "zdata_06.big"),
    Tick,
    MakeRoom(Cmn, "dovo.db", "kop.db", For{"zlmr.db"}),
    Ren(Cmn, "zlmr.db", "dovo.db"),
    MakeRoom(Fe, "pol.db", "kpol.db", For{"mpol.db"}),
    MakeRoom(Fe, "eng.db", "keng.db", For{"meng.db"}),
    MakeRoom(Fe, "ger.db", "kger.db", For{"mger.db"}),
    Ren(Fe, "mpol.db", "pol.db"),
    Ren(Fe, "meng.db", "eng.db"),
    Ren(Fe, "mger.db", "ger.db"),
    MakeRoom(Fe, "sweden.trm", "ksweden.trm", For{"msweden.trm"}),
    Ren(Fe, "msweden.trm", "sweden.trm"),
    Tick,
    // A back0.big of the game's own is kept as kback0.big, which Reset puts back.
    RenOrStay(Back, "back0.big", "kback0.big", {}, When("mback0.big")),
    RenOrStay(Back, "mback0.big", "back0.big"),
    RenOrStay(Back, "mbackl1.big", "backl1.big"),
    RenOrStay(Back, "mbackl2.big", "backl2.big"),
    RenOrStay(Back, "mbl56.big", "bl56.big"),
    Tick,
    MakeRoom(Intro, "49_lgs.big", "k49_lgs.big", For{"m49_lgs.big"}),
    Ren(Intro, "m49_lgs.big", "49_lgs.big"),
    MakeRoom(Intro, "50_title.big", "k50_title.big", For{"m50_title.big"}),
    Ren(Intro, "m50_title.big", "50_title.big"),
    MakeRoom(League, "league.big", "kleague.big", For{"mleague.big"}),
    Ren(League, "mleague.big", "league.big"),
    Tick,
    MakeRoom(League, "stubs.big", "kstubs.big", For{"mstubs.big"}),
    Ren(League, "mstubs.big", "stubs.big"),
    MakeRoom(Team, "76.big", "k76.big", For{"m76.big"}),
    Ren(Team, "m76.big", "76.big"),
    MakeRoom(Team, "56.big", "k56.big", For{"m56.big"}),
    Ren(Team, "m56.big", "56.big"),
    MakeRoom(Team, "trophies.big", "ktrophies.big", For{"mtrophies.big"}),
    Ren(Team, "mtrophies.big", "trophies.big"),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(0, 2)),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(2, 3)),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(5, 5)),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(10, 4)),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(14, 2)),
    Tick,
    RenOrStay(Kits, "mk#.big", "k#.big", KitsFrom(16, 1)),
};

// Reset clears a parked name only while the mod file it is meant for sits at the live name and the game's
// own file waits under its backup name. Parking a mod file matters only while a game file waits to come back;
// in the back and kits folders, which have none, a taken parked name leaves the live file where it is.
constexpr PlanRow ResetRows[] = {
    Del(Stad, "zlmr#.big", When("#.big", "kop#.big"), Stadiums),
    MakeRoom(Stad, "#.big", "zlmr#.big", For{"kop#.big"}, Stadiums),
    Ren(Stad, "kop#.big", "#.big", Stadiums),
    MakeRoom(Chants, "CHANTS.BIN", "mCHANTS.BIN", For{"kop.bin"}),
    Ren(Chants, "kop.bin", "CHANTS.BIN"),
    MakeRoom(Music, "songlist.bin", "msonglist.bin", For{"kop.bin"}),
    Ren(Music, "kop.bin", "songlist.bin"),
    MakeRoom(Data, "zdata_04.big", "zlmr_04.big", For{"kop_04.big"}),
    MakeRoom(Data, "zdata_05.big", "zlmr_05.big", For{"kop_05.big"}),
    MakeRoom(Data, "zdata_06.big", "zlmr_06.big", For{"kop_06.big"}),
    Ren(Data, "kop_04.big", "zdata_04.big"),
    Ren(Data, "kop_05.big", "zdata_05.big"),
    Ren(Data, "kop_06.big", "zdata_06.big"),
    Tick,
    Del(Cmn, "zlmr.db", When("dovo.db", "kop.db")),
    MakeRoom(Cmn, "dovo.db", "zlmr.db", For{"kop.db"}),
    Ren(Cmn, "kop.db", "dovo.db"),
    Del(Fe, "mpol.db", When("pol.db", "kpol.db")),
    MakeRoom(Fe, "pol.db", "mpol.db", For{"kpol.db"}),
    Del(Fe, "meng.db", When("eng.db", "keng.db")),
    MakeRoom(Fe, "eng.db", "meng.db", For{"keng.db"}),
    Del(Fe, "mger.db", When("ger.db", "kger.db")),
    MakeRoom(Fe, "ger.db", "mger.db", For{"kger.db"}),
    Ren(Fe, "kpol.db", "pol.db"),
    Ren(Fe, "keng.db", "eng.db"),
    Ren(Fe, "kger.db", "ger.db"),
    Del(Fe, "msweden.trm", When("sweden.trm", "ksweden.trm")),
    MakeRoom(Fe, "sweden.trm", "msweden.trm", For{"ksweden.trm"}),
    Ren(Fe, "ksweden.trm", "sweden.trm"),
    Tick,
    Del(Back, "mback0.big", When("back0.big", "kback0.big")),
    MakeRoom(Back, "back0.big", "mback0.big", For{"kback0.big"}),
    Ren(Back, "kback0.big", "back0.big"),
    Tick,
    Del(Back, "mbackl1.big", When("backl1.big")),
    RenOrStay(Back, "backl1.big", "mbackl1.big"),
    Del(Back, "mbackl2.big", When("backl2.big")),
    RenOrStay(Back, "backl2.big", "mbackl2.big"),
    Tick,
    Del(Back, "mbl56.big", When("bl56.big")),
    RenOrStay(Back, "bl56.big", "mbl56.big"),
    Del(Intro, "m49_lgs.big", When("49_lgs.big", "k49_lgs.big")),
    MakeRoom(Intro, "49_lgs.big", "m49_lgs.big", For{"k49_lgs.big"}),
    Ren(Intro, "k49_lgs.big", "49_lgs.big"),
    Del(Intro, "m50_title.big", When("50_title.big", "k50_title.big")),
    MakeRoom(Intro, "50_title.big", "m50_title.big", For{"k50_title.big"}),
    Ren(Intro, "k50_title.big", "50_title.big"),
    Tick,
    Del(League, "mleague.big", When("league.big", "kleague.big")),
    MakeRoom(League, "league.big", "mleague.big", For{"kleague.big"}),
    Ren(League, "kleague.big", "league.big"),
    Del(League, "mstubs.big", When("stubs.big", "kstubs.big")),
    MakeRoom(League, "stubs.big", "mstubs.big", For{"kstubs.big"}),
    Ren(League, "kstubs.big", "stubs.big"),
    Tick,
    Del(Team, "m76.big", When("76.big", "k76.big")),
    MakeRoom(Team, "76.big", "m76.big", For{"k76.big"}),
    Ren(Team, "k76.big", "76.big"),
    Del(Team, "m56.big", When("56.big", "k56.big")),
    MakeRoom(Team, "56.big", "m56.big", For{"k56.big"}),
    Ren(Team, "k56.big", "56.big"),
    Tick,
    Del(Team, "mtrophies.big", When("trophies.big", "ktrophies.big")),
    MakeRoom(Team, "trophies.big", "mtrophies.big", For{"ktrophies.big"}),
    Ren(Team, "ktrophies.big", "trophies.big"),
    RenOrStay(Kits, "k#.big", "mk#.big", KitsFrom(0, 1)),
    Tick,
    RenOrStay(Kits, "k#.big", "mk#.big", KitsFrom(1, 3)),
    Tick,
    RenOrStay(Kits, "k#.big", "mk#.big", KitsFrom(4, 10)),
    Tick,
    RenOrStay(Kits, "k#.big", "mk#.big", KitsFrom(14, 3)),
};

// Puts the number in plainly, with no padding: zlmr#.big with 7 in the stad folder gives
// .\data\gui\stad\zlmr7.big. In a row without numbers a '#' would stay as it is.
AnsiString InFolder(const char* folder, const char* name, int number, bool numbered) {
  AnsiString text = AnsiString(folder) + "\\";
  for (const char* p = name; *p; ++p) {
    if (*p == '#' && numbered) {
      text += std::to_string(number);
    } else {
      text += *p;
    }
  }
  return text;
}

// Builds one step that owns its strings. The same number goes into the source, target, guards and
// waiting name, so a numbered step depends only on files of its own number: for 7, Reset's
// deletion of zlmr7.big looks for 7.big and kop7.big.
void AddSteps(const PlanRow& row, int number, bool numbered, std::vector<PlanStep>& steps) {
  PlanStep step{row.kind, InFolder(row.folder, row.from, number, numbered), {}, {}, row.ifTaken, {}};
  // A deletion has no target, and its step keeps this path empty.
  if (row.to) step.to = InFolder(row.folder, row.to, number, numbered);
  for (const char* guard : {row.guards.first, row.guards.second}) {
    if (guard) step.guards.push_back(InFolder(row.folder, guard, number, numbered));
  }
  if (row.waiting) step.waiting = InFolder(row.folder, row.waiting, number, numbered);
  steps.push_back(std::move(step));
}

}  // namespace

// The header declares both spans extern, which lets other files use them although they are const.
// They view the tables above, which last as long as the program.
const std::span<const PlanRow> InstallPlan(InstallRows);
const std::span<const PlanRow> ResetPlan(ResetRows);

std::vector<PlanStep> ExpandPlan(std::span<const PlanRow> plan) {
  std::vector<PlanStep> steps;
  for (const PlanRow& row : plan) {
    // Ticks keep their place among the moves, so progress is told at the same points of the plan
    // however many files exist.
    if (row.kind == StepKind::Tick) {
      steps.push_back({StepKind::Tick, {}, {}, {}, IfTaken::Stop, {}});
    } else if (row.numbers.empty()) {
      AddSteps(row, 0, false, steps);
    } else {
      // The whole row is spread out before the next one: all stadium files are backed up first,
      // and only then do the zlmr files move in. For KitsFrom(14, 2) this adds the step for 1871
      // and then the one for 1873.
      for (int number : row.numbers) AddSteps(row, number, true, steps);
    }
  }
  return steps;
}
