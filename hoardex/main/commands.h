// The console's commands: each word, what it needs, and the function that
// carries it out once the archive is open. The driver finds the word, checks
// the arguments before anything is opened, opens the archive as the command
// asks, runs it and turns its result into the exit status. Every command
// works through the engine's public interface.
#ifndef HOARDEX_MAIN_COMMANDS_H
#define HOARDEX_MAIN_COMMANDS_H

#include <span>
#include <string>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/main/arguments.h"

namespace hoardex {

class ConsoleMessages;

// A command's view of the run: the arguments as main got them (the word is
// argv[1], the archive argv[2]), those after the archive as the check read
// them, the worker threads batches may use, and the console's sink.
struct Invocation {
  int argc;
  char** argv;
  int threads;
  Arguments arguments;
  ConsoleMessages* sink = nullptr;
};

// What a command came to, and so the exit status of the newer commands:
// Succeeded 0, Failed 1, Differ 1 and Troubled 2 (a comparison that found
// differences, or could not read something, as cmp and diff say it). The
// six first commands exit 0 whatever they come to.
enum class Result { Succeeded, Failed, Differ, Troubled };

using CommandFunction = Result (*)(Coffer& archive, const Invocation& run);

enum class Opening {
  Existing,      // the archive must exist
  Create,        // the archive must not exist yet; it is made empty
  CreateOrOpen,  // made empty when it does not exist
};

struct CommandWord {
  const char* word;
  // The arguments it needs after the word, as the usage names them.
  const char* needs;
  Access access;
  Opening opening;
  // Reads every member's packed flag right after opening; when they cannot
  // be read, the archive counts as not opened.
  bool readsPackedFlags;
  // The six first commands keep their standard output as it was, exit 0
  // once the archive opened, and only warn of arguments they ignore; the
  // newer ones refuse such arguments and exit 1 when anything failed.
  bool newer;
  // How the arguments after the archive are read: null for the six.
  const ArgumentRules* rules;
  // The argument that, when "-", means standard output (0: none): every
  // message then goes to standard error.
  int outputArgument;
  CommandFunction run;
};

// The command of that exact word (case-sensitive), or null.
const CommandWord* FindCommand(const char* word);
// Every command, in the order of the usage text.
std::span<const CommandWord> AllCommands();
// How many arguments the command needs after its word.
int NeededArguments(const CommandWord& command);

// Worker threads for batches: HOARDEX_THREADS when set (1 means none), else
// one per core.
int ThreadsFromEnvironment();

// Runs one import (mode 2 or 4) or export (mode 3 or 5) per line of a list
// file on the open archive, printing a line per success and the summary.
// False only when the list file cannot be opened.
bool RunListFile(Coffer& archive, const char* listPath, int mode, int threads = 1);

// One function a command (commands.cpp and one source file per newer
// command).
Result ListCommand(Coffer& archive, const Invocation& run);
Result ImportCommand(Coffer& archive, const Invocation& run);
Result ExportCommand(Coffer& archive, const Invocation& run);
Result ImportListCommand(Coffer& archive, const Invocation& run);
Result ExportListCommand(Coffer& archive, const Invocation& run);
Result RebuildCommand(Coffer& archive, const Invocation& run);
Result CreateCommand(Coffer& archive, const Invocation& run);
Result AddCommand(Coffer& archive, const Invocation& run);
Result UpdateCommand(Coffer& archive, const Invocation& run);
Result DeleteCommand(Coffer& archive, const Invocation& run);
Result RenameCommand(Coffer& archive, const Invocation& run);
Result ExtractCommand(Coffer& archive, const Invocation& run);
Result VerifyCommand(Coffer& archive, const Invocation& run);
Result CompareCommand(Coffer& archive, const Invocation& run);
Result LongListCommand(Coffer& archive, const Invocation& run);
Result TableListCommand(Coffer& archive, const Invocation& run);

// A name as a field of /lt: control characters and '%' as %XX, every
// other byte as it is.
std::string TableName(const std::string& name);

inline Result SucceededIf(bool ok) { return ok ? Result::Succeeded : Result::Failed; }

}  // namespace hoardex

#endif
