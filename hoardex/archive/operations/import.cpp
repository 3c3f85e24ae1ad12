// Import and placement: where an entry's new data goes, and the directory
// update that follows.
#include <algorithm>
#include <cstring>
#include <new>

#include "hoardex/archive/api/member.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

bool PrepareToGrow(Session& s) {
  DiskDirectory& disk = s.directory.disk;
  File& file = s.archive.file;
  if (disk.SizeFieldCleared()) return true;
  // Until the rewrite puts the real length there, a size field of 0 is
  // valid for any length: a run stopped after the file grew leaves an
  // archive that still opens. A member whose data lies over the header
  // keeps its bytes; the rewrite moves it and writes the header anyway.
  if (s.directory.entries.Blocks().OthersUse(kNone, big::kArchiveSizeOffset, 4)) return true;
  const std::int64_t length = file.Length();
  std::uint8_t saved[4];
  if (length < 0 || !file.ReadAt(big::kArchiveSizeOffset, saved, sizeof saved)) return false;
  bool journaled = false;
  try {
    journaled = SaveBeforeWriting(s, {{0, big::kHeaderSize}});
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, s.archive.path.c_str());
  }
  if (!journaled) return false;
  static const std::uint8_t kZero[4] = {};
  if (!file.WriteAt(big::kArchiveSizeOffset, kZero, sizeof kZero)) return false;
  disk.SizeFieldWasCleared(saved, length);
  return true;
}

namespace {

// After a failed write of entry data: cuts the file back to length, so
// nothing half-written stays behind.
void DropFailedWrite(Session& s, std::int64_t length) {
  File& file = s.archive.file;
  DiskDirectory& disk = s.directory.disk;
  bool restored = file.Truncate(length);
  // Back at the length the size field was cleared at, it holds its old
  // value again.
  if (const std::uint8_t* field = disk.SizeFieldAt(length); restored && field != nullptr) {
    restored = file.WriteAt(big::kArchiveSizeOffset, field, 4);
    if (restored) disk.SizeFieldRestored();
  }
  if (!restored) s.messages.Post(MSG_ERROR, text::kCantRestore, s.archive.path.c_str());
}

}  // namespace

