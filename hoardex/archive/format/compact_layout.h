// The one description of the compact layout that a rebuild gives, and that a
// folder added to a new archive gets at once: the header and the directory,
// then the blocks in name order (SelectionSortOrder), each starting on a
// multiple of 16, with nothing between them but that alignment. The test
// says what it would reclaim from the same description.
#ifndef HOARDEX_ARCHIVE_FORMAT_COMPACT_LAYOUT_H
#define HOARDEX_ARCHIVE_FORMAT_COMPACT_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hoardex/archive/format/big_format.h"

namespace hoardex {

struct CompactLayout {
  std::vector<std::size_t> order;     // the table index of the k-th block
  std::vector<std::int64_t> offsets;  // where the k-th block starts
};

// The length of the file the compact layout of entries (their names and
// sizes) gives, with a directory of directorySize bytes (16, the records and
// the 3 closing zeros). layout, when given, gets the order and the offsets;
// without it, nothing is sorted and the answer costs linear time.
std::int64_t LayOutCompactly(std::span<const DirEntry> entries, std::int64_t directorySize,
                             CompactLayout* layout = nullptr);

}  // namespace hoardex

#endif
