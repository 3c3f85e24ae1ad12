// Memory for the engine's large tables and buffers (a directory of 100,000
// members read, indexed or encoded is megabytes), laid out so that the
// system may back it with large pages: touched once, such a block costs a
// few page faults instead of one per 4 KiB, which otherwise is most of what
// a change to a large archive costs. Blocks below a large page come from
// operator new, larger ones are mapped; running out of memory is
// std::bad_alloc either way.
#ifndef HOARDEX_PLATFORM_LARGE_PAGES_H
#define HOARDEX_PLATFORM_LARGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace hoardex::platform {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// A block of at least size bytes; throws std::bad_alloc. DeleteLarge takes
// the same size back.
void* NewLarge(std::size_t size);
void DeleteLarge(void* block, std::size_t size) noexcept;

template <typename T>
class LargePageAllocator {
 public:
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(NewLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { DeleteLarge(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

using LargeBytes = std::vector<std::uint8_t, LargePageAllocator<std::uint8_t>>;

// Owns a block from NewLarge.
class LargeBlock {
 public:
  explicit LargeBlock(std::size_t size) : block_(static_cast<char*>(NewLarge(size))), size_(size) {}
  LargeBlock(LargeBlock&& other) noexcept : block_(other.block_), size_(other.size_) { other.block_ = nullptr; }
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBlock() {
    if (block_ != nullptr) DeleteLarge(block_, size_);
  }
  char* get() const { return block_; }

 private:
  char* block_;
  std::size_t size_;
};

}  // namespace hoardex::platform

#endif
