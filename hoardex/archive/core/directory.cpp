#include "hoardex/archive/core/directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "hoardex/archive/io/member_reader.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

// Reads the directory record by record through the member reader's window,
// telling the end of the file from a read error.
class RecordReader {
 public:
  RecordReader(const File& file, std::int64_t length, std::int64_t position)
      : reader_(file, length, MemberReader::kDirectoryPiece), length_(length), position_(position) {}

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
    return piece_[at_++];
  }

 private:
  bool Fill() {
    position_ += static_cast<std::int64_t>(filled_);
    at_ = filled_ = 0;
    if (position_ >= length_) return false;
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(length_ - position_, static_cast<std::int64_t>(MemberReader::kDirectoryPiece)));
    piece_ = reader_.Get(position_, count);
    if (piece_ == nullptr) {
      failed_ = true;
      return false;
    }
    filled_ = count;
    return true;
  }

  MemberReader reader_;
  std::int64_t length_;
  std::int64_t position_;
  const std::uint8_t* piece_ = nullptr;
  std::size_t at_ = 0, filled_ = 0;
  bool failed_ = false;
};

// A directory read at once need not be copied: the names stay where they
// were read. Larger claims are read record by record.
constexpr std::int64_t kMostReadAtOnce = std::int64_t{64} << 20;

}  // namespace

bool Directory::Read(const File& stream, std::int64_t length, std::int32_t entryCount, std::int64_t directoryEnd,
                     const char* name, bool changing, MsgNode& messages) {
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
    // The records the header's directory size covers are read in one go
    // and kept as they are, each name already closed by its zero byte.
    // Whatever does not fit there, or is not sound, is left to the reader
    // below, which says what is wrong with it.
    std::int32_t i = 0;
    std::int64_t position = big::kHeaderSize;
    const std::int64_t span = std::min({directoryEnd, length, kMostReadAtOnce}) - big::kHeaderSize;
    if (span > 0 && entryCount > 0) {
      auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(span));
      const char* const bytes = block.get();
      if (stream.ReadAt(big::kHeaderSize, block.get(), static_cast<std::size_t>(span))) {
        entries.AdoptNames(std::move(block));
        for (; i < entryCount; ++i) {
          const std::int64_t at = position - big::kHeaderSize;
          if (span - at < big::kRecordOverhead) break;
          const auto* record = reinterpret_cast<const std::uint8_t*>(bytes + at);
          DirEntry entry;
          entry.offset = big::ReadBE32(record);
          entry.size = big::ReadBE32(record + 4);
          const std::int64_t end = std::int64_t{entry.offset} + entry.size;
          if (entry.offset > length || end > length || entry.offset < 1 || entry.size < 0) break;
          entry.name = bytes + at + big::kRecordFixedSize;
          const auto room = static_cast<std::size_t>(
              std::min<std::int64_t>(span - at - big::kRecordFixedSize, big::kMaxNameLength + 1));
          const void* zero = std::memchr(entry.name, 0, room);
          if (zero == nullptr) break;
          entry.unpackedSize = kPackingUnknown;
          entry.dirPos = static_cast<std::int32_t>(position);
          entries.AppendKept(entry);
          position += big::kRecordFixedSize + (static_cast<const char*>(zero) - entry.name) + 1;
        }
      }
    }
    RecordReader reader(stream, length, position);
    char stored[big::kNameFieldSize];
    for (; i < entryCount; ++i) {
      DirEntry entry;
      entry.name = stored;
      entry.unpackedSize = kPackingUnknown;
      entry.dirPos = static_cast<std::int32_t>(reader.Position());
      std::uint8_t record[big::kRecordFixedSize];
      if (!reader.Read(record, sizeof record)) {
        if (reader.Failed()) {
          messages.Post(MSG_ERROR, text::kReadError, name);
          return false;
        }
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
      for (int taken = 0;;) {
        // The end of the file reads as a non-zero byte.
        const int c = reader.Next();
        if (c == 0) {
          stored[taken] = '\0';
          break;
        }
        if (c < 0 && reader.Failed()) {
          messages.Post(MSG_ERROR, text::kReadError, name);
          return false;
        }
        if (taken == big::kMaxNameLength) {
          messages.Post(MSG_ERROR, text::kNameTooLong, i, name);
          return false;
        }
        stored[taken++] = static_cast<char>(c);
      }
      entries.Append(entry);
    }
    disk.Trust(entries.Size(), reader.Position());
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryForDirectory, name);
    return false;
  }
  return true;
}

std::int32_t Directory::Size() const {
  const std::int64_t size = big::kHeaderSize + big::kDirectoryTrailer + entries.RecordBytes();
  return static_cast<std::int32_t>(std::min(size, big::kMaxFileLength));
}

void Directory::SetBlock(std::size_t index, std::int32_t offset, std::int32_t size) {
  entries.SetBlock(index, offset, size);
  disk.MarkStale(index);
}

void Directory::SetName(std::size_t index, const char* name) {
  const std::size_t length = std::strlen(entries[index].name);
  const std::int64_t at = entries[index].dirPos;
  entries.SetName(index, name);
  if (std::strlen(name) == length) {
    disk.MarkRenamed(index);
  } else {
    disk.KeepFirst(index, at);
  }
}

void Directory::Erase(const std::vector<bool>& drop) {
  const auto first = static_cast<std::size_t>(std::find(drop.begin(), drop.end(), true) - drop.begin());
  if (first >= entries.Size()) return;
  const std::int64_t at = entries[first].dirPos;
  entries.Erase(drop);
  disk.KeepFirst(first, at);
}

bool Directory::KnowPacking(const File& file, const std::vector<std::uint32_t>& indexes) {
  std::vector<std::uint32_t> unknown;
  for (const std::uint32_t i : indexes) {
    if (entries[i].unpackedSize == kPackingUnknown) unknown.push_back(i);
  }
  return ReadPacking(file, unknown);
}

bool Directory::KnowPacking(const File& file, std::size_t first, std::size_t count) {
  const std::size_t end = first + std::min(count, entries.Size() - std::min(first, entries.Size()));
  std::size_t missing = 0;
  for (std::size_t i = first; i < end; ++i) missing += entries[i].unpackedSize == kPackingUnknown ? 1 : 0;
  std::vector<std::uint32_t> unknown;
  unknown.reserve(missing);
  for (std::size_t i = first; i < end; ++i) {
    if (entries[i].unpackedSize == kPackingUnknown) unknown.push_back(static_cast<std::uint32_t>(i));
  }
  return ReadPacking(file, unknown);
}

bool Directory::ReadPacking(const File& file, const std::vector<std::uint32_t>& unknown) {
  if (unknown.empty()) return true;
  // Whether each entry is packed is in its first bytes: one read for many
  // entries where they lie close together, not one each.
  std::vector<std::int32_t> unpackedSizes;
  if (!ProbePackedSizes(file, entries.All(), unknown, unpackedSizes)) return false;
  for (std::size_t k = 0; k < unknown.size(); ++k) entries.SetUnpackedSize(unknown[k], unpackedSizes[k]);
  return true;
}

void Directory::Clear() {
  entries.Clear();
  disk = DiskDirectory();
}

}  // namespace hoardex
