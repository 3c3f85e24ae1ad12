// /d and /rn: deleting and renaming members.
#include <string>
#include <vector>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

Result DeleteCommand(Coffer& archive, const Invocation& run) {
  // hoardex /d bigfile name-or-pattern...
  long long deleted = 0;
  const Outcome done = archive.Delete(run.arguments.operands, [&](const char* name) {
    ConsolePrintf(text::kDeleted, name);
    ++deleted;
  });
  ConsolePrintf(text::kDeleteSummary, deleted);
  return SucceededIf(static_cast<bool>(done));
}

Result RenameCommand(Coffer& archive, const Invocation& run) {
  // hoardex /rn bigfile name newname
  const std::string& name = run.arguments.operands[0];
  const std::string& newName = run.arguments.operands[1];
  if (!archive.Rename(name.c_str(), newName.c_str())) return Result::Failed;
  // The new name as it is stored.
  ConsolePrintf(text::kRenamed, name.c_str(), TypedMemberName(newName).c_str());
  return Result::Succeeded;
}

}  // namespace hoardex
