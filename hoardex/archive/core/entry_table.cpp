#include "hoardex/archive/core/entry_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "hoardex/archive/format/name_order.h"

namespace hoardex {

namespace {

// Lookups made by looking at every entry before an index is built: one
// command asks a question or two, for which building it would cost more.
constexpr int kScansBeforeIndex = 4;

}  // namespace

template <typename Update>
void EntryTable::DropBlocksIfShort(Update update) {
  if (!blocksReady_) return;
  try {
    update();
  } catch (const std::bad_alloc&) {
    // Built again when next needed: a change of an entry never fails for
    // want of memory, it only makes the next lookup slower.
    blocks_.Clear();
    blocksReady_ = false;
  }
}

void EntryTable::Clear() {
  entries_.clear();
  nameStore_.Clear();
  recordBytes_ = 0;
  names_.Clear();
  blocks_.Clear();
  namesReady_ = blocksReady_ = slashesReady_ = false;
}

namespace {

bool HoldsSlash(const DirEntry& entry) { return std::strchr(entry.name, '/') != nullptr; }

}  // namespace

void EntryTable::Append(const DirEntry& entry) {
  DirEntry kept = entry;
  kept.name = nameStore_.Keep(entry.name);
  AppendKept(kept);
}

void EntryTable::AppendKept(const DirEntry& kept) {
  entries_.push_back(kept);
  recordBytes_ += RecordSize(kept);
  if (slashesReady_ && HoldsSlash(kept)) ++slashNames_;
  // A lookup that cannot grow is dropped and built again when next needed.
  DropBlocksIfShort([&] { blocks_.Resize(entries_.size()); });
  try {
    if (namesReady_) names_.AddLast(entries_);
  } catch (const std::bad_alloc&) {
    names_.Clear();
    namesReady_ = false;
  }
}

void EntryTable::PopBack() {
  recordBytes_ -= RecordSize(entries_.back());
  if (slashesReady_ && HoldsSlash(entries_.back())) --slashNames_;
  entries_.pop_back();
  DropBlocksIfShort([&] { blocks_.Resize(entries_.size()); });
  // Rare (a failed import): the name lookup is simply built again when needed.
  names_.Clear();
  namesReady_ = false;
}

void EntryTable::SetBlock(std::size_t index, std::int32_t offset, std::int32_t size) {
  entries_[index].offset = offset;
  entries_[index].size = size;
  DropBlocksIfShort([&] { blocks_.Place(index, offset, size); });
}

void EntryTable::Restore(std::size_t index, const DirEntry& saved) {
  const DirEntry& now = entries_[index];
  if (saved.offset != now.offset || saved.size != now.size) {
    if (saved.IsNew()) {
      // Back to no place at all: the block index cannot express that for one
      // entry, so it is built again when needed.
      blocks_.Clear();
      blocksReady_ = false;
    } else {
      DropBlocksIfShort([&] { blocks_.Place(index, saved.offset, saved.size); });
    }
  }
  entries_[index] = saved;
}

void EntryTable::Reorder(const std::vector<std::size_t>& order) {
  // One cycle of the permutation at a time, so no second copy of the
  // directory is needed.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    const DirEntry first = entries_[start];
    std::size_t k = start;
    while (order[k] != start) {
      entries_[k] = entries_[order[k]];
      placed[k] = true;
      k = order[k];
    }
    entries_[k] = first;
    placed[k] = true;
  }
  names_.Clear();
  blocks_.Clear();
  namesReady_ = blocksReady_ = false;
}

void EntryTable::SetName(std::size_t index, const char* name) {
  const char* kept = nameStore_.Keep(name);
  recordBytes_ -= RecordSize(entries_[index]);
  slashesReady_ = false;
  entries_[index].name = kept;
  recordBytes_ += RecordSize(entries_[index]);
  names_.Clear();
  namesReady_ = false;
}

void EntryTable::Erase(const std::vector<bool>& drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (drop[i]) {
      recordBytes_ -= RecordSize(entries_[i]);
    } else {
      entries_[kept++] = entries_[i];
    }
  }
  entries_.resize(kept);
  names_.Clear();
  blocks_.Clear();
  namesReady_ = blocksReady_ = slashesReady_ = false;
}

void EntryTable::Assign(const std::vector<DirEntry>& all) {
  entries_ = all;
  recordBytes_ = 0;
  for (const DirEntry& entry : entries_) recordBytes_ += RecordSize(entry);
  names_.Clear();
  blocks_.Clear();
  namesReady_ = blocksReady_ = slashesReady_ = false;
}

std::int32_t EntryTable::Find(const char* name) {
  if (!namesReady_ && namesScanned_ < kScansBeforeIndex) {
    ++namesScanned_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (NamesEqualIgnoringCase(entries_[i].name, name)) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  if (!namesReady_) {
    try {
      names_.Build(entries_);
      namesReady_ = true;
    } catch (const std::bad_alloc&) {
      // Short of memory the lookup is slower, never wrong.
      names_.Clear();
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (NamesEqualIgnoringCase(entries_[i].name, name)) return static_cast<std::int32_t>(i);
      }
      return -1;
    }
  }
  return names_.Find(entries_, name);
}

std::size_t EntryTable::SlashNames() {
  if (!slashesReady_) {
    slashNames_ = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), HoldsSlash));
    slashesReady_ = true;
  }
  return slashNames_;
}

bool EntryTable::LowestBlock(std::int64_t limit, std::size_t& index) {
  if (blocksReady_) return blocks_.Lowest(limit, index);
  bool found = false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const DirEntry& e = entries_[i];
    if (!e.IsNew() && e.offset < limit && (!found || e.offset < entries_[index].offset)) {
      index = i;
      found = true;
    }
  }
  return found;
}

void EntryTable::ForEachBlockAt(std::int64_t offset, const std::function<void(std::size_t)>& fn) {
  if (blocksReady_ || blocksScanned_ >= kScansBeforeIndex) {
    Blocks().ForEachAt(offset, fn);
    return;
  }
  ++blocksScanned_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].IsNew() && entries_[i].offset == offset) fn(i);
  }
}

void EntryTable::ForEachBlockOverlap(std::int64_t begin, std::int64_t end,
                                     const std::function<void(std::int64_t, std::int64_t)>& fn) {
  if (blocksReady_ || blocksScanned_ >= kScansBeforeIndex) {
    Blocks().ForEachOverlap(begin, end, fn);
    return;
  }
  ++blocksScanned_;
  for (const DirEntry& e : entries_) {
    const std::int64_t blockEnd = std::int64_t{e.offset} + e.size;
    if (!e.IsNew() && e.size > 0 && e.offset < end && blockEnd > begin) {
      fn(std::max<std::int64_t>(begin, e.offset), std::min(end, blockEnd));
    }
  }
}

BlockIndex& EntryTable::Blocks() {
  if (!blocksReady_) {
    // Throws std::bad_alloc, leaving the index to be built next time.
    blocks_.Reserve(std::min(entries_.capacity(), 2 * entries_.size() + 1024));
    // A new entry has no block until its data is written.
    blocks_.Build(entries_.size(), [&](std::size_t i) {
      const DirEntry& e = entries_[i];
      return e.IsNew() ? std::nullopt : std::optional(std::pair<std::int64_t, std::int64_t>(e.offset, e.size));
    });
    blocksReady_ = true;
  }
  return blocks_;
}

}  // namespace hoardex
