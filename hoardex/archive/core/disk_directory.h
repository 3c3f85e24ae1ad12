// What of the directory is on disk, so that a rewrite writes only what
// differs from it, and the state of the header's size field while a change
// is under way.
//
// Records 0 to count - 1 are trusted to be on disk exactly as a full rewrite
// would write them, ending at recordsEnd, except the stale ones, which are
// as long as on disk but hold another offset, size or name. A write that
// touches trusted records makes the next rewrite a full one.
#ifndef HOARDEX_ARCHIVE_CORE_DISK_DIRECTORY_H
#define HOARDEX_ARCHIVE_CORE_DISK_DIRECTORY_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "hoardex/archive/core/entry_table.h"
#include "hoardex/archive/format/big_format.h"

namespace hoardex {

class DiskDirectory {
 public:
  // Records 0 to count - 1 are on disk, ending at recordsEnd, under a header
  // that states the file's length (after an open or a complete rewrite).
  void Trust(std::size_t count, std::int64_t recordsEnd);
  // Nothing is on disk that a rewrite could keep.
  void Forget() { Trust(0, big::kHeaderSize); }
  // Bytes in [begin, end) are about to be written.
  void NoteWrite(std::int64_t begin, std::int64_t end);
  // The entry's offset or size changed in memory.
  void MarkStale(std::size_t index);
  // The entry's name changed in memory to one of the same length.
  void MarkRenamed(std::size_t index);
  // Only records 0 to count - 1 are still as on disk, and record count
  // began at end (its old position); the others moved or changed length.
  void KeepFirst(std::size_t count, std::int64_t end);
  // The table was cut back to count entries; when that drops trusted
  // records, the next rewrite is a full one.
  void Shrink(std::size_t count);

  std::size_t TrustedRecords() const { return records_; }
  // The entry's record is on disk with its offset and size as they are.
  bool Holds(std::size_t index) const;
  std::int64_t TrustedEnd() const { return recordsEnd_; }

  // The writes that bring the directory on disk in line with entries: the
  // stale records, then one run from the end of the trusted
  // records to padded (the records behind them, the three closing zeros and
  // the padding). Sets the dirPos of every record it writes. nullopt when the
  // records and the closing zeros would not fit below padded; throws
  // std::bad_alloc when memory runs out.
  struct Write {
    std::int64_t position;
    std::vector<std::uint8_t> bytes;
  };
  struct Plan {
    std::vector<Write> writes;
    std::int64_t recordsEnd;
  };
  std::optional<Plan> PlanRewrite(EntryTable& entries, std::int64_t padded) const;
  // Where those writes will fall, header included, as {position, length}.
  std::vector<std::pair<std::int64_t, std::int64_t>> Overwrites(const EntryTable& entries, std::int64_t padded) const;

  // The header's size field holds 0 while the file may be longer than the
  // length it stated; the old four bytes are kept to put back if the file
  // is cut back to that length.
  bool SizeFieldCleared() const { return sizeFieldCleared_; }
  void SizeFieldWasCleared(const std::uint8_t (&saved)[4], std::int64_t length);
  // The bytes to put back after the file was cut back to length, or null.
  const std::uint8_t* SizeFieldAt(std::int64_t length) const;
  void SizeFieldRestored() { sizeFieldCleared_ = false; }

 private:
  std::size_t records_ = 0;
  std::int64_t recordsEnd_ = big::kHeaderSize;
  std::vector<std::size_t> stale_;
  std::vector<std::size_t> renamed_;  // stale in their names as well
  bool sizeFieldCleared_ = false;
  std::uint8_t sizeField_[4] = {};
  std::int64_t sizeFieldLength_ = 0;
};

}  // namespace hoardex

#endif
