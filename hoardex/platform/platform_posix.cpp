#include "hoardex/platform/platform.h"
#include "hoardex/platform/large_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace hoardex::platform {

File File::Open(const char* path, Mode mode) {
  File file;
  if (path == nullptr) return file;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  do {
    file.fd_ = ::open(path, flags, 0666);
  } while (file.fd_ < 0 && errno == EINTR);
  return file;
}

File File::Anonymous() {
  File file;
#ifdef __linux__
  file.fd_ = ::memfd_create("hoardex", MFD_CLOEXEC);
  if (file.fd_ >= 0) return file;
#endif
  std::string name;
  if (!CreateTempFile(TempFolder(), "big", name)) return file;
  file = Open(name.c_str(), Mode::ReadWrite);
  ::unlink(name.c_str());
  return file;
}

bool File::IsOpen() const { return fd_ >= 0; }

std::int64_t File::ReadSomeAt(std::int64_t position, void* data, std::size_t count) const {
  if (fd_ < 0 || position < 0) return -1;
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position + done));
    // A pipe has no positions; its readers read in order.
    if (n < 0 && errno == ESPIPE) n = ::read(fd_, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool File::ReadAt(std::int64_t position, void* data, std::size_t count) const {
  return count == 0 || ReadSomeAt(position, data, count) == static_cast<std::int64_t>(count);
}

bool File::WriteAt(std::int64_t position, const void* data, std::size_t count) {
  if (fd_ < 0 || position < 0) return false;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(position + done));
    // A pipe has no positions; its writers write in order.
    if (n < 0 && errno == ESPIPE) n = ::write(fd_, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t File::Length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool File::Truncate(std::int64_t length) {
  return fd_ >= 0 && length >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool File::Reserve(std::int64_t end) {
  const std::int64_t length = Length();
  if (length < 0) return false;
  if (end <= length) return true;
  return ::posix_fallocate(fd_, static_cast<off_t>(length), static_cast<off_t>(end - length)) == 0;
}

bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool File::Close() {
  if (fd_ < 0) return true;
  // The descriptor is gone after close whatever it returns; retrying could
  // close a descriptor opened meanwhile.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool File::CopyFrom(const File& from, std::int64_t length) {
  if (fd_ < 0 || from.fd_ < 0 || length < 0) return false;
  loff_t in = 0, out = 0;
  while (in < length) {
    const ssize_t n = ::copy_file_range(from.fd_, &in, fd_, &out, static_cast<std::size_t>(length - in), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) continue;
    if (n == 0) return false;  // the source ended early
    // Not between these files (another file system, an old kernel): by hand.
    std::vector<char> buffer(std::size_t{1} << 20);
    while (in < length) {
      const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(length - in, buffer.size()));
      if (!from.ReadAt(in, buffer.data(), chunk) || !WriteAt(out, buffer.data(), chunk)) return false;
      in += static_cast<loff_t>(chunk);
      out += static_cast<loff_t>(chunk);
    }
  }
  return true;
}

bool File::TakeAttributes(const FileAttributes& attributes) {
  if (fd_ < 0) return false;
  // Owner first: changing it may clear the set-id bits that fchmod sets.
  if (::fchown(fd_, attributes.owner, attributes.group) != 0) {
    // Not ours to give away; the permission bits still follow.
  }
  // A working file keeps its mark (see Folder::CreateWorking) until it has
  // its name.
  struct stat st;
  const mode_t mark = ::fstat(fd_, &st) == 0 ? st.st_mode & S_ISVTX : 0;
  return ::fchmod(fd_, (attributes.mode & 07777) | mark) == 0;
}

std::optional<FileAttributes> File::Attributes() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return FileAttributes{static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid),
                        static_cast<std::uint32_t>(st.st_mode & 07777)};
}

std::uint32_t File::LinkCount() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint32_t>(st.st_nlink);
}

