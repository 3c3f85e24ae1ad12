#include "hoardex/platform/platform.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "hoardex/platform/utf16.h"

// windows.h maps this name to its own ReplaceFileA.
#undef ReplaceFile

namespace hoardex::platform {

namespace {

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

OVERLAPPED At(std::int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return at;
}

constexpr DWORD kChunk = 0x40000000;

// The longest path the calls take without the long form: a new folder
// needs room for a file name of 8.3 characters after it.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// The path as the wide calls take it. One too long for the system's old
// limit is made absolute and normalised (the long form is taken literally:
// no "..", no '/') and marked "\\?\" ("\\?\UNC\" on a share), which lifts
// the limit. Empty, with ERROR_NO_UNICODE_TRANSLATION, for malformed UTF-8.
std::wstring SystemPath(const char* path) {
  std::wstring wide;
  if (path == nullptr || !WideFromUtf8(path, wide)) {
    ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return {};
  }
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  // A short relative path may name a long one in a deep current folder.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0 || needed <= kShortPathLimit) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

HANDLE CreateFileAt(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                    DWORD flags, HANDLE model) {
  return ::CreateFileW(SystemPath(path).c_str(), access, share, security, disposition, flags, model);
}

DWORD AttributesAt(const char* path) { return ::GetFileAttributesW(SystemPath(path).c_str()); }

bool CreateFolderAt(const char* path) { return ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0; }

bool MoveAt(const char* from, const char* to, DWORD flags) {
  return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), flags) != 0;
}

bool DeleteAt(const char* path) { return ::DeleteFileW(SystemPath(path).c_str()) != 0; }

// Bytes in the ANSI code page as text; false for a byte (or pair) that
// stands for no character there.
bool FromCodePage(std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.assign(static_cast<std::size_t>(length), L'\0');
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length) == length;
}

// The text in the ANSI code page; false when it does not come back from
// there exactly. Without the check the system would put a look-alike in the
// place of a character the code page lacks (a Polish z with an accent
// becomes z), which may name another file.
bool ToCodePage(std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  // A UTF-8 code page knows no best fit and takes no flags.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  BOOL* const lost = utf8 ? nullptr : &lossy;
  const int length = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, lost);
  if (length <= 0) return false;
  bytes.assign(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, bytes.data(), length, nullptr, lost);
  if (lossy) return false;
  std::wstring back;
  return FromCodePage(bytes, back) && back == wide;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

File::~File() { Close(); }

File File::Open(const char* path, Mode mode) {
  File file;
  if (path == nullptr) return file;
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::Read: break;
    case Mode::ReadWrite: access |= GENERIC_WRITE; break;
    case Mode::Create: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case Mode::CreateNew: access |= GENERIC_WRITE; disposition = CREATE_NEW; break;
  }
  // Shared like a Posix descriptor: others may read, write, rename or delete.
  const HANDLE handle = CreateFileAt(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) file.handle_ = handle;
  return file;
}

File File::Anonymous() {
  File file;
  std::string name;
  if (!CreateTempFile(TempFolder(), "big", name)) return file;
  // Temporary: kept in memory as far as the system can; removed when the
  // last handle goes, however the process ends.
  const HANDLE handle = CreateFileAt(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteAt(name.c_str());
    return file;
  }
  file.handle_ = handle;
  return file;
}

bool File::IsOpen() const { return handle_ != nullptr; }

std::int64_t File::ReadSomeAt(std::int64_t position, void* data, std::size_t count) const {
  if (handle_ == nullptr || position < 0) return -1;
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(position + static_cast<std::int64_t>(done));
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, kChunk));
    DWORD n = 0;
    if (!::ReadFile(AsHandle(handle_), out + done, chunk, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<std::int64_t>(done);
}

bool File::ReadAt(std::int64_t position, void* data, std::size_t count) const {
  return count == 0 || ReadSomeAt(position, data, count) == static_cast<std::int64_t>(count);
}

bool File::WriteAt(std::int64_t position, const void* data, std::size_t count) {
  if (handle_ == nullptr || position < 0) return false;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(position + static_cast<std::int64_t>(done));
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, kChunk));
    DWORD n = 0;
    if (!::WriteFile(AsHandle(handle_), in + done, chunk, &n, &at) || n == 0) return false;
    done += n;
  }
  return true;
}

