// /a: adds a folder, printing a line per file and the batch's summary as
// a list-file batch does.
#include <cstdio>
#include <cstring>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

bool IsPackingFlag(const char* word, Packing& packing) {
  if (std::strcmp(word, "/c") == 0) packing = Packing::Greedy;
  else if (std::strcmp(word, "/c9") == 0) packing = Packing::Strong;
  else return false;
  return true;
}

}  // namespace

bool AddFolder(Coffer& archive, const Invocation& run) {
  // hoardex /a bigfile folder [prefix] [/c | /c9]
  const char* prefix = "";
  Packing packing = Packing::None;
  if (run.argc >= 5 && !IsPackingFlag(run.argv[4], packing)) {
    prefix = run.argv[4];
    if (run.argc >= 6) IsPackingFlag(run.argv[5], packing);
  }
  long long processed = 0, successful = 0;
  const bool ok = archive.AddFolder(run.argv[3], prefix, packing, [&](const Coffer::AddedFile& file) {
    ++processed;
    if (!file.ok) return;
    ++successful;
    ConsolePrintf(text::kImported, file.name.c_str(), file.source.c_str());
  });
  ConsolePrintf(text::kBatchSummary, processed, successful, processed - successful);
  return ok;
}

}  // namespace hoardex
