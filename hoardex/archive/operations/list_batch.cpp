// List-file batches: one import or export per line of a text file.
#include <algorithm>
#include <string>
#include <vector>

#include "hoardex/archive/format/list_file.h"
#include "hoardex/archive/io/source_pipeline.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

bool IsImport(int mode) { return mode == kListImportAlias || mode == kListImport; }
bool IsExport(int mode) { return mode == kListExportAlias || mode == kListExport; }

// A list file written on Windows names paths with backslashes, which
// separate nothing here: a path that does not exist as it is given is taken
// with them read as slashes, a source when it exists so, a destination
// always (a file whose name holds a backslash is no one's wish; a folder
// that is missing is then said). Empty when the path stays as it is.
std::string AsWindowsPath(const std::string& path, bool source) {
  if constexpr (platform::kBackslashSeparates) return {};
  if (path.find('\\') == std::string::npos || platform::Exists(path.c_str())) return {};
  std::string taken = path;
  std::replace(taken.begin(), taken.end(), '\\', '/');
  if (source && !platform::Exists(taken.c_str())) return {};
  return taken;
}

// The third field of an import line packs as that flag asks; anything
// else stores as it is.
Packing PackingOf(const std::vector<std::string>& fields) {
  return fields.size() >= 3 ? PackingFlag(fields[2]).value_or(Packing::None) : Packing::None;
}

// The folder a path names a file in.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Whether every export of the batch fits where it goes, told before the
// first is written; a destination that is a device or a pipe takes what it
// is given.
bool ExportsFit(Session& s, const std::vector<std::pair<std::string, std::string>>& exports) {
  std::vector<std::uint32_t> indexes;
  std::vector<std::pair<std::string, std::int64_t>> needs;
  for (const auto& [name, path] : exports) {
    const std::int32_t index = s.directory.entries.Find(name.c_str());
    if (index < 0 || (platform::Exists(path.c_str()) && !platform::IsRegularFile(path.c_str()))) continue;
    indexes.push_back(static_cast<std::uint32_t>(index));
    needs.emplace_back(FolderOf(path), 0);
  }
  // Unknown after a read error: the stored size stands in, and the export
  // itself then fails.
  static_cast<void>(s.directory.KnowPacking(s.archive.file, indexes));
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const DirEntry& entry = s.directory.entries[indexes[k]];
    needs[k].second = entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
  }
  return FitsFreeSpace(s, needs);
}

}  // namespace

