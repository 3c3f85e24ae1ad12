// Windows side of the file routines: the system already takes backslashes and ignores letter case, so names go
// to the ANSI calls as they are.
#include "vcl/FileSystem.h"

#include <windows.h>

#include <vector>

namespace vcl::fs {
namespace {

std::vector<std::string> SplitComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(std::move(part));
  return parts;
}

DWORD Attributes(const std::string& name) { return ::GetFileAttributesA(name.c_str()); }

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text ? std::string(text, n) : "System error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

[[noreturn]] void ThrowCreate(const AnsiString& name, DWORD error) {
  throw EFCreateError("Cannot create file \"" + name + "\". " + SystemMessage(error), static_cast<int>(error));
}

[[noreturn]] void ThrowOpen(const AnsiString& name, DWORD error) {
  throw EFOpenError("Cannot open file \"" + name + "\". " + SystemMessage(error), static_cast<int>(error));
}

bool WriteAll(HANDLE file, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = data.size() - done > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size() - done);
    DWORD n = 0;
    if (!::WriteFile(file, data.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Refuses a name that saving may not replace: a directory, or a file we could not open for writing, even though
// its folder would let us replace it.
void CheckTarget(const AnsiString& name) {
  const DWORD attributes = Attributes(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ThrowCreate(name, ERROR_ACCESS_DENIED);
  const HANDLE probe = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) ThrowCreate(name, ::GetLastError());
  ::CloseHandle(probe);
}

// Where new contents are written before they take the file's place: one fixed name beside it, so that what a
// save cut off by a crash left there goes with the next save instead of staying in the folder for good.
std::string TempBeside(const std::string& name) {
  return FolderOf(name) + "~" + name.substr(FolderOf(name).size()) + ".new";
}

// A new file at that name, a leftover there removed first.
HANDLE CreateTemp(const std::string& temp, DWORD flags) {
  ::DeleteFileA(temp.c_str());
  return ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
}

}  // namespace

// The system matches names in any letter case itself; only the last component is respelled as on disk, so that
// a file moved back gets its old name exactly.
Resolved Resolve(const AnsiString& name) {
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {name, Attributes(name) != INVALID_FILE_ATTRIBUTES};
  ::FindClose(search);
  return {FolderOf(name) + found.cFileName, true};
}

bool Exists(const AnsiString& name) { return Attributes(name) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const AnsiString& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const AnsiString& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// MoveFileA never replaces an existing target; a change of letter case only is a rename of the same file.
bool MoveNoReplace(const AnsiString& from, const AnsiString& to) { return ::MoveFileA(from.c_str(), to.c_str()) != 0; }

bool MoveExact(const std::string& from, const std::string& to) { return ::MoveFileA(from.c_str(), to.c_str()) != 0; }

// DeleteFileA refuses directories and read-only files.
bool RemoveFile(const AnsiString& name) { return ::DeleteFileA(name.c_str()) != 0; }

bool RemoveEmptyDirectory(const AnsiString& name) { return ::RemoveDirectoryA(name.c_str()) != 0; }

std::vector<AnsiString> SubDirectories(const AnsiString& name) {
  std::vector<AnsiString> found;
  WIN32_FIND_DATAA entry;
  const HANDLE search = ::FindFirstFileA((name + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string own = entry.cFileName;
    if (own == "." || own == "..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      found.push_back(name + "\\" + own);
    }
  } while (::FindNextFileA(search, &entry));
  ::FindClose(search);
  return found;
}

std::string CurrentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring wide(size, L'\0');
  const DWORD n = size > 0 ? ::GetCurrentDirectoryW(size, wide.data()) : 0;
  if (n == 0 || n >= size) return ".";
  const int bytes = ::WideCharToMultiByte(1250, 0, wide.data(), static_cast<int>(n), nullptr, 0, "?", nullptr);
  std::string name(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(1250, 0, wide.data(), static_cast<int>(n), name.data(), bytes, "?", nullptr);
  return name;
}

int LastError() { return static_cast<int>(::GetLastError()); }

std::string ErrorMessage(int error) { return SystemMessage(static_cast<DWORD>(error)); }

bool MakeDirectories(const AnsiString& name) {
  std::string current;
  const std::vector<std::string> parts = SplitComponents(name);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) current += '\\';
    current += parts[i];
    // The leading empty part of "\x", the drive "C:" and "." exist already.
    if (parts[i].empty() || parts[i] == "." || parts[i] == ".." || (i == 0 && parts[i].back() == ':')) continue;
    if (!::CreateDirectoryA(current.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  if (IsDirectory(name)) return true;
  ::SetLastError(ERROR_DIRECTORY);
  return false;
}

std::string ReadWholeFile(const AnsiString& name) {
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowOpen(name, ::GetLastError());
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      ThrowOpen(name, error);
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  ::CloseHandle(file);
  return data;
}

void CheckReplaceable(const AnsiString& name) {
  CheckTarget(name);
  const HANDLE probe = CreateTemp(TempBeside(name), FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  if (probe == INVALID_HANDLE_VALUE) ThrowCreate(name, ::GetLastError());
  ::CloseHandle(probe);
}

void ReplaceWholeFile(const AnsiString& name, const std::string& contents) {
  CheckTarget(name);
  const std::string temp = TempBeside(name);
  const HANDLE file = CreateTemp(temp, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) ThrowCreate(name, ::GetLastError());
  bool ok = WriteAll(file, contents) && ::FlushFileBuffers(file);
  DWORD error = ::GetLastError();
  if (!::CloseHandle(file) && ok) {
    ok = false;
    error = ::GetLastError();
  }
  if (ok && !::MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileA(temp.c_str());
    ThrowCreate(name, error);
  }
}

// Windows has the no-replace rename itself.
void SetNoReplaceRenameSupported(bool) {}

}  // namespace vcl::fs
