// Running out of memory at every allocation the engine makes, in turn: no
// exception leaves the engine, every failure is reported, and the archive
// afterwards opens with every member old or new.
//
// The allocation seam: this test program replaces the global operator new,
// so it can make the n-th allocation after arming fail.
#include <cstdlib>
#include <functional>
#include <map>
#include <new>

#include "tests/engine/archive_fixture.h"

namespace {

// Allocations left before the failing one; negative: never fail.
long countdown = -1;

void* Allocate(std::size_t size) {
  if (countdown >= 0 && countdown-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace hoardex::testing {
namespace {

using testsupport::BigImage;
using testsupport::ReadFile;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Keeps the messages without spending the countdown: a console prints them
// without asking for memory.
class QuietRecorder : public Recorder {
 protected:
  void Output(const Message& message) override {
    const long saved = countdown;
    countdown = -1;
    Recorder::Output(message);
    countdown = saved;
  }
};

// Paths made before arming: the test's own allocations must not count.
struct Paths {
  std::string big, src, out;
};

struct Step {
  const char* label;
  bool packed;  // the archive is a packed archive
  bool opens;   // opened before arming (unless opening is the step)
  std::function<void(Coffer&, const Paths&)> run;
};

class MemoryTest : public ArchiveTest {
 protected:
  void Write(bool packed) {
    for (const auto& file : testsupport::ListDir(dir.path())) std::remove(Path(file).c_str());
    BigImage image;
    old.clear();
    for (int i = 0; i < 6; ++i) {
      const std::string name = "e" + std::to_string(i);
      old[name] = Bytes(static_cast<char>('a' + i), 100 + 37 * i);
      image.Add(name, old[name]);
    }
    const std::string bytes = image.Bytes();
    WriteFile(Path("game.big"), packed ? StoredBlock(bytes) : bytes);
    WriteFile(Path("src"), Bytes('N', 300));
  }
  // The archive as a fresh run sees it: opens, and every member is old or new.
  void ExpectWhole(const std::string& trace, const std::string& said) {
    Coffer check;
    ASSERT_TRUE(check.Open(Path("game.big").c_str())) << trace;
    for (std::int32_t i = 0; i < check.EntryCount(); ++i) {
      const std::string name = check.EntryAt(i).name;
      ASSERT_TRUE(check.Export(i, Path("out").c_str())) << name << trace;
      const std::string data = ReadFile(Path("out"));
      const bool known = old.count(name) != 0 && data == old[name];
      EXPECT_TRUE(known || data == Bytes('N', 300)) << name << trace;
    }
    check.Close();
    // A working file stays only where the messages say so.
    for (const auto& file : testsupport::ListDir(dir.path())) {
      if (file[0] == '~') {
        EXPECT_NE(said.find(Path(file)), std::string::npos) << file << trace << "\n" << said;
      }
    }
  }
  std::map<std::string, std::string> old;
};

TEST_F(MemoryTest, EveryAllocationFailingInTurnIsReported) {
  const std::string grow(120, 'g');  // moves blocks out of the way of the directory
  const std::vector<Step> steps = {
      {"open", false, false, [](Coffer& a, const Paths& p) { a.Open(p.big.c_str()); }},
      {"open packed", true, false, [](Coffer& a, const Paths& p) { a.Open(p.big.c_str()); }},
      {"new member", false, true, [&](Coffer& a, const Paths& p) { a.Import(grow.c_str(), p.src.c_str(), false); }},
      {"replaced member", false, true, [](Coffer& a, const Paths& p) { a.Import("E2", p.src.c_str(), true); }},
      {"export", false, true, [](Coffer& a, const Paths& p) { a.Export("e3", p.out.c_str()); }},
      {"rebuild", false, true, [](Coffer& a, const Paths&) { a.Rebuild(); }},
      {"close after a new member", false, true, [](Coffer& a, const Paths&) { a.Close(); }},
      {"packed, new member and close", true, true,
       [&](Coffer& a, const Paths& p) {
         a.Import(grow.c_str(), p.src.c_str(), true);
         a.Close();
       }},
  };
  const Paths paths{Path("game.big"), Path("src"), Path("x.out")};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    bool reachedTheEnd = false;
    for (long n = 0; n < 100000 && !reachedTheEnd; ++n) {
      Write(step.packed);
      Coffer archive;
      QuietRecorder messages;
      archive.messages.AddTarget(messages);
      if (step.opens) {
        ASSERT_TRUE(archive.Open(paths.big.c_str()));
      }
      if (std::string(step.label) == "close after a new member") {
        ASSERT_TRUE(archive.Import(grow.c_str(), paths.src.c_str(), false));
      }
      const std::string trace = " (allocation " + std::to_string(n) + ")";
      countdown = n;
      try {
        step.run(archive, paths);
      } catch (...) {
        countdown = -1;
        ADD_FAILURE() << "an exception left the engine" << trace;
      }
      reachedTheEnd = countdown >= 0;  // the failing allocation never came
      countdown = -1;
      if (!reachedTheEnd) {
        // Every shortage is said as one; some are absorbed (a lookup that
        // falls back to a scan) and the step then simply succeeds.
        const std::string said = messages.Joined();
        EXPECT_TRUE(said.find("Not enough memory") != std::string::npos || said.find("error") == std::string::npos)
            << said << trace;
      }
      archive.Close();
      ExpectWhole(trace, messages.Joined());
    }
    EXPECT_TRUE(reachedTheEnd);
  }
}

}  // namespace
}  // namespace hoardex::testing
