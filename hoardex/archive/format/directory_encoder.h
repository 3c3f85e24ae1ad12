// The one writer of directory records: every command that writes a
// directory (the rewrite after a change, a rebuild, a folder added to a new
// archive) encodes its records here, byte for byte as the format lays them
// out, with the closing zeros and the padding.
#ifndef HOARDEX_ARCHIVE_FORMAT_DIRECTORY_ENCODER_H
#define HOARDEX_ARCHIVE_FORMAT_DIRECTORY_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/platform/large_pages.h"

namespace hoardex {

class DirectoryEncoder {
 public:

  // Records that stand in the file from position on. With header set, the
  // bytes start at 0 with room for the header, and the records follow it.
  explicit DirectoryEncoder(std::int64_t position, bool header = false);

  // Room for this many bytes in all; may throw std::bad_alloc.
  void Reserve(std::int64_t bytes);
  // Appends a record; returns its position in the file. May throw
  // std::bad_alloc.
  std::int64_t Add(std::int32_t offset, std::int32_t size, const char* name);
  // Where the next record would stand.
  std::int64_t End() const { return position_ + static_cast<std::int64_t>(bytes_.size()); }
  // Whether a record of that name still fits below limit.
  bool Fits(const char* name, std::int64_t limit) const;
  // Fills the header's 16 bytes (with header set).
  void SetHeader(std::int32_t archiveSize, std::int32_t entryCount, std::int32_t directorySize);
  // Closes the directory: the three zero bytes, then zeros up to padded.
  // False, with nothing added, when they do not fit below padded.
  bool Finish(std::int64_t padded);

  // The file position of Bytes()[0].
  std::int64_t Position() const { return position_; }
  const platform::LargeBytes& Bytes() const { return bytes_; }
  platform::LargeBytes& Bytes() { return bytes_; }

 private:
  std::int64_t position_;
  platform::LargeBytes bytes_;
};

}  // namespace hoardex

#endif
