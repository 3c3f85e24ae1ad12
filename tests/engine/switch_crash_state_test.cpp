// What a power cut during the mod switcher's Install or Reset can leave, state
// by state, built as for the archive commands from a recording on the file
// system in memory. On each state no file of the game or the mod may be lost
// or doubled (each under one of its own names, its bytes intact), "Value.dat"
// must hold the old or the new state, and the next press of the button the
// window offers must finish the switch, as the other button must take it back:
// the folder then holds exactly the mod-on or mod-off files and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameFolder.h"
#include "src/Plans.h"
#include "src/Switch.h"
#include "tests/engine/crash_explorer.h"
#include "vcl/Classes.h"
#include "vcl/recorded/FileSystem.h"

namespace hoardex::testing {
namespace {

namespace memory = platform::memory;
using modswitch_test::GameItems;
using modswitch_test::Item;
using modswitch_test::Join;
using modswitch_test::Snapshot;

constexpr const char* kGame = "/game";
constexpr const char* kOff = "0\r\n";
constexpr const char* kOn = "1\r\n";

constexpr const char* kRecovery = "zlmr-recovery/";

// A path below the game folder, relative, with the recovery folder's stamp
// (the time of the run) as "*".
std::string Relative(const std::string& path) {
  std::string relative = path.substr(std::string(kGame).size() + 1);
  if (relative.rfind(kRecovery, 0) == 0) {
    const std::size_t stamp = std::string(kRecovery).size(), end = relative.find('/', stamp);
    relative.replace(stamp, end == std::string::npos ? std::string::npos : end - stamp, "*");
  }
  return relative;
}

// The files below the game folder, and its folders.
Snapshot Files() {
  Snapshot files;
  for (const std::string& path : memory::ListTree(kGame)) {
    if (path.back() != '/') files[Relative(path)] = memory::ReadFile(path).value_or("");
  }
  return files;
}

std::multiset<std::string> Folders() {
  std::multiset<std::string> folders;
  for (const std::string& path : memory::ListTree(kGame)) {
    if (path.back() == '/') folders.insert(Relative(path));
  }
  return folders;
}

Snapshot WithState(Snapshot files, const char* state) {
  files["Value.dat"] = state;
  return files;
}

// A press of a button as the window makes it: the state loaded, then the
// plan run as one switch. What it raised, or nothing.
std::string Press(bool install) {
  vcl::TStringList stateList;
  try {
    LoadState(stateList);
    RunSwitch(install ? InstallPlan : ResetPlan, install ? "1" : "0", stateList, [] {});
  } catch (const vcl::Exception& error) {
    return error.Message;
  }
  return {};
}

// A file the plans do not know, in the way of one: where it starts, and
// what it holds.
struct Stray {
  std::string path;
  std::string bytes;
};

// Each file of the game and of the mod exactly once, under one of its own
// names, bytes intact; a stray file where it was or in the recovery folder;
// "Value.dat" old or new.
std::string Placement(const Snapshot& files, const std::string& oldState, const std::string& newState,
                      const std::vector<Stray>& strays) {
  std::map<std::string, std::set<std::string>> allowed;  // contents -> the names it may have
  for (const Stray& stray : strays) allowed[stray.bytes] = {stray.path, kRecovery + std::string("*/") + stray.path};
  for (const Item& item : GameItems()) {
    if (!item.backup.empty()) {
      allowed[modswitch_test::GameContent(item)] = {Join(item.folder, item.live), Join(item.folder, item.backup)};
    }
    allowed[modswitch_test::ModContent(item)] = {Join(item.folder, item.live), Join(item.folder, item.parked)};
  }
  const auto state = files.find("Value.dat");
  if (state == files.end()) return "Value.dat is gone";
  if (state->second != oldState && state->second != newState) return "Value.dat holds neither the old nor the new state";
  std::map<std::string, std::string> found;  // contents -> where
  for (const auto& [path, bytes] : files) {
    const auto names = allowed.find(bytes);
    if (names == allowed.end()) continue;  // not a plan's file: the next run's check finds it if it stays
    if (!names->second.count(path)) return bytes + " is at " + path + ", none of its names";
    if (!found.emplace(bytes, path).second) return bytes + " is both at " + found[bytes] + " and at " + path;
  }
  for (const auto& [bytes, names] : allowed) {
    if (!found.count(bytes)) return bytes + " is lost";
  }
  return {};
}

struct SwitchRow {
  const char* label;
  bool install;
  std::vector<Stray> strays = {};  // cleared into the recovery folder
};

void PrintTo(const SwitchRow& row, std::ostream* out) { *out << row.label; }

class SwitchCrashStateTest : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(SwitchCrashStateTest, NoFileIsLostAndTheNextPressFinishesOrTakesBack) {
  const SwitchRow row = GetParam();
  const Snapshot off = WithState(modswitch_test::ModOffState(), kOff);
  const Snapshot on = WithState(modswitch_test::ModOnState(), kOn);
  Snapshot before = row.install ? off : on;
  for (const Stray& stray : row.strays) before[stray.path] = stray.bytes;

