// The on-disk layout of a BIG archive, described once.
//
//   header (16 bytes)  "BIGF" | archiveSize (LE as written here, read by rule)
//                      | entryCount (BE) | directorySize (BE)
//   directory          entryCount records: offset (BE) | size (BE) | name\0
//                      then 3 zero bytes and zero padding to a multiple of 16
//   data area          each entry's `size` bytes at `offset`
//
// All integers are 32-bit two's complement; sums of them are taken in 64 bits.
#ifndef HOARDEX_ARCHIVE_FORMAT_BIG_FORMAT_H
#define HOARDEX_ARCHIVE_FORMAT_BIG_FORMAT_H

#include <cstdint>
#include <cstring>
#include <limits>

namespace hoardex {
namespace big {

inline constexpr int kHeaderSize = 16;
inline constexpr int kMagicOffset = 0;
inline constexpr int kArchiveSizeOffset = 4;
inline constexpr int kEntryCountOffset = 8;
inline constexpr int kDirectorySizeOffset = 12;
inline constexpr char kMagic[4] = {'B', 'I', 'G', 'F'};

// A record is offset, size, then the name and its zero byte.
inline constexpr int kRecordFixedSize = 8;
inline constexpr int kRecordOverhead = 9;
inline constexpr int kMaxNameLength = 259;
inline constexpr int kNameFieldSize = kMaxNameLength + 1;

// Sizes and offsets are signed 32-bit: no archive, and no member, may reach
// 2 GiB.
inline constexpr std::int64_t kMaxFileLength = std::numeric_limits<std::int32_t>::max();
// The zero bytes that close the directory.
inline constexpr int kDirectoryTrailer = 3;
inline constexpr int kAlignment = 16;

// Data of this length or more is never packed, neither a member nor a whole
// archive packed back (15 x 1,048,576 bytes).
inline constexpr std::int32_t kPackingLimit = 15728640;

// Entry data at least this long may be a packed block.
inline constexpr int kPackedProbeSize = 8;

inline std::int32_t ReadBE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}
inline std::int32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[1]} << 8) | std::uint32_t{p[0]});
}
inline void WriteBE32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void WriteLE32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The fixed start of a directory record: offset, then size, big-endian.
inline void EncodeRecordNumbers(std::uint8_t* out, std::int32_t offset, std::int32_t size) {
  WriteBE32(out, offset);
  WriteBE32(out + 4, size);
}

// archiveSize is little-endian when it matches the real length, else big-endian.
inline std::int32_t DecodeArchiveSize(const std::uint8_t* field, std::int64_t fileLength) {
  const std::int32_t little = ReadLE32(field);
  return little == fileLength ? little : ReadBE32(field);
}

// The value rounded up to the next multiple of 16.
inline std::int64_t PadTo16(std::int64_t value) {
  return (value + kAlignment - 1) / kAlignment * kAlignment;
}

// Fills 16 header bytes.
inline void EncodeHeader(std::uint8_t* out, std::int32_t archiveSize, std::int32_t entryCount,
                         std::int32_t directorySize) {
  std::memcpy(out + kMagicOffset, kMagic, 4);
  WriteLE32(out + kArchiveSizeOffset, archiveSize);
  WriteBE32(out + kEntryCountOffset, entryCount);
  WriteBE32(out + kDirectorySizeOffset, directorySize);
}

}  // namespace big

// An entry's unpackedSize before its first bytes were read.
inline constexpr std::int32_t kPackingUnknown = -1;

// One directory entry, copied by value. Its name is not part of it: the
// table holding it keeps the name (once, at its length), and whoever makes
// an entry to append keeps the name alive until it is appended.
struct DirEntry {
  std::int32_t offset = 0;        // first data byte; 0 = new, not yet placed
  std::int32_t size = 0;          // bytes stored (the packed length when packed)
  std::int32_t unpackedSize = 0;  // > 0 when the stored data is a packed block; kPackingUnknown
  std::int32_t dirPos = 0;        // file position of the directory record; 0 = not on disk
  const char* name = "";          // zero-terminated, at most 259 characters

  // Added in memory and not written yet: no place in the file, no record.
  bool IsNew() const { return offset == 0 && dirPos == 0; }
};

// Bytes of an entry's directory record: offset, size, name and its zero byte.
inline std::int64_t RecordSize(const DirEntry& entry) {
  return big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(entry.name));
}

}  // namespace hoardex

#endif
