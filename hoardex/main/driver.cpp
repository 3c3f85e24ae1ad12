#include "hoardex/main/driver.h"

#include <cstdio>
#include <cstring>

#include "hoardex/archive/coffer.h"
#include "hoardex/main/listfile.h"

namespace hoardex {

namespace {

enum class Command { List, Import, Export, ImportList, ExportList, Rebuild };

struct CommandWord {
  const char* word;
  Command command;
  int minArgs;  // the program name included
};

constexpr CommandWord kCommands[] = {
    {"/l", Command::List, 3},       {"/i", Command::Import, 5},      {"/e", Command::Export, 5},
    {"/il", Command::ImportList, 4}, {"/el", Command::ExportList, 4}, {"/r", Command::Rebuild, 3},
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
    std::printf("%-51s - %.8X - %10i %s\n", entry.name, static_cast<unsigned>(entry.offset), entry.size,
                entry.unpackedSize > 0 ? "(c)" : "");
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
        std::printf("Successfully imported %s to %s\n", argv[3], argv[4]);
      }
      break;
    }
    case Command::Export:
      if (archive.Export(argv[3], argv[4])) {
        std::printf("Successfully exported %s to %s\n", argv[3], argv[4]);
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

void PrintBanner() {
  std::printf("Hoardex version %.2f - Coffer class version: %.2f\n", kToolVersion, Coffer::kVersion);
}

}  // namespace

void PrintUsage(bool waitForKey) {
  PrintBanner();
  std::printf(
      "-----------------\nUsage:\nListing   : hoardex /l [bigfile]\nImporting : hoardex /i [bigfile] "
      "[internalfile] [sourcefile] {/c}\nImporting : hoardex /il [bigfile] [listfile]\nExporting : hoardex /e "
      "[bigfile] [internalfile] [destfile]\nExporting : hoardex /el [bigfile] [listfile]\nRebuilding: hoardex /r "
      "[bigfile]\n-----------------\n");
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
    if (!archive.Open(argv[2])) return -1;
    RunCommand(command->command, archive, argc, argv);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace hoardex
