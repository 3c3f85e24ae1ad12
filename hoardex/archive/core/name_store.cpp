#include "hoardex/archive/core/name_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hoardex {

namespace {

// Large enough that a directory of a million names takes a few hundred
// blocks, small enough that a small archive's one block is hardly noticed.
constexpr std::size_t kBlock = std::size_t{256} << 10;

}  // namespace

const char* NameStore::Keep(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length == 0) return "";
  if (capacity_ - used_ < length + 1) {
    const std::size_t size = std::max(kBlock, length + 1);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    used_ = 0;
    capacity_ = size;
  }
  char* kept = blocks_.back().get() + used_;
  std::memcpy(kept, name, length + 1);
  used_ += length + 1;
  return kept;
}

void NameStore::Adopt(std::unique_ptr<char[]> block) { adopted_.push_back(std::move(block)); }

void NameStore::Clear() {
  blocks_.clear();
  adopted_.clear();
  used_ = capacity_ = 0;
}

}  // namespace hoardex
