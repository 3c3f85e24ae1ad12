#include "hoardex/archive/coffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hoardex/archive/replacement.h"
#include "hoardex/archive/block_reader.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

const DirEntry kEmptyEntry{};

// Reads the directory record by record through a window of the file, telling
// the end of the file from a read error.
class RecordReader {
 public:
  RecordReader(const File& file, std::int64_t position) : file_(file), position_(position) {}

  std::int64_t Position() const { return position_ + static_cast<std::int64_t>(at_); }
  bool Failed() const { return failed_; }

  // Whether count bytes were there to read.
  bool Read(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const int c = Next();
      if (c < 0) return false;
      out[i] = static_cast<std::uint8_t>(c);
    }
    return true;
  }
  // The next byte, or -1 at the end of the file or on a read error.
  int Next() {
    if (at_ == filled_ && !Fill()) return -1;
    return window_[at_++];
  }

 private:
  bool Fill() {
    position_ += static_cast<std::int64_t>(filled_);
    at_ = filled_ = 0;
    const std::int64_t n = file_.ReadSomeAt(position_, window_, sizeof window_);
    if (n < 0) failed_ = true;
    if (n <= 0) return false;
    filled_ = static_cast<std::size_t>(n);
    return true;
  }

  const File& file_;
  std::int64_t position_;
  std::uint8_t window_[65536];
  std::size_t at_ = 0, filled_ = 0;
  bool failed_ = false;
};

}  // namespace

Coffer::~Coffer() { Close(); }

bool Coffer::IoFailure(bool reading, const char* path) {
  messages.Post(MSG_ERROR, reading ? text::kReadError : text::kWriteError, path);
  return false;
}