std::int64_t File::Length() const {
  LARGE_INTEGER size;
  if (handle_ == nullptr || !::GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool File::Truncate(std::int64_t length) {
  if (handle_ == nullptr || length < 0) return false;
  LARGE_INTEGER end;
  end.QuadPart = length;
  return ::SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(AsHandle(handle_));
}

bool File::Reserve(std::int64_t end) {
  const std::int64_t length = Length();
  if (length < 0) return false;
  // Extending a file (not a sparse one) allocates its clusters at once.
  return end <= length || Truncate(end);
}

bool File::Sync() { return handle_ != nullptr && ::FlushFileBuffers(AsHandle(handle_)); }

bool File::Close() {
  if (handle_ == nullptr) return true;
  return ::CloseHandle(AsHandle(std::exchange(handle_, nullptr))) != 0;
}

bool File::CopyFrom(const File& from, std::int64_t length) {
  if (handle_ == nullptr || from.handle_ == nullptr || length < 0) return false;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (std::int64_t at = 0; at < length;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length - at, buffer.size()));
    if (!from.ReadAt(at, buffer.data(), chunk) || !WriteAt(at, buffer.data(), chunk)) return false;
    at += static_cast<std::int64_t>(chunk);
  }
  return true;
}

// A new file's rights come from its folder; there is nothing to give it.
bool File::TakeAttributes(const FileAttributes&) { return handle_ != nullptr; }

std::optional<FileAttributes> File::Attributes() const {
  if (handle_ == nullptr) return std::nullopt;
  return FileAttributes{};
}

std::uint32_t File::LinkCount() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle_ == nullptr || !::GetFileInformationByHandle(AsHandle(handle_), &info)) return 0;
  return static_cast<std::uint32_t>(info.nNumberOfLinks);
}

// Windows keeps no extended attributes worth carrying over: a new file's
// rights come from its folder.
bool File::CopyExtendedAttributes(const File&) { return handle_ != nullptr; }

