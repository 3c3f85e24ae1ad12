// Adding a folder: every regular file below it becomes a member, in one
// batch with one directory rewrite.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hoardex/archive/format/compact_layout.h"
#include "hoardex/archive/format/directory_encoder.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/io/source_pipeline.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

using platform::File;

namespace {

// Every regular file below folder. What cannot be stored is said and left
// out; a folder that cannot be read, and a name that no member name can
// spell, fail (failed hears of them) and make the result false.
bool Walk(const std::string& folder, const std::vector<platform::FileId>& archive, const std::string& prefix,
          MsgNode& messages, std::vector<FolderFile>& files, const FolderFailure& failed) {
  struct Pending {
    std::string path, name;
  };
  std::vector<Pending> folders{{folder, ""}};
  bool ok = true;
  std::vector<platform::FolderEntry> found;
  while (!folders.empty()) {
    const Pending here = std::move(folders.back());
    folders.pop_back();
    if (!platform::ListFolder(here.path.c_str(), found)) {
      messages.Post(MSG_ERROR, text::kCantReadFolder, here.path.c_str(), platform::LastErrorText().c_str());
      failed(prefix + here.name, here.path);
      ok = false;
      continue;
    }
    std::string member;
    for (const platform::FolderEntry& entry : found) {
      const std::string path = here.path + platform::kPathSeparator + entry.name;
      const bool named = entry.exactName && platform::MemberNameOfFile(entry.name, member);
      const std::string name = here.name.empty() ? member : here.name + '\\' + member;
      if (entry.name.find('\\') != std::string::npos) {
        // The separator of names inside archives cannot be part of a name.
        messages.Post(MSG_WARNING, text::kSkippedBackslash, path.c_str());
      } else if (entry.kind == platform::FolderEntry::Kind::Link) {
        messages.Post(MSG_WARNING, text::kSkippedLink, path.c_str());
      } else if (!named) {
        // A stand-in for what the code page lacks may be another file's
        // name: neither is taken for the other.
        messages.Post(MSG_ERROR, text::kNameOutsideCodePage, path.c_str());
        failed(prefix + name, path);
        ok = false;
      } else if (entry.kind == platform::FolderEntry::Kind::Folder) {
        folders.push_back({path, name});
      } else if (entry.kind == platform::FolderEntry::Kind::File) {
        // The archive itself (or its working file) may lie in the folder.
        // The listing tells most systems' identities; others are asked.
        const std::optional<platform::FileId> id = entry.id ? entry.id : platform::IdentityOf(path.c_str());
        const bool itself = id && std::find(archive.begin(), archive.end(), *id) != archive.end();
        if (itself) {
          messages.Post(MSG_WARNING, text::kSkippedArchive, path.c_str());
        } else {
          files.push_back({name, path, entry.size, Packing::None});
        }
      } else {
        messages.Post(MSG_WARNING, text::kSkippedSpecial, path.c_str());
      }
    }
  }
  return ok;
}

// The rebuild of an archive Create made for a folder; false, with the
// archive still open unless the failure closed it, when the copy fails. The
// user never named the working file, and it is gone after a failure: the
// messages name the archive.
bool CompactNewArchive(Session& s) {
  const std::string shown = s.archive.path;
  return static_cast<bool>(RebuildArchive(s, shown.c_str()));
}

// A folder added to an archive Create made, unpacked: every member is
// written straight to where a rebuild would put it, and the directory last.
// nullopt when the layout cannot be known before the files are read (names
// equal without regard to case, names too long, a size too large).
std::optional<Outcome> AddInPlace(Session& s, const std::vector<FolderFile>& files,
                                  const std::function<void(const AddedFile&)>& done);

Outcome AddOrThrow(Session& s, const char* folder, const AddOptions& options,
                   const std::function<void(const AddedFile&)>& done) {
  ArchiveFile& archive = s.archive;
  EntryTable& entries = s.directory.entries;
  if (archive.readOnly) {
    s.messages.Post(MSG_ERROR, text::kReadOnly, archive.Named());
    return false;
  }
  if (folder == nullptr || folder[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  const bool compact = archive.fresh && entries.Empty();

  std::vector<FolderFile> files;
  const bool ok = FilesBelow(s, folder, FolderPrefix(options.prefix), true, files,
                             [&](const std::string& name, const std::string& path) { done({name, path, false}); });
  // An empty file is stored as it is: there is nothing to pack, and a batch
  // of a folder should not fail for it.
  for (FolderFile& file : files) file.packing = file.size == 0 ? Packing::None : options.packing;

  if (compact && options.packing == Packing::None) {
    std::optional<Outcome> added = AddInPlace(s, files, done);
    if (added) return *added ? Outcome(ok) : *added;
  }
  const Outcome imported = ImportFiles(s, files, options.threads, done);
  if (!imported || !s.IsOpen()) return imported;
  return ok;
}

}  // namespace

bool FilesBelow(Session& s, const char* folder, const std::string& prefix, bool skipArchive,
                std::vector<FolderFile>& files, const FolderFailure& failed) {
  ArchiveFile& archive = s.archive;
  std::vector<platform::FileId> itself;
  for (const char* path : {archive.path.c_str(), archive.unpacked ? archive.unpacked->PackedPath().c_str() : nullptr}) {
    if (!skipArchive) break;
    if (const std::optional<platform::FileId> id = platform::IdentityOf(path)) itself.push_back(*id);
  }
  const bool ok = Walk(folder, itself, prefix, s.messages, files, failed);
  // A stable order, the same on every system: byte order of the names.
  std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  for (FolderFile& file : files) file.name = prefix + file.name;
  return ok;
}

Outcome ImportFiles(Session& s, const std::vector<FolderFile>& files, int threads,
                    const std::function<void(const AddedFile&)>& done) {
  ArchiveFile& archive = s.archive;
  EntryTable& entries = s.directory.entries;
  const bool compact = archive.fresh && entries.Empty();
  bool ok = true;
  // New members go past where the directory will end once they are all in
  // it, so the one rewrite at the end moves none of them.
  std::int64_t directorySize = s.directory.Size();
  for (const FolderFile& file : files) {
    if (entries.Find(file.name.c_str()) < 0) directorySize += big::kRecordOverhead + static_cast<std::int64_t>(file.name.size());
  }
  const Appending batch{big::PadTo16(directorySize) + 1};

  std::int64_t bytes = 0, total = 0;
  for (const FolderFile& file : files) total += file.size;
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(files.size()), total);
  std::vector<SourcePipeline::Job> jobs;
  for (const FolderFile& file : files) jobs.push_back({file.source, file.packing, false, file.size});
  std::size_t tried = 0;
  {
    SourcePipeline sources(std::move(jobs), threads);
    for (; tried < files.size() && !s.CancelRequested(); ++tried) {
      const FolderFile& file = files[tried];
      // Refused before the source is read: the name does not fit the format.
      const bool allowed = CanImport(s, file.name.c_str(), file.source.c_str());
      PreparedSource source = sources.Take(tried);
      const bool added = allowed && s.IsOpen() &&
                         CommitImport(s, file.name.c_str(), file.source.c_str(), file.packing, std::move(source),
                                      &batch);
      ok = ok && added;
      done({file.name, file.source, added});
      bytes += file.size;
      progress.Advance(static_cast<std::int64_t>(tried + 1), bytes);
      if (!s.IsOpen()) break;  // a failed rewrite closed it; the rest cannot go in
    }
  }
  progress.End();
  if (!s.IsOpen()) return false;
  const bool cancelled = tried < files.size();

  if (compact && !cancelled && !entries.Empty()) {
    // The archive was made for this folder: it gets the layout a rebuild
    // gives, which is already complete on disk once it is in place.
    if (CompactNewArchive(s)) {
      archive.changed = false;
      return ok;
    }
    // No room for a copy: the members stay where they were written, and
    // their records go in below.
    if (!s.IsOpen()) return false;
  }
  // The records of the new members, with every block in their way moved.
  if (archive.changed && !UpdateHeader(s)) return false;
  if (!FinishChange(s)) return false;
  if (cancelled) return CancelledAfter(s, static_cast<std::int64_t>(tried), static_cast<std::int64_t>(files.size()),
                                       archive.path.c_str());
  return ok;
}

namespace {

std::optional<Outcome> AddInPlace(Session& s, const std::vector<FolderFile>& files,
                                  const std::function<void(const AddedFile&)>& done) {
  ArchiveFile& archive = s.archive;
  File& file = archive.file;
  EntryTable& entries = s.directory.entries;
  MsgNode& messages = s.messages;
  // The members as a list file of the same files would leave them, in
  // table order; only without two names that are equal without regard to
  // case, and with every name that fits the format, is the layout known
  // before the files are read.
  std::vector<DirEntry> table(files.size());
  std::int64_t directorySize = big::kHeaderSize + big::kDirectoryTrailer;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].name.size() > static_cast<std::size_t>(big::kMaxNameLength)) return std::nullopt;
    table[i].name = files[i].name.c_str();
    table[i].size = static_cast<std::int32_t>(std::min<std::int64_t>(files[i].size, big::kMaxFileLength));
    directorySize += RecordSize(table[i]);
  }
  {
    // Equal names need not be neighbours in byte order ("A", "B", "a"):
    // folded, they are.
    std::vector<std::string> folded;
    folded.reserve(files.size());
    for (const FolderFile& file : files) {
      std::string name = file.name;
      for (char& c : name) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
      folded.push_back(std::move(name));
    }
    std::sort(folded.begin(), folded.end());
    if (std::adjacent_find(folded.begin(), folded.end()) != folded.end()) return std::nullopt;
  }
  // Where a rebuild would put each member.
  CompactLayout layout;
  const std::int64_t position = LayOutCompactly(table, directorySize, &layout);
  if (position > big::kMaxFileLength) return std::nullopt;  // the general way says why
  for (std::size_t k = 0; k < layout.order.size(); ++k) {
    table[layout.order[k]].offset = static_cast<std::int32_t>(layout.offsets[k]);
  }

  // Until the directory is written last, the header states no members and
  // a size of 0 (valid for any length): a run stopped on the way leaves an
  // archive that opens, empty.
  const char* path = archive.path.c_str();
  const bool journaled = SaveBeforeWriting(s, {{0, big::kHeaderSize}});
  if (!journaled || !PrepareToGrow(s)) {
    if (journaled) s.IoFailure(false, path);
    for (const FolderFile& item : files) done({item.name, item.source, false});
    return false;
  }
  bool ok = true;
  // A member that cannot go where it was meant to (its file failed, or grew
  // or shrank since the folder was read) leaves the layout less than
  // compact: a rebuild puts that right at the end.
  bool rebuild = false;
  std::vector<bool> failed(files.size(), false);
  std::int64_t end = position, bytes = 0, total = 0;
  for (const FolderFile& file : files) total += file.size;
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(files.size()), total);
  std::vector<SourcePipeline::Job> jobs;
  for (const FolderFile& file : files) jobs.push_back({file.source, Packing::None, false, file.size});
  SourcePipeline sources(std::move(jobs), 1);
  // Members that follow one another in the file (most do: byte order and
  // the rebuild's order mostly agree) are gathered and written together.
  // A member is told of once its bytes are written, in the folder's order.
  std::vector<std::uint8_t> pending;
  std::int64_t pendingAt = 0;
  std::vector<std::size_t> untold;
  std::size_t told = 0;
  auto tell = [&](std::size_t upTo) {
    for (; told < upTo; ++told) {
      done({files[told].name, files[told].source, !failed[told]});
      progress.Advance(static_cast<std::int64_t>(told + 1), bytes);
    }
  };
  auto flush = [&] {
    const bool flushed = pending.empty() || file.WriteAt(pendingAt, pending.data(), pending.size());
    pending.clear();
    if (!flushed) {
      s.IoFailure(false, path);
      for (const std::size_t i : untold) failed[i] = true;
    }
    untold.clear();
    return flushed;
  };
  auto write = [&](std::int64_t at, const std::uint8_t* data, std::size_t count) {
    const std::int64_t pendingEnd = pendingAt + static_cast<std::int64_t>(pending.size());
    if (pending.empty() || at < pendingEnd || at - pendingEnd >= big::kAlignment ||
        pending.size() + count > (std::size_t{1} << 20)) {
      if (!flush()) return false;
      pendingAt = at;
    }
    pending.resize(static_cast<std::size_t>(at - pendingAt), 0);  // the alignment zeros
    pending.insert(pending.end(), data, data + count);
    return true;
  };
  std::size_t reached = 0;
  for (; reached < files.size() && !s.CancelRequested(); ++reached) {
    const std::size_t i = reached;
    const FolderFile& item = files[i];
    PreparedSource source = sources.Take(i);
    DirEntry& entry = table[i];
    bool written = false;
    const bool larger = source.read == PreparedSource::Read::Done && source.data.size() > entry.size;
    if (source.read != PreparedSource::Read::Done || larger || source.looksPacked) {
      // Something to say about this one: everything before it first.
      flush();
      tell(i);
    }
    switch (source.read) {
      case PreparedSource::Read::Done: {
        if (!TellPackedLookalike(messages, source, item.source.c_str(), false)) break;
        const std::int32_t length = source.data.size();
        if (length != entry.size) {
          rebuild = true;
          if (length > entry.size) entry.offset = static_cast<std::int32_t>(std::min(end, big::kMaxFileLength));
          entry.size = length;
        }
        if (std::int64_t{entry.offset} + length > big::kMaxFileLength) {
          messages.Post(MSG_ERROR, text::kCantGrow, path);
        } else if (length > 0 && !write(entry.offset, source.data.data(), static_cast<std::size_t>(length))) {
          // The write of what was gathered before it failed, and said so.
        } else {
          written = true;
          end = std::max(end, std::int64_t{entry.offset} + length);
          entry.unpackedSize = length >= big::kPackedProbeSize ? PackedSize(source.data.data()) : 0;
        }
        break;
      }
      case PreparedSource::Read::CantOpen:
        messages.Post(MSG_ERROR, text::kCantOpenForReading, item.source.c_str());
        messages.Post(MSG_INFO, text::kSystemSaid, item.source.c_str(), source.why.c_str());
        break;
      case PreparedSource::Read::Failed:
        s.IoFailure(true, item.source.c_str());
        break;
      case PreparedSource::Read::TooLarge:
        messages.Post(MSG_ERROR, text::kTooLargeForBig, item.source.c_str());
        break;
      case PreparedSource::Read::NoMemory:
        messages.Post(MSG_ERROR, text::kNoMemoryToImport, item.source.c_str());
        break;
    }
    if (!written) failed[i] = true;
    if (written && entry.size > 0) untold.push_back(i);
    bytes += item.size;
    // Told in order, each once its bytes are on their way to the disk.
    tell(untold.empty() ? i + 1 : untold.front());
  }
  const bool cancelled = reached < files.size();
  flush();
  tell(reached);
  progress.End();
  for (std::size_t i = 0; i < reached; ++i) {
    if (failed[i]) ok = false, rebuild = true;
  }

  // Members that failed at the end of the layout leave the file short of
  // it; what a rebuild copies ends where the file does.
  if (const std::int64_t length = file.Length(); rebuild && !cancelled && length >= 0 && length < end) end = length;
  // What a rewrite of the directory, should one be needed, knows the file by.
  archive.length = static_cast<std::int32_t>(end);
  // The members written, in table order, for a directory written the general
  // way.
  auto appendWritten = [&] {
    for (std::size_t i = 0; i < reached; ++i) {
      if (!failed[i]) entries.Append(table[i]);
    }
  };
  if (rebuild && !cancelled) {
    appendWritten();
    // With nothing written, there is nothing to lay out: the directory on
    // disk states no members.
    if (entries.Empty()) return false;
    // What was written stays where it is until the rebuild copies it; the
    // directory on disk still states no members.
    if (CompactNewArchive(s)) {
      archive.changed = false;
      return ok;
    }
    // No room for a copy: the members that went in are recorded where they
    // are, holes and all, so that every line told of them holds.
    archive.changed = true;
    return s.IsOpen() && UpdateHeader(s) && ok;
  }
  // The directory of the members written, written last: records first while
  // the header still states none, then the header that makes them count.
  // (Not synced first, as a copy made by cp or tar is not: a new archive is
  // no one's only copy.) A cancelled run leaves its members where they are,
  // and the rest of the layout empty.
  std::vector<std::size_t> kept;
  std::int64_t keptSize = big::kHeaderSize + big::kDirectoryTrailer;
  for (const std::size_t index : layout.order) {
    if (index >= reached || failed[index]) continue;
    kept.push_back(index);
    keptSize += RecordSize(table[index]);
  }
  DirectoryEncoder directory(big::kHeaderSize, true);
  directory.Reserve(big::PadTo16(keptSize));
  std::vector<std::int32_t> dirPos(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const DirEntry& entry = table[kept[k]];
    dirPos[k] = static_cast<std::int32_t>(directory.Add(entry.offset, entry.size, entry.name));
  }
  const std::int64_t recordsEnd = directory.End();
  directory.Finish(big::PadTo16(keptSize));
  directory.SetHeader(static_cast<std::int32_t>(end), static_cast<std::int32_t>(kept.size()),
                      static_cast<std::int32_t>(keptSize));
  const auto& image = directory.Bytes();
  const bool finished = file.Truncate(end) &&
                        file.WriteAt(big::kHeaderSize, image.data() + big::kHeaderSize,
                                     image.size() - big::kHeaderSize) &&
                        file.WriteAt(0, image.data(), big::kHeaderSize);
  if (!finished) {
    s.IoFailure(false, path);
    // Once more the general way, which a disk that failed once lets
    // through; when that fails too, it says so and closes the archive.
    appendWritten();
    archive.changed = true;
    return UpdateHeader(s) && ok;
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    entries.Append(table[kept[k]]);
    entries.SetDirPos(k, dirPos[k]);
  }
  s.directory.disk.Trust(entries.Size(), recordsEnd);
  archive.changed = false;
  if (cancelled) {
    return CancelledAfter(s, static_cast<std::int64_t>(reached), static_cast<std::int64_t>(files.size()), path);
  }
  return ok;
}

}  // namespace

Outcome AddFolderFiles(Session& s, const char* folder, const AddOptions& options,
                       const std::function<void(const AddedFile&)>& done) {
  // A file is told of as added only once the directory on disk holds it:
  // a run stopped or failing before then must not have said so.
  std::vector<AddedFile> tried;
  Outcome outcome = false;
  try {
    outcome = AddOrThrow(s, folder, options, [&](const AddedFile& file) { tried.push_back(file); });
  } catch (const std::bad_alloc&) {
    // What was written so far is data no record points at yet, or members
    // whose records are whole: the archive opens as it was or with them.
    s.Report().End();
    s.messages.Post(MSG_ERROR, text::kNoMemoryToAdd, folder != nullptr ? folder : "");
  }
  if (!FinishChange(s)) outcome = false;
  for (AddedFile& file : tried) {
    const std::int32_t index = s.IsOpen() ? s.directory.entries.Find(file.name.c_str()) : -1;
    file.ok = file.ok && index >= 0 && s.directory.disk.Holds(static_cast<std::size_t>(index));
    done(file);
  }
  return outcome;
}

}  // namespace hoardex
