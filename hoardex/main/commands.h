// The commands of one run: each word, what it needs, and the function that
// carries it out once the archive is open. The driver finds the word, opens
// the archive as the command asks, runs it and turns its result into the
// exit status.
#ifndef HOARDEX_MAIN_COMMANDS_H
#define HOARDEX_MAIN_COMMANDS_H

#include <optional>
#include <string_view>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/archive/api/progress.h"

namespace hoardex {

// A command's view of the run: the arguments as main got them (the word is
// argv[1], the archive argv[2]) and the console's progress line.
struct Invocation {
  int argc;
  char** argv;
  Progress& progress;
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
  Coffer::Access access;
  Opening opening;
  // The six first commands exit 0 once the archive opened, whatever they
  // did; the others exit 1 when anything failed.
  bool failureExitsOne;
  CommandFunction run;
};

// The command of that exact word (case-sensitive), or null.
const CommandWord* FindCommand(const char* word);

// The packing a flag word asks for: "/c" the greedy encoder, "/c9" the
// strong one, exactly (an upper-case /C too is no flag); none for any other
// word.
std::optional<Packing> PackingFlag(std::string_view word);

// One function a command (commands.cpp and one source file per newer
// command).
bool ListMembers(Coffer& archive, const Invocation& run);
bool ImportOne(Coffer& archive, const Invocation& run);
bool ExportOne(Coffer& archive, const Invocation& run);
bool ImportList(Coffer& archive, const Invocation& run);
bool ExportList(Coffer& archive, const Invocation& run);
bool RebuildArchive(Coffer& archive, const Invocation& run);
bool CreateEmpty(Coffer& archive, const Invocation& run);
bool AddFolder(Coffer& archive, const Invocation& run);
bool DeleteMembers(Coffer& archive, const Invocation& run);
bool RenameMember(Coffer& archive, const Invocation& run);
bool ExtractMembers(Coffer& archive, const Invocation& run);
bool TestArchive(Coffer& archive, const Invocation& run);

}  // namespace hoardex

#endif