Outcome RunListFile(Session& s, const char* listPath, int mode, int threads,
                    const std::function<void(const ListLine&)>& told, ListTally& tally) {
  tally = ListTally();
  const platform::File list = listPath != nullptr ? platform::File::Open(listPath, platform::File::Mode::Read)
                                                  : platform::File();
  if (!list) return false;
  tally.opened = true;
  // The whole file, read in pieces: a read error ends it where it happened,
  // the lines before it still run.
  std::string content;
  const auto piece = static_cast<std::size_t>(std::clamp<std::int64_t>(list.Length() + 1, 1, std::int64_t{64} << 10));
  for (std::int64_t at = 0;;) {
    content.resize(static_cast<std::size_t>(at) + piece);
    const std::int64_t got = list.ReadSomeAt(at, content.data() + at, piece);
    content.resize(static_cast<std::size_t>(at + std::max<std::int64_t>(got, 0)));
    if (got <= 0) break;
    at += got;
  }
  // The lines are read first, so the sources of an import batch can be read
  // and packed ahead while earlier lines are written.
  struct Line {
    long long number;
    std::vector<std::string> fields;
    std::string windowsPath;  // the second field as taken, when not as given
    bool overlong;  // a field was cut: the line is refused, not run cut
    std::string unspellable;  // a field the code page cannot spell: the line is refused
  };
  std::vector<Line> lines;
  long long lineNumber = 0;
  std::string text;
  for (std::string_view rest = content;;) {
    ++lineNumber;
    if (!ReadListLine(rest, text)) break;
    if (lineNumber == 1 && StartsAsUtf16(text)) {
      s.messages.Post(MSG_ERROR, text::kListIsUtf16, listPath);
      return false;
    }
    if (lineNumber == 1) SkipUtf8Mark(text);
    if (!text.empty()) lines.push_back({lineNumber, SplitListFields(text), {}, HasOverlongField(text), {}});
  }
  tally.read = true;
  // A list file marked as UTF-8 gives paths as they are and internal names
  // in UTF-8; any other gives both in the system's code page, in which
  // internal names are stored.
  const bool utf8 = content.starts_with("\xEF\xBB\xBF");
  for (Line& line : lines) {
    if (line.fields.size() < 2 || !(IsImport(mode) || IsExport(mode))) continue;
    std::string& field = utf8 ? line.fields[0] : line.fields[1];
    std::string spelled;
    if (!(utf8 ? platform::MemberNameOfFile(field, spelled) : platform::FileNameOfMember(field, spelled))) {
      line.unspellable = field;
      continue;
    }
    field = std::move(spelled);
    line.windowsPath = AsWindowsPath(line.fields[1], IsImport(mode));
  }

  if (IsExport(mode) && s.IsOpen()) {
    std::vector<std::pair<std::string, std::string>> exports;  // name, destination
    for (const Line& line : lines) {
      if (line.fields.size() < 2 || line.overlong || !line.unspellable.empty()) continue;
      exports.emplace_back(line.fields[0], line.windowsPath.empty() ? line.fields[1] : line.windowsPath);
    }
    if (!ExportsFit(s, exports)) {
      // Nothing is written; every line that would have run failed.
      for (const Line& line : lines) tally.processed += line.fields.size() >= 2 ? 1 : 0;
      return true;
    }
  }

  std::vector<SourcePipeline::Job> jobs;
  if (IsImport(mode)) {
    // The archive (or its packed file) changes as the batch runs: a line
    // that reads it reads it only in its turn.
    std::vector<platform::FileId> changing;
    for (const char* path : {s.IsOpen() ? s.archive.path.c_str() : nullptr,
                             s.archive.unpacked ? s.archive.unpacked->PackedPath().c_str() : nullptr}) {
      if (const std::optional<platform::FileId> id = platform::IdentityOf(path)) changing.push_back(*id);
    }
    for (const Line& line : lines) {
      if (line.fields.size() < 2 || line.overlong || !line.unspellable.empty()) continue;
      const std::string& source = line.windowsPath.empty() ? line.fields[1] : line.windowsPath;
      const std::optional<platform::FileId> id = platform::IdentityOf(source.c_str());
      const bool changes = id && std::find(changing.begin(), changing.end(), *id) != changing.end();
      jobs.push_back({source, PackingOf(line.fields), changes});
    }
  }
  SourcePipeline sources(std::move(jobs), threads);

  Progress& progress = s.Report();
  std::int64_t bytes = 0;
  long long runnable = 0;
  for (const Line& line : lines) runnable += line.fields.size() >= 2 ? 1 : 0;
  progress.Begin(static_cast<std::int64_t>(sources.Size()), -1);
  bool cancelled = false;
  std::size_t taken = 0;
  for (const Line& line : lines) {
    if (s.CancelRequested()) {
      cancelled = true;
      break;
    }
    if (line.overlong || !line.unspellable.empty()) {
      if (line.overlong) {
        s.messages.Post(MSG_ERROR, text::kListFieldTooLong, line.number, listPath);
      } else {
        s.messages.Post(MSG_ERROR, text::kListFieldUnspellable, line.number, listPath, line.unspellable.c_str());
      }
      ++tally.processed;
      told({ListLine::Kind::Failed, line.number, line.fields[0].c_str(),
            line.fields.size() > 1 ? line.fields[1].c_str() : ""});
      progress.Advance(tally.processed, bytes);
      continue;
    }
    if (line.fields.size() < 2) {
      told({ListLine::Kind::TooFewFields, line.number, "", ""});
      continue;
    }
    const char* name = line.fields[0].c_str();
    const char* given = line.fields[1].c_str();
    // The path used; the lines printed name it as the list file gives it.
    const char* path = given;
    if (!line.windowsPath.empty()) {
      path = line.windowsPath.c_str();
      s.messages.Post(MSG_INFO, text::kBackslashPathRead, given, path);
    }
    ListLine::Kind kind = ListLine::Kind::Failed;
    if (IsImport(mode)) {
      PreparedSource source = sources.Take(taken++);
      bytes += source.data.size();
      // A line told of as imported stands, whatever becomes of the next.
      if (RequireOpen(s) && CanImport(s, name, path) &&
          CommitImport(s, name, path, PackingOf(line.fields), std::move(source)) && FinishChange(s)) {
        kind = ListLine::Kind::Imported;
      }
    } else if (IsExport(mode)) {
      // Refused as destination: the list file itself. Creating the
      // destination empties it, and the rest of the batch would be lost.
      const std::int32_t index = FindEntry(s, name, "export");
      if (index >= 0 && platform::SameFile(path, listPath)) {
        s.messages.Post(MSG_ERROR, text::kExportOntoList, s.directory.entries[static_cast<std::size_t>(index)].name,
                        path);
      } else if (index >= 0) {
        const Outcome exported = ExportMember(s, static_cast<std::size_t>(index), path);
        if (exported) {
          kind = ListLine::Kind::Exported;
          const DirEntry& entry = s.directory.entries[static_cast<std::size_t>(index)];
          bytes += entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
        } else if (exported.IsCancelled()) {
          cancelled = true;
        }
      }
    }
    if (cancelled) break;
    if (kind != ListLine::Kind::Failed) ++tally.successful;
    ++tally.processed;
    told({kind, line.number, name, given});
    progress.Advance(tally.processed, bytes);
  }
  progress.End();
  if (cancelled) return CancelledAfter(s, tally.processed, runnable, s.archive.Named());
  return true;
}

}  // namespace hoardex
