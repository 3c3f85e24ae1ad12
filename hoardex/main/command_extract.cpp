// "/x": every member, or those matching patterns, into a folder.
#include <vector>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool ExtractMembers(Coffer& archive, const Invocation& run) {
  const std::vector<const char*> patterns(run.argv + 4, run.argv + run.argc);
  Coffer::ExtractTally tally;
  const bool succeeded = archive.Extract(run.argv[3], patterns, tally);
  ConsolePrintf(text::kExtractSummary, static_cast<long long>(tally.extracted), static_cast<long long>(tally.failed),
              static_cast<long long>(tally.skipped));
  return succeeded;
}

}  // namespace hoardex
