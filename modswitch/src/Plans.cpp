#include "src/Plans.h"

#include "vcl/SysUtils.h"

using namespace vcl;

const char RecoveryRoot[] = ".\\zlmr-recovery";

namespace {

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

constexpr int Stadiums[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            18, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39, 41, 42};
constexpr int KitNumbers[] = {319, 320, 321, 432, 433, 700, 705, 706, 708, 710, 1440, 1596, 1597, 1870, 1871, 1873, 2022};

constexpr std::span<const int> KitsFrom(size_t first, size_t count) { return std::span(KitNumbers).subspan(first, count); }

constexpr Guards When(const char* first, const char* second = nullptr) { return {first, second}; }

constexpr PlanRow Ren(const char* folder, const char* from, const char* to, std::span<const int> numbers = {}) {
  return {StepKind::Rename, folder, from, to, numbers, {}};
}
constexpr PlanRow RenIf(const char* folder, const char* from, const char* to, Guards guards) {
  return {StepKind::Rename, folder, from, to, {}, guards};
}
constexpr PlanRow Del(const char* folder, const char* name, Guards guards, std::span<const int> numbers = {}) {
  return {StepKind::Delete, folder, name, nullptr, numbers, guards};
}
constexpr PlanRow Tick{StepKind::Tick, nullptr, nullptr, nullptr, {}, {}};

constexpr PlanRow InstallRows[] = {
    Ren(Stad, "#.big", "kop#.big", Stadiums),
    Ren(Stad, "zlmr#.big", "#.big", Stadiums),
    Ren(Chants, "CHANTS.BIN", "kop.bin"),
    Del(Chants, "CHANTS.BIN", When("mCHANTS.BIN")),
    Ren(Chants, "mCHANTS.BIN", "CHANTS.BIN"),
    Ren(Music, "songlist.bin", "kop.bin"),
    Del(Music, "songlist.bin", When("msonglist.bin")),
    Ren(Music, "msonglist.bin", "songlist.bin"),
    Ren(Data, "zdata_04.big", "kop_04.big"),
    Ren(Data, "zdata_05.big", "kop_05.big"),
    Ren(Data, "zdata_06.big", "kop_06.big"),
    Ren(Data, "zlmr_04.big", "zdata_04.big"),
    Ren(Data, "zlmr_05.big", "zdata_05.big"),
    Ren(Data, "zlmr_06.big", "zdata_06.big"),
    Tick,
    Ren(Cmn, "dovo.db", "kop.db"),
    Ren(Cmn, "zlmr.db", "dovo.db"),
    Ren(Fe, "pol.db", "kpol.db"),
    Ren(Fe, "eng.db", "keng.db"),
    Ren(Fe, "ger.db", "kger.db"),
    Ren(Fe, "mpol.db", "pol.db"),
    Ren(Fe, "meng.db", "eng.db"),
    Ren(Fe, "mger.db", "ger.db"),
    Ren(Fe, "sweden.trm", "ksweden.trm"),
    Ren(Fe, "msweden.trm", "sweden.trm"),
    Tick,
    // A back0.big of the game's own is kept as kback0.big, which Reset puts back.
    RenIf(Back, "back0.big", "kback0.big", When("mback0.big")),
    Ren(Back, "mback0.big", "back0.big"),
    Ren(Back, "mbackl1.big", "backl1.big"),
    Ren(Back, "mbackl2.big", "backl2.big"),
    Ren(Back, "mbl56.big", "bl56.big"),
    Tick,
    Ren(Intro, "49_lgs.big", "k49_lgs.big"),
    Ren(Intro, "m49_lgs.big", "49_lgs.big"),
    Ren(Intro, "50_title.big", "k50_title.big"),
    Ren(Intro, "m50_title.big", "50_title.big"),
    Ren(League, "league.big", "kleague.big"),
    Ren(League, "mleague.big", "league.big"),
    Tick,
    Ren(League, "stubs.big", "kstubs.big"),
    Ren(League, "mstubs.big", "stubs.big"),
    Ren(Team, "76.big", "k76.big"),
    Ren(Team, "m76.big", "76.big"),
    Ren(Team, "56.big", "k56.big"),
    Ren(Team, "m56.big", "56.big"),
    Ren(Team, "trophies.big", "ktrophies.big"),
    Ren(Team, "mtrophies.big", "trophies.big"),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(0, 2)),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(2, 3)),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(5, 5)),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(10, 4)),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(14, 2)),
    Tick,
    Ren(Kits, "mk#.big", "k#.big", KitsFrom(16, 1)),
};

