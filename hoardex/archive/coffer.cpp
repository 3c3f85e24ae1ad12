#include "hoardex/archive/coffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/file_io.h"
#include "hoardex/archive/name_order.h"
#include "hoardex/codec/codec.h"
#include "hoardex/paths/platform.h"

namespace hoardex {

namespace {

const DirEntry kEmptyEntry{};

}  // namespace

Coffer::~Coffer() {
  Close();
  entries.clear();
  entries.shrink_to_fit();
}

bool Coffer::IoFailure(bool reading, const char* path) {
  messages.Post(MSG_ERROR, reading ? "Error while reading from %s" : "Error while writing to %s", path);
  return false;
}

bool Coffer::Open(const char* path) {
  Close();
  if (path == nullptr || path[0] == '\0') {
    messages.Post(MSG_ERROR, "Nullpointer error or no name specified");
    return false;
  }
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    messages.Post(MSG_ERROR, "Can't open %s for reading", path);
    Close();
    return false;
  }
  std::int64_t length = io::Length(stream);
  std::uint8_t header[big::kHeaderSize] = {};
  // A length that does not fit the format's signed 32-bit sizes is never
  // read with a truncated value.
  if (length < big::kHeaderSize || length > std::numeric_limits<std::int32_t>::max() ||
      !io::SeekTo(stream, 0) || !io::ReadExact(stream, header, sizeof header)) {
    messages.Post(MSG_ERROR, "%s is an invalid BIG file", path);
    std::fclose(stream);
    Close();
    return false;
  }

  std::string openedPath = path;
  if (IsPacked(header)) {
    std::fclose(stream);
    stream = nullptr;
    if (!OpenPacked(path, stream, openedPath, length, header)) return false;
    packedPath = path;
  }
  archivePath = openedPath;
  const char* name = archivePath.c_str();

  const std::int32_t entryCount = big::ReadBE32(header + big::kEntryCountOffset);
  const std::int32_t directorySize = big::ReadBE32(header + big::kDirectorySizeOffset);
  const std::int32_t archiveSize = big::DecodeArchiveSize(header + big::kArchiveSizeOffset, length);
  if (std::memcmp(header, big::kMagic, 4) != 0 || archiveSize > length || directorySize > length) {
    messages.Post(MSG_ERROR, "%s has a invalid header", name);
    std::fclose(stream);
    Close();
    return false;
  }

  auto rejectRecord = [&](const char* format, std::int32_t index) {
    messages.Post(MSG_ERROR, format, index, name);
    std::fclose(stream);
    Close();
    return false;
  };
  // A read that fails is not a damaged record: say so.
  auto readFailure = [&]() {
    IoFailure(true, name);
    std::fclose(stream);
    Close();
    return false;
  };
  try {
    // Every record takes at least 9 bytes, so the length bounds a sane count.
    const auto sane = static_cast<std::size_t>(std::clamp<std::int64_t>(entryCount, 0, length / 9));
    // Room for as many again is only address space until used, and spares a
    // batch of imports the moment where the old and the grown table are both
    // in memory. Where address space is short it is not worth asking for.
    try {
      entries.reserve(sizeof(void*) >= 8 ? 2 * sane + 1024 : sane);
    } catch (const std::bad_alloc&) {
      entries.reserve(sane);
    }
    if (!io::SeekTo(stream, big::kHeaderSize)) return rejectRecord("Entry %d has a invalid offset/length description in %s", 0);
    for (std::int32_t i = 0; i < entryCount; ++i) {
      DirEntry entry;
      entry.dirPos = static_cast<std::int32_t>(io::Tell(stream));
      std::uint8_t record[big::kRecordFixedSize];
      if (!io::ReadExact(stream, record, sizeof record)) {
        if (std::ferror(stream)) return readFailure();
        return rejectRecord("Entry %d has a invalid offset/length description in %s", i);
      }
      entry.offset = big::ReadBE32(record);
      entry.size = big::ReadBE32(record + 4);
      const std::int64_t end = std::int64_t{entry.offset} + entry.size;
      if (entry.offset > length || end > length || entry.offset < 1 || entry.size < 0) {
        return rejectRecord("Entry %d has a invalid offset/length description in %s", i);
      }
      int stored = 0;
      for (;;) {
        // The end of the file reads as a non-zero byte.
        const int c = getc(stream);
        if (c == 0) break;
        if (c == EOF && std::ferror(stream)) return readFailure();
        if (stored == big::kMaxNameLength) {
          return rejectRecord("Entry %d has a too long filename - can't process file %s", i);
        }
        entry.name[stored++] = static_cast<char>(c);
      }
      entries.push_back(entry);
    }
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, "Not enough memory to read the directory of %s", name);
    std::fclose(stream);
    Close();
    return false;
  }

  IndexEntries(io::Tell(stream));
  for (DirEntry& entry : entries) {
    entry.unpackedSize = 0;
    if (entry.size < big::kPackedProbeSize) continue;
    std::uint8_t probe[big::kPackedProbeSize];
    if (!platform::ReadDirect(stream, entry.offset, probe, sizeof probe)) {
      IoFailure(true, name);
      std::fclose(stream);
      Close();
      return false;
    }
    entry.unpackedSize = PackedSize(probe);
  }

  std::fclose(stream);
  stream = io::OpenStream(name, "r+b");
  readOnly = false;
  if (stream == nullptr) {
    stream = io::OpenStream(name, "rb");
    readOnly = true;
  }
  if (stream == nullptr) {
    messages.Post(MSG_ERROR, "Can't reopen %s for reading", name);
    Close();
    return false;
  }
  file = stream;
  fileSize = static_cast<std::int32_t>(length);
  return true;
}

