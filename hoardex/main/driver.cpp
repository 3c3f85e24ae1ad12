#include "hoardex/main/driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hoardex/archive/coffer.h"
#include "hoardex/main/listfile.h"
#include "hoardex/messages/texts.h"
#include "hoardex/version.h"

namespace hoardex {

namespace {

enum class Command { List, Import, Export, ImportList, ExportList, Rebuild };

struct CommandWord {
  const char* word;
  Command command;
  int minArgs;  // the program name included
  Coffer::Access access;
};

constexpr auto kRead = Coffer::Access::Read;
constexpr auto kChange = Coffer::Access::Change;

constexpr CommandWord kCommands[] = {
    {"/l", Command::List, 3, kRead},         {"/i", Command::Import, 5, kChange},
    {"/e", Command::Export, 5, kRead},       {"/il", Command::ImportList, 4, kChange},
    {"/el", Command::ExportList, 4, kRead},  {"/r", Command::Rebuild, 3, kChange},
};

const CommandWord* FindCommand(const char* word) {
  for (const auto& entry : kCommands) {
    if (std::strcmp(word, entry.word) == 0) return &entry;
  }
  return nullptr;
}

void ListEntries(Coffer& archive) {
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    const DirEntry& entry = archive.EntryAt(i);
    std::printf(text::kListingLine, entry.name, static_cast<unsigned>(entry.offset), entry.size,
                entry.unpackedSize > 0 ? text::kPackedFlag : "");
  }
}

void RunCommand(Command command, Coffer& archive, int argc, char** argv) {
  switch (command) {
    case Command::List:
      ListEntries(archive);
      break;
    case Command::Import: {
      const bool pack = argc >= 6 && std::strcmp(argv[5], "/c") == 0;
      if (archive.Import(argv[3], argv[4], pack)) {
        std::printf(text::kImported, argv[3], argv[4]);
      }
      break;
    }
    case Command::Export:
      if (archive.Export(argv[3], argv[4])) {
        std::printf(text::kExported, argv[3], argv[4]);
      }
      break;
    case Command::ImportList:
      RunListFile(archive, argv[3], kListImport);
      break;
    case Command::ExportList:
      RunListFile(archive, argv[3], kListExport);
      break;
    case Command::Rebuild:
      archive.Rebuild();
      break;
  }
}

void PrintBanner() { std::printf(text::kBanner, version::kTool, Coffer::kVersion); }

}  // namespace

void PrintUsage(bool waitForKey) {
  PrintBanner();
  std::fputs(text::kUsage, stdout);
  std::fflush(stdout);
  if (waitForKey) std::getchar();
}

int RunDriver(int argc, char** argv) {
  // Asked-for help and the version are answers, not mistakes: no key to wait for, exit 0.
  if (argc >= 2) {
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "/?") == 0) {
      PrintUsage(false);
      return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
      PrintBanner();
      std::fflush(stdout);
      return 0;
    }
  }
  if (argc < 3) {
    PrintUsage();
    return -1;
  }
  const CommandWord* command = FindCommand(argv[1]);
  if (command == nullptr || argc < command->minArgs) {
    PrintUsage();
    return -1;
  }
  // The sink must outlive the archive: closing it posts messages.
  ConsoleSink sink;
  {
    Coffer archive;
    archive.messages.AddTarget(sink);
    if (!archive.Open(argv[2], command->access)) return -1;
    try {
      RunCommand(command->command, archive, argc, argv);
    } catch (const std::bad_alloc&) {
      // The engine reports its own shortages; this is the driver's (a list
      // file's lines). Closing the archive still happens.
      archive.messages.Post(MSG_ERROR, text::kNoMemoryToRun, argv[1]);
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace hoardex