// Reset clears a parked name only while the mod file it is meant for sits at the live name and the game's
// own file waits under its backup name.
constexpr PlanRow ResetRows[] = {
    Del(Stad, "zlmr#.big", When("#.big", "kop#.big"), Stadiums),
    Ren(Stad, "#.big", "zlmr#.big", Stadiums),
    Ren(Stad, "kop#.big", "#.big", Stadiums),
    Ren(Chants, "CHANTS.BIN", "mCHANTS.BIN"),
    Ren(Chants, "kop.bin", "CHANTS.BIN"),
    Ren(Music, "songlist.bin", "msonglist.bin"),
    Ren(Music, "kop.bin", "songlist.bin"),
    Ren(Data, "zdata_04.big", "zlmr_04.big"),
    Ren(Data, "zdata_05.big", "zlmr_05.big"),
    Ren(Data, "zdata_06.big", "zlmr_06.big"),
    Ren(Data, "kop_04.big", "zdata_04.big"),
    Ren(Data, "kop_05.big", "zdata_05.big"),
    Ren(Data, "kop_06.big", "zdata_06.big"),
    Tick,
    Del(Cmn, "zlmr.db", When("dovo.db", "kop.db")),
    Ren(Cmn, "dovo.db", "zlmr.db"),
    Ren(Cmn, "kop.db", "dovo.db"),
    Del(Fe, "mpol.db", When("pol.db", "kpol.db")),
    Ren(Fe, "pol.db", "mpol.db"),
    Del(Fe, "meng.db", When("eng.db", "keng.db")),
    Ren(Fe, "eng.db", "meng.db"),
    Del(Fe, "mger.db", When("ger.db", "kger.db")),
    Ren(Fe, "ger.db", "mger.db"),
    Ren(Fe, "kpol.db", "pol.db"),
    Ren(Fe, "keng.db", "eng.db"),
    Ren(Fe, "kger.db", "ger.db"),
    Del(Fe, "msweden.trm", When("sweden.trm", "ksweden.trm")),
    Ren(Fe, "sweden.trm", "msweden.trm"),
    Ren(Fe, "ksweden.trm", "sweden.trm"),
    Tick,
    Del(Back, "mback0.big", When("back0.big", "kback0.big")),
    Ren(Back, "back0.big", "mback0.big"),
    Ren(Back, "kback0.big", "back0.big"),
    Tick,
    Del(Back, "mbackl1.big", When("backl1.big")),
    Ren(Back, "backl1.big", "mbackl1.big"),
    Del(Back, "mbackl2.big", When("backl2.big")),
    Ren(Back, "backl2.big", "mbackl2.big"),
    Tick,
    Del(Back, "mbl56.big", When("bl56.big")),
    Ren(Back, "bl56.big", "mbl56.big"),
    Del(Intro, "m49_lgs.big", When("49_lgs.big", "k49_lgs.big")),
    Ren(Intro, "49_lgs.big", "m49_lgs.big"),
    Ren(Intro, "k49_lgs.big", "49_lgs.big"),
    Del(Intro, "m50_title.big", When("50_title.big", "k50_title.big")),
    Ren(Intro, "50_title.big", "m50_title.big"),
    Ren(Intro, "k50_title.big", "50_title.big"),
    Tick,
    Del(League, "mleague.big", When("league.big", "kleague.big")),
    Ren(League, "league.big", "mleague.big"),
    Ren(League, "kleague.big", "league.big"),
    Del(League, "mstubs.big", When("stubs.big", "kstubs.big")),
    Ren(League, "stubs.big", "mstubs.big"),
    Ren(League, "kstubs.big", "stubs.big"),
    Tick,
    Del(Team, "m76.big", When("76.big", "k76.big")),
    Ren(Team, "76.big", "m76.big"),
    Ren(Team, "k76.big", "76.big"),
    Del(Team, "m56.big", When("56.big", "k56.big")),
    Ren(Team, "56.big", "m56.big"),
    Ren(Team, "k56.big", "56.big"),
    Tick,
    Del(Team, "mtrophies.big", When("trophies.big", "ktrophies.big")),
    Ren(Team, "trophies.big", "mtrophies.big"),
    Ren(Team, "ktrophies.big", "trophies.big"),
    Ren(Kits, "k#.big", "mk#.big", KitsFrom(0, 1)),
    Tick,
    Ren(Kits, "k#.big", "mk#.big", KitsFrom(1, 3)),
    Tick,
    Ren(Kits, "k#.big", "mk#.big", KitsFrom(4, 10)),
    Tick,
    Ren(Kits, "k#.big", "mk#.big", KitsFrom(14, 3)),
};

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

