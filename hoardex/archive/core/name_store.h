// The names of a directory's entries, each copied once, at its length, into
// large blocks that never move: an entry holds a plain pointer to its name,
// and a directory of many short names costs little more than its records.
#ifndef HOARDEX_ARCHIVE_CORE_NAME_STORE_H
#define HOARDEX_ARCHIVE_CORE_NAME_STORE_H

#include <cstddef>
#include <memory>
#include <vector>

namespace hoardex {

class NameStore {
 public:
  // A copy of name that stays where it is until Clear ("" for an empty
  // name costs nothing). May throw std::bad_alloc, and then keeps nothing.
  const char* Keep(const char* name);
  // Keeps a block that names already stand in, as read, until Clear. May
  // throw std::bad_alloc, and then frees the block.
  void Adopt(std::unique_ptr<char[]> block);
  void Clear();

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> adopted_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace hoardex

#endif
