// /a: adds a folder, printing a line per file and the batch's summary as
// a list-file batch does.
#include <optional>
#include <string>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool AddCommand(Coffer& archive, const Invocation& run) {
  // hoardex /a bigfile folder [prefix] [/c | /c9]
  AddOptions options;
  options.threads = run.threads;
  std::optional<Packing> packing = run.argc >= 5 ? PackingFlag(run.argv[4]) : std::nullopt;
  if (run.argc >= 5 && !packing) {
    options.prefix = run.argv[4];
    if (run.argc >= 6) packing = PackingFlag(run.argv[5]);
  }
  options.packing = packing.value_or(Packing::None);
  // cmd passes "data\" as data" and what follows: no member name may hold
  // a quote, so this one is a mistyped prefix, not a name.
  if (options.prefix.find('"') != std::string::npos) {
    archive.messages.Post(MSG_ERROR, text::kPrefixHasQuote, options.prefix.c_str());
    return false;
  }
  long long processed = 0, successful = 0;
  const Outcome added = archive.AddFolder(run.argv[3], options, [&](const Coffer::AddedFile& file) {
    ++processed;
    if (!file.ok) return;
    ++successful;
    ConsolePrintf(text::kImported, file.name.c_str(), file.source.c_str());
  });
  ConsolePrintf(text::kBatchSummary, processed, successful, processed - successful);
  return static_cast<bool>(added);
}

}  // namespace hoardex
