#include "hoardex/main/driver.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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

// Says on standard error what is wrong with a word that is no command: a
// command in other letters or with a dash, or one that came second.
void SayNoSuchCommand(int argc, char** argv) {
  const std::string word = argv[1];
  std::string meant = word;
  std::size_t dashes = 0;
  while (dashes < meant.size() && meant[dashes] == '-') ++dashes;
  if (dashes > 0) meant = "/" + meant.substr(dashes);
  for (char& c : meant) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (meant != word && FindCommand(meant.c_str()) != nullptr) {
    ConsoleErrorf(text::kDidYouMean, word.c_str(), meant.c_str());
  } else if (argc >= 3 && FindCommand(argv[2]) != nullptr) {
    ConsoleErrorf(text::kCommandFirst, word.c_str(), argv[2], word.c_str());
  } else {
    ConsoleErrorf(text::kNoSuchCommand, word.c_str());
  }
}

// The arguments the command needs that the command line lacks.
std::string Missing(const CommandWord& command, int argc) {
  std::string missing;
  int place = 0;
  for (const char* c = command.needs; *c != '\0'; ++c) {
    if (*c != '[') continue;
    const char* end = std::strchr(c, ']');
    if (place++ >= argc - 2) missing += (missing.empty() ? "" : " ") + std::string(c, end + 1);
    c = end;
  }
  return missing;
}

}  // namespace

void PrintUsage(bool waitForKey) {
  PrintBanner();
  std::fputs(text::kUsage, stdout);
  std::fflush(stdout);
  if (!waitForKey) return;
  // A window opened for the run closes with it: a person gets the time to
  // read it. A script's input is no person, and gets no prompt.
  if (platform::StandardInputIsTerminal()) {
    std::fputs(text::kPressEnter, stderr);
    std::fflush(stderr);
  }
  std::getchar();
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
  // A wrong command line: what is wrong first, then the usage.
  if (argc < 2) {
    PrintUsage();
    return kCantRun;
  }
  const CommandWord* command = FindCommand(argv[1]);
  if (command == nullptr) {
    SayNoSuchCommand(argc, argv);
    PrintUsage();
    return kCantRun;
  }
  if (argc - 2 < NeededArguments(*command)) {
    ConsoleErrorf(text::kMissingArguments, command->word, Missing(*command, argc).c_str());
    PrintUsage();
    return kCantRun;
  }
  Arguments arguments;
  if (command->newer) {
    // Refused before anything is opened or made.
    switch (ReadArguments(command->word, *command->rules, argc, argv, arguments)) {
      case ArgumentCheck::Accepted:
        break;
      case ArgumentCheck::Refused:
        return 1;
      case ArgumentCheck::Missing:
        PrintUsage();
        return kCantRun;
    }
  } else {
    WarnOfIgnoredArguments(command->word, argc, argv);
  }
  // The sink must outlive the archive: closing it posts messages.
  ConsoleMessages sink;
  if (!command->newer) sink.KeepOutputAsItWas();
  if (command->outputArgument > 0 && std::strcmp(argv[command->outputArgument], text::kStandardOutput) == 0) {
    sink.AllToStandardError();
  }
  ProgressLine progress(stderr, platform::StandardErrorIsTerminal(), platform::StandardOutputSharesTerminal());
  ConsoleLockWait wait(sink);
  Result result = Result::Failed;
  {
    Coffer archive;
    archive.messages.AddTarget(sink);
    archive.SetProgress(&progress);
    archive.SetLockWait(&wait);
    const bool create = command->opening == Opening::Create ||
                        (command->opening == Opening::CreateOrOpen && !platform::Exists(argv[2]));
    const Outcome opened = create ? archive.Create(argv[2]) : archive.Open(argv[2], command->access);
    if (!opened) return kCantRun;
    // Read now, so a listing never stops half way for want of them: an
    // archive whose members cannot be read counts as one that did not open.
    if (command->readsPackedFlags && !archive.ReadPackedFlags()) return kCantRun;
    try {
      result = command->run(archive, Invocation{argc, argv, ThreadsFromEnvironment(), std::move(arguments), &sink});
    } catch (const std::bad_alloc&) {
      // The engine reports its own shortages; this is the driver's (a list
      // file's lines). Closing the archive still happens.
      archive.messages.Post(MSG_ERROR, text::kNoMemoryToRun, argv[1]);
    }
    // A run that made the archive and failed to put anything in it leaves
    // none behind.
    if (create && result != Result::Succeeded) archive.RemoveIfNothingAdded();
    archive.Close();
    // A newer command fails when closing fails too.
    if (archive.CloseFailed() && result == Result::Succeeded) result = Result::Failed;
  }
  std::fflush(stdout);
  if (!command->newer) return 0;
  switch (result) {
    case Result::Succeeded: return 0;
    case Result::Failed:
    case Result::Differ: return 1;
    case Result::Troubled: return 2;
  }
  return 1;
}


}  // namespace hoardex
