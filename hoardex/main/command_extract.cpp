// /x: every member, or those matching patterns, into a folder.
#include <string>
#include <vector>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

Result ExtractCommand(Coffer& archive, const Invocation& run) {
  const std::vector<std::string>& operands = run.arguments.operands;
  // The first operand is the folder and the rest are patterns. Stepping past begin() relies on the
  // command's rules requiring one operand; with the folder alone the list is empty, which stands
  // for every member.
  const std::vector<std::string> patterns(operands.begin() + 1, operands.end());
  Coffer::ExtractTally tally;
  const Outcome extracted = archive.Extract(operands[0].c_str(), patterns, tally);
  ConsolePrintf(text::kExtractSummary, static_cast<long long>(tally.extracted), static_cast<long long>(tally.failed),
                static_cast<long long>(tally.skipped));
  return SucceededIf(static_cast<bool>(extracted));
}

}  // namespace hoardex
