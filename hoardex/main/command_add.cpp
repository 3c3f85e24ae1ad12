// /a and /u: a folder's files into the archive, all of them or those that
// changed, printing a line per file and the batch's summary.
#include <optional>
#include <string>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

// cmd passes "data\" as data" and what follows: no member name may hold a
// quote, so this one is a mistyped prefix, not a name.
bool PrefixIsSound(Coffer& archive, const std::string& prefix) {
  if (prefix.find('"') == std::string::npos) return true;
  archive.messages.Post(MSG_ERROR, text::kPrefixHasQuote, prefix.c_str());
  return false;
}

const char* PackingNote(Packing packing) {
  switch (packing) {
    case Packing::Greedy: return text::kPackedGreedy;
    case Packing::Strong: return text::kPackedStrong;
    case Packing::None: break;
  }
  return "";
}

}  // namespace

Result AddCommand(Coffer& archive, const Invocation& run) {
  // hoardex /a bigfile folder [prefix] [/c | /c9]
  const Arguments& arguments = run.arguments;
  AddOptions options;
  options.threads = run.threads;
  options.packing = arguments.packing.value_or(Packing::None);
  if (arguments.operands.size() >= 2) options.prefix = arguments.operands[1];
  if (!PrefixIsSound(archive, options.prefix)) return Result::Failed;
  long long processed = 0, successful = 0;
  const Outcome added =
      archive.AddFolder(arguments.operands[0].c_str(), options, [&](const Coffer::AddedFile& file) {
        ++processed;
        if (!file.ok) return;
        ++successful;
        ConsolePrintf(text::kImported, file.name.c_str(), file.source.c_str());
      });
  ConsolePrintf(text::kBatchSummary, processed, successful, processed - successful);
  return SucceededIf(static_cast<bool>(added));
}

Result UpdateCommand(Coffer& archive, const Invocation& run) {
  // hoardex /u bigfile folder [prefix] [/c | /c9] [/dry]
  const Arguments& arguments = run.arguments;
  UpdateOptions options;
  options.threads = run.threads;
  options.packing = arguments.packing.value_or(Packing::None);
  options.dryRun = arguments.dryRun;
  if (arguments.operands.size() >= 2) options.prefix = arguments.operands[1];
  if (!PrefixIsSound(archive, options.prefix)) return Result::Failed;
  Coffer::UpdateTally tally;
  const Outcome updated =
      archive.Update(arguments.operands[0].c_str(), options, [&](const Coffer::UpdatedFile& file) {
        const char* format = nullptr;
        switch (file.change) {
          case UpdatedFile::Change::Added: format = options.dryRun ? text::kWouldAdd : text::kUpdatedAdded; break;
          case UpdatedFile::Change::Replaced:
            format = options.dryRun ? text::kWouldReplace : text::kUpdatedReplaced;
            break;
          case UpdatedFile::Change::Unchanged:
          case UpdatedFile::Change::Failed:
            return;  // nothing to do, or the messages said why
        }
        ConsolePrintf(format, file.name.c_str(), file.source.c_str(), PackingNote(file.packing));
      }, tally);
  ConsolePrintf(options.dryRun ? text::kDryRunSummary : text::kUpdateSummary, static_cast<long long>(tally.replaced),
                static_cast<long long>(tally.added), static_cast<long long>(tally.unchanged),
                static_cast<long long>(tally.failed));
  return SucceededIf(static_cast<bool>(updated));
}

}  // namespace hoardex
