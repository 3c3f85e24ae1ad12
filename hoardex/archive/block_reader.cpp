#include "hoardex/archive/block_reader.h"

#include <algorithm>
#include <span>

#include "hoardex/codec/codec.h"

namespace hoardex {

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
    window_.resize(std::max(want, onward ? kWindow : want));
  }
  start_ = offset;
  filled_ = 0;
  if (!file_.ReadAt(offset, window_.data(), want)) return nullptr;
  filled_ = want;
  return window_.data();
}

BlockReader::Unpacked BlockReader::Unpack(const DirEntry& entry, std::vector<std::uint8_t>& output) {
  const std::int64_t stored = std::min<std::int64_t>(entry.size, PackedReadLength(entry.unpackedSize));
  const std::uint8_t* data = Get(entry.offset, static_cast<std::size_t>(stored));
  if (data == nullptr) return Unpacked::Unreadable;
  output.resize(static_cast<std::size_t>(entry.unpackedSize));
  const bool ok = UnpackInto({data, static_cast<std::size_t>(stored)}, {output.data(), output.size()});
  return ok ? Unpacked::Ok : Unpacked::Damaged;
}

}  // namespace hoardex
