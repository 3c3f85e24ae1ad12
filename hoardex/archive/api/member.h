// One member of an archive, as a value: what the directory says of it, and
// whether it is packed (read from its first bytes when asked).
#ifndef HOARDEX_ARCHIVE_API_MEMBER_H
#define HOARDEX_ARCHIVE_API_MEMBER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace hoardex {

// A member's name as a user typed it for the newer operations (a prefix,
// a new name): a '/' stands for the separator '\\', as in the paths of the
// system the user knows.
inline std::string TypedMemberName(std::string_view typed) {
  std::string name(typed);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

struct Member {
  std::string name;               // as stored: backslashes between the parts
  std::int32_t offset = 0;        // where its data starts in the archive
  std::int32_t size = 0;          // bytes stored (the packed length when packed)
  std::int32_t unpackedSize = 0;  // > 0 when the stored data is a packed block
  std::int32_t dirPos = 0;        // where its directory record stands; 0 while not written

  bool IsPacked() const { return unpackedSize > 0; }
  // The bytes an export writes.
  std::int64_t Length() const { return IsPacked() ? unpackedSize : size; }
};

}  // namespace hoardex

#endif
