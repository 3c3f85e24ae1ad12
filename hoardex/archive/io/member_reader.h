// Reads members' stored bytes for extraction and tests, in bounded memory:
// through a window of consecutive file bytes that is read in large pieces
// while the blocks asked for follow one another in the file, and only what
// is asked for when they jump about.
#ifndef HOARDEX_ARCHIVE_IO_MEMBER_READER_H
#define HOARDEX_ARCHIVE_IO_MEMBER_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

// The most the decoder can read of a packed block that declares declared
// bytes before it either has them all and meets its stop command, or fails
// (a literal run of 4 bytes costs 5: the worst rate of any command). A
// block cut to this length decodes exactly as the whole block does.
inline constexpr std::int64_t PackedReadLength(std::int64_t declared) { return 10 + declared + (declared + 3) / 4; }

// The packed length each entry announces (PackedSize of its first bytes; 0
// for plain data and entries shorter than kPackedProbeSize), read in file
// order: entries close together are read in one piece, far ones alone. False
// after a read error.
bool ProbePackedSizes(const platform::File& file, const std::vector<DirEntry>& entries,
                      std::vector<std::int32_t>& unpackedSizes);

class BlockReader {
 public:
  // Pieces of plain data are at most this long.
  static constexpr std::size_t kWindow = std::size_t{4} << 20;

  BlockReader(const platform::File& file, std::int64_t fileLength) : file_(file), length_(fileLength) {}

  // count bytes at offset in one piece, valid until the next call; null
  // after a read error. May throw std::bad_alloc for a piece larger than
  // the window.
  const std::uint8_t* Get(std::int64_t offset, std::size_t count);

  // Hands the bytes at offset to piece(data, count) in order, in pieces of
  // at most kWindow bytes. False after a read error (readFailed set) or
  // when piece returns false.
  template <typename Piece>
  bool Stream(std::int64_t offset, std::int64_t count, bool& readFailed, Piece&& piece) {
    readFailed = false;
    while (count > 0) {
      const std::size_t n = count < static_cast<std::int64_t>(kWindow) ? static_cast<std::size_t>(count) : kWindow;
      const std::uint8_t* data = Get(offset, n);
      if (data == nullptr) {
        readFailed = true;
        return false;
      }
      if (!piece(data, n)) return false;
      offset += static_cast<std::int64_t>(n);
      count -= static_cast<std::int64_t>(n);
    }
    return true;
  }

  // The data of a packed member unpacked into output (resized to its
  // declared length): Ok, Unreadable, or Damaged when it does not decode to
  // exactly that length.
  enum class Unpacked { Ok, Unreadable, Damaged };
  Unpacked Unpack(const DirEntry& entry, std::vector<std::uint8_t>& output);

 private:
  const platform::File& file_;
  std::int64_t length_;
  std::vector<std::uint8_t> window_;
  std::int64_t start_ = 0;  // the file bytes [start_, start_ + filled_) are in window_
  std::size_t filled_ = 0;
};

}  // namespace hoardex

#endif