bool Coffer::Open(const char* path, Access access) {
  Close();
  if (path == nullptr || path[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  try {
    if (OpenArchive(path, access)) return true;
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToOpen, path);
  }
  // A failed open leaves nothing behind: a working file made for it goes.
  if (working) working->Discard(file, messages);
  Shutdown(false);
  return false;
}

void Coffer::LockArchive(const char* path, Access access) {
  const auto kind = access == Access::Change ? File::Lock::Exclusive : File::Lock::Shared;
  for (bool told = false;;) {
    File held = File::Open(path, File::Mode::Read);
    if (!held) return;
    if (!held.TakeLock(kind, false)) {
      if (!told) messages.Post(MSG_INFO, text::kWaitingForOtherRun, path);
      told = true;
      // A file system without locks lets every run go on, as before locks.
      if (!held.TakeLock(kind, true)) return;
    }
    // A run that replaced the archive (a rebuild, a packed archive written
    // back) held the old file: the lock must be on the one there now.
    if (held.Is(path)) {
      lock = std::move(held);
      return;
    }
  }
}

bool Coffer::OpenArchive(const char* path, Access access) {
  LockArchive(path, access);
  File stream = File::Open(path, File::Mode::Read);
  if (!stream) {
    messages.Post(MSG_ERROR, text::kCantOpenForReading, path);
    return false;
  }
  std::int64_t length = stream.Length();
  std::uint8_t header[big::kHeaderSize] = {};
  // A length that does not fit the format's signed 32-bit sizes is never
  // read with a truncated value.
  if (length < big::kHeaderSize || length > big::kMaxFileLength || !stream.ReadAt(0, header, sizeof header)) {
    messages.Post(MSG_ERROR, text::kInvalidBigFile, path);
    return false;
  }

  if (IsPacked(header)) {
    stream.Close();
    working = WorkingCopy::Unpack(path, length, messages, access == Access::Inspect);
    if (!working) return false;
    stream = working->InMemory() ? working->TakeFile() : File::Open(working->Path().c_str(), File::Mode::Read);
    length = stream.Length();
    if (length < big::kHeaderSize || !stream.ReadAt(0, header, sizeof header)) {
      return IoFailure(true, working->Path().c_str());
    }
  }
  archivePath = working && !working->InMemory() ? working->Path() : path;
  // What is wrong is named by the file the user gave; a packed archive's
  // working file is gone again when the open fails.
  const char* name = path;

  const std::int32_t directorySize = big::ReadBE32(header + big::kDirectorySizeOffset);
  const std::int32_t archiveSize = big::DecodeArchiveSize(header + big::kArchiveSizeOffset, length);
  if (std::memcmp(header, big::kMagic, sizeof big::kMagic) != 0 || archiveSize > length || directorySize > length) {
    messages.Post(MSG_ERROR, text::kInvalidHeader, name);
    return false;
  }
  if (!ReadDirectory(stream, length, big::ReadBE32(header + big::kEntryCountOffset), name, access == Access::Change)) {
    return false;
  }
  if (working && working->InMemory()) {
    // Nothing on disk to open again: the copy in memory is the archive.
    file = std::move(stream);
    fileSize = static_cast<std::int32_t>(length);
    return true;
  }
  stream.Close();

  if (access == Access::Change) file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
  readOnly = !file;
  if (!file) file = File::Open(archivePath.c_str(), File::Mode::Read);
  if (!file) {
    messages.Post(MSG_ERROR, text::kCantReopen, name);
    return false;
  }
  fileSize = static_cast<std::int32_t>(length);
  return true;
}

bool Coffer::ReadDirectory(const File& stream, std::int64_t length, std::int32_t entryCount, const char* name,
                           bool changing) {
  try {
    // Every record takes at least its fixed part and a zero byte, so the
    // length bounds a sane count.
    const auto sane =
        static_cast<std::size_t>(std::clamp<std::int64_t>(entryCount, 0, length / big::kRecordOverhead));
    // Room for as many again is only address space until used, and spares a
    // batch of imports the moment where the old and the grown table are both
    // in memory. Where address space is short, or nothing will be added, it
    // is not worth asking for.
    try {
      entries.Reserve(sizeof(void*) >= 8 && changing ? 2 * sane + 16 : sane);
    } catch (const std::bad_alloc&) {
      entries.Reserve(sane);
    }
    RecordReader reader(stream, big::kHeaderSize);
    for (std::int32_t i = 0; i < entryCount; ++i) {
      DirEntry entry;
      entry.dirPos = static_cast<std::int32_t>(reader.Position());
      std::uint8_t record[big::kRecordFixedSize];
      if (!reader.Read(record, sizeof record)) {
        if (reader.Failed()) return IoFailure(true, name);
        messages.Post(MSG_ERROR, text::kInvalidRecord, i, name);
        return false;
      }
      entry.offset = big::ReadBE32(record);
      entry.size = big::ReadBE32(record + 4);
      const std::int64_t end = std::int64_t{entry.offset} + entry.size;
      if (entry.offset > length || end > length || entry.offset < 1 || entry.size < 0) {
        messages.Post(MSG_ERROR, text::kInvalidRecord, i, name);
        return false;
      }
      for (int stored = 0;;) {
        // The end of the file reads as a non-zero byte.
        const int c = reader.Next();
        if (c == 0) break;
        if (c < 0 && reader.Failed()) return IoFailure(true, name);
        if (stored == big::kMaxNameLength) {
          messages.Post(MSG_ERROR, text::kNameTooLong, i, name);
          return false;
        }
        entry.name[stored++] = static_cast<char>(c);
      }
      entries.Append(entry);
    }
    disk.Trust(entries.Size(), reader.Position());
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryForDirectory, name);
    return false;
  }

  // Whether each entry is packed is in its first bytes: one read for many
  // entries where they lie close together, not one each.
  std::vector<std::int32_t> unpackedSizes;
  if (!ProbePackedSizes(stream, entries.All(), unpackedSizes)) return IoFailure(true, name);
  for (std::size_t i = 0; i < entries.Size(); ++i) entries.SetUnpackedSize(i, unpackedSizes[i]);
  return true;
}

void Coffer::Close() {
  const bool rewriteFailed = IsOpen() && dirty && !readOnly && !RewriteDirectory();
  Shutdown(rewriteFailed);
}

