// One reading of an archive's directory, as a window lists it: names,
// places and stored sizes, in the directory's order (a member's row is its
// index in the engine). Made once on the worker, then shared read-only.
#ifndef HOARDEX_BROWSER_SNAPSHOT_H
#define HOARDEX_BROWSER_SNAPSHOT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hoardex/archive/api/member.h"

namespace hoardex::browser {

class Snapshot {
 public:
  // The members as the engine lists them; unpackedSize -1 where unknown.
  void Assign(const std::vector<Member>& members);
  void Add(const Member& member);

  std::int32_t Count() const { return static_cast<std::int32_t>(rows_.size()); }
  std::string_view Name(std::int32_t index) const {
    const Row& row = rows_[static_cast<std::size_t>(index)];
    return std::string_view(names_).substr(row.nameAt, row.nameLength);
  }
  const char* NameData(std::int32_t index) const { return names_.data() + rows_[static_cast<std::size_t>(index)].nameAt; }
  // Every name, each followed by '\0', in row order: NameData points into it.
  std::string_view AllNames() const { return names_; }
  std::int32_t Offset(std::int32_t index) const { return rows_[static_cast<std::size_t>(index)].offset; }
  std::int32_t Stored(std::int32_t index) const { return rows_[static_cast<std::size_t>(index)].size; }
  // The packed flags the listing already knew (-1: not yet), in row order.
  const std::vector<std::int32_t>& KnownUnpacked() const { return unpacked_; }
  std::int64_t StoredBytes() const { return storedBytes_; }
  // Whether both list the same members at the same places: what an
  // operation by index checks before it changes anything.
  bool SameDirectory(const std::vector<Member>& members) const;

 private:
  struct Row {
    std::int32_t offset;
    std::int32_t size;
    std::uint32_t nameAt;
    std::uint32_t nameLength;
  };
  std::vector<Row> rows_;
  std::vector<std::int32_t> unpacked_;
  std::string names_;  // every name, each followed by '\0'
  std::int64_t storedBytes_ = 0;
};

}  // namespace hoardex::browser

#endif
