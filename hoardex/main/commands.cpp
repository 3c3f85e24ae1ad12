#include "hoardex/main/commands.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

constexpr auto kRead = Access::Read;
constexpr auto kChange = Access::Change;

// In this order: the six first commands, then the newer ones.
constexpr CommandWord kCommands[] = {
    {"/l", 3, kRead, Opening::Existing, true, false, ListCommand},
    {"/i", 5, kChange, Opening::Existing, false, false, ImportCommand},
    {"/e", 5, kRead, Opening::Existing, false, false, ExportCommand},
    {"/il", 4, kChange, Opening::Existing, false, false, ImportListCommand},
    {"/el", 4, kRead, Opening::Existing, false, false, ExportListCommand},
    {"/r", 3, kChange, Opening::Existing, false, false, RebuildCommand},
    {"/n", 3, kChange, Opening::Create, false, true, CreateCommand},
    {"/a", 4, kChange, Opening::CreateOrOpen, false, true, AddCommand},
    {"/d", 4, kChange, Opening::Existing, false, true, DeleteCommand},
    {"/rn", 5, kChange, Opening::Existing, false, true, RenameCommand},
    {"/x", 4, kRead, Opening::Existing, true, true, ExtractCommand},
    {"/t", 3, Access::Inspect, Opening::Existing, true, true, VerifyCommand},
};

// The listing is printed in pages, each page's packed flags read together.
constexpr std::int32_t kListingPage = 4096;

}  // namespace

const CommandWord* FindCommand(const char* word) {
  for (const auto& entry : kCommands) {
    if (std::strcmp(word, entry.word) == 0) return &entry;
  }
  return nullptr;
}

int ThreadsFromEnvironment() {
  if (const char* setting = std::getenv("HOARDEX_THREADS"); setting != nullptr && setting[0] != '\0') {
    char* end = nullptr;
    const long count = std::strtol(setting, &end, 10);
    if (*end == '\0' && count >= 1) return count > 64 ? 64 : static_cast<int>(count);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

bool ListCommand(Coffer& archive, const Invocation&) {
  for (std::int32_t first = 0; first < archive.EntryCount(); first += kListingPage) {
    for (const Member& member : archive.Members(first, kListingPage)) {
      ConsolePrintf(text::kListingLine, member.name.c_str(), static_cast<unsigned>(member.offset), member.size,
                    member.IsPacked() ? text::kPackedFlag : "");
    }
  }
  return true;
}

bool ImportCommand(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  const Packing packing = run.argc >= 6 ? PackingFlag(argv[5]).value_or(Packing::None) : Packing::None;
  if (!archive.Import(argv[3], argv[4], packing)) return false;
  ConsolePrintf(text::kImported, argv[3], argv[4]);
  return true;
}

bool ExportCommand(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  if (!archive.Export(argv[3], argv[4])) return false;
  ConsolePrintf(text::kExported, argv[3], argv[4]);
  return true;
}

bool ImportListCommand(Coffer& archive, const Invocation& run) {
  return RunListFile(archive, run.argv[3], kListImport, run.threads);
}

bool ExportListCommand(Coffer& archive, const Invocation& run) {
  return RunListFile(archive, run.argv[3], kListExport, run.threads);
}

bool RebuildCommand(Coffer& archive, const Invocation&) { return static_cast<bool>(archive.Rebuild()); }

// Opening made it; there is nothing more to do.
bool CreateCommand(Coffer&, const Invocation&) { return true; }

}  // namespace hoardex
