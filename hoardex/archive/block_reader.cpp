#include "hoardex/archive/block_reader.h"

#include <algorithm>
#include <memory>
#include <span>

#include "hoardex/codec/codec.h"

namespace hoardex {

namespace {

// A system call costs about as much as copying this many bytes: a gap
// smaller than this between two entries is read rather than skipped.
constexpr std::int64_t kProbeGap = 32 << 10;
constexpr std::int64_t kProbeRead = 1 << 20;

}  // namespace

bool ProbePackedSizes(const platform::File& file, const std::vector<DirEntry>& entries,
                      std::vector<std::int32_t>& unpackedSizes) {
  unpackedSizes.assign(entries.size(), 0);
  // Offsets beside the indexes: sorting them touches no entry.
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size >= big::kPackedProbeSize) order.emplace_back(entries[i].offset, static_cast<std::uint32_t>(i));
  }
  std::sort(order.begin(), order.end());
  if (order.empty()) return true;
  // Not a vector: growing one would clear every piece before it is read. No
  // larger than the stretch the entries span.
  const std::int64_t span = order.back().first + big::kPackedProbeSize - order.front().first;
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::min(span, kProbeRead)));
  for (std::size_t first = 0; first < order.size();) {
    const std::int64_t start = order[first].first;
    std::int64_t end = start + big::kPackedProbeSize;
    std::size_t next = first + 1;
    for (; next < order.size(); ++next) {
      const std::int64_t at = order[next].first;
      if (at - end > kProbeGap || at + big::kPackedProbeSize - start > kProbeRead) break;
      end = std::max<std::int64_t>(end, at + big::kPackedProbeSize);
    }
    if (!file.ReadAt(start, piece.get(), static_cast<std::size_t>(end - start))) return false;
    for (std::size_t k = first; k < next; ++k) {
      unpackedSizes[order[k].second] = PackedSize(piece.get() + (order[k].first - start));
    }
    first = next;
  }
  return true;
}

const std::uint8_t* BlockReader::Get(std::int64_t offset, std::size_t count) {
  static const std::uint8_t kNothing = 0;
  if (count == 0) return &kNothing;
  const std::int64_t end = start_ + static_cast<std::int64_t>(filled_);
  if (offset >= start_ && offset + static_cast<std::int64_t>(count) <= end) {
    return window_.data() + (offset - start_);
  }
  // Reading on from where the window ends fills a whole window, ahead of the
  // blocks that follow; a jump reads only what is asked for, so blocks taken
  // in any order cost no more than one read each.
  const bool onward = offset >= end && offset - end < static_cast<std::int64_t>(kWindow);
  std::size_t want = count;
  if (onward && count < kWindow) want = static_cast<std::size_t>(std::min<std::int64_t>(kWindow, length_ - offset));
  want = std::max(want, count);
  if (window_.size() < want) {
    filled_ = 0;  // the old contents are not kept across a resize
    window_.resize(want);
  }
  start_ = offset;
  filled_ = 0;
  if (!file_.ReadAt(offset, window_.data(), want)) return nullptr;
  filled_ = want;
  return window_.data();
}

BlockReader::Unpacked BlockReader::Unpack(const DirEntry& entry, std::vector<std::uint8_t>& output) {
  const std::int64_t stored = std::min<std::int64_t>(entry.size, PackedReadLength(entry.unpackedSize));
  // A block too short for what it declares needs no room to tell.
  if (entry.unpackedSize > MaxUnpackedLength(stored)) return Unpacked::Damaged;
  const std::uint8_t* data = Get(entry.offset, static_cast<std::size_t>(stored));
  if (data == nullptr) return Unpacked::Unreadable;
  output.resize(static_cast<std::size_t>(entry.unpackedSize));
  const bool ok = UnpackInto({data, static_cast<std::size_t>(stored)}, {output.data(), output.size()});
  return ok ? Unpacked::Ok : Unpacked::Damaged;
}

}  // namespace hoardex
