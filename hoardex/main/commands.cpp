#include "hoardex/main/commands.h"

#include <cstdio>
#include <cstring>

#include "hoardex/main/listfile.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

constexpr auto kRead = Coffer::Access::Read;
constexpr auto kChange = Coffer::Access::Change;

// In this order: the six first commands, then the newer ones.
constexpr CommandWord kCommands[] = {
    {"/l", 3, kRead, Opening::Existing, false, ListMembers},
    {"/i", 5, kChange, Opening::Existing, false, ImportOne},
    {"/e", 5, kRead, Opening::Existing, false, ExportOne},
    {"/il", 4, kChange, Opening::Existing, false, ImportList},
    {"/el", 4, kRead, Opening::Existing, false, ExportList},
    {"/r", 3, kChange, Opening::Existing, false, RebuildArchive},
    {"/n", 3, kChange, Opening::Create, true, CreateEmpty},
    {"/a", 4, kChange, Opening::CreateOrOpen, true, AddFolder},
    {"/d", 4, kChange, Opening::Existing, true, DeleteMembers},
    {"/rn", 5, kChange, Opening::Existing, true, RenameMember},
    {"/x", 4, kRead, Opening::Existing, true, ExtractMembers},
    {"/t", 3, Coffer::Access::Inspect, Opening::Existing, true, TestArchive},
};

}  // namespace

std::optional<Packing> PackingFlag(std::string_view word) {
  if (word == "/c") return Packing::Greedy;
  if (word == "/c9") return Packing::Strong;
  return std::nullopt;
}

const CommandWord* FindCommand(const char* word) {
  for (const auto& entry : kCommands) {
    if (std::strcmp(word, entry.word) == 0) return &entry;
  }
  return nullptr;
}

bool ListMembers(Coffer& archive, const Invocation&) {
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    const DirEntry& entry = archive.EntryAt(i);
    ConsolePrintf(text::kListingLine, entry.name, static_cast<unsigned>(entry.offset), entry.size,
                entry.unpackedSize > 0 ? text::kPackedFlag : "");
  }
  return true;
}

bool ImportOne(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  const Packing packing = run.argc >= 6 ? PackingFlag(argv[5]).value_or(Packing::None) : Packing::None;
  if (!archive.Import(argv[3], argv[4], packing)) return false;
  ConsolePrintf(text::kImported, argv[3], argv[4]);
  return true;
}

bool ExportOne(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  if (!archive.Export(argv[3], argv[4])) return false;
  ConsolePrintf(text::kExported, argv[3], argv[4]);
  return true;
}

bool ImportList(Coffer& archive, const Invocation& run) {
  return RunListFile(archive, run.argv[3], kListImport, &run.progress);
}

bool ExportList(Coffer& archive, const Invocation& run) {
  return RunListFile(archive, run.argv[3], kListExport, &run.progress);
}

bool RebuildArchive(Coffer& archive, const Invocation&) { return archive.Rebuild(); }

// Opening made it; there is nothing more to do.
bool CreateEmpty(Coffer&, const Invocation&) { return true; }

}  // namespace hoardex
