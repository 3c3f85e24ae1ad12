// /t: what is wrong or fragile in an archive, without changing anything;
// /cmp: how it differs from another archive or a folder.
#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

Result VerifyCommand(Coffer& archive, const Invocation&) {
  Coffer::VerifyTally tally;
  const Outcome sound = archive.Verify(tally);
  ConsolePrintf(text::kTestSummary, static_cast<long long>(tally.members), static_cast<long long>(tally.findings),
                static_cast<long long>(tally.damaged));
  return SucceededIf(static_cast<bool>(sound));
}

Result CompareCommand(Coffer& archive, const Invocation& run) {
  // hoardex /cmp bigfile other [prefix]
  const std::vector<std::string>& operands = run.arguments.operands;
  const char* mine = run.argv[2];
  const char* other = operands[0].c_str();
  CompareOptions options;
  if (operands.size() >= 2) options.prefix = operands[1];
  Coffer::CompareTally tally;
  const Outcome compared = archive.Compare(other, options, [&](const Coffer::Difference& difference) {
    switch (difference.kind) {
      case Difference::Kind::OnlyInFirst: ConsolePrintf(text::kOnlyIn, mine, difference.name.c_str()); break;
      case Difference::Kind::OnlyInSecond: ConsolePrintf(text::kOnlyIn, other, difference.name.c_str()); break;
      case Difference::Kind::Differ: ConsolePrintf(text::kDiffers, difference.name.c_str()); break;
    }
  }, tally);
  if (compared.IsCancelled()) return Result::Troubled;
  // Without the other side there is nothing to sum up.
  if (!compared && tally.same + tally.differ + tally.onlyInFirst + tally.onlyInSecond + tally.failed == 0) {
    return Result::Troubled;
  }
  ConsolePrintf(text::kCompareSummary, mine, other, static_cast<long long>(tally.same),
                static_cast<long long>(tally.differ), static_cast<long long>(tally.onlyInFirst),
                static_cast<long long>(tally.onlyInSecond));
  if (!compared) return Result::Troubled;
  return tally.differ + tally.onlyInFirst + tally.onlyInSecond > 0 ? Result::Differ : Result::Succeeded;
}

}  // namespace hoardex
