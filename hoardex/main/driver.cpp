#include "hoardex/main/driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"
#include "hoardex/platform/platform.h"
#include "hoardex/version.h"

namespace hoardex {

namespace {

// Usage errors and archives that cannot be opened. Posix shows -1 as 255,
// but Windows keeps all 32 bits, and cmd's "if errorlevel 1" takes -1 for
// success: 255 reads alike everywhere.
constexpr int kCantRun = 255;

void PrintBanner() { std::printf(text::kBanner, version::kTool, Coffer::kVersion); }

// While another run holds the archive: says so once, on the console, and
// waits for as long as it takes. The line goes out before the wait, so a
// pipe or a file shows it too.
class ConsoleLockWait final : public LockWait {
 public:
  explicit ConsoleLockWait(MsgNode& sink) : sink_(sink) {}
  void Waiting(const Message& said) override {
    sink_.Deliver(said);
    std::fflush(stdout);
  }
  bool KeepWaiting() override { return true; }

 private:
  MsgNode& sink_;
};

}  // namespace

void PrintUsage(bool waitForKey) {
  PrintBanner();
  std::fputs(text::kUsage, stdout);
  std::fflush(stdout);
  if (waitForKey) std::getchar();
}

int RunDriver(int argc, char** argv) {
  // Asked-for help and the version are answers, not mistakes: no key to wait for, exit 0.
  if (argc >= 2) {
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "/?") == 0) {
      PrintUsage(false);
      return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
      PrintBanner();
      std::fflush(stdout);
      return 0;
    }
  }
  if (argc < 3) {
    PrintUsage();
    return kCantRun;
  }
  const CommandWord* command = FindCommand(argv[1]);
  if (command == nullptr || argc < command->minArgs) {
    PrintUsage();
    return kCantRun;
  }
  // The sink must outlive the archive: closing it posts messages.
  ConsoleMessages sink;
  ProgressLine progress(stderr, platform::StandardErrorIsTerminal());
  ConsoleLockWait wait(sink);
  bool succeeded = false;
  {
    Coffer archive;
    archive.messages.AddTarget(sink);
    archive.SetProgress(&progress);
    archive.SetLockWait(&wait);
    const bool create = command->opening == Opening::Create ||
                        (command->opening == Opening::CreateOrOpen && !platform::Exists(argv[2]));
    const auto ifTaken = command->opening == Opening::CreateOrOpen ? Coffer::IfTaken::Open : Coffer::IfTaken::Fail;
    const Outcome opened = create ? archive.Create(argv[2], ifTaken) : archive.Open(argv[2], command->access);
    if (!opened) return kCantRun;
    // Read now, so a listing never stops half way for want of them: an
    // archive whose members cannot be read counts as one that did not open.
    if (command->readsPackedFlags && !archive.ReadPackedFlags()) return kCantRun;
    try {
      succeeded = command->run(archive, Invocation{argc, argv, ThreadsFromEnvironment()});
    } catch (const std::bad_alloc&) {
      // The engine reports its own shortages; this is the driver's (a list
      // file's lines). Closing the archive still happens.
      archive.messages.Post(MSG_ERROR, text::kNoMemoryToRun, argv[1]);
    }
    // A run that made the archive and failed to put anything in it leaves
    // none behind.
    if (create && !succeeded) archive.RemoveIfNothingAdded();
    archive.Close();
    // A newer command fails when closing fails too.
    succeeded = succeeded && !archive.CloseFailed();
  }
  std::fflush(stdout);
  return command->failureExitsOne && !succeeded ? 1 : 0;
}


}  // namespace hoardex
