// The one reader of members' bytes, for every command that reads them out
// (export, extraction, test, rebuild, reading into memory) and for the
// directory itself. Bytes pass through a window of consecutive file bytes,
// read in large pieces while the blocks asked for follow one another and
// only what is asked for when they jump about; a packed member is unpacked
// on the way, in pieces. Neither the stored bytes nor the unpacked ones of a
// member are ever held whole: memory stays bounded whatever the member.
#ifndef HOARDEX_ARCHIVE_IO_MEMBER_READER_H
#define HOARDEX_ARCHIVE_IO_MEMBER_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

// The most the decoder can read of a packed block that declares declared
// bytes before it either has them all and meets its stop command, or fails
// (a literal run of 4 bytes costs 5: the worst rate of any command). A
// block cut to this length decodes exactly as the whole block does.
inline constexpr std::int64_t PackedReadLength(std::int64_t declared) { return 10 + declared + (declared + 3) / 4; }

// The packed length that each entry indexes names announces (PackedSize of
// its first bytes; 0 for plain data and entries shorter than
// kPackedProbeSize), into unpackedSizes in the same order, read in file
// order: entries close together are read in one piece, far ones alone.
// False after a read error.
bool ProbePackedSizes(const platform::File& file, std::span<const DirEntry> entries,
                      const std::vector<std::uint32_t>& indexes, std::vector<std::int32_t>& unpackedSizes);

// Where a member's bytes go, piece by piece, in order. Take returns false to
// stop the read (the receiver knows why: its own write failed, it has all it
// wants, or the work was cancelled).
class MemberSink {
 public:
  virtual ~MemberSink() = default;
  virtual bool Take(const std::uint8_t* data, std::size_t count) = 0;
};

enum class MemberRead {
  Done,
  ReadFailed,  // the archive could not be read
  Stopped,     // the sink returned false
  Damaged,     // a packed member that does not unpack to its declared length
  NoMemory,
};

class MemberReader {
 public:
  // The windows of the commands: exports read in pieces of a megabyte,
  // bulk reads (extraction, test) in larger ones, the directory in small
  // ones.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  static constexpr std::size_t kBulk = std::size_t{4} << 20;
  static constexpr std::size_t kDirectoryPiece = std::size_t{64} << 10;

  MemberReader(const platform::File& file, std::int64_t fileLength, std::size_t window = kBulk)
      : file_(file), length_(fileLength), windowSize_(window) {}

  // count bytes at offset in one piece, valid until the next call; null
  // after a read error (the end of the file included). May throw
  // std::bad_alloc for a piece larger than the window. Reading ahead stops
  // at fileLength.
  const std::uint8_t* Get(std::int64_t offset, std::size_t count);

  // The stored bytes [offset, offset + count) handed to sink in pieces of at
  // most the window.
  MemberRead Stream(std::int64_t offset, std::int64_t count, MemberSink& sink);

  // The member entry describes, handed to sink from its first byte: unpacked
  // when entry.unpackedSize > 0, as stored otherwise. unpacking, when given,
  // is called once for a packed member, after its first bytes were read and
  // before they are decoded. Never throws.
  MemberRead Read(const DirEntry& entry, MemberSink& sink, const std::function<void()>& unpacking = {});

 private:
  const platform::File& file_;
  std::int64_t length_;
  std::size_t windowSize_;
  std::vector<std::uint8_t> window_;
  std::int64_t start_ = 0;  // the file bytes [start_, start_ + filled_) are in window_
  std::size_t filled_ = 0;
};

// A sink made of a callable bool(const std::uint8_t*, std::size_t).
template <typename Fn>
class SinkOf final : public MemberSink {
 public:
  explicit SinkOf(Fn take) : take_(std::move(take)) {}
  bool Take(const std::uint8_t* data, std::size_t count) override { return take_(data, count); }

 private:
  Fn take_;
};

}  // namespace hoardex

#endif