void Coffer::Shutdown(bool rewriteFailed) {
  // A close of a closed archive leaves the last close's verdict standing.
  if (IsOpen()) closeFailed = rewriteFailed;
  if (working && file) {
    if (!dirty) {
      closeFailed = !working->Discard(file, messages) || closeFailed;
    } else if (rewriteFailed) {
      // A half-written working file must never replace the good packed archive.
      messages.Post(MSG_ERROR, text::kPackedLeftAlone, working->PackedPath().c_str(), archivePath.c_str());
    } else {
      // Windows replaces no file that is open, the lock's own handle included.
      if (!platform::kReplacesOpenFiles) lock.Close();
      try {
        closeFailed = !working->PackBack(file, messages);
      } catch (const std::bad_alloc&) {
        messages.Post(MSG_ERROR, text::kNoMemoryToPackBack, working->PackedPath().c_str(), archivePath.c_str());
        closeFailed = true;
      }
    }
  }
  file.Close();
  working.reset();
  lock.Close();
  readOnly = true;
  entries.Clear();
  disk = DiskDirectory();
  archivePath.clear();
  fileSize = 0;
  dirty = false;
  fresh = false;
  batch = Batch();
}

bool Coffer::Create(const char* path) {
  Close();
  if (path == nullptr || path[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  if (platform::Exists(path)) {
    messages.Post(MSG_ERROR, text::kAlreadyExists, path);
    return false;
  }
  // Written beside it and given its name complete, so the name never holds
  // a file that does not open yet.
  std::optional<Replacement> made = Replacement::Begin(path);
  if (!made) {
    messages.Post(MSG_ERROR, text::kCantCreate, path);
    return false;
  }
  // The smallest archive Open accepts: a header stating no members.
  std::uint8_t header[big::kHeaderSize];
  big::EncodeHeader(header, big::kHeaderSize, 0, big::kHeaderSize);
  if (!made->File().WriteAt(0, header, sizeof header) || !made->File().Sync()) return IoFailure(false, path);
  switch (made->CommitAsNew()) {
    case Replacement::Outcome::Done:
      break;
    case Replacement::Outcome::Taken:
      messages.Post(MSG_ERROR, text::kAlreadyExists, path);
      return false;
    case Replacement::Outcome::Failed:
      messages.Post(MSG_ERROR, text::kCantCreate, path);
      return false;
  }
  if (!Open(path, Access::Change)) return false;
  fresh = true;
  return true;
}

Progress& Coffer::Report() {
  class Nowhere : public Progress {
    void Begin(std::int64_t, std::int64_t) override {}
    void Advance(std::int64_t, std::int64_t) override {}
    void End() override {}
  };
  static Nowhere nowhere;
  return progress != nullptr ? *progress : nowhere;
}

std::int32_t Coffer::EntryCount() const { return IsOpen() ? static_cast<std::int32_t>(entries.Size()) : 0; }

const DirEntry& Coffer::EntryAt(std::int32_t index) {
  return CheckIndex(index) ? entries[static_cast<std::size_t>(index)] : kEmptyEntry;
}

std::int32_t Coffer::GetEntry(const char* name) {
  if (!RequireOpen()) return -1;
  if (name == nullptr || name[0] == '\0') {
    messages.Post(MSG_ERROR, text::kGetEntryNoName);
    return -1;
  }
  return entries.Find(name);
}

std::int32_t Coffer::FindEntry(const char* name, const char* operation) {
  if (!RequireOpen()) return -1;
  if (name == nullptr || name[0] == '\0') {
    messages.Post(MSG_ERROR, text::kOperationNoName, operation);
    return -1;
  }
  const std::int32_t index = GetEntry(name);
  if (index < 0) messages.Post(MSG_ERROR, text::kNotInArchive, operation, name, archivePath.c_str());
  return index;
}

bool Coffer::CheckIndex(std::int32_t index) {
  if (!RequireOpen()) {
    messages.Post(MSG_ERROR, text::kNoneOpen);
    return false;
  }
  if (index < 0 || index >= EntryCount()) {
    messages.Post(MSG_ERROR, text::kIllegalIndex, index, EntryCount());
    return false;
  }
  return true;
}

bool Coffer::RequireOpen() {
  if (!IsOpen()) {
    messages.Post(MSG_ERROR, text::kNotOpen);
    return false;
  }
  return true;
}

void Coffer::SetBlock(std::size_t index, std::int32_t offset, std::int32_t size) {
  entries.SetBlock(index, offset, size);
  disk.MarkStale(index);
}

}  // namespace hoardex
