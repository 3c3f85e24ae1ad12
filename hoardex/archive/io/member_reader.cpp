#include "hoardex/archive/io/member_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "hoardex/codec/codec.h"

namespace hoardex {

namespace {

// A system call costs about as much as copying this many bytes: a gap
// smaller than this between two entries is read rather than skipped.
constexpr std::int64_t kProbeGap = 32 << 10;
constexpr std::int64_t kProbeRead = 1 << 20;

// A packed member's block read through the window, and what it unpacks to
// handed to the sink.
class Unpacking final : public UnpackStream {
 public:
  Unpacking(MemberReader& reader, std::int64_t from, MemberSink& sink, const std::function<void()>& unpacking)
      : reader_(reader), at_(from), sink_(sink), unpacking_(unpacking) {}

  bool Read(std::uint8_t* data, std::size_t count) override {
    const std::uint8_t* piece = reader_.Get(at_, count);
    if (piece == nullptr) return false;
    std::memcpy(data, piece, count);
    at_ += static_cast<std::int64_t>(count);
    if (!told_) {
      told_ = true;
      if (unpacking_) unpacking_();
    }
    return true;
  }
  bool Write(const std::uint8_t* data, std::size_t count) override { return count == 0 || sink_.Take(data, count); }

 private:
  MemberReader& reader_;
  std::int64_t at_;
  MemberSink& sink_;
  const std::function<void()>& unpacking_;
  bool told_ = false;
};

}  // namespace

bool ProbePackedSizes(const platform::File& file, std::span<const DirEntry> entries,
                      const std::vector<std::uint32_t>& indexes, std::vector<std::int32_t>& unpackedSizes) {
  unpackedSizes.assign(indexes.size(), 0);
  // Offsets beside the places in indexes: sorting them touches no entry.
  std::size_t probed = 0;
  for (const std::uint32_t i : indexes) probed += entries[i].size >= big::kPackedProbeSize ? 1 : 0;
  std::vector<std::pair<std::int32_t, std::uint32_t>> order;
  order.reserve(probed);
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const DirEntry& entry = entries[indexes[k]];
    if (entry.size >= big::kPackedProbeSize) order.emplace_back(entry.offset, static_cast<std::uint32_t>(k));
  }
  std::sort(order.begin(), order.end());
  // Each piece [first, next) of order is read as soon as it is known.
  // Not a vector: growing one would clear every piece before it is read.
  std::unique_ptr<std::uint8_t[]> piece;
  std::int64_t room = 0;
  for (std::size_t first = 0; first < order.size();) {
    const std::int64_t start = order[first].first;
    std::int64_t end = start + big::kPackedProbeSize;
    std::size_t next = first + 1;
    for (; next < order.size(); ++next) {
      const std::int64_t at = order[next].first;
      if (at - end > kProbeGap || at + big::kPackedProbeSize - start > kProbeRead) break;
      end = std::max<std::int64_t>(end, at + big::kPackedProbeSize);
    }
    if (end - start > room) {
      room = end - start;
      piece = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
    }
    if (!file.ReadAt(start, piece.get(), static_cast<std::size_t>(end - start))) return false;
    for (std::size_t k = first; k < next; ++k) {
      unpackedSizes[order[k].second] = PackedSize(piece.get() + (order[k].first - start));
    }
    first = next;
  }
  return true;
}

const std::uint8_t* MemberReader::Get(std::int64_t offset, std::size_t count) {
  static const std::uint8_t kNothing = 0;
  if (count == 0) return &kNothing;
  if (offset < 0) return nullptr;
  const std::int64_t end = start_ + static_cast<std::int64_t>(filled_);
  if (offset >= start_ && offset + static_cast<std::int64_t>(count) <= end) {
    return window_.data() + (offset - start_);
  }
  // Reading on from where the window ends fills a whole window, ahead of the
  // blocks that follow; a jump reads only what is asked for, so blocks taken
  // in any order cost no more than one read each.
  const auto window = static_cast<std::int64_t>(windowSize_);
  const bool onward = offset >= end && offset - end < window;
  std::size_t want = count;
  if (onward && count < windowSize_ && length_ - offset > static_cast<std::int64_t>(count)) {
    want = static_cast<std::size_t>(std::min<std::int64_t>(window, length_ - offset));
  }
  want = std::max(want, count);
  if (window_.size() < want) {
    filled_ = 0;  // the old contents are not kept across a resize
    // No more than the archive holds from here: a small archive never
    // costs a whole window.
    window_.resize(want);
  }
  start_ = offset;
  filled_ = 0;
  if (!file_.ReadAt(offset, window_.data(), want)) return nullptr;
  filled_ = want;
  return window_.data();
}

MemberRead MemberReader::Stream(std::int64_t offset, std::int64_t count, MemberSink& sink) {
  try {
    while (count > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(windowSize_)));
      const std::uint8_t* data = Get(offset, n);
      if (data == nullptr) return MemberRead::ReadFailed;
      if (!sink.Take(data, n)) return MemberRead::Stopped;
      offset += static_cast<std::int64_t>(n);
      count -= static_cast<std::int64_t>(n);
    }
  } catch (const std::bad_alloc&) {
    return MemberRead::NoMemory;
  }
  return MemberRead::Done;
}

MemberRead MemberReader::Read(const DirEntry& entry, MemberSink& sink, const std::function<void()>& unpacking) {
  if (entry.size <= 0) return MemberRead::Done;
  if (entry.unpackedSize <= 0) return Stream(entry.offset, entry.size, sink);
  const std::int64_t stored = std::min<std::int64_t>(entry.size, PackedReadLength(entry.unpackedSize));
  Unpacking stream(*this, entry.offset, sink, unpacking);
  try {
    switch (UnpackStreamed(stored, entry.unpackedSize, stream)) {
      case StreamUnpack::Done: return MemberRead::Done;
      case StreamUnpack::Damaged: return MemberRead::Damaged;
      case StreamUnpack::ReadFailed: return MemberRead::ReadFailed;
      case StreamUnpack::WriteFailed: return MemberRead::Stopped;
      case StreamUnpack::NoMemory: return MemberRead::NoMemory;
    }
  } catch (const std::bad_alloc&) {
    return MemberRead::NoMemory;
  }
  return MemberRead::Damaged;
}

}  // namespace hoardex