  ASSERT_TRUE(memory::Reset());
  for (const auto& [path, bytes] : before) memory::WriteFile(std::string(kGame) + "/" + path, bytes);
  vcl::fs::SetCurrentFolder(kGame);
  const memory::Snapshot start = memory::Take();

  memory::Record(true);
  const std::string raised = Press(row.install);
  memory::Record(false);
  ASSERT_EQ(raised, "");
  // Where each button's press is to bring the folder: the strays stay in the
  // recovery folder, and one recovery folder holds them all.
  const Snapshot after = Files();
  const std::multiset<std::string> afterFolders = Folders();
  ASSERT_EQ(after.at("Value.dat"), row.install ? kOn : kOff);
  const std::vector<crash::Operation> log = memory::Recorded();
  // The other button takes the folder back to where it was.
  const Snapshot& back = before;
  memory::Restore(start);
  const std::multiset<std::string> backFolders = Folders();

  std::set<std::string> seen;
  std::size_t states = 0, distinct = 0, failures = 0;
  crash::Explorer(log).ForEach([&](const crash::State& state) {
    ++states;
    memory::Restore(start);
    ASSERT_TRUE(memory::Replay(state.ops)) << state.how;
    if (!seen.insert(crash::Fingerprint()).second) return;
    ++distinct;
    const memory::Snapshot crashed = memory::Take();
    std::string wrong = Placement(Files(), before.at("Value.dat"), after.at("Value.dat"), row.strays);
    // The window offers the button of the state it reads; the other one is
    // offered once the player writes its state into "Value.dat". Where a
    // stray is in the way, only the switch that clears it is made: going
    // the other way from the untouched folder stops at the stray's name.
    const bool offered = Files()["Value.dat"] == kOff;
    for (const bool install : {offered, !offered}) {
      if (!wrong.empty()) break;
      if (!row.strays.empty() && install != row.install) continue;
      memory::Restore(crashed);
      const std::string pressed = install ? "Install" : "Reset";
      const bool forward = install == row.install;
      if (const std::string error = Press(install); !error.empty()) {
        wrong = pressed + " raised: " + error;
      } else if (Files() != (forward ? after : back) || Folders() != (forward ? afterFolders : backFolders)) {
        wrong = pressed + " leaves other files or folders than a press on the untouched folder";
      }
    }
    if (!wrong.empty() && failures++ < 3) {
      memory::Restore(crashed);
      ADD_FAILURE() << row.label << ": " << wrong << "\n  state: " << state.how << "\n  written to "
                    << crash::WriteCase(kGame, row.label, distinct, state.how,
                                        "cd there && modswitch, then press the button it offers");
    }
  });
  std::printf("%-24s %4zu operations %7zu states %6zu distinct %5zu failing\n", row.label, log.size(), states, distinct,
              failures);
}

INSTANTIATE_TEST_SUITE_P(Switcher, SwitchCrashStateTest,
                         ::testing::Values(SwitchRow{"modswitch Install", true}, SwitchRow{"modswitch Reset", false},
                                           SwitchRow{"modswitch Reset, a stray", false,
                                                     {{"data/gui/stad/zlmr3.big", "an older mod's file"}}}),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) {
                           return std::string(info.param.install ? "Install" : "Reset") +
                                  (info.param.strays.empty() ? "" : "ClearingAStray");
                         });

}  // namespace
}  // namespace hoardex::testing
