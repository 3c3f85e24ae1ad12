// /x: every member, or those matching patterns, into a folder.
#include <string>
#include <vector>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool ExtractCommand(Coffer& archive, const Invocation& run) {
  const std::vector<std::string> patterns(run.argv + 4, run.argv + run.argc);
  Coffer::ExtractTally tally;
  const Outcome extracted = archive.Extract(run.argv[3], patterns, tally);
  ConsolePrintf(text::kExtractSummary, static_cast<long long>(tally.extracted), static_cast<long long>(tally.failed),
                static_cast<long long>(tally.skipped));
  return static_cast<bool>(extracted);
}

}  // namespace hoardex
