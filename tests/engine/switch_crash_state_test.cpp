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

// The files below the game folder (relative paths with slashes), and its folders.
Snapshot Files() {
  Snapshot files;
  const std::size_t skip = std::string(kGame).size() + 1;
  for (const std::string& path : memory::ListTree(kGame)) {
    if (path.back() != '/') files[path.substr(skip)] = memory::ReadFile(path).value_or("");
  }
  return files;
}

std::set<std::string> Folders() {
  std::set<std::string> folders;
  for (const std::string& path : memory::ListTree(kGame)) {
    if (path.back() == '/') folders.insert(path);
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

// Each file of the game and of the mod exactly once, under one of its own
// names, bytes intact; "Value.dat" old or new.
std::string Placement(const Snapshot& files, const std::string& oldState, const std::string& newState) {
  std::map<std::string, std::set<std::string>> allowed;  // contents -> the names it may have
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
};

void PrintTo(const SwitchRow& row, std::ostream* out) { *out << row.label; }

class SwitchCrashStateTest : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(SwitchCrashStateTest, NoFileIsLostAndTheNextPressFinishesOrTakesBack) {
  const SwitchRow row = GetParam();
  const Snapshot off = WithState(modswitch_test::ModOffState(), kOff);
  const Snapshot on = WithState(modswitch_test::ModOnState(), kOn);
  const Snapshot& before = row.install ? off : on;
  const Snapshot& after = row.install ? on : off;

  ASSERT_TRUE(memory::Reset());
  for (const auto& [path, bytes] : before) memory::WriteFile(std::string(kGame) + "/" + path, bytes);
  vcl::fs::SetCurrentFolder(kGame);
  const std::set<std::string> folders = Folders();
  const memory::Snapshot start = memory::Take();

  memory::Record(true);
  const std::string raised = Press(row.install);
  memory::Record(false);
  ASSERT_EQ(raised, "");
  ASSERT_EQ(Files(), after);
  const std::vector<crash::Operation> log = memory::Recorded();

  std::set<std::string> seen;
  std::size_t states = 0, distinct = 0, failures = 0;
  crash::Explorer(log).ForEach([&](const crash::State& state) {
    ++states;
    memory::Restore(start);
    ASSERT_TRUE(memory::Replay(state.ops)) << state.how;
    if (!seen.insert(crash::Fingerprint()).second) return;
    ++distinct;
    const memory::Snapshot crashed = memory::Take();
    std::string wrong = Placement(Files(), before.at("Value.dat"), after.at("Value.dat"));
    // The window offers the button of the state it reads; the other one is
    // offered once the player writes its state into "Value.dat".
    const bool offered = Files()["Value.dat"] == kOff;
    for (const bool install : {offered, !offered}) {
      if (!wrong.empty()) break;
      memory::Restore(crashed);
      const std::string pressed = install ? "Install" : "Reset";
      if (const std::string error = Press(install); !error.empty()) {
        wrong = pressed + " raised: " + error;
      } else if (Files() != (install ? on : off) || Folders() != folders) {
        wrong = pressed + " leaves other files than the mod-" + (install ? "on" : "off") + " folder";
      }
    }
    if (!wrong.empty() && failures++ < 3) {
      memory::Restore(crashed);
      ADD_FAILURE() << row.label << ": " << wrong << "\n  state: " << state.how << "\n  written to "
                    << crash::WriteCase(kGame, row.label, distinct, state.how,
                                        "cd there && modswitch, then press the button it offers");
    }
  });
  std::printf("%-17s %4zu operations %7zu states %6zu distinct %5zu failing\n", row.label, log.size(), states, distinct,
              failures);
}

INSTANTIATE_TEST_SUITE_P(Switcher, SwitchCrashStateTest,
                         ::testing::Values(SwitchRow{"modswitch Install", true}, SwitchRow{"modswitch Reset", false}),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) {
                           return std::string(info.param.install ? "Install" : "Reset");
                         });

}  // namespace
}  // namespace hoardex::testing
