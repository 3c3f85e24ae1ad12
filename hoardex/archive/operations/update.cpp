// Update: the files of a folder that are new to the archive, or hold other
// bytes than their members, go in; the others are left alone. A replaced
// member keeps its packing, so nobody has to remember how it was stored.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hoardex/archive/io/content_compare.h"
#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

bool SameBytes(const CodecBuffer& a, const std::vector<std::uint8_t>& b) {
  return a && static_cast<std::size_t>(a.size()) == b.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

// How a packed member was packed: packing is deterministic, so the packer
// that gives its stored bytes again from what they unpack to is the one
// that made them. A block neither gives (another tool's, or a damaged one)
// is packed as /c packs, saying so: packed stays packed.
Packing PackingOf(Session& s, MemberReader& reader, const DirEntry& entry) {
  if (entry.unpackedSize <= 0) return Packing::None;
  const std::uint8_t* at = reader.Get(entry.offset, static_cast<std::size_t>(entry.size));
  if (at == nullptr) return Packing::Greedy;
  const std::vector<std::uint8_t> stored(at, at + entry.size);
  const CodecBuffer unpacked = UnpackBytes(stored);
  if (unpacked) {
    if (SameBytes(PackBytes(unpacked.bytes()), stored)) return Packing::Greedy;
    if (SameBytes(PackBytesStrong(unpacked.bytes()), stored)) return Packing::Strong;
  }
  s.messages.Post(MSG_INFO, text::kPackerUnknown, entry.name);
  return Packing::Greedy;
}

Outcome UpdateOrThrow(Session& s, const char* folder, const UpdateOptions& options,
                      const std::function<void(const UpdatedFile&)>& told, UpdateTally& tally) {
  ArchiveFile& archive = s.archive;
  EntryTable& entries = s.directory.entries;
  MsgNode& messages = s.messages;
  if (archive.readOnly && !options.dryRun) {
    messages.Post(MSG_ERROR, text::kReadOnly, archive.path.c_str());
    return false;
  }
  if (folder == nullptr || folder[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  auto failed = [&](const std::string& name, const std::string& path) {
    ++tally.failed;
    told({name, path, UpdatedFile::Change::Failed, Packing::None});
  };
  std::vector<FolderFile> files;
  bool ok = FilesBelow(s, folder, FolderPrefix(options.prefix), true, files, failed);

  // Which members the files stand for, their packed flags read together.
  std::vector<std::int32_t> members(files.size());
  std::vector<std::size_t> known;
  for (std::size_t k = 0; k < files.size(); ++k) {
    members[k] = FindPath(entries, files[k].name.c_str());
    if (members[k] >= 0) known.push_back(static_cast<std::size_t>(members[k]));
  }
  if (!s.directory.KnowPacking(archive.file, known)) return s.IoFailure(true, archive.Named());

  // Each file against its member; what differs is gathered for one batch.
  std::vector<FolderFile> changes;
  std::vector<UpdatedFile::Change> kinds;
  MemberReader archiveReader(archive.file, archive.length);
  std::int64_t total = 0, bytes = 0;
  for (const FolderFile& file : files) total += file.size;
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(files.size()), total);
  std::size_t looked = 0;
  for (; looked < files.size() && !s.CancelRequested(); ++looked) {
    FolderFile file = files[looked];
    bytes += file.size;
    progress.Advance(static_cast<std::int64_t>(looked + 1), bytes);
    const std::int32_t index = members[looked];
    if (index < 0) {
      // An empty file is stored as it is, as /a stores it.
      file.packing = file.size == 0 ? Packing::None : options.packing;
      changes.push_back(std::move(file));
      kinds.push_back(UpdatedFile::Change::Added);
      continue;
    }
    const DirEntry entry = entries[static_cast<std::size_t>(index)];
    const File source = File::Open(file.source.c_str(), File::Mode::Read);
    if (!source) {
      const std::string why = platform::LastErrorText();
      messages.Post(MSG_ERROR, text::kCantOpenForReading, file.source.c_str());
      messages.Post(MSG_INFO, text::kSystemSaid, file.source.c_str(), why.c_str());
      failed(entry.name, file.source);
      ok = false;
      continue;
    }
    const std::int64_t length = source.Length();
    DirEntry whole;
    Sameness sameness = Sameness::Differ;
    if (length < 0) {
      sameness = Sameness::SecondUnreadable;
    } else if (WholeFile(length, whole)) {
      MemberReader fileReader(source, length, std::min<std::size_t>(MemberReader::kPiece, length + 1));
      sameness = CompareContents(archiveReader, entry, fileReader, whole);
    }
    switch (sameness) {
      case Sameness::Same:
        ++tally.unchanged;
        told({entry.name, file.source, UpdatedFile::Change::Unchanged, Packing::None});
        continue;
      case Sameness::FirstUnreadable:
        messages.Post(MSG_ERROR, text::kUnreadableMember, entry.name, archive.Named());
        failed(entry.name, file.source);
        ok = false;
        continue;
      case Sameness::SecondUnreadable:
      case Sameness::SecondDamaged:
        s.IoFailure(true, file.source.c_str());
        failed(entry.name, file.source);
        ok = false;
        continue;
      case Sameness::NoMemory:
        throw std::bad_alloc();
      case Sameness::Differ:
      case Sameness::FirstDamaged:  // a damaged member is replaced as any other
        break;
    }
    // Under its own name, which finds it whatever the file's spelling.
    file.name = entry.name;
    file.packing = file.size == 0 ? Packing::None : PackingOf(s, archiveReader, entry);
    changes.push_back(std::move(file));
    kinds.push_back(UpdatedFile::Change::Replaced);
  }
  progress.End();
  if (looked < files.size()) {
    return CancelledAt(s, archive.Named());
  }

  if (options.dryRun) {
    for (std::size_t k = 0; k < changes.size(); ++k) {
      ++(kinds[k] == UpdatedFile::Change::Added ? tally.added : tally.replaced);
      told({changes[k].name, changes[k].source, kinds[k], changes[k].packing});
    }
    return ok;
  }
  std::size_t k = 0;
  const Outcome imported = ImportFiles(s, changes, options.threads, [&](const AddedFile& done) {
    const UpdatedFile::Change change = done.ok ? kinds[k] : UpdatedFile::Change::Failed;
    ++(change == UpdatedFile::Change::Added      ? tally.added
       : change == UpdatedFile::Change::Replaced ? tally.replaced
                                                 : tally.failed);
    told({done.name, done.source, change, changes[k].packing});
    ++k;
  });
  if (!imported || !s.IsOpen()) return imported;
  return ok;
}

}  // namespace

Outcome UpdateFromFolder(Session& s, const char* folder, const UpdateOptions& options,
                         const std::function<void(const UpdatedFile&)>& told, UpdateTally& tally) {
  tally = UpdateTally();
  try {
    return UpdateOrThrow(s, folder, options, told, tally);
  } catch (const std::bad_alloc&) {
    s.Report().End();
    s.messages.Post(MSG_ERROR, text::kNoMemoryToUpdate, s.archive.Named(), folder != nullptr ? folder : "");
    return false;
  }
}

}  // namespace hoardex