bool File::CopyExtendedAttributes(const File& from) {
#ifdef __linux__
  if (fd_ < 0 || from.fd_ < 0) return false;
  const ssize_t listed = ::flistxattr(from.fd_, nullptr, 0);
  if (listed < 0) return errno == ENOTSUP;
  if (listed == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(listed));
  const ssize_t got = ::flistxattr(from.fd_, names.data(), names.size());
  if (got < 0) return false;
  bool ok = true;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t size = ::fgetxattr(from.fd_, name, nullptr, 0);
    if (size < 0) {
      ok = ok && std::strncmp(name, "security.", 9) == 0;
      continue;
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::fgetxattr(from.fd_, name, value.data(), value.size());
    const bool copied = read >= 0 && ::fsetxattr(fd_, name, value.data(), static_cast<std::size_t>(read), 0) == 0;
    // A security label is the system's to give (the new file has one of its
    // own); every other attribute must come along.
    ok = (copied || std::strncmp(name, "security.", 9) == 0) && ok;
  }
  return ok;
#else
  (void)from;
  return fd_ >= 0;
#endif
}

bool File::TakeLock(Lock kind, bool wait) {
  if (fd_ < 0) return false;
  const int operation = (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  int result;
  do {
    result = ::flock(fd_, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

File::Try File::TryLock(Lock kind) {
  if (fd_ < 0) return Try::Unsupported;
  int result;
  do {
    result = ::flock(fd_, (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Try::Taken;
  return errno == EWOULDBLOCK ? Try::Held : Try::Unsupported;
}

bool File::ClearWorkingMark() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  return (st.st_mode & S_ISVTX) == 0 || ::fchmod(fd_, st.st_mode & 07777 & ~S_ISVTX) == 0;
}

bool File::IsWriteProtected() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool File::Is(const char* path) const {
  struct stat mine, named;
  if (fd_ < 0 || path == nullptr || ::fstat(fd_, &mine) != 0 || ::stat(path, &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  return FileStamp{FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileStamp> File::Stamp() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return StampFrom(st);
}

std::optional<FileStamp> StampOf(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0) return std::nullopt;
  return StampFrom(st);
}

bool ListFolder(const char* path, std::vector<FolderEntry>& entries) {
  entries.clear();
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  DIR* stream = ::fdopendir(folder);
  if (stream == nullptr) {
    ::close(folder);
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (item == nullptr) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = item->d_name;
    struct stat st;
    if (::fstatat(folder, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) {
        entry.kind = FolderEntry::Kind::File;
        entry.size = static_cast<std::int64_t>(st.st_size);
        entry.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
      } else if (S_ISDIR(st.st_mode)) {
        entry.kind = FolderEntry::Kind::Folder;
      } else if (S_ISLNK(st.st_mode)) {
        entry.kind = FolderEntry::Kind::Link;
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(stream);
  return ok;
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int OpenFolderAt(int at, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(at, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Makes the folder and the missing ones above it, as mkdir -p does; errno
// tells why not.
bool MakeFolderAndParents(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != ENOENT) return false;
  const std::size_t last = path.find_last_not_of('/');
  const std::size_t cut = last == std::string::npos ? last : path.find_last_of('/', last);
  if (cut == std::string::npos || cut == 0) return false;
  // Another run may make the parent at the same moment.
  const bool parent = MakeFolderAndParents(path.substr(0, cut)) || errno == EEXIST;
  return parent && ::mkdir(path.c_str(), 0777) == 0;
}

}  // namespace

Folder Folder::OpenOrCreate(const char* path, bool& created) {
  Folder folder;
  created = false;
  if (path == nullptr || path[0] == '\0') return folder;
  folder.fd_ = OpenFolderAt(AT_FDCWD, path, kFolderFlags);
  if (folder.fd_ < 0 && errno == ENOENT && MakeFolderAndParents(path)) {
    created = true;
    folder.fd_ = OpenFolderAt(AT_FDCWD, path, kFolderFlags);
  }
  return folder;
}

Folder Folder::Open(const char* path) {
  Folder folder;
  if (path != nullptr && path[0] != '\0') folder.fd_ = OpenFolderAt(AT_FDCWD, path, kFolderFlags);
  return folder;
}

bool Folder::IsOpen() const { return fd_ >= 0; }

std::optional<FileAttributes> Folder::AttributesOf(const char* name) const {
  struct stat st;
  if (fd_ < 0 || ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileAttributes{static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid),
                        static_cast<std::uint32_t>(st.st_mode & 07777)};
}

bool Folder::Names(const char* name, const File& file) const {
  struct stat named, open;
  return fd_ >= 0 && file.fd_ >= 0 && ::fstatat(fd_, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(file.fd_, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

Folder::Kind Folder::KindOf(const char* name) const {
  struct stat st;
  if (fd_ < 0 || ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  return Kind::Other;
}

Folder Folder::Child(const char* name, bool& created) const {
  Folder child;
  created = false;
  if (fd_ < 0) return child;
  // O_NOFOLLOW: a link in the folder's place fails to open instead of
  // leading elsewhere.
  child.fd_ = OpenFolderAt(fd_, name, kFolderFlags | O_NOFOLLOW);
  if (child.fd_ < 0 && errno == ENOENT && ::mkdirat(fd_, name, 0777) == 0) {
    created = true;
    child.fd_ = OpenFolderAt(fd_, name, kFolderFlags | O_NOFOLLOW);
  }
  return child;
}

File Folder::CreateNew(const char* name) const {
  File file;
  if (fd_ < 0) return file;
  // O_EXCL never follows a link: a link of that name is a name taken.
  do {
    file.fd_ = ::openat(fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (file.fd_ < 0 && errno == EINTR);
  return file;
}

File Folder::CreateWorking(const char* name) const {
  File file;
  if (fd_ < 0) return file;
  do {
    file.fd_ = ::openat(fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 | S_ISVTX);
  } while (file.fd_ < 0 && errno == EINTR);
  // A file system without locks still gets its working files; only the
  // next run cannot tell them from live ones and leaves them. The wait is
  // for a run that found the name left behind at the moment it was made
  // anew: it holds the file only while it takes the name away, and the
  // caller then finds its file gone from the name (see Names).
  if (file) file.TakeLock(File::Lock::Shared, true);
  return file;
}

bool Folder::RemoveAbandonedWork(const char* name) const {
  struct stat st;
  // Most names asked about are not there.
  if (fd_ < 0 || ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  // Held while it goes, so that no run takes it up in between.
  File file = OpenExisting(name);
  return file && ::fstat(file.fd_, &st) == 0 && (st.st_mode & S_ISVTX) != 0 && st.st_uid == ::geteuid() &&
         file.TryLock(File::Lock::Exclusive) == File::Try::Taken && Names(name, file) &&
         ::unlinkat(fd_, name, 0) == 0;
}

File Folder::OpenExisting(const char* name) const {
  File file;
  if (fd_ < 0) return file;
  do {
    file.fd_ = ::openat(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (file.fd_ < 0 && errno == EINTR);
  struct stat st;
  if (file.fd_ >= 0 && (::fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode))) file = File();
  return file;
}

bool Folder::IsWritable(const char* name) const {
  struct stat st;
  return fd_ >= 0 && ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & S_IWUSR) != 0 && ::faccessat(fd_, name, W_OK, 0) == 0;
}

bool Folder::Rename(const char* from, const char* to, bool durable) const {
  // rename() replaces the name to itself, whatever it names; only a folder
  // there must be refused, which rename does for a file moved onto one.
  if (fd_ < 0 || ::renameat(fd_, from, fd_, to) != 0) return false;
  if (durable) ::fsync(fd_);
  return true;
}

bool Folder::MoveToNewName(const char* from, const char* to) const {
  // A hard link fails when the name is taken, as a rename would not.
  if (fd_ < 0 || ::linkat(fd_, from, fd_, to, 0) != 0) return false;
  ::unlinkat(fd_, from, 0);
  ::fsync(fd_);
  return true;
}

bool Folder::Remove(const char* name, bool durable) const {
  if (fd_ < 0 || ::unlinkat(fd_, name, 0) != 0) return false;
  return !durable || ::fsync(fd_) == 0;
}

std::uint32_t ProcessOwner() { return static_cast<std::uint32_t>(::geteuid()); }

std::size_t RaiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

namespace {

// Only advice, over the whole large pages of the block (a partial one at
// the end would count in full against the run's memory): where large pages
// are off, the block works all the same.
void AdviseLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + size) & ~(kLargePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

std::size_t WholePages(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

void* AllocateLarge(std::size_t size) {
  // From half a large page on, a whole one costs fewer faults than the
  // small pages would.
  if (size < kLargePage / 2) return std::malloc(size > 0 ? size : 1);
  // Whole large pages, aligned to them: the system backs only aligned
  // extents that the block covers entirely.
  const std::size_t rounded = (size + kLargePage - 1) & ~(kLargePage - 1);
  if (rounded < size) return nullptr;
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (block != nullptr) AdviseLargePages(block, rounded);
  return block;
}

void* MapLarge(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  const std::size_t mapped = WholePages(size);
  // Map a large page more than needed and give back what lies outside the
  // aligned block; where even that little more is refused, an unaligned
  // block is advised where it covers whole large pages.
  void* wide = ::mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (wide == MAP_FAILED) {
    void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    AdviseLargePages(block, size);
    return block;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(wide);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) ::munmap(wide, aligned - start);
  const std::uintptr_t end = start + mapped + kLargePage;
  if (end > aligned + mapped) ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  AdviseLargePages(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* block, std::size_t size) { ::munmap(block, WholePages(size)); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string SettingsFolder() {
  std::string folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool StandardOutputSharesTerminal() {
  struct stat out, err;
  return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

std::string LastErrorText() {
  const int error = errno;
  return error != 0 ? std::strerror(error) : "no reason given";
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool CreateTempFile(const std::string& folder, const char* prefix, std::string& result) {
  if (prefix == nullptr) prefix = "tmp";
  const std::string stem = folder + std::string(prefix).substr(0, 3);
  // Start at a random number so concurrent runs rarely probe the same names.
  std::random_device seed;
  unsigned number = seed() & 0xFFFF;
  for (int attempt = 0; attempt < 0x10000; ++attempt, number = (number + 1) & 0xFFFF) {
    if (number == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string name = stem + hex + ".TMP";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      result = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool Exists(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0;
}

bool IsWritable(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0 && (st.st_mode & S_IWUSR) != 0 && ::access(path, W_OK) == 0;
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolveLinks(const char* path) {
  if (path == nullptr) return {};
  std::string current = path;
  // As many links as the system itself follows before it gives up.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
    target.resize(static_cast<std::size_t>(n));
    if (target[0] != '/') {
      const std::size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

std::optional<FileId> IdentityOf(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FreeSpace> FreeSpaceIn(const char* folder) {
  struct stat st;
  struct statvfs fs;
  if (folder == nullptr || ::stat(folder, &st) != 0 || ::statvfs(folder, &fs) != 0) return std::nullopt;
  const auto bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return FreeSpace{static_cast<std::uint64_t>(st.st_dev),
                   static_cast<std::int64_t>(std::min<unsigned long long>(bytes, INT64_MAX))};
}

bool RemoveFile(const char* path) { return path != nullptr && ::unlink(path) == 0; }

bool RemoveFolder(const char* path) { return path != nullptr && ::rmdir(path) == 0; }

std::string MakeTempFolder(const char* prefix) {
  std::string pattern = TempFolder() + (prefix != nullptr ? prefix : "") + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

namespace {

std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

}  // namespace

bool ReplaceFile(const char* from, const char* to, bool durable) {
  if (from == nullptr || to == nullptr) return false;
  if (::rename(from, to) != 0) return false;
  if (!durable) return true;
  // Make the new folder entry durable; the data was synced by the writer.
  const int dir = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace hoardex::platform
