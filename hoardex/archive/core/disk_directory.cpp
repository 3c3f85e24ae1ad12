/*
 * Works out the writes that bring the directory on disk in line with the entry table without
 * writing unchanged records again. Trust sets the baseline, later change notices list single stale
 * records or cut the trusted run short, and PlanRewrite turns what is left into patches plus one
 * tail. Planning leaves this state alone, so Trust must follow with the plan's recordsEnd once the
 * writes are done.
 */
#include "hoardex/archive/core/disk_directory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hoardex/archive/format/directory_encoder.h"

namespace hoardex {

void DiskDirectory::Trust(std::size_t count, std::int64_t recordsEnd) {
  records_ = count;
  recordsEnd_ = recordsEnd;
  stale_.clear();
  renamed_.clear();
  sizeFieldCleared_ = false;
}

void DiskDirectory::NoteWrite(std::int64_t begin, std::int64_t end) {
  // Both ranges are half-open: a write that starts at recordsEnd_ touches no record, while [20,
  // 21) reaches into the first one.
  if (begin < recordsEnd_ && end > big::kHeaderSize) {
    records_ = 0;
    recordsEnd_ = big::kHeaderSize;
    stale_.clear();
    renamed_.clear();
  }
}

bool DiskDirectory::Holds(std::size_t index) const {
  return index < records_ && std::find(stale_.begin(), stale_.end(), index) == stale_.end();
}

void DiskDirectory::MarkStale(std::size_t index) {
  // Records past the trusted run need no mark, as the tail writes them anyway.
  if (index >= records_) return;
  try {
    stale_.push_back(index);
  } catch (const std::bad_alloc&) {
    Forget();  // a full rewrite needs no list
  }
}

void DiskDirectory::MarkRenamed(std::size_t index) {
  if (index >= records_) return;
  try {
    renamed_.push_back(index);
    // Both lists need the index: stale_ makes PlanRewrite visit the record, renamed_ makes it
    // write the name too.
    stale_.push_back(index);
  } catch (const std::bad_alloc&) {
    Forget();
  }
}

void DiskDirectory::KeepFirst(std::size_t count, std::int64_t end) {
  if (count >= records_) return;
  // With a ten-character name in record 0, a cut at record 1 gives end 16 + 9 + 10 = 35, where the
  // next tail starts.
  records_ = count;
  recordsEnd_ = end;
  std::erase_if(stale_, [&](std::size_t i) { return i >= count; });
  std::erase_if(renamed_, [&](std::size_t i) { return i >= count; });
}

void DiskDirectory::Shrink(std::size_t count) {
  // Where the kept records end is not known here; rewriting them all is
  // always right.
  if (count < records_) Forget();
}

std::optional<DiskDirectory::Plan> DiskDirectory::PlanRewrite(EntryTable& entries, std::int64_t padded) const {
  const std::size_t trusted = std::min(records_, entries.Size());
  Plan plan;
  for (const std::size_t i : stale_) {
    if (i >= trusted) continue;
    if (std::find(renamed_.begin(), renamed_.end(), i) != renamed_.end()) {
      DirectoryEncoder record(entries[i].dirPos);
      record.Add(entries[i].offset, entries[i].size, entries[i].name);
      plan.writes.push_back({record.Position(), std::move(record.Bytes())});
      continue;
    }
    // The name on disk still holds, so only the eight bytes of offset and size before it are
    // written.
    Write patch{entries[i].dirPos, std::vector<std::uint8_t>(big::kRecordFixedSize)};
    big::EncodeRecordNumbers(patch.bytes.data(), entries[i].offset, entries[i].size);
    plan.writes.push_back(std::move(patch));
  }

  DirectoryEncoder tail(recordsEnd_);
  tail.Reserve(padded - recordsEnd_);
  for (std::size_t i = trusted; i < entries.Size(); ++i) {
    const DirEntry& entry = entries[i];
    if (!tail.Fits(entry.name, padded)) return std::nullopt;
    entries.SetDirPos(i, static_cast<std::int32_t>(tail.Add(entry.offset, entry.size, entry.name)));
  }
  // Taken before the closing zeros go in, so that the next tail overwrites them with new records.
  plan.recordsEnd = tail.End();
  if (!tail.Finish(padded)) return std::nullopt;
  plan.writes.push_back({tail.Position(), std::move(tail.Bytes())});
  return plan;
}

std::vector<std::pair<std::int64_t, std::int64_t>> DiskDirectory::Overwrites(const EntryTable& entries,
                                                                            std::int64_t padded) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{0, big::kHeaderSize}};
  const std::size_t trusted = std::min(records_, entries.Size());
  for (const std::size_t i : stale_) {
    if (i >= trusted) continue;
    const bool renamed = std::find(renamed_.begin(), renamed_.end(), i) != renamed_.end();
    // Must cover what PlanRewrite writes: a record renamed to "c" takes 9 + 1 = 10 bytes, a moved
    // one 8.
    ranges.emplace_back(entries[i].dirPos,
                        renamed ? big::kRecordOverhead + std::strlen(entries[i].name) : big::kRecordFixedSize);
  }
  if (padded > recordsEnd_) ranges.emplace_back(recordsEnd_, padded - recordsEnd_);
  return ranges;
}

void DiskDirectory::SizeFieldWasCleared(const std::uint8_t (&saved)[4], std::int64_t length) {
  std::memcpy(sizeField_, saved, sizeof sizeField_);
  sizeFieldLength_ = length;
  sizeFieldCleared_ = true;
}

const std::uint8_t* DiskDirectory::SizeFieldAt(std::int64_t length) const {
  // Bytes saved at length 4096 are not offered for 4097, since they state the old length.
  return sizeFieldCleared_ && length == sizeFieldLength_ ? sizeField_ : nullptr;
}

}  // namespace hoardex
