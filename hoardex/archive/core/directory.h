// The directory of an open archive: its entries with their lookups, what of
// them is on disk, and the packed flags, read from the members' first bytes
// only when asked.
#ifndef HOARDEX_ARCHIVE_CORE_DIRECTORY_H
#define HOARDEX_ARCHIVE_CORE_DIRECTORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hoardex/archive/core/disk_directory.h"
#include "hoardex/archive/core/entry_table.h"
#include "hoardex/messages/msgnode.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

struct Directory {
  EntryTable entries;
  DiskDirectory disk;

  // Reads entryCount records of stream (length bytes long) into entries;
  // name is the file named in messages; changing: entries may be added
  // before the archive closes. Packed flags stay unknown. directoryEnd is
  // where the header says the directory ends, a hint that only sizes the
  // first read.
  bool Read(const platform::File& stream, std::int64_t length, std::int32_t entryCount, std::int64_t directoryEnd,
            const char* name, bool changing, MsgNode& messages);
  // 16 + sum of (9 + name length) + 3.
  std::int32_t Size() const;
  // Moves an entry's block in memory, keeping the lookups and the on-disk
  // bookkeeping in step.
  void SetBlock(std::size_t index, std::int32_t offset, std::int32_t size);
  // Renames an entry, and drops the entries whose flag is set, likewise.
  // Records before the first one changed stay trusted, and a record renamed
  // to a name of the same length is rewritten alone. May throw
  // std::bad_alloc, and then changes nothing.
  void SetName(std::size_t index, const char* name);
  void Erase(const std::vector<bool>& drop);
  // Reads the packed flags of the entries named that are not known yet,
  // together; false after a read error.
  bool KnowPacking(const platform::File& file, const std::vector<std::uint32_t>& indexes);
  // The same for entries [first, first + count).
  bool KnowPacking(const platform::File& file, std::size_t first, std::size_t count);
  void Clear();

 private:
  // Reads the packed flags of exactly these entries.
  bool ReadPacking(const platform::File& file, const std::vector<std::uint32_t>& unknown);
};

}  // namespace hoardex

#endif
