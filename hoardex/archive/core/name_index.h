// Entry lookup by name without regard to ASCII case, in constant time on
// average: an open-addressing table of table indexes, hashed by the folded
// name. The names themselves stay in the entries; the table holds 4 bytes
// per slot, so it costs far less than the directory it indexes.
#ifndef HOARDEX_ARCHIVE_CORE_NAME_INDEX_H
#define HOARDEX_ARCHIVE_CORE_NAME_INDEX_H

#include <cstdint>
#include <span>
#include <vector>

namespace hoardex {

struct DirEntry;

class NameIndex {
 public:
  void Clear();
  // Indexes every entry; among equal names the first in the table wins.
  void Build(std::span<const DirEntry> entries);
  // Indexes the last entry of the table, unless an earlier one has its name.
  void AddLast(std::span<const DirEntry> entries);
  // The first entry whose name equals name without regard to case, or -1.
  std::int32_t Find(std::span<const DirEntry> entries, const char* name) const;

 private:
  void Insert(std::span<const DirEntry> entries, std::int32_t index);
  std::vector<std::int32_t> slots_;  // index + 1, or 0 for an empty slot
  std::size_t used_ = 0;
};

}  // namespace hoardex

#endif
