// Import and placement: where an entry's new data goes, and the directory
// update that follows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/coffer.h"
#include "hoardex/archive/file_io.h"
#include "hoardex/codec/codec.h"
#include "hoardex/paths/platform.h"

namespace hoardex {

namespace {

constexpr std::int64_t kMaxFileLength = std::numeric_limits<std::int32_t>::max();

bool IsNew(const DirEntry& e) { return e.offset == 0 && e.dirPos == 0; }

}  // namespace

bool Coffer::PrepareToGrow() {
  if (sizeFieldCleared) return true;
  // Until the rewrite puts the real length there, a size field of 0 is
  // valid for any length: a run stopped after the file grew leaves an
  // archive that still opens. A member whose data lies over the header
  // keeps its bytes; the rewrite moves it and writes the header anyway.
  if (Blocks().OthersUse(static_cast<std::size_t>(-1), big::kArchiveSizeOffset, 4)) return true;
  const std::int64_t length = io::Length(file);
  if (length < 0 || !io::ReadAt(file, big::kArchiveSizeOffset, sizeField, sizeof sizeField)) return false;
  static const std::uint8_t kZero[4] = {};
  if (!io::WriteAt(file, big::kArchiveSizeOffset, kZero, sizeof kZero) || !io::Flush(file)) return false;
  sizeFieldCleared = true;
  sizeFieldLength = length;
  return true;
}

void Coffer::DropFailedWrite(std::int64_t length) {
  // Closing discards what the stream could not write; the reopened stream
  // starts clean.
  std::fclose(file);
  file = io::OpenStream(archivePath.c_str(), "r+b");
  bool restored = file != nullptr && platform::TruncateFile(file, length);
  // Back at the length the size field was cleared at, it holds its old
  // value again.
  if (restored && sizeFieldCleared && length == sizeFieldLength) {
    restored = io::WriteAt(file, big::kArchiveSizeOffset, sizeField, sizeof sizeField) && io::Flush(file);
    sizeFieldCleared = !restored;
  }
  if (!restored) messages.Post(MSG_ERROR, "Can't restore %s after a failed write", archivePath.c_str());
  if (file == nullptr) Close();
}

bool Coffer::WriteEntryData(std::int32_t index, const std::uint8_t* data, std::int32_t length) {
  if (!CheckIndex(index)) return false;
  const char* path = archivePath.c_str();
  if (readOnly) {
    messages.Post(MSG_ERROR, "%s is readonly and can't be modified", path);
    return false;
  }
  if (length < 0 || (length > 0 && data == nullptr)) {
    messages.Post(MSG_ERROR, "Nullpointer error or no name specified");
    return false;
  }
  const std::size_t self = static_cast<std::size_t>(index);
  const DirEntry saved = entries[self];
  const bool isNew = IsNew(saved);
  // Undoes the in-memory change after a failure, so no half-made entry stays.
  auto undo = [&] {
    if (isNew && self + 1 == entries.size()) {
      PopEntry();
    } else {
      entries[self] = saved;
    }
  };

  const std::int64_t oldEnd = io::Length(file);
  if (oldEnd < 0) {
    undo();
    return IoFailure(true, path);
  }
  // An existing entry's data never goes below the padded directory end:
  // its own record patch, or the directory, would land on it. A new entry's
  // block is moved out of there by the rewrite that follows at once.
  const std::int64_t floor = isNew ? 0 : big::PadTo16(DirectorySize());
  std::int64_t offset = saved.offset;
  const bool inPlace = Blocks().LastBlock() == self && offset >= floor &&
                       (length == 0 || !Blocks().OthersUse(self, offset, length));
  if (!inPlace) {
    offset = oldEnd;
    fileSize = static_cast<std::int32_t>(std::min(offset, kMaxFileLength));
    const std::int64_t gap = Blocks().FindGap(self, length, floor);
    if (gap >= 0) offset = gap;
  }
  if (offset + length > kMaxFileLength) {
    messages.Post(MSG_ERROR, "%s can't grow beyond 2 GB", path);
    undo();
    return false;
  }

  const bool ready = offset + length <= oldEnd || PrepareToGrow();
  // Growing the last block in place overwrites its old bytes: make sure the
  // whole new length fits on the disk before the first of them is touched.
  const bool room = !inPlace || length == 0 || platform::ReserveSpace(file, offset + length);
  NoteWrite(offset, offset + length);
  if (!ready || !room || !io::WriteAt(file, offset, data, static_cast<std::size_t>(length)) || !io::Flush(file)) {
    undo();
    DropFailedWrite(oldEnd);
    return IoFailure(false, path);
  }
  const std::int64_t end = io::Length(file);
  if (end >= 0) fileSize = static_cast<std::int32_t>(std::min(end, kMaxFileLength));
  SetBlock(self, static_cast<std::int32_t>(offset), length);

  const std::int32_t packedLength = length >= big::kPackedProbeSize ? PackedSize(data) : 0;
  // A record whose bytes a member's data also uses (a damaged archive) is
  // not patched over that data: the full rewrite moves the member first.
  const bool recordShared =
      !isNew && Blocks().OthersUse(static_cast<std::size_t>(-1), entries[self].dirPos, big::kRecordFixedSize);
  if (isNew || recordShared) {
    dirty = true;
    if (!UpdateHeader()) return false;
  } else {
    std::uint8_t record[big::kRecordFixedSize];
    big::EncodeRecordNumbers(record, entries[self].offset, entries[self].size);
    if (!io::WriteAt(file, entries[self].dirPos, record, sizeof record) || !io::Flush(file)) {
      // The data is in place; the rewrite at close brings the record in line.
      entries[self].unpackedSize = packedLength;
      dirty = true;
      return IoFailure(false, path);
    }
  }
  entries[self].unpackedSize = packedLength;
  dirty = true;
  return true;
}

bool Coffer::Import(const char* internalName, const char* sourcePath, bool pack) {
  if (!RequireOpen()) return false;
  if (readOnly) {
    messages.Post(MSG_ERROR, "%s is readonly and can't be modified", archivePath.c_str());
    return false;
  }
  if (internalName == nullptr || internalName[0] == '\0' || sourcePath == nullptr || sourcePath[0] == '\0') {
    messages.Post(MSG_ERROR, "Nullpointer error or no name specified");
    return false;
  }
  std::FILE* source = std::fopen(sourcePath, "rb");
  if (source == nullptr) {
    messages.Post(MSG_ERROR, "Can't open %s for reading", sourcePath);
    return false;
  }
  const std::int64_t sourceLength = io::Length(source);
  if (sourceLength < 0) {
    std::fclose(source);
    return IoFailure(true, sourcePath);
  }
  if (sourceLength > kMaxFileLength) {
    messages.Post(MSG_ERROR, "%s is too large to be stored in a BIG file", sourcePath);
    std::fclose(source);
    return false;
  }
  std::int32_t length = static_cast<std::int32_t>(sourceLength);
  std::uint8_t* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(std::max(length, 1))));
  if (data == nullptr) {
    messages.Post(MSG_ERROR, "Not enough memory to import %s", sourcePath);
    std::fclose(source);
    return false;
  }
  const bool read = io::SeekTo(source, 0) && io::ReadExact(source, data, static_cast<std::size_t>(length));
  std::fclose(source);
  if (!read) {
    std::free(data);
    return IoFailure(true, sourcePath);
  }

  std::int32_t index = GetEntry(internalName);
  const bool appended = index < 0;
  if (appended) {
    DirEntry entry;
    std::strncpy(entry.name, internalName, sizeof entry.name - 1);
    AppendEntry(entry);
    index = static_cast<std::int32_t>(entries.size() - 1);
  }

  if (pack) {
    if (length >= big::kPackingLimit) {
      messages.Post(MSG_WARNING, "Can't compress files which are greater than 15 MB (%s)", sourcePath);
    } else {
      messages.Post(MSG_INFO, "Compressing %s", sourcePath);
      // A block shorter than 8 bytes is never read as packed (a 1-byte file
      // packs to 7), so such data is stored as it is.
      std::uint8_t original[big::kPackedProbeSize] = {};
      const std::int32_t originalLength = length;
      if (length < big::kPackedProbeSize) std::memcpy(original, data, static_cast<std::size_t>(length));
      if (!Pack(data, length)) {
        messages.Post(MSG_ERROR, "Error while compressing %s", sourcePath);
        std::free(data);
        if (appended) PopEntry();
        return false;
      }
      if (length < big::kPackedProbeSize) {
        std::memcpy(data, original, static_cast<std::size_t>(originalLength));
        length = originalLength;
      }
    }
  }

  const bool written = WriteEntryData(index, data, length);
  if (!written) messages.Post(MSG_ERROR, "Error while importing %s to %s", sourcePath, internalName);
  std::free(data);
  return written;
}

}  // namespace hoardex
