/*
 * Finds names by linear probing over a power-of-two array of slots. The slots hold only indexes,
 * so each call that takes entries must be given the table the slots were filled from, in the same
 * order; names are read through it to settle a match. Building and appending share one insertion,
 * which keeps the earliest of equal names.
 */
#include "hoardex/archive/core/name_index.h"

#include "hoardex/archive/format/big_format.h"
#include "hoardex/archive/format/name_order.h"

namespace hoardex {

namespace {

std::uint64_t FoldedHash(const char* name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (; *name != '\0'; ++name) {
    // Folding here lets spellings that differ only in ASCII case start at the same slot.
    hash ^= static_cast<std::uint64_t>(FoldAscii(static_cast<unsigned char>(*name)));
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 29);
}

}  // namespace

void NameIndex::Clear() {
  slots_.clear();
  used_ = 0;
}

void NameIndex::Build(std::span<const DirEntry> entries) {
  // Seven entries need 2 * 7 + 2 = 16 slots and keep 16; eight need 18 and get 32.
  std::size_t size = 16;
  while (size < 2 * entries.size() + 2) size *= 2;
  slots_.assign(size, 0);
  used_ = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) Insert(entries, static_cast<std::int32_t>(i));
}

void NameIndex::AddLast(std::span<const DirEntry> entries) {
  // Keep the table at most half full so probe runs stay short.
  if (2 * (used_ + 1) > slots_.size()) {
    // Build takes in the last entry too, and gives a cleared table its first slots.
    Build(entries);
    return;
  }
  Insert(entries, static_cast<std::int32_t>(entries.size() - 1));
}

void NameIndex::Insert(std::span<const DirEntry> entries, std::int32_t index) {
  const char* name = entries[static_cast<std::size_t>(index)].name;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = FoldedHash(name) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0) {
      slots_[slot] = index + 1;
      ++used_;
      return;
    }
    if (NamesEqualIgnoringCase(entries[static_cast<std::size_t>(slots_[slot] - 1)].name, name)) return;
  }
}

std::int32_t NameIndex::Find(std::span<const DirEntry> entries, const char* name) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = FoldedHash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::int32_t index = slots_[slot] - 1;
    if (NamesEqualIgnoringCase(entries[static_cast<std::size_t>(index)].name, name)) return index;
  }
  return -1;
}

}  // namespace hoardex
