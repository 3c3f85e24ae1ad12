#include "hoardex/paths/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// windows.h maps this name to its own ReplaceFileA.
#undef ReplaceFile

namespace hoardex::platform {

namespace {

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))); }

// Runs work on the file's handle and puts the handle's position back, so the
// stream (flushed before) carries on where it was.
template <typename Work>
bool KeepingPosition(std::FILE* file, Work work) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  const HANDLE handle = HandleOf(file);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return false;
  const bool done = work(handle);
  return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && done;
}

bool SetLength(HANDLE handle, std::int64_t length) {
  LARGE_INTEGER end;
  end.QuadPart = length;
  return ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

}  // namespace

std::string TempFolder() {
  // Asked with room for 259 characters: a longer folder is not written.
  char folder[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathA(MAX_PATH - 1, folder);
  if (length == 0 || length >= MAX_PATH - 1) return {};
  return folder;
}

bool CreateTempFile(const std::string& folder, const char* prefix, char* result) {
  if (result == nullptr) return false;
  if (prefix == nullptr) prefix = "tmp";
  // GetTempFileNameA needs room for the folder, 3 + 4 characters and ".TMP".
  if (folder.size() > MAX_PATH - 14) return false;
  return ::GetTempFileNameA(folder.c_str(), prefix, 0, result) != 0;
}

std::FILE* CreateExclusive(const char* path, const char* mode) {
  // The C runtime's fopen knows no "x"; open the descriptor exclusively.
  const bool update = std::string(mode).find('+') != std::string::npos;
  const int fd = ::_open(path, _O_CREAT | _O_EXCL | _O_BINARY | (update ? _O_RDWR : _O_WRONLY), _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, mode);
  if (file == nullptr) ::_close(fd);
  return file;
}

bool SyncFile(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  const HANDLE handle = HandleOf(file);
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
}

bool ReserveSpace(std::FILE* file, std::int64_t end) {
  return KeepingPosition(file, [end](HANDLE handle) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle, &size)) return false;
    // Extending a file (not a sparse one) allocates its clusters at once.
    return end <= size.QuadPart || SetLength(handle, end);
  });
}

std::int64_t FileLength(std::FILE* file) {
  if (file == nullptr) return -1;
  const HANDLE handle = HandleOf(file);
  LARGE_INTEGER size;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle, &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool ReadDirect(std::FILE* file, std::int64_t position, void* data, std::size_t count) {
  if (position < 0) return false;
  // A positioned read on a synchronous handle moves the handle's position.
  return KeepingPosition(file, [&](HANDLE handle) {
    auto* out = static_cast<char*>(data);
    while (count > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
      DWORD n = 0;
      if (!::ReadFile(handle, out, chunk, &n, &at) || n == 0) return false;
      out += n;
      count -= n;
      position += n;
    }
    return true;
  });
}

bool TruncateFile(std::FILE* file, std::int64_t length) {
  if (length < 0) return false;
  return KeepingPosition(file, [length](HANDLE handle) { return SetLength(handle, length); });
}

bool ReplaceFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  // Write-through: the rename is on disk when the call returns.
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SameFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION info[2];
  const char* paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    // No access rights asked: identity only, even of files open elsewhere.
    const HANDLE handle = ::CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(handle, &info[i]);
    ::CloseHandle(handle);
    if (!ok) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool FileExists(const char* path) {
  return path != nullptr && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace hoardex::platform
