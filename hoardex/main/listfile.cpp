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

}  // namespace

bool ReadListLine(std::string_view& rest, std::string& text) {
  if (rest.empty()) {
    text.clear();
    return false;
  }
  std::size_t take = std::min(rest.size(), static_cast<std::size_t>(kListLineCapacity));
  if (const std::size_t feed = rest.substr(0, take).find('\n'); feed != std::string_view::npos) take = feed + 1;
  // The text ends at a zero byte, a carriage return or a line feed, so files
  // with CR LF and with LF line ends read alike.
  const std::string_view line = rest.substr(0, take);
  text.assign(line.substr(0, line.find_first_of(std::string_view("\0\r\n", 3))));
  rest.remove_prefix(take);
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
  const platform::File list = listPath != nullptr ? platform::File::Open(listPath, platform::File::Mode::Read)
                                                  : platform::File();
  if (!list) {
    ConsolePrintf(text::kCantOpenList, listPath != nullptr ? listPath : "");
    return false;
  }
  // The whole file, read in pieces: a read error ends it where it happened,
  // the lines before it still run.
  std::string content;
  const std::size_t piece =
      static_cast<std::size_t>(std::clamp<std::int64_t>(list.Length() + 1, 1, std::int64_t{64} << 10));
  for (std::int64_t at = 0;;) {
    content.resize(static_cast<std::size_t>(at) + piece);
    const std::int64_t got = list.ReadSomeAt(at, content.data() + at, piece);
    content.resize(static_cast<std::size_t>(at + std::max<std::int64_t>(got, 0)));
    if (got <= 0) break;
    at += got;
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
  for (std::string_view rest = content;;) {
    ++lineNumber;
    if (!ReadListLine(rest, text)) break;
    if (!text.empty()) lines.push_back({lineNumber, SplitListFields(text)});
  }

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