bool File::TakeLock(Lock kind, bool wait) {
  if (handle_ == nullptr) return false;
  // Windows byte-range locks also stop reads and writes, even through this
  // process's other handles: one byte far beyond any archive is locked
  // instead, which only other runs ask about.
  OVERLAPPED at = At(std::int64_t{0x7FFFFFFFFFFFFFF0});
  const DWORD flags = (kind == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(AsHandle(handle_), flags, 0, 1, 0, &at) != 0;
}

File::Try File::TryLock(Lock kind) {
  if (handle_ == nullptr) return Try::Unsupported;
  if (TakeLock(kind, false)) return Try::Taken;
  const DWORD error = ::GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Try::Held : Try::Unsupported;
}

bool File::IsWriteProtected() const {
  BY_HANDLE_FILE_INFORMATION info;
  return handle_ != nullptr && ::GetFileInformationByHandle(AsHandle(handle_), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool File::Is(const char* path) const {
  if (handle_ == nullptr || path == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION mine, named;
  if (!::GetFileInformationByHandle(AsHandle(handle_), &mine)) return false;
  const HANDLE other = CreateFileAt(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(other, &named);
  ::CloseHandle(other);
  return ok && mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
}

namespace {

// A name as UTF-8 for messages, a lone surrogate shown as U+FFFD; false
// when there was one.
bool NameOf(const wchar_t* wide, std::string& name) {
  if (Utf8FromWide(wide, name)) return true;
  std::wstring shown = wide;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool high = shown[i] >= 0xD800 && shown[i] <= 0xDBFF;
    const bool paired = high && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDFFF;
    if (paired) {
      ++i;
    } else if (shown[i] >= 0xD800 && shown[i] <= 0xDFFF) {
      shown[i] = 0xFFFD;
    }
  }
  Utf8FromWide(shown, name);
  return false;
}

}  // namespace

bool ListFolder(const char* path, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring folder = SystemPath(path);
  if (folder.empty()) return false;
  // "C:\" keeps its separator; any other loses it before the pattern.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
    FolderEntry entry;
    entry.exactName = NameOf(found.cFileName, entry.name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      entry.kind = FolderEntry::Kind::Link;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = FolderEntry::Kind::Folder;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
      entry.kind = FolderEntry::Kind::Other;
    } else {
      entry.kind = FolderEntry::Kind::File;
      entry.size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(search, &found));
  const bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(search);
  return ok;
}

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), open_(std::exchange(other.open_, false)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

Folder::~Folder() = default;

namespace {

bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Makes the folder and the missing ones above it; GetLastError tells why
// not.
bool MakeFolderAndParents(const std::string& path) {
  if (CreateFolderAt(path.c_str())) return true;
  if (::GetLastError() != ERROR_PATH_NOT_FOUND) return false;
  const std::size_t last = path.find_last_not_of("\\/");
  const std::size_t cut = last == std::string::npos ? last : path.find_last_of("\\/", last);
  if (cut == std::string::npos || cut == 0) return false;
  // Another run may make the parent at the same moment.
  const bool parent = MakeFolderAndParents(path.substr(0, cut)) || ::GetLastError() == ERROR_ALREADY_EXISTS;
  return parent && CreateFolderAt(path.c_str());
}

}  // namespace

Folder Folder::OpenOrCreate(const char* path, bool& created) {
  Folder folder;
  created = false;
  if (path == nullptr || path[0] == '\0') return folder;
  DWORD attributes = AttributesAt(path);
  if (attributes == INVALID_FILE_ATTRIBUTES && MakeFolderAndParents(path)) {
    created = true;
    attributes = AttributesAt(path);
  }
  // The folder the user named may be a link; only what lies inside is checked.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return folder;
  folder.path_ = path;
  if (folder.path_.back() != '\\' && folder.path_.back() != '/') folder.path_ += '\\';
  folder.open_ = true;
  return folder;
}

Folder Folder::Open(const char* path) {
  Folder folder;
  if (path == nullptr || path[0] == '\0') return folder;
  const DWORD attributes = AttributesAt(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return folder;
  folder.path_ = path;
  if (folder.path_.back() != '\\' && folder.path_.back() != '/') folder.path_ += '\\';
  folder.open_ = true;
  return folder;
}

bool Folder::IsOpen() const { return open_; }

std::string Folder::Inside(const char* name) const { return path_ + name; }

Folder::Kind Folder::KindOf(const char* name) const {
  if (!open_) return Kind::Missing;
  const DWORD attributes = AttributesAt(Inside(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::Missing;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Kind::Other;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

Folder Folder::Child(const char* name, bool& created) const {
  Folder child;
  created = false;
  if (!open_) return child;
  const std::string path = Inside(name);
  DWORD attributes = AttributesAt(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && CreateFolderAt(path.c_str())) {
    created = true;
    attributes = AttributesAt(path.c_str());
  }
  if (!IsPlainFolder(attributes)) return child;
  child.path_ = path + '\\';
  child.open_ = true;
  return child;
}

File Folder::CreateNew(const char* name) const {
  File file;
  if (!open_) return file;
  const HANDLE handle = CreateFileAt(Inside(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) file.handle_ = handle;
  return file;
}

File Folder::OpenExisting(const char* name) const {
  File file;
  if (!open_) return file;
  const HANDLE handle =
      CreateFileAt(Inside(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return file;
  file.handle_ = handle;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    file = File();
  }
  return file;
}

bool Folder::IsWritable(const char* name) const {
  if (!open_) return false;
  const DWORD attributes = AttributesAt(Inside(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) == 0;
}

std::optional<FileAttributes> Folder::AttributesOf(const char* name) const {
  if (KindOf(name) != Kind::File) return std::nullopt;
  return FileAttributes{};
}

bool Folder::Names(const char* name, const File& file) const {
  if (!open_ || file.handle_ == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION mine, named;
  if (!::GetFileInformationByHandle(AsHandle(file.handle_), &mine)) return false;
  const HANDLE other = CreateFileAt(Inside(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(other, &named);
  ::CloseHandle(other);
  return ok && mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
}

bool Folder::Rename(const char* from, const char* to, bool durable) const {
  // Moving onto a link replaces the link itself. Write-through: the rename
  // is on disk when the call returns.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  return open_ && MoveAt(Inside(from).c_str(), Inside(to).c_str(), flags) != 0;
}

bool Folder::MoveToNewName(const char* from, const char* to) const {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  return open_ && MoveAt(Inside(from).c_str(), Inside(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// A removal is written through by the file system itself.
bool Folder::Remove(const char* name, bool) const { return open_ && DeleteAt(Inside(name).c_str()) != 0; }

std::uint32_t ProcessOwner() { return 0; }

// Folders there are paths, not handles: nothing to count.
std::size_t RaiseOpenFileLimit() { return std::size_t{1} << 20; }

// Large pages need a privilege that users do not have: a plain block.
void* AllocateLarge(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

void* MapLarge(std::size_t size) { return ::operator new(size, std::nothrow); }

void UnmapLarge(void* block, std::size_t) { ::operator delete(block); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string SettingsFolder() {
  const wchar_t* data = ::_wgetenv(L"APPDATA");
  std::string folder;
  if (data == nullptr || data[0] == L'\0' || !Utf8FromWide(data, folder)) return {};
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A process has one console at most: two handles on a console are on the
// same one.
bool StandardOutputSharesTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 && StandardErrorIsTerminal();
}

std::string LastErrorText() {
  const DWORD error = ::GetLastError();
  if (error == 0) return "no reason given";
  wchar_t text[512] = {};
  // In English, as every other text of the tool, where the system has it.
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  constexpr auto kRoom = static_cast<DWORD>(std::size(text));
  DWORD length =
      ::FormatMessageW(kFlags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, kRoom, nullptr);
  if (length == 0) length = ::FormatMessageW(kFlags, nullptr, error, 0, text, kRoom, nullptr);
  std::string said;
  Utf8FromWide(std::wstring_view(text, length), said);
  // The system ends its texts with a full stop and a line end.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.')) {
    said.pop_back();
  }
  return said.empty() ? "error " + std::to_string(error) : said;
}

std::string TempFolder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length > folder.size()) {
    folder.assign(length, L'\0');
    length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  }
  std::string path;
  if (length == 0 || length >= folder.size() || !Utf8FromWide(std::wstring_view(folder.data(), length), path)) {
    return {};
  }
  return path;
}

bool CreateTempFile(const std::string& folder, const char* prefix, std::string& result) {
  if (prefix == nullptr) prefix = "tmp";
  const std::string stem = folder + std::string(prefix).substr(0, 3);
  // Named as the system would name it, but without its limit on the
  // folder's length; a random start keeps concurrent runs apart.
  unsigned number = (::GetTickCount() ^ (::GetCurrentProcessId() << 4)) & 0xFFFF;
  for (int attempt = 0; attempt < 0x10000; ++attempt, number = (number + 1) & 0xFFFF) {
    if (number == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string name = stem + hex + ".TMP";
    const HANDLE handle =
        CreateFileAt(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      result = name;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool Exists(const char* path) { return path != nullptr && AttributesAt(path) != INVALID_FILE_ATTRIBUTES; }

bool IsWritable(const char* path) {
  if (path == nullptr) return false;
  const DWORD attributes = AttributesAt(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool IsRegularFile(const char* path) {
  if (path == nullptr) return false;
  const DWORD attributes = AttributesAt(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Links are rare on Windows and replacing through them is the system's
// business: the path is used as it is.
std::string ResolveLinks(const char* path) { return path != nullptr ? path : ""; }

namespace {

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileStamp{
      FileId{info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace

std::optional<FileStamp> File::Stamp() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle_ == nullptr || !::GetFileInformationByHandle(AsHandle(handle_), &info)) return std::nullopt;
  return StampFrom(info);
}

namespace {

// What the system says of the file at path, opened with no access rights:
// so also of files open elsewhere, and of folders.
bool InformationOf(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
  if (path == nullptr) return false;
  const HANDLE handle = CreateFileAt(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  return ok;
}

}  // namespace

std::optional<FileStamp> StampOf(const char* path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!InformationOf(path, info)) return std::nullopt;
  return StampFrom(info);
}

std::optional<FileId> IdentityOf(const char* path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!InformationOf(path, info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FreeSpace> FreeSpaceIn(const char* folder) {
  const std::optional<FileId> id = IdentityOf(folder);
  ULARGE_INTEGER available;
  if (!id || !::GetDiskFreeSpaceExW(SystemPath(folder).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return FreeSpace{id->volume, static_cast<std::int64_t>(std::min<ULONGLONG>(available.QuadPart, INT64_MAX))};
}

bool RemoveFile(const char* path) { return path != nullptr && DeleteAt(path) != 0; }

bool RemoveFolder(const char* path) { return path != nullptr && ::RemoveDirectoryW(SystemPath(path).c_str()) != 0; }

std::string MakeTempFolder(const char* prefix) {
  const std::string folder = TempFolder();
  if (folder.empty()) return {};
  // A name nobody has: the folder is made only when it does not exist.
  unsigned number = ::GetTickCount() ^ (::GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < 1000; ++attempt, number = number * 1103515245u + 12345u) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06X", number & 0xFFFFFF);
    const std::string path = folder + (prefix != nullptr ? prefix : "") + suffix;
    if (CreateFolderAt(path.c_str())) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool ReplaceFile(const char* from, const char* to, bool durable) {
  if (from == nullptr || to == nullptr) return false;
  // Write-through: the rename is on disk when the call returns.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  return MoveAt(from, to, flags) != 0;
}

bool FileNameOfMember(std::string_view member, std::string& name) {
  std::wstring wide;
  std::string back;
  // A byte the code page fills with a stand-in does not come back.
  return FromCodePage(member, wide) && ToCodePage(wide, back) && back == member && Utf8FromWide(wide, name);
}

bool MemberNameOfFile(std::string_view name, std::string& member) {
  std::wstring wide;
  return WideFromUtf8(name, wide) && ToCodePage(wide, member);
}

namespace {

// Whether stream is a console; asked once for each of the standard ones.
bool IsConsole(std::FILE* stream, HANDLE handle) {
  static int known[3] = {-1, -1, -1};
  const int number = ::_fileno(stream);
  if (number >= 0 && number < 3 && known[number] >= 0) return known[number] == 1;
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(handle, &mode) != 0;
  if (number >= 0 && number < 3) known[number] = console ? 1 : 0;
  return console;
}

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  const bool console = handle != INVALID_HANDLE_VALUE && IsConsole(stream, handle);
  std::wstring wide;
  std::string bytes;
  auto high = [&](std::size_t at) { return static_cast<unsigned char>(text[at]) >= 0x80; };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    if (!high(i)) {
      while (end < text.size() && !high(end)) ++end;
      for (std::size_t k = i; k < end; ++k) wide += static_cast<wchar_t>(text[k]);
      bytes.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    while (end < text.size() && high(end)) ++end;
    std::wstring run;
    if (WideFromUtf8(text.substr(i, end - i), run)) {
      wide += run;
      if (!console) {
        // Characters the code page lacks show as '?' here: this is text to
        // read, never a name to use.
        const DWORD flags = ::GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int size = static_cast<int>(run.size());
        const int length = ::WideCharToMultiByte(CP_ACP, flags, run.data(), size, nullptr, 0, nullptr, nullptr);
        std::string shown(static_cast<std::size_t>(std::max(length, 0)), '\0');
        ::WideCharToMultiByte(CP_ACP, flags, run.data(), size, shown.data(), length, nullptr, nullptr);
        bytes += shown;
      }
    } else {
      // A member name's bytes: a two-byte character may end in an ASCII byte.
      end = i;
      while (end < text.size() && high(end)) end += ::IsDBCSLeadByte(static_cast<BYTE>(text[end])) ? 2 : 1;
      end = std::min(end, text.size());
      bytes.append(text.substr(i, end - i));
      if (console) {
        const int size = static_cast<int>(end - i);
        const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data() + i, size, nullptr, 0);
        std::wstring shown(static_cast<std::size_t>(std::max(length, 0)), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text.data() + i, size, shown.data(), length);
        wide += shown;
      }
    }
    i = end;
  }
  if (!console) return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // What the stream holds goes first.
  std::fflush(stream);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// Windows has no mark that means nothing to the user (every attribute shows
// in Explorer): working files are made as any file, and none is taken for
// one a stopped run left.
File Folder::CreateWorking(const char* name) const { return CreateNew(name); }

bool Folder::RemoveAbandonedWork(const char*) const { return false; }

bool File::ClearWorkingMark() { return IsOpen(); }

}  // namespace hoardex::platform
