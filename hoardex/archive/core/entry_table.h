// The in-memory directory: the entries in table order, and the two lookups
// kept in step with them (names, and where the blocks lie). The lookups are
// built on first use, so listing and exporting never pay for them.
#ifndef HOARDEX_ARCHIVE_CORE_ENTRY_TABLE_H
#define HOARDEX_ARCHIVE_CORE_ENTRY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "hoardex/archive/core/block_index.h"
#include "hoardex/archive/core/name_index.h"
#include "hoardex/archive/core/name_store.h"
#include "hoardex/archive/format/big_format.h"

namespace hoardex {

class EntryTable {
 public:
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const DirEntry& operator[](std::size_t index) const { return entries_[index]; }
  const std::vector<DirEntry>& All() const { return entries_; }

  // Room for count entries; may throw std::bad_alloc.
  void Reserve(std::size_t count) { entries_.reserve(count); }
  void Clear();
  // Keeps a copy of the entry's name. May throw std::bad_alloc, and then
  // appends nothing.
  void Append(const DirEntry& entry);
  // Keeps names as they were read: the block stays until Clear. May throw
  // std::bad_alloc, and then keeps nothing.
  void AdoptNames(std::unique_ptr<char[]> block) { nameStore_.Adopt(std::move(block)); }
  // Appends an entry whose name lies in an adopted block, without a copy.
  // May throw std::bad_alloc, and then appends nothing.
  void AppendKept(const DirEntry& entry);
  void PopBack();

  // Changes of one entry. Only these may move a block or rename an entry,
  // so the lookups stay true. None of them throws.
  void SetBlock(std::size_t index, std::int32_t offset, std::int32_t size);
  void SetUnpackedSize(std::size_t index, std::int32_t unpackedSize) { entries_[index].unpackedSize = unpackedSize; }
  void SetDirPos(std::size_t index, std::int32_t dirPos) { entries_[index].dirPos = dirPos; }
  void Restore(std::size_t index, const DirEntry& saved);
  // Gives an entry another name (a copy of it). May throw std::bad_alloc,
  // and then changes nothing.
  void SetName(std::size_t index, const char* name);
  // Drops the entries whose flag is set, keeping the order of the others.
  void Erase(const std::vector<bool>& drop);
  // Makes the table hold exactly these entries, taken from All() earlier:
  // their names are the table's own. May throw std::bad_alloc.
  void Assign(const std::vector<DirEntry>& all);
  // Puts the entries in the given order: position k takes the entry that was
  // at order[k]. May throw std::bad_alloc, and then changes nothing.
  void Reorder(const std::vector<std::size_t>& order);

  // First entry whose name equals name without regard to ASCII case, or -1.
  std::int32_t Find(const char* name);
  // How many names hold a '/': counted when first asked, kept after.
  std::size_t SlashNames();
  // May throw std::bad_alloc while it is built.
  BlockIndex& Blocks();
  // BlockIndex::Lowest, from the index when it is built, else by a look at
  // every entry (which a change that moves no block needs no more than).
  bool LowestBlock(std::int64_t limit, std::size_t& index);
  // BlockIndex::ForEachAt and ForEachOverlap, the first few times by a look
  // at every entry, from the index after (which they then build: it may
  // throw std::bad_alloc).
  void ForEachBlockAt(std::int64_t offset, const std::function<void(std::size_t)>& fn);
  void ForEachBlockOverlap(std::int64_t begin, std::int64_t end,
                           const std::function<void(std::int64_t, std::int64_t)>& fn);
  // Sum over the entries of 9 + name length: the records' bytes.
  std::int64_t RecordBytes() const { return recordBytes_; }

 private:
  // Runs an update of the block index; when memory runs out, drops the index.
  template <typename Update>
  void DropBlocksIfShort(Update update);

  std::vector<DirEntry> entries_;
  // Every name an entry points at; names of entries dropped stay until Clear.
  NameStore nameStore_;
  std::int64_t recordBytes_ = 0;
  NameIndex names_;
  BlockIndex blocks_;
  bool namesReady_ = false;
  // Lookups made by looking at every entry: a few cost less than an index.
  int namesScanned_ = 0;
  int blocksScanned_ = 0;
  bool blocksReady_ = false;
  std::size_t slashNames_ = 0;
  bool slashesReady_ = false;
};

}  // namespace hoardex

#endif
