/*
 * Moves exact byte counts through a stdio stream and turns each shortfall into false. The
 * positioned calls seek first and then transfer, so they move the stream's one position, and a
 * plain read or write carries on from there.
 */
#include "hoardex/archive/file_io.h"

#include "hoardex/paths/platform.h"

#include <sys/types.h>

#include <algorithm>

namespace hoardex::io {

std::FILE* OpenStream(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  // Must come before any other operation on the stream, as setvbuf requires.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool SeekTo(std::FILE* file, std::int64_t position) {
  return position >= 0 && ::fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::int64_t Length(std::FILE* file) { return platform::FileLength(file); }

std::int64_t Tell(std::FILE* file) { return static_cast<std::int64_t>(::ftello(file)); }

bool ReadExact(std::FILE* file, void* data, std::size_t count) {
  // A count of zero succeeds without touching the stream or data.
  return count == 0 || std::fread(data, 1, count, file) == count;
}

bool WriteExact(std::FILE* file, const void* data, std::size_t count) {
  return count == 0 || std::fwrite(data, 1, count, file) == count;
}

bool WriteZeros(std::FILE* file, std::int64_t count) {
  static const char zeros[4096] = {};
  while (count > 0) {
    // 10,000 zeros go out as 4096, 4096 and 1808; a count of zero or less writes nothing and
    // succeeds.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof zeros));
    if (!WriteExact(file, zeros, chunk)) return false;
    count -= static_cast<std::int64_t>(chunk);
  }
  return true;
}

bool ReadAt(std::FILE* file, std::int64_t position, void* data, std::size_t count) {
  return SeekTo(file, position) && ReadExact(file, data, count);
}

bool WriteAt(std::FILE* file, std::int64_t position, const void* data, std::size_t count) {
  return SeekTo(file, position) && WriteExact(file, data, count);
}

bool Flush(std::FILE* file) { return std::fflush(file) == 0; }

}  // namespace hoardex::io
