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
  sizeFieldCleared_ = false;
}

void DiskDirectory::NoteWrite(std::int64_t begin, std::int64_t end) {
  if (begin < recordsEnd_ && end > big::kHeaderSize) {
    records_ = 0;
    recordsEnd_ = big::kHeaderSize;
    stale_.clear();
  }
}

bool DiskDirectory::Holds(std::size_t index) const {
  return index < records_ && std::find(stale_.begin(), stale_.end(), index) == stale_.end();
}

void DiskDirectory::MarkStale(std::size_t index) {
  if (index >= records_) return;
  try {
    stale_.push_back(index);
  } catch (const std::bad_alloc&) {
    Forget();  // a full rewrite needs no list
  }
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
  plan.recordsEnd = tail.End();
  if (!tail.Finish(padded)) return std::nullopt;
  plan.writes.push_back({tail.Position(), std::move(tail.Bytes())});
  return plan;
}

void DiskDirectory::SizeFieldWasCleared(const std::uint8_t (&saved)[4], std::int64_t length) {
  std::memcpy(sizeField_, saved, sizeof sizeField_);
  sizeFieldLength_ = length;
  sizeFieldCleared_ = true;
}

const std::uint8_t* DiskDirectory::SizeFieldAt(std::int64_t length) const {
  return sizeFieldCleared_ && length == sizeFieldLength_ ? sizeField_ : nullptr;
}

}  // namespace hoardex
