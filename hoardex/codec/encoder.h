// Work areas of the encoders, kept by a Packer between calls. Internal to
// the codec.
#ifndef HOARDEX_CODEC_ENCODER_H
#define HOARDEX_CODEC_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"

namespace hoardex::codec_detail {

// A block that grows on demand; its contents are not kept when it grows.
struct Area {
  std::unique_ptr<std::uint8_t, FreeDeleter> data;
  std::size_t capacity = 0;

  // At least `size` bytes, or null when the allocation fails.
  std::uint8_t* Reserve(std::size_t size, const Allocator& alloc) {
    if (capacity < size || !data) {
      data.reset();
      capacity = 0;
      data.reset(static_cast<std::uint8_t*>(alloc.allocate(size > 0 ? size : 1, alloc.context)));
      if (!data) return nullptr;
      capacity = size;
    }
    return data.get();
  }
};

struct Workspace {
  Area work;                      // the input and kLongestMatch zero bytes after it
  Area output;                    // the packed block under construction
  Area greedy;                    // the greedy encoder's tables
  Area small;                     // its tables sized to a short input
  std::int64_t greedyHeads3 = 0;  // hash heads given defined contents so far
  std::int64_t greedyHeads4 = 0;
  Area strong;  // the strong encoder's tables
};

// The strong encoder (pack_strong.cpp).
CodecBuffer EncodeStrong(std::span<const std::uint8_t> input, const Allocator& alloc, Workspace& space);

// Hands the packed block at the start of the output area over as a block of
// exactly its length (shrunk in place, not copied); the area is left empty.
inline CodecBuffer TakeResult(Area& area, std::int64_t packed) {
  std::uint8_t* const block = area.data.release();
  area.capacity = 0;
  auto* const result = static_cast<std::uint8_t*>(std::realloc(block, static_cast<std::size_t>(packed)));
  if (result == nullptr) {
    std::free(block);
    return {};
  }
  return {result, static_cast<std::int32_t>(packed)};
}

}  // namespace hoardex::codec_detail

#endif