bool WriteEntryData(Session& s, std::size_t self, const std::uint8_t* data, std::int32_t length,
                    const Appending* batch) {
  ArchiveFile& archive = s.archive;
  File& file = archive.file;
  EntryTable& entries = s.directory.entries;
  DiskDirectory& disk = s.directory.disk;
  MsgNode& messages = s.messages;
  const char* path = archive.path.c_str();
  if (archive.readOnly) {
    messages.Post(MSG_ERROR, text::kReadOnly, archive.Named());
    return false;
  }
  if (length < 0 || (length > 0 && data == nullptr)) {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  const DirEntry saved = entries[self];
  const bool isNew = saved.IsNew();
  // A new entry added for this write leaves again when the write fails, so
  // no half-made entry stays.
  auto undo = [&] {
    if (isNew && self + 1 == entries.Size()) {
      entries.PopBack();
      disk.Shrink(entries.Size());
    }
  };

  const std::int64_t oldEnd = file.Length();
  if (oldEnd < 0) {
    undo();
    return s.IoFailure(true, path);
  }

  // Where the bytes go. All that may need memory happens here, before the
  // file is touched; from the write on, nothing asks for any.
  std::int64_t offset = saved.offset;
  bool inPlace = false;
  bool recordShared = false;
  try {
    BlockIndex& blocks = entries.Blocks();
    // Data never goes below the directory on disk. An existing entry's data
    // stays past the padded directory end too: its own record patch, or the
    // directory, would land on it. A new entry's may lie where the grown
    // directory will be; the rewrite that follows at once moves it.
    const std::int32_t directorySize = s.directory.Size();
    const std::int64_t floor = big::PadTo16(isNew ? directorySize - RecordSize(saved) : directorySize);
    const std::optional<std::size_t> last = blocks.LastBlock();
    inPlace = last && *last == self && offset >= floor && (length == 0 || !blocks.OthersUse(self, offset, length));
    if (isNew && batch != nullptr) {
      // A new member of a folder being added goes behind the last block,
      // past where the batch's directory will end: no block moves for it.
      offset = std::max(oldEnd, batch->from);
    } else if (!last) {
      // The first member of an archive without any goes where the rewrite
      // that follows leaves a small one: at the end of the file, at least
      // one byte past the padded directory (a block that starts exactly at
      // the padded end counts as in the rewrite's way). Never over the
      // header, and written once.
      offset = std::max(big::PadTo16(directorySize) + 1, oldEnd);
    } else if (!inPlace) {
      offset = oldEnd;
      archive.length = static_cast<std::int32_t>(std::min(offset, big::kMaxFileLength));
      const std::int64_t gap = blocks.FindGap(self, length, floor);
      if (gap >= 0) offset = gap;
    }
    // A record whose bytes a member's data also uses (a damaged archive) is
    // not patched over that data: the full rewrite moves the member first.
    recordShared = !isNew && blocks.OthersUse(self, saved.dirPos, big::kRecordFixedSize);
  } catch (const std::bad_alloc&) {
    undo();
    messages.Post(MSG_ERROR, text::kNoMemoryToImportMember, saved.name);
    return false;
  }
  if (offset + length > big::kMaxFileLength) {
    messages.Post(MSG_ERROR, text::kCantGrow, path);
    undo();
    return false;
  }

  // New bytes that go over the entry's own old ones (in place, or in a gap
  // that starts inside its old block) replace them: the old bytes are kept
  // until the record says where the new ones are, so a failure can put them
  // back. In place, the whole new length must also fit on the disk before
  // the first byte is touched.
  const bool overOwn = !isNew && saved.size > 0 && length > 0 && offset < std::int64_t{saved.offset} + saved.size &&
                       saved.offset < offset + length;
  CodecBuffer oldBytes;
  if (overOwn) {
    oldBytes = CodecBuffer::Allocate(saved.size);
    if (!oldBytes) {
      messages.Post(MSG_ERROR, text::kNoMemoryToImportMember, saved.name);
      return false;
    }
    if (!file.ReadAt(saved.offset, oldBytes.data(), static_cast<std::size_t>(saved.size))) {
      return s.IoFailure(true, path);
    }
  }
  // Puts back what the write changed: the old bytes under the new ones, and
  // the old length of the file.
  auto restore = [&] {
    if (oldBytes && !file.WriteAt(saved.offset, oldBytes.data(), static_cast<std::size_t>(saved.size))) {
      messages.Post(MSG_ERROR, text::kCantRestore, path);
    }
    DropFailedWrite(s, oldEnd);
  };
  // All this write and its record may overwrite, saved at once: the header
  // (a file that grows clears its size field), the bytes the data goes over
  // and the entry's own record.
  bool journaled = false;
  try {
    std::vector<Journal::Range> overwritten = {{0, big::kHeaderSize}, {offset, length}};
    if (overOwn) overwritten.push_back({saved.offset, saved.size});
    if (!isNew) overwritten.push_back({saved.dirPos, big::kRecordFixedSize});
    journaled = SaveBeforeWriting(s, std::move(overwritten));
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToImportMember, saved.name);
  }
  if (!journaled) {
    undo();
    return false;
  }
  const bool ready = offset + length <= oldEnd || PrepareToGrow(s);
  const bool room = !inPlace || length == 0 || file.Reserve(offset + length);
  // An empty member placed past the end (behind a batch's directory) makes
  // the file reach it: its record must lie inside the file whatever the
  // rest of the batch does, a later member's failed write included.
  const bool reach = length == 0 && offset > oldEnd;
  disk.NoteWrite(offset, offset + length);
  if (!ready || !room || !file.WriteAt(offset, data, static_cast<std::size_t>(length)) ||
      (reach && !file.Truncate(offset))) {
    undo();
    restore();
    return s.IoFailure(false, path);
  }
  // The archive is this run's alone: its length is known without asking.
  const std::int64_t end = std::max(oldEnd, offset + length);
  archive.length = static_cast<std::int32_t>(std::min(end, big::kMaxFileLength));
  s.directory.SetBlock(self, static_cast<std::int32_t>(offset), length);

  const std::int32_t packedLength = length >= big::kPackedProbeSize ? PackedSize(data) : 0;
  if (batch != nullptr && saved.dirPos == 0) {
    // New to the directory: its record comes with the batch's rewrite.
  } else if (isNew || recordShared) {
    archive.changed = true;
    if (!UpdateHeader(s)) return false;
  } else {
    std::uint8_t record[big::kRecordFixedSize];
    big::EncodeRecordNumbers(record, entries[self].offset, entries[self].size);
    if (!file.WriteAt(entries[self].dirPos, record, sizeof record)) {
      // The member stays as it was: old place, old bytes. The record may be
      // half written, so the rewrite at close writes the whole directory.
      entries.Restore(self, saved);
      disk.NoteWrite(saved.dirPos, saved.dirPos + big::kRecordFixedSize);
      restore();
      archive.changed = true;
      return s.IoFailure(false, path);
    }
  }
  entries.SetUnpackedSize(self, packedLength);
  archive.changed = true;
  return true;
}

