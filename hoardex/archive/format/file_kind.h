// What a file that is no BIG archive looks like, told by its first bytes:
// what a user most often gives by mistake (a game's other data, an archive
// of another kind, nothing at all).
#ifndef HOARDEX_ARCHIVE_FORMAT_FILE_KIND_H
#define HOARDEX_ARCHIVE_FORMAT_FILE_KIND_H

#include <cstddef>
#include <cstdint>

namespace hoardex {

// How many first bytes KindOfFile looks at, at most.
inline constexpr std::size_t kKindProbeSize = 512;

// The phrase that says what a file of length bytes whose first bytes are
// head[0, count) looks like ("it looks like a zip archive"), or null when
// it is no kind told here.
const char* KindOfFile(const std::uint8_t* head, std::size_t count, std::int64_t length);

}  // namespace hoardex

#endif
