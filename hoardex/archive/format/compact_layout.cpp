#include "hoardex/archive/format/compact_layout.h"

#include "hoardex/archive/format/name_order.h"

namespace hoardex {

std::int64_t LayOutCompactly(std::span<const DirEntry> entries, std::int64_t directorySize,
                             CompactLayout* layout) {
  const std::int64_t start = big::PadTo16(directorySize);
  if (layout != nullptr) {
    layout->order = SelectionSortOrder(entries);
    layout->offsets.resize(layout->order.size());
    std::int64_t position = start;
    for (std::size_t k = 0; k < layout->order.size(); ++k) {
      position = big::PadTo16(position);
      layout->offsets[k] = position;
      position += entries[layout->order[k]].size;
    }
    return position;
  }
  // Every block but the last is followed by padding to a multiple of 16, so
  // only which block is last depends on the order: the one with the
  // greatest name.
  std::int64_t position = start;
  std::size_t last = 0, ties = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    position += big::PadTo16(entries[i].size);
    const int order = CompareNames(entries[i].name, entries[last].name);
    if (order > 0) {
      last = i;
      ties = 0;
    } else if (order == 0 && i != last) {
      ++ties;
    }
  }
  // Among equal greatest names, which ends last is the sort's business.
  if (ties > 0) last = SelectionSortOrder(entries).back();
  if (!entries.empty()) position -= big::PadTo16(entries[last].size) - entries[last].size;
  return position;
}

}  // namespace hoardex
