// The console's commands: each word, what it needs, and the function that
// carries it out once the archive is open. The driver finds the word, opens
// the archive as the command asks, runs it and turns its result into the
// exit status. Every command works through the engine's public interface.
#ifndef HOARDEX_MAIN_COMMANDS_H
#define HOARDEX_MAIN_COMMANDS_H

#include "hoardex/archive/api/coffer.h"

namespace hoardex {

// A command's view of the run: the arguments as main got them (the word is
// argv[1], the archive argv[2]), and the worker threads batches may use.
struct Invocation {
  int argc;
  char** argv;
  int threads;
};

// True when everything the command was asked to do succeeded.
using CommandFunction = bool (*)(Coffer& archive, const Invocation& run);

enum class Opening {
  Existing,      // the archive must exist
  Create,        // the archive must not exist yet; it is made empty
  CreateOrOpen,  // made empty when it does not exist
};

struct CommandWord {
  const char* word;
  int minArgs;  // the program name included
  Access access;
  Opening opening;
  // Reads every member's packed flag right after opening; when they cannot
  // be read, the archive counts as not opened.
  bool readsPackedFlags;
  // The six first commands exit 0 once the archive opened, whatever they
  // did; the others exit 1 when anything failed.
  bool failureExitsOne;
  CommandFunction run;
};

// The command of that exact word (case-sensitive), or null.
const CommandWord* FindCommand(const char* word);

// Worker threads for batches: HOARDEX_THREADS when set (1 means none), else
// one per core.
int ThreadsFromEnvironment();

// Runs one import (mode 2 or 4) or export (mode 3 or 5) per line of a list
// file on the open archive, printing a line per success and the summary.
// False only when the list file cannot be opened.
bool RunListFile(Coffer& archive, const char* listPath, int mode, int threads = 1);

// One function a command (commands.cpp and one source file per newer
// command).
bool ListCommand(Coffer& archive, const Invocation& run);
bool ImportCommand(Coffer& archive, const Invocation& run);
bool ExportCommand(Coffer& archive, const Invocation& run);
bool ImportListCommand(Coffer& archive, const Invocation& run);
bool ExportListCommand(Coffer& archive, const Invocation& run);
bool RebuildCommand(Coffer& archive, const Invocation& run);
bool CreateCommand(Coffer& archive, const Invocation& run);
bool AddCommand(Coffer& archive, const Invocation& run);
bool DeleteCommand(Coffer& archive, const Invocation& run);
bool RenameCommand(Coffer& archive, const Invocation& run);
bool ExtractCommand(Coffer& archive, const Invocation& run);
bool VerifyCommand(Coffer& archive, const Invocation& run);

}  // namespace hoardex

#endif