void AddSteps(const PlanRow& row, int number, bool numbered, std::vector<PlanStep>& steps) {
  PlanStep step{row.kind, InFolder(row.folder, row.from, number, numbered), {}, {}};
  if (row.to) step.to = InFolder(row.folder, row.to, number, numbered);
  for (const char* guard : {row.guards.first, row.guards.second}) {
    if (guard) step.guards.push_back(InFolder(row.folder, guard, number, numbered));
  }
  steps.push_back(std::move(step));
}

bool GuardsHold(const PlanStep& step) {
  for (const AnsiString& guard : step.guards) {
    if (!FileExists(guard)) return false;
  }
  return true;
}

AnsiString WithoutLeadingDot(const AnsiString& name) {
  return name.rfind(".\\", 0) == 0 ? name.substr(2) : name;
}

AnsiString FolderOf(const AnsiString& name) {
  const size_t slash = name.rfind('\\');
  return slash == AnsiString::npos ? AnsiString(".") : name.substr(0, slash);
}

}  // namespace

const std::span<const PlanRow> InstallPlan(InstallRows);
const std::span<const PlanRow> ResetPlan(ResetRows);

std::vector<PlanStep> ExpandPlan(std::span<const PlanRow> plan) {
  std::vector<PlanStep> steps;
  for (const PlanRow& row : plan) {
    if (row.kind == StepKind::Tick) {
      steps.push_back({StepKind::Tick, {}, {}, {}});
    } else if (row.numbers.empty()) {
      AddSteps(row, 0, false, steps);
    } else {
      for (int number : row.numbers) AddSteps(row, number, true, steps);
    }
  }
  return steps;
}

bool RecoveryFolder::Take(const AnsiString& fileName) {
  if (!FileExists(fileName)) return false;
  if (folder_.empty()) {
    AnsiString candidate = AnsiString(RecoveryRoot) + "\\" + stamp_;
    for (int n = 2; DirectoryExists(candidate) || FileExists(candidate); ++n) {
      candidate = AnsiString(RecoveryRoot) + "\\" + stamp_ + "-" + std::to_string(n);
    }
    folder_ = candidate;
  }
  const AnsiString target = folder_ + "\\" + WithoutLeadingDot(fileName);
  if (!ForceDirectories(FolderOf(target))) return false;
  return RenameFile(fileName, target);
}

void RunSteps(std::span<const PlanStep> steps, const std::function<void()>& tick, RecoveryFolder& recovery) {
  for (const PlanStep& step : steps) {
    switch (step.kind) {
      case StepKind::Tick:
        tick();
        break;
      case StepKind::Rename:
        if (GuardsHold(step)) RenameFile(step.from, step.to);
        break;
      case StepKind::Delete:
        if (GuardsHold(step)) recovery.Take(step.from);
        break;
    }
  }
}

void RunPlan(std::span<const PlanRow> plan, const std::function<void()>& tick) {
  RecoveryFolder recovery(FormatDateTime("yyyy-mm-dd_hh-nn-ss", Now()));
  const std::vector<PlanStep> steps = ExpandPlan(plan);
  RunSteps(steps, tick, recovery);
}
