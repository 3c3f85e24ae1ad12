// /d and /rn: deleting and renaming members.
#include <string>
#include <vector>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool DeleteCommand(Coffer& archive, const Invocation& run) {
  // hoardex /d bigfile name-or-pattern...
  const std::vector<std::string> wanted(run.argv + 3, run.argv + run.argc);
  long long deleted = 0;
  const Outcome done = archive.Delete(wanted, [&](const char* name) {
    ConsolePrintf(text::kDeleted, name);
    ++deleted;
  });
  ConsolePrintf(text::kDeleteSummary, deleted);
  return static_cast<bool>(done);
}

bool RenameCommand(Coffer& archive, const Invocation& run) {
  // hoardex /rn bigfile name newname
  if (!archive.Rename(run.argv[3], run.argv[4])) return false;
  ConsolePrintf(text::kRenamed, run.argv[3], run.argv[4]);
  return true;
}

}  // namespace hoardex
