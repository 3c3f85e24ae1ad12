// What a power cut can leave, state by state. Each command runs once on the
// file system in memory with every change recorded; then every state a crash
// could leave is built from the snapshot taken before it: every prefix of
// the changes, with the writes that no sync has made durable yet kept or
// dropped in every combination (a seeded sample where they are many), and
// the last write torn at each 512-byte boundary. On each state the next run
// opens the archive, and then it must open, hold every member old or new
// byte for byte, test clean but for reclaimable space, and have nothing
// beside it that the run did not leave. A failing state is written out as a
// folder of files to replay with the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/codec/codec.h"
#include "hoardex/platform/platform_memory.h"
#include "tests/engine/crash_explorer.h"
#include "tests/support/test_support.h"

namespace hoardex::testing {
namespace {

namespace memory = platform::memory;
using Operation = memory::Operation;
using testsupport::BigImage;
using crash::Explorer;
using crash::Fingerprint;
using crash::State;
using crash::WriteCase;

constexpr const char* kBig = "/w/game.big";

// Distinct bytes, long enough to cross a few 512-byte boundaries.
std::string Data(char seed, std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return s;
}

class Collect : public MsgNode {
 public:
  std::vector<std::string> problems;  // warnings and worse
  // A header whose size field holds 0 is valid for any length: an import
  // was under way.
  bool sizeUnderWay = false;

