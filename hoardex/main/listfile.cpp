// List-file batches: one import or export per line of a text file.
#include "hoardex/main/listfile.h"

#include <algorithm>
#include <cstring>

#include "hoardex/archive/coffer.h"
#include "hoardex/archive/source_pipeline.h"
#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

bool IsImport(int mode) { return mode == kListImportAlias || mode == kListImport; }
bool IsExport(int mode) { return mode == kListExportAlias || mode == kListExport; }

// The third field of an import line packs as that flag asks; anything
// else stores as it is.
Packing PackingOf(const std::vector<std::string>& fields) {
  return fields.size() >= 3 ? PackingFlag(fields[2]).value_or(Packing::None) : Packing::None;
}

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

enum class ListEncoding { Bytes, Utf16 };

// Notepad marks UTF-16 ("Unicode") with a byte order mark; its first line
// reads as the mark and at most one more byte, cut at the first zero byte.
ListEncoding TextEncoding(std::string_view firstLine) {
  const bool utf16 = firstLine.starts_with("\xFF\xFE") || firstLine.starts_with("\xFE\xFF");
  return utf16 ? ListEncoding::Utf16 : ListEncoding::Bytes;
}

// Notepad's "UTF-8 with BOM" puts a mark in front of the first field.
void SkipUtf8Mark(std::string& firstLine) {
  if (firstLine.starts_with("\xEF\xBB\xBF")) firstLine.erase(0, 3);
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
    ConsolePrintf(text::kCantOpenList, listPath != nullptr ? listPath : "");
    return false;
  }
  // The lines are read first, so the sources of an import batch can be read
  // and packed ahead while earlier lines are written. Wide counters: a huge
  // list file must not overflow them.
  struct Line {
    long long number;
    std::vector<std::string> fields;
  };
  std::vector<Line> lines;
  long long lineNumber = 0;
  std::string text;
  for (;;) {
    ++lineNumber;
    if (!ReadListLine(list, text)) break;
    if (lineNumber == 1 && TextEncoding(text) == ListEncoding::Utf16) {
      std::fclose(list);
      archive.messages.Post(MSG_ERROR, text::kListIsUtf16, listPath);
      return false;
    }
    if (lineNumber == 1) SkipUtf8Mark(text);
    if (!text.empty()) lines.push_back({lineNumber, SplitListFields(text)});
  }
  std::fclose(list);

  std::vector<SourcePipeline::Job> jobs;
  if (IsImport(mode)) {
    // The archive (or its packed file) changes as the batch runs: a line
    // that reads it reads it only in its turn.
    std::vector<platform::FileId> changing;
    for (const char* path : {archive.ArchivePath(), archive.PackedPath()}) {
      if (const std::optional<platform::FileId> id = platform::IdentityOf(path)) changing.push_back(*id);
    }
    for (const Line& line : lines) {
      if (line.fields.size() < 2) continue;
      const std::optional<platform::FileId> id = platform::IdentityOf(line.fields[1].c_str());
      const bool changes = id && std::find(changing.begin(), changing.end(), *id) != changing.end();
      jobs.push_back({line.fields[1], PackingOf(line.fields), changes});
    }
  }
  SourcePipeline sources(std::move(jobs), DefaultThreads());

  long long processed = 0;
  long long successful = 0;
  std::int64_t bytes = 0;
  if (progress != nullptr) progress->Begin(static_cast<std::int64_t>(sources.Size()), -1);
  for (const Line& line : lines) {
    if (line.fields.size() < 2) {
      ConsolePrintf(text::kTooFewFields, line.number);
      continue;
    }
    const std::string& name = line.fields[0];
    const std::string& path = line.fields[1];
    if (IsImport(mode)) {
      PreparedSource source = sources.Take(static_cast<std::size_t>(processed));
      bytes += source.data.size();
      if (archive.Import(name.c_str(), path.c_str(), PackingOf(line.fields), std::move(source))) {
        ConsolePrintf(text::kImported, name.c_str(), path.c_str());
        ++successful;
      }
    } else if (IsExport(mode)) {
      if (ExportLine(archive, listPath, name, path)) {
        ConsolePrintf(text::kExported, name.c_str(), path.c_str());
        ++successful;
        const DirEntry& entry = archive.EntryAt(archive.GetEntry(name.c_str()));
        bytes += entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
      }
    }
    ++processed;
    if (progress != nullptr) progress->Advance(processed, bytes);
  }
  if (progress != nullptr) progress->End();
  ConsolePrintf(text::kBatchSummary, processed, successful, processed - successful);
  return true;
}

}  // namespace hoardex
