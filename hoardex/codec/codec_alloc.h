// Allocation seam of the codec. Internal: Pack and Unpack allocate blocks
// that std::free releases, large ones laid out for large pages; the tests
// pass an allocator that fails on a chosen call to reach every failure
// path. Blocks are always released with std::free.
#ifndef HOARDEX_CODEC_CODEC_ALLOC_H
#define HOARDEX_CODEC_CODEC_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hoardex/platform/platform.h"

namespace hoardex::codec_detail {

struct Allocator {
  void* (*allocate)(std::size_t size, void* context);
  void* context;
};

inline void* MallocAllocate(std::size_t size, void*) { return platform::AllocateLarge(size); }

inline constexpr Allocator kMallocAllocator{&MallocAllocate, nullptr};

bool PackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc);
bool UnpackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc);
}  // namespace hoardex::codec_detail

#include "hoardex/codec/codec.h"

namespace hoardex::codec_detail {
StreamUnpack UnpackStreamedWith(std::int64_t blockLength, std::int32_t declared, UnpackStream& stream,
                                const Allocator& alloc);

}  // namespace hoardex::codec_detail

#endif