 protected:
  void Output(const Message& message) override {
    if (message.level < MSG_WARNING || message.level == MSG_DEBUG || message.level == MSG_LOG) return;
    if (sizeUnderWay && message.code == MessageCode::HeaderSizeDiffers) return;
    problems.emplace_back(message.text);
  }
};

using Members = std::map<std::string, std::string>;

// The members of an archive, read through the engine; none when it does
// not open.
std::optional<Members> MembersOf(const char* path) {
  Collect messages;
  Coffer archive;
  archive.messages.AddTarget(messages);
  if (!archive.Open(path, Coffer::Access::Read)) return std::nullopt;
  Members out;
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    std::vector<std::uint8_t> bytes;
    if (!archive.Read(i, 0, std::size_t{1} << 24, bytes)) return std::nullopt;
    out[archive.EntryAt(i).name] = std::string(bytes.begin(), bytes.end());
  }
  return out;
}

// The next run on a crash state: it opens the archive for a change (where
// recovery happens), then tests it. What is wrong with it, or nothing.
std::string OpenThenVerify(const char* path, std::optional<Members>& members) {
  {
    Collect messages;
    Coffer archive;
    archive.messages.AddTarget(messages);
    if (!archive.Open(path, Coffer::Access::Change)) return "does not open: " + messages.problems.front();
  }
  Collect messages;
  const std::string bytes = memory::ReadFile(path).value_or("");
  messages.sizeUnderWay = bytes.size() >= 8 && bytes.compare(4, 4, std::string(4, '\0')) == 0;
  {
    Coffer archive;
    archive.messages.AddTarget(messages);
    if (!archive.Open(path, Coffer::Access::Inspect)) return "does not open for /t";
    Coffer::VerifyTally tally;
    archive.Verify(tally);
  }
  if (!messages.problems.empty()) return "/t: " + messages.problems.front();
  members = MembersOf(path);
  if (!members) return "members cannot be read";
  return {};
}

// Every member old or new; what both hold is kept; a name that went (a
// rename, a delete) went only where its replacement came.
std::string Compare(const Members& state, const Members& before, const Members& after) {
  for (const auto& [name, data] : state) {
    const auto old = before.find(name), now = after.find(name);
    if ((old == before.end() || old->second != data) && (now == after.end() || now->second != data)) {
      return "member " + name + " is neither old nor new";
    }
  }
  for (const auto& [name, data] : before) {
    const auto now = after.find(name);
    if (now != after.end() && now->second == data && !state.count(name)) return "member " + name + " lost";
  }
  if (state.size() < std::min(before.size(), after.size())) return "members lost";
  return {};
}

struct Scenario {
  const char* label;
  std::function<void()> setup;  // the files before the command
  std::function<bool()> run;    // the command, on the open archive or not
  // Files besides the archive whose content must be old or new.
  std::vector<std::string> outputs = {};
  // What the engine still lacks for this command to hold, when it does not:
  // its states are then explored only with HOARDEX_CRASH_ALL set.
  const char* contentsAwait = nullptr;
  const char* strayAwait = nullptr;
  // The next run is this command again (what leaves files beside its
  // outputs, or makes the archive, cleans up there), after the open.
  bool again = false;
};

// Test names show the command, not the bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }


// An archive of three stored members, one packed.
void ThreeMembers() {
  memory::WriteFile(kBig, BigImage()
                              .Add("data\\a.bin", Data('a', 1300))
                              .Add("data\\b.txt", Data('b', 700))
                              .Add("data\\c.bin", Data('c', 40))
                              .Bytes());
}

bool Changing(const std::function<bool(Coffer&)>& change) {
  Coffer archive;
  return archive.Open(kBig, Coffer::Access::Change) && change(archive);
}

std::vector<Scenario> Scenarios() {
  const auto source = [](std::size_t size) {
    return [size] {
      ThreeMembers();
      memory::WriteFile("/w/src", Data('s', size));
    };
  };
  return {
      {"/i new", source(900), [] { return Changing([](Coffer& a) { return a.Import("data\\new.bin", "/w/src", false); }); },
       {},
       nullptr, nullptr},
      {"/i in place", source(1300),
       [] { return Changing([](Coffer& a) { return a.Import("data\\a.bin", "/w/src", false); }); },
       {},
       nullptr, nullptr},
      {"/i moved", source(2000),
       [] { return Changing([](Coffer& a) { return a.Import("data\\c.bin", "/w/src", false); }); },
       {},
       nullptr, nullptr},
      {"/i packed", source(1500),
       [] { return Changing([](Coffer& a) { return a.Import("data\\b.txt", "/w/src", true); }); },
       {},
       nullptr, nullptr},
      {"/il",
       [] {
         ThreeMembers();
         memory::WriteFile("/w/src", Data('s', 800));
         memory::WriteFile("/w/list.txt", "data\\b.txt /w/src\ndata\\d.bin /w/src\n");
       },
       [] {
         return Changing([](Coffer& a) {
           ListTally tally;
           return a.RunList("/w/list.txt", kListImport, 1, [](const ListLine&) {}, tally) && tally.read;
         });
       },
       {},
       nullptr, nullptr},
      {"/a existing",
       [] {
         ThreeMembers();
         memory::WriteFile("/w/add/b.txt", Data('x', 900));
         memory::WriteFile("/w/add/sub/e.bin", Data('y', 600));
       },
       [] {
         return Changing([](Coffer& a) {
           return static_cast<bool>(a.AddFolder("/w/add", AddOptions{"data\\", Packing::None, 1}, [](const AddedFile&) {}));
         });
       },
       {},
       nullptr, nullptr},
      {"/a new",
       [] {
         memory::MakeFolder("/w");
         memory::WriteFile("/w/add/b.txt", Data('x', 900));
         memory::WriteFile("/w/add/sub/e.bin", Data('y', 600));
       },
       [] {
         Coffer archive;
         return archive.Create(kBig) &&
                archive.AddFolder("/w/add", AddOptions{"data\\", Packing::Greedy, 1}, [](const AddedFile&) {});
       },
       {},
       nullptr, nullptr, true},
      {"/d", ThreeMembers, [] { return Changing([](Coffer& a) { return static_cast<bool>(a.Delete({"data\\b.txt"}, [](const char*) {})); }); },
       {},
       nullptr, nullptr},
      {"/rn", ThreeMembers,
       [] { return Changing([](Coffer& a) { return static_cast<bool>(a.Rename("data\\c.bin", "data\\renamed\\c.bin")); }); },
       {},
       nullptr, nullptr},
      {"/r", ThreeMembers, [] { return Changing([](Coffer& a) { return static_cast<bool>(a.Rebuild()); }); },
       {},
       nullptr, nullptr},
      {"packing back",
       [] {
         const std::string image = BigImage().Add("data\\a.bin", Data('a', 1300)).Add("data\\b.txt", Data('b', 700)).Bytes();
         const CodecBuffer packed =
             PackBytes({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
         memory::WriteFile(kBig, std::string(reinterpret_cast<const char*>(packed.data()), packed.size()));
         memory::WriteFile("/w/src", Data('s', 500));
       },
       [] { return Changing([](Coffer& a) { return a.Import("data\\b.txt", "/w/src", false); }); },
       {},
       nullptr, nullptr},
      {"/e over a file",
       [] {
         ThreeMembers();
         memory::WriteFile("/w/out.bin", Data('o', 1100));
       },
       [] {
         Coffer archive;
         return archive.Open(kBig, Coffer::Access::Read) && archive.Export("data\\a.bin", "/w/out.bin");
       },
       {"/w/out.bin"},
       nullptr, nullptr, true},
      {"/x over files",
       [] {
         ThreeMembers();
         memory::WriteFile("/w/x/data/a.bin", Data('o', 1100));
         memory::WriteFile("/w/x/data/b.txt", Data('p', 100));
       },
       [] {
         Coffer archive;
         Coffer::ExtractTally tally;
         return archive.Open(kBig, Coffer::Access::Read) && archive.Extract("/w/x", {}, tally);
       },
       {"/w/x/data/a.bin", "/w/x/data/b.txt", "/w/x/data/c.bin"},
       nullptr, nullptr, true},
  };
}

enum class Check { Contents, StrayFiles };

// Explores every crash state of the scenario's command; each distinct state
// has the next run open it, then the check made. Prints the number of
// states; reports the first failing ones, each written out as a case.
void Explore(const Scenario& scenario, Check check) {
  const char* const await = check == Check::Contents ? scenario.contentsAwait : scenario.strayAwait;
  if (await != nullptr && std::getenv("HOARDEX_CRASH_ALL") == nullptr) {
    GTEST_SKIP() << scenario.label << " awaits " << await << " (HOARDEX_CRASH_ALL=1 runs it)";
  }
  ASSERT_TRUE(memory::Reset());
  memory::MakeFolder("/w");
  scenario.setup();
  const bool existed = memory::ReadFile(kBig).has_value();
  const Members before = MembersOf(kBig).value_or(Members{});
  std::map<std::string, std::optional<std::string>> outputsBefore;
  for (const std::string& path : scenario.outputs) outputsBefore[path] = memory::ReadFile(path);
  const memory::Snapshot start = memory::Take();

  memory::Record(true);
  ASSERT_TRUE(scenario.run()) << scenario.label;
  memory::Record(false);
  ASSERT_EQ(memory::OpenCount(), 0u);
  const std::vector<Operation> log = memory::Recorded();
  if (std::getenv("HOARDEX_CRASH_VERBOSE") != nullptr) {
    for (const Operation& op : log) std::printf("  %s\n", memory::Describe(op).c_str());
  }
  const std::optional<Members> after = MembersOf(kBig);
  ASSERT_TRUE(after) << "the archive does not open after " << scenario.label;
  std::map<std::string, std::optional<std::string>> outputsAfter;
  for (const std::string& path : scenario.outputs) outputsAfter[path] = memory::ReadFile(path);
  // What may stand anywhere, the temporary folder too, once the next run is
  // over: what stood before and what the command left.
  std::set<std::string> allowed;
  memory::Restore(start);
  for (const std::string& path : memory::ListTree("/")) allowed.insert(path);
  ASSERT_TRUE(memory::Replay(log));
  for (const std::string& path : memory::ListTree("/")) allowed.insert(path);

  std::set<std::string> seen;
  std::size_t states = 0, distinct = 0, failures = 0;
  Explorer(log).ForEach([&](const State& state) {
    ++states;
    memory::Restore(start);
    ASSERT_TRUE(memory::Replay(state.ops)) << state.how;
    if (!seen.insert(Fingerprint()).second) return;
    ++distinct;
    const memory::Snapshot crashed = memory::Take();
    std::optional<Members> members;
    // A new archive may not be there yet.
    std::string wrong = !existed && !memory::ReadFile(kBig) ? std::string() : OpenThenVerify(kBig, members);
    if (check == Check::Contents) {
      if (wrong.empty() && members) wrong = Compare(*members, before, *after);
      for (const std::string& path : scenario.outputs) {
        const std::optional<std::string> now = memory::ReadFile(path);
        if (wrong.empty() && now != outputsBefore[path] && now != outputsAfter[path]) {
          wrong = path + " is neither old nor new";
        }
      }
    } else {
      wrong.clear();
      if (scenario.again) scenario.run();
      for (const std::string& path : memory::ListTree("/")) {
        if (wrong.empty() && !allowed.count(path)) wrong = "stray file " + path + " after the next run";
      }
    }
    if (!wrong.empty() && failures++ < 3) {
      memory::Restore(crashed);
      ADD_FAILURE() << scenario.label << ": " << wrong << "\n  state: " << state.how << "\n  written to "
                    << WriteCase("/w", scenario.label, distinct, state.how, "hoardex game.big /t");
    }
  });
  std::printf("%-16s %4zu operations %7zu states %6zu distinct %5zu failing\n", scenario.label, log.size(), states,
              distinct, failures);
}

class CrashStateTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(CrashStateTest, EveryStateOpensWithEveryMemberOldOrNew) { Explore(GetParam(), Check::Contents); }

TEST_P(CrashStateTest, NoStateLeavesAStrayFileAfterTheNextRun) { Explore(GetParam(), Check::StrayFiles); }

INSTANTIATE_TEST_SUITE_P(Commands, CrashStateTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* c = info.param.label; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace hoardex::testing
