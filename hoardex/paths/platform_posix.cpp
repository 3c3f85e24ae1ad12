/*
 * Carries out each operation with Posix calls, on a path or on the descriptor beneath a stdio
 * stream, and keeps no state between calls. Syncing, reserving and truncating flush the stream
 * first, so bytes still in its buffer count; FileLength and ReadDirect do not, and see only what
 * has reached the system. For a durable replacement, call SyncFile on the new file before
 * ReplaceFile, which syncs just the folder.
 */
#include "hoardex/paths/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace hoardex::platform {

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool CreateTempFile(const std::string& folder, const char* prefix, char* result) {
  if (result == nullptr) return false;
  if (prefix == nullptr) prefix = "tmp";
  const std::string stem = folder + std::string(prefix).substr(0, 3);
  // Start at a random number so concurrent runs rarely probe the same names.
  std::random_device seed;
  unsigned number = seed() & 0xFFFF;
  // After 0xFFFF the number wraps to 0, which is skipped, then 1, so 0x10000 rounds try each of
  // the 65,535 usable numbers once.
  for (int attempt = 0; attempt < 0x10000; ++attempt, number = (number + 1) & 0xFFFF) {
    if (number == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string name = stem + hex + ".TMP";
    // 259 characters and the terminating null fill the 260 bytes of result.
    if (name.size() > 259) return false;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      std::memcpy(result, name.c_str(), name.size() + 1);
      return true;
    }
    // Only a taken name is worth another try; a missing folder would fail for every number.
    if (errno != EEXIST) return false;
  }
  return false;
}

std::FILE* CreateExclusive(const char* path, const char* mode) {
  return std::fopen(path, (std::string(mode) + "x").c_str());
}

bool SyncFile(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

bool ReserveSpace(std::FILE* file, std::int64_t end) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0) return false;
  if (end <= st.st_size) return true;
  // With st_size 100 and end 150 this allocates 50 bytes from offset 100. Failure comes back as a
  // nonzero error number, not as -1.
  return ::posix_fallocate(::fileno(file), st.st_size, static_cast<off_t>(end - st.st_size)) == 0;
}

std::int64_t FileLength(std::FILE* file) {
  struct stat st;
  if (file == nullptr || ::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool ReadDirect(std::FILE* file, std::int64_t position, void* data, std::size_t count) {
  auto* out = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t n = ::pread(::fileno(file), out, count, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before count bytes came; data may be partly filled by then.
    if (n <= 0) return false;
    out += n;
    count -= static_cast<std::size_t>(n);
    position += n;
  }
  return true;
}

bool TruncateFile(std::FILE* file, std::int64_t length) {
  return file != nullptr && std::fflush(file) == 0 && ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

namespace {

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

}  // namespace

bool ReplaceFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  if (::rename(from, to) != 0) return false;
  // Make the new folder entry durable; the data was synced by the writer.
  int dir = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // The rename has already happened, so false would wrongly tell the caller that both files are as
  // they were.
  return true;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr) return false;
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileExists(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0;
}

}  // namespace hoardex::platform
