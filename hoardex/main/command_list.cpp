// /il and /el: list-file batches, run by the engine; the console prints a
// line for each success and each line of too few fields, and the summary.
#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool RunListFile(Coffer& archive, const char* listPath, int mode, int threads) {
  ListTally tally;
  archive.RunList(listPath, mode, threads,
                  [](const ListLine& line) {
                    switch (line.kind) {
                      case ListLine::Kind::TooFewFields:
                        ConsolePrintf(text::kTooFewFields, line.number);
                        break;
                      case ListLine::Kind::Imported:
                        ConsolePrintf(text::kImported, line.name, line.path);
                        break;
                      case ListLine::Kind::Exported:
                        ConsolePrintf(text::kExported, line.name, line.path);
                        break;
                      case ListLine::Kind::Failed:
                        break;  // the engine's messages said why
                    }
                  },
                  tally);
  if (!tally.opened) {
    ConsolePrintf(text::kCantOpenList, listPath != nullptr ? listPath : "");
    return false;
  }
  if (!tally.read) return false;
  ConsolePrintf(text::kBatchSummary, tally.processed, tally.successful, tally.processed - tally.successful);
  return true;
}

}  // namespace hoardex