void Coffer::Close() {
  if (dirty && !rewriteFailed) UpdateHeader();
  if (!packedPath.empty()) ClosePacked();
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  readOnly = true;
  entries.clear();
  names.Clear();
  blocks.Clear();
  namesReady = blocksReady = false;
  recordBytes = 0;
  MarkDirectoryOnDisk(big::kHeaderSize);
  archivePath.clear();
  packedPath.clear();
  fileSize = 0;
  dirty = false;
  rewriteFailed = false;
}

std::int32_t Coffer::EntryCount() const {
  return file != nullptr ? static_cast<std::int32_t>(entries.size()) : 0;
}

const DirEntry& Coffer::EntryAt(std::int32_t index) {
  return CheckIndex(index) ? entries[static_cast<std::size_t>(index)] : kEmptyEntry;
}

std::int32_t Coffer::GetEntry(const char* name) {
  if (!RequireOpen()) return -1;
  if (name == nullptr || name[0] == '\0') {
    messages.Post(MSG_ERROR, "Invalid name for GetEntry specified");
    return -1;
  }
  return Names().Find(entries, name);
}

std::int32_t Coffer::FindEntry(const char* name, const char* operation) {
  if (!RequireOpen()) return -1;
  if (name == nullptr || name[0] == '\0') {
    messages.Post(MSG_ERROR, "Can't %s - invalid name specified", operation);
    return -1;
  }
  const std::int32_t index = GetEntry(name);
  if (index < 0) messages.Post(MSG_ERROR, "Can't %s file, %s is not in %s", operation, name, archivePath.c_str());
  return index;
}

bool Coffer::CheckIndex(std::int32_t index) {
  if (!RequireOpen()) {
    messages.Post(MSG_ERROR, "No bigfile is open");
    return false;
  }
  if (index < 0 || index >= EntryCount()) {
    messages.Post(MSG_ERROR, "%i is an illegal index. File has %i entries", index, EntryCount());
    return false;
  }
  return true;
}

bool Coffer::RequireOpen() {
  if (file == nullptr) {
    messages.Post(MSG_ERROR, "Bigfile not open");
    return false;
  }
  return true;
}

void Coffer::IndexEntries(std::int64_t recordsEnd) {
  names.Clear();
  blocks.Clear();
  namesReady = blocksReady = false;
  recordBytes = 0;
  for (const DirEntry& entry : entries) {
    recordBytes += big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(entry.name));
  }
  MarkDirectoryOnDisk(recordsEnd);
}

void Coffer::MarkDirectoryOnDisk(std::int64_t recordsEnd) {
  diskRecords = entries.size();
  diskRecordsEnd = recordsEnd;
  staleRecords.clear();
  sizeFieldCleared = false;
}

NameIndex& Coffer::Names() {
  if (!namesReady) {
    names.Build(entries);
    namesReady = true;
  }
  return names;
}

BlockIndex& Coffer::Blocks() {
  if (!blocksReady) {
    blocks.Clear();
    blocks.Reserve(std::min(entries.capacity(), 2 * entries.size() + 1024));
    blocks.Resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // A new entry has no block until its data is written.
      if (entries[i].offset != 0 || entries[i].dirPos != 0) blocks.Place(i, entries[i].offset, entries[i].size);
    }
    blocksReady = true;
  }
  return blocks;
}

void Coffer::AppendEntry(const DirEntry& entry) {
  entries.push_back(entry);
  if (blocksReady) blocks.Resize(entries.size());
  if (namesReady) names.AddLast(entries);
  recordBytes += big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(entry.name));
}

void Coffer::PopEntry() {
  // Rare (a failed import): the lookup is simply built again when needed.
  names.Clear();
  namesReady = false;
  recordBytes -= big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(entries.back().name));
  entries.pop_back();
  if (blocksReady) blocks.Resize(entries.size());
  diskRecords = std::min(diskRecords, entries.size());
}

void Coffer::SetBlock(std::size_t index, std::int32_t offset, std::int32_t size) {
  entries[index].offset = offset;
  entries[index].size = size;
  if (blocksReady) blocks.Place(index, offset, size);
  if (index < diskRecords) staleRecords.push_back(index);
}

void Coffer::NoteWrite(std::int64_t begin, std::int64_t end) {
  if (begin < diskRecordsEnd && end > big::kHeaderSize) {
    diskRecords = 0;
    diskRecordsEnd = big::kHeaderSize;
    staleRecords.clear();
  }
}

}  // namespace hoardex
