/*
 * Ties each command word to its needed arguments, its way of opening the archive and the function
 * that runs it, and defines the functions of the first commands. FindCommand yields a table row,
 * and the row's function gets an archive and an Invocation and answers with a Result. Rows that
 * point to rules describe operands for ReadArguments, while rows with a null pointer belong to the
 * first commands, whose functions here index run.argv directly. Those positions must therefore
 * exist before such a function is called.
 */
#include "hoardex/main/commands.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

constexpr auto kRead = Access::Read;
constexpr auto kChange = Access::Change;
constexpr auto kInspect = Access::Inspect;
constexpr auto kPath = Operand::Path;
constexpr auto kName = Operand::Name;

// The fields are operand kinds, number required, repeats, packing and dry run, in that order. The
// table keeps the addresses of these objects, so they must live as long as it does.
const ArgumentRules kNothing{};
const ArgumentRules kAddRules{{kPath, kName}, 1, false, true, false};
const ArgumentRules kUpdateRules{{kPath, kName}, 1, false, true, true};
const ArgumentRules kDeleteRules{{kName}, 1, true, false, false};
const ArgumentRules kRenameRules{{kName, kName}, 2, false, false, false};
// With repeats set, operands past the end of the list take the last kind: for /x the folder is a
// path, and the second, third and later words are all read as names.
const ArgumentRules kExtractRules{{kPath, kName}, 1, true, false, false};
const ArgumentRules kCompareRules{{kPath, kName}, 1, false, false, false};

// In this order: the six first commands, then the newer ones, as the usage
// text lists them.
const CommandWord kCommands[] = {
    {"/l", "[bigfile]", kRead, Opening::Existing, true, false, nullptr, 0, ListCommand},
    {"/i", "[bigfile] [internalfile] [sourcefile]", kChange, Opening::Existing, false, false, nullptr, 0, ImportCommand},
    {"/il", "[bigfile] [listfile]", kChange, Opening::Existing, false, false, nullptr, 0, ImportListCommand},
    {"/e", "[bigfile] [internalfile] [destfile]", kRead, Opening::Existing, false, false, nullptr, 4, ExportCommand},
    {"/el", "[bigfile] [listfile]", kRead, Opening::Existing, false, false, nullptr, 0, ExportListCommand},
    {"/r", "[bigfile]", kChange, Opening::Existing, false, false, nullptr, 0, RebuildCommand},
    {"/n", "[bigfile]", kChange, Opening::Create, false, true, &kNothing, 0, CreateCommand},
    {"/a", "[bigfile] [folder]", kChange, Opening::CreateOrOpen, false, true, &kAddRules, 0, AddCommand},
    {"/u", "[bigfile] [folder]", kChange, Opening::Existing, false, true, &kUpdateRules, 0, UpdateCommand},
    {"/d", "[bigfile] [names or patterns]", kChange, Opening::Existing, false, true, &kDeleteRules, 0, DeleteCommand},
    {"/rn", "[bigfile] [internalfile] [newname]", kChange, Opening::Existing, false, true, &kRenameRules, 0,
     RenameCommand},
    {"/x", "[bigfile] [folder]", kRead, Opening::Existing, true, true, &kExtractRules, 0, ExtractCommand},
    {"/t", "[bigfile]", kInspect, Opening::Existing, true, true, &kNothing, 0, VerifyCommand},
    {"/cmp", "[bigfile] [bigfile or folder]", kInspect, Opening::Existing, true, true, &kCompareRules, 0,
     CompareCommand},
    {"/lv", "[bigfile]", kRead, Opening::Existing, true, true, &kNothing, 0, LongListCommand},
    {"/lt", "[bigfile]", kRead, Opening::Existing, true, true, &kNothing, 0, TableListCommand},
};

// The listing is printed in pages, each page's packed flags read together.
constexpr std::int32_t kListingPage = 4096;

}  // namespace

// The match is exact, case included, and an unknown word gives nullptr. The pointer leads into the
// static table, so it stays valid and is not the caller's to free.
const CommandWord* FindCommand(const char* word) {
  for (const auto& entry : kCommands) {
    if (std::strcmp(word, entry.word) == 0) return &entry;
  }
  return nullptr;
}

std::span<const CommandWord> AllCommands() { return kCommands; }