namespace {

// A new name that is an existing member's but for '/' against '\\' is
// most likely that member meant: the user hears of it.
void WarnOfSlashTwin(Session& s, const char* name) {
  EntryTable& entries = s.directory.entries;
  std::int32_t twin = -1;
  if (std::strchr(name, '/') != nullptr) twin = entries.Find(TypedMemberName(name).c_str());
  // A stored name with a slash is rare (made by hand, or by older tools):
  // only then is every name looked at.
  if (twin < 0 && std::strpbrk(name, "\\/") != nullptr && entries.SlashNames() > 0) {
    for (std::size_t i = 0; i < entries.Size() && twin < 0; ++i) {
      if (SamePath(entries[i].name, name)) twin = static_cast<std::int32_t>(i);
    }
  }
  if (twin >= 0) s.messages.Post(MSG_WARNING, text::kSlashTwin, name, entries[static_cast<std::size_t>(twin)].name);
}

}  // namespace

bool CanImport(Session& s, const char* internalName, const char* sourcePath) {
  if (s.archive.readOnly) {
    s.messages.Post(MSG_ERROR, text::kReadOnly, s.archive.Named());
    return false;
  }
  if (internalName == nullptr || internalName[0] == '\0' || sourcePath == nullptr || sourcePath[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  // A longer name would be stored cut short, and the next import of the same
  // name would not find it again.
  if (std::strlen(internalName) > static_cast<std::size_t>(big::kMaxNameLength)) {
    s.messages.Post(MSG_ERROR, text::kNameTooLongToStore, internalName);
    return false;
  }
  return true;
}

bool TellPackedLookalike(MsgNode& messages, const PreparedSource& source, const char* sourcePath, bool asked) {
  if (!source.looksPacked) return true;
  if (source.pack == PreparedSource::Pack::TooLarge) {
    messages.Post(MSG_ERROR, text::kCantStorePacked, sourcePath);
    return false;
  }
  if (asked) return true;  // said as any packing is
  messages.Post(MSG_INFO, text::kStoredPacked, sourcePath);
  if (source.pack == PreparedSource::Pack::Done) return true;
  messages.Post(MSG_ERROR, text::kCantPack, sourcePath);
  return false;
}

bool CommitImport(Session& s, const char* internalName, const char* sourcePath, Packing packing,
                  PreparedSource&& source, const Appending* batch) {
  MsgNode& messages = s.messages;
  EntryTable& entries = s.directory.entries;
  switch (source.read) {
    case PreparedSource::Read::Done:
      break;
    case PreparedSource::Read::CantOpen:
      messages.Post(MSG_ERROR, text::kCantOpenForReading, sourcePath);
      messages.Post(MSG_INFO, text::kSystemSaid, sourcePath, source.why.c_str());
      return false;
    case PreparedSource::Read::Failed:
      return s.IoFailure(true, sourcePath);
    case PreparedSource::Read::TooLarge:
      messages.Post(MSG_ERROR, text::kTooLargeForBig, sourcePath);
      return false;
    case PreparedSource::Read::NoMemory:
      messages.Post(MSG_ERROR, text::kNoMemoryToImport, sourcePath);
      return false;
  }

  std::int32_t index = entries.Find(internalName);
  const bool appended = index < 0;
  if (appended) {
    WarnOfSlashTwin(s, internalName);
    DirEntry entry;
    entry.name = internalName;
    try {
      entries.Append(entry);
    } catch (const std::bad_alloc&) {
      messages.Post(MSG_ERROR, text::kNoMemoryToImport, sourcePath);
      return false;
    }
    index = static_cast<std::int32_t>(entries.Size() - 1);
  }

  auto dropAppended = [&] {
    if (appended) {
      entries.PopBack();
      s.directory.disk.Shrink(entries.Size());
    }
  };
  if (!TellPackedLookalike(messages, source, sourcePath, packing != Packing::None)) {
    dropAppended();
    return false;
  }
  if (packing != Packing::None) {
    if (source.pack == PreparedSource::Pack::TooLarge) {
      messages.Post(MSG_WARNING, text::kTooLargeToPack, sourcePath);
    } else {
      messages.Post(MSG_INFO, text::kPacking, sourcePath);
      if (source.pack != PreparedSource::Pack::Done) {
        messages.Post(MSG_ERROR, text::kCantPack, sourcePath);
        dropAppended();
        return false;
      }
    }
  }

  const bool written =
      WriteEntryData(s, static_cast<std::size_t>(index), source.data.data(), source.data.size(), batch);
  if (!written) messages.Post(MSG_ERROR, text::kCantImport, sourcePath, internalName);
  return written;
}

}  // namespace hoardex
