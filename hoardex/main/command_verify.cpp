// /t: what is wrong or fragile in an archive, without changing anything.
#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool VerifyCommand(Coffer& archive, const Invocation&) {
  Coffer::VerifyTally tally;
  const Outcome sound = archive.Verify(tally);
  ConsolePrintf(text::kTestSummary, static_cast<long long>(tally.members), static_cast<long long>(tally.findings),
                static_cast<long long>(tally.damaged));
  return static_cast<bool>(sound);
}

}  // namespace hoardex
