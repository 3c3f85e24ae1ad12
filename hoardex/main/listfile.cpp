// List-file batches: one import or export per line of a text file.
#include "hoardex/main/listfile.h"

#include <cstring>

#include "hoardex/archive/coffer.h"
#include "hoardex/archive/progress.h"
#include "hoardex/messages/texts.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

bool IsImport(int mode) { return mode == kListImportAlias || mode == kListImport; }
bool IsExport(int mode) { return mode == kListExportAlias || mode == kListExport; }

// Export by name, refusing the list file itself as destination: creating
// the destination empties it, and the rest of the batch would be lost.
bool ExportLine(Coffer& archive, const char* listPath, const std::string& name, const std::string& destination) {
  const std::int32_t index = archive.FindEntry(name.c_str(), "export");
  if (index < 0) return false;
  if (platform::SameFile(destination.c_str(), listPath)) {
    archive.messages.Post(MSG_ERROR, text::kExportOntoList,
                          archive.EntryAt(index).name, destination.c_str());
    return false;
  }
  return archive.Export(index, destination.c_str());
}

}  // namespace

bool ReadListLine(std::FILE* file, std::string& text) {
  text.clear();
  int c = EOF;
  while (text.size() < static_cast<std::size_t>(kListLineCapacity) && (c = std::getc(file)) != EOF) {
    text.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A read error leaves nothing trustworthy; the end of the file ends the
  // batch only when nothing was read.
  if (std::ferror(file) || text.empty()) {
    text.clear();
    return false;
  }
  // The text ends at a zero byte, a carriage return or a line feed, so files
  // with CR LF and with LF line ends read alike.
  const std::size_t end = text.find_first_of(std::string_view("\0\r\n", 3));
  if (end != std::string::npos) text.resize(end);
  return true;
}

std::vector<std::string> SplitListFields(std::string_view text) {
  std::vector<std::string> fields;
  const std::size_t end = text.size();
  std::size_t pos = 0;
  const std::size_t limit = kMaxListFieldLength;
  while (pos < end && fields.size() < static_cast<std::size_t>(kMaxListFields)) {
    std::string field;
    if (text[pos] == '"') {
      ++pos;
      while (pos < end && text[pos] != '"' && field.size() < limit) field.push_back(text[pos++]);
      // Also closes a field that has just reached its limit.
      if (pos < end && text[pos] == '"') ++pos;
    } else {
      while (pos < end && text[pos] != ' ' && field.size() < limit) field.push_back(text[pos++]);
    }
    fields.push_back(std::move(field));
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  return fields;
}

bool RunListFile(Coffer& archive, const char* listPath, int mode, Progress* progress) {
  std::FILE* list = listPath != nullptr ? std::fopen(listPath, "rb") : nullptr;
  if (list == nullptr) {
    std::printf(text::kCantOpenList, listPath != nullptr ? listPath : "");
    return false;
  }
  if (progress != nullptr) {
    // The lines to come, counted as the batch counts them.
    long long lines = 0;
    std::string line;
    while (ReadListLine(list, line)) {
      if (!line.empty() && SplitListFields(line).size() >= 2) ++lines;
    }
    std::rewind(list);
    progress->Begin(lines, -1);
  }
  std::int64_t bytes = 0;
  // The batch's own lines go to the console too: the progress steps aside.
  auto print = [&](auto... args) {
    if (progress != nullptr) progress->Interrupt();
    std::printf(args...);
  };
  // Wide counters: a huge list file must not overflow them.
  long long lineNumber = 0;
  long long processed = 0;
  long long successful = 0;
  std::string text;
  for (;;) {
    ++lineNumber;
    if (!ReadListLine(list, text)) break;
    if (text.empty()) continue;
    const std::vector<std::string> fields = SplitListFields(text);
    if (fields.size() < 2) {
      print(text::kTooFewFields, lineNumber);
      continue;
    }
    ++processed;
    const std::string& name = fields[0];
    const std::string& path = fields[1];
    if (IsImport(mode)) {
      const bool pack = fields.size() >= 3 && fields[2] == "/c";
      if (archive.Import(name.c_str(), path.c_str(), pack)) {
        print(text::kImported, name.c_str(), path.c_str());
        ++successful;
        bytes += archive.EntryAt(archive.GetEntry(name.c_str())).size;
      }
    } else if (IsExport(mode)) {
      if (ExportLine(archive, listPath, name, path)) {
        print(text::kExported, name.c_str(), path.c_str());
        ++successful;
        const DirEntry& entry = archive.EntryAt(archive.GetEntry(name.c_str()));
        bytes += entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
      }
    }
    if (progress != nullptr) progress->Advance(processed, bytes);
  }
  std::fclose(list);
  if (progress != nullptr) progress->End();
  std::printf(text::kBatchSummary, processed, successful, processed - successful);
  return true;
}

}  // namespace hoardex