// Counts opening brackets, so the text in the table is also the rule: "[bigfile] [internalfile]
// [sourcefile]" gives 3, the archive included. Optional operands must stay out of that text, or
// they would be counted as needed.
int NeededArguments(const CommandWord& command) {
  int count = 0;
  for (const char* c = command.needs; *c != '\0'; ++c) count += *c == '[' ? 1 : 0;
  return count;
}

int ThreadsFromEnvironment() {
  if (const char* setting = std::getenv("HOARDEX_THREADS"); setting != nullptr && setting[0] != '\0') {
    char* end = nullptr;
    const long count = std::strtol(setting, &end, 10);
    // The whole setting must be a number of at least 1, so "8x", "0" and "-2" fall through to the
    // core count, while "200" is held to 64. The cap applies to the setting alone.
    if (*end == '\0' && count >= 1) return count > 64 ? 64 : static_cast<int>(count);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is not known, and one thread is then used.
  return cores > 0 ? static_cast<int>(cores) : 1;
}

Result ListCommand(Coffer& archive, const Invocation&) {
  // With 5000 entries the pages start at 0 and 4096, and the loop ends when first reaches 8192.
  for (std::int32_t first = 0; first < archive.EntryCount(); first += kListingPage) {
    for (const Member& member : archive.Members(first, kListingPage)) {
      // The offset is printed as unsigned, so one with its top bit set does not come out negative.
      ConsolePrintf(text::kListingLine, member.name.c_str(), static_cast<unsigned>(member.offset), member.size,
                    member.IsPacked() ? text::kPackedFlag : "");
    }
  }
  return Result::Succeeded;
}

// The internal name as typed, spelled as the archive holds names; none
// (said why) when it cannot be one.
std::optional<std::string> TypedName(const char* word) {
  std::string name;
  if (platform::MemberNameOfFile(word, name)) return name;
  // Goes to standard error because /e may be writing a member to standard output.
  ConsoleErrorf(text::kNoMemberName, word);
  return std::nullopt;
}

Result ImportCommand(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  // The fifth argument is looked at only when it is there, and a word that is no packing flag
  // means no packing rather than a failure.
  const Packing packing = run.argc >= 6 ? PackingFlag(argv[5]).value_or(Packing::None) : Packing::None;
  const std::optional<std::string> name = TypedName(argv[3]);
  // The name is tested first, so the empty optional is never dereferenced and nothing is imported
  // under a name that was refused.
  if (!name || !archive.Import(name->c_str(), argv[4], packing)) return Result::Failed;
  ConsolePrintf(text::kImported, argv[3], argv[4]);
  return Result::Succeeded;
}

Result ExportCommand(Coffer& archive, const Invocation& run) {
  char** argv = run.argv;
  const std::optional<std::string> name = TypedName(argv[3]);
  if (!name) return Result::Failed;
  if (std::strcmp(argv[4], text::kStandardOutput) == 0) {
    // The member's bytes are standard output; everything else goes to
    // standard error (the driver sent the messages there before opening).
    const Outcome exported = archive.Export(
        name->c_str(), [](const std::uint8_t* data, std::size_t count) { return std::fwrite(data, 1, count, stdout) == count; },
        "standard output");
    // fwrite may only have filled the buffer, so a full disk or a closed pipe can show up as late
    // as the flush. Success is reported only after both have gone well.
    if (!exported || std::fflush(stdout) != 0) return Result::Failed;
    // The success line goes to standard error here, as on standard output it would become part of
    // the member's bytes.
    ConsoleErrorf(text::kExported, argv[3], argv[4]);
    return Result::Succeeded;
  }
  if (!archive.Export(name->c_str(), argv[4])) return Result::Failed;
  ConsolePrintf(text::kExported, argv[3], argv[4]);
  return Result::Succeeded;
}

// Fails only when the list cannot be opened or read. Lines that fail are counted in the summary
// but leave the result a success, and the same holds for /el below.
Result ImportListCommand(Coffer& archive, const Invocation& run) {
  return SucceededIf(RunListFile(archive, run.argv[3], kListImport, run.threads));
}

Result ExportListCommand(Coffer& archive, const Invocation& run) {
  return SucceededIf(RunListFile(archive, run.argv[3], kListExport, run.threads));
}

Result RebuildCommand(Coffer& archive, const Invocation&) { return SucceededIf(static_cast<bool>(archive.Rebuild())); }

// Opening made it; there is nothing more to do.
Result CreateCommand(Coffer&, const Invocation&) { return Result::Succeeded; }

}  // namespace hoardex
