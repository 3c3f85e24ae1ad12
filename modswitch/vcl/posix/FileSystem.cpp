// POSIX side of the file routines: Windows-style relative names on a case-sensitive file system.
#include "vcl/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vcl/CodePage.h"
#include "vcl/posix/Names.h"

namespace vcl::fs {
namespace {

using names::BaseName;
using names::Join;
using names::Parent;
using names::SplitComponents;

// While false, Rename2NoReplace goes straight to the hard-link path.
std::atomic<bool> noReplaceRenameSupported{true};

bool IsAbsolute(const std::string& name) { return !name.empty() && (name[0] == '\\' || name[0] == '/'); }

// lstat does not follow links, so a dangling link still counts as a name that is taken.
bool LExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A bare file name has no parent part, and opening "" would fail, so "." stands for the current
// directory.
std::string DirName(const std::string& path) {
  const std::string parent = Parent(path);
  return parent.empty() ? "." : parent;
}

// The names in a folder, without "." and "..".
bool ListNames(const std::string& dir, std::vector<std::string>& out) {
  out.clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

// write may take less than it was offered, so the loop goes on from `done`. A call interrupted by
// a signal is repeated; on any other failure errno is left for the caller.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void ThrowCreate(const AnsiString& name, int error) {
  throw EFCreateError("Cannot create file \"" + name + "\". " + std::strerror(error), error);
}

[[noreturn]] void ThrowOpen(const AnsiString& name, int error) {
  throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(error), error);
}

// The kernel checks and renames in one step, so no other process can take the target name in
// between. Errors that mean the flag is unsupported lead on to the hard link; others, such as an
// existing target, are final.
bool Rename2NoReplace(const std::string& from, const std::string& to) {
  if (noReplaceRenameSupported.load()) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  }
  // No native no-replace rename here: a hard link refuses an existing target just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // If the old name cannot be removed, the new link is taken back so that the file does not keep
  // two names. errno is saved because the second unlink may change it.
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

// Fails a call with the given reason.
bool Fail(int error) {
  errno = error;
  return false;
}

// What saving under a name replaces.
struct Target {
  std::string path;  // links followed
  bool existing = false;
  struct stat st{};
};

// Works out which file a save would replace and throws when it may not be. For a new name it
// returns early with `existing` false and `st` zeroed. Both the check and the real save start
// here, so they refuse the same targets.
Target ReplaceTarget(const AnsiString& name) {
  const Resolved r = Resolve(name);
  Target target{r.path};
  if (!r.exists || ::lstat(target.path.c_str(), &target.st) != 0) return target;
  target.existing = true;
  if (S_ISLNK(target.st.st_mode)) {
    // Replace what the link points to, not the link.
    char* real = ::realpath(target.path.c_str(), nullptr);
    // A dangling link ends here with an error; nothing is created at the place it points to.
    if (!real) ThrowCreate(name, errno);
    target.path = real;
    std::free(real);
    // `st` held the link's own data until now; the save needs the owner and mode of the real file.
    if (::stat(target.path.c_str(), &target.st) != 0) ThrowCreate(name, errno);
  }
  if (S_ISDIR(target.st.st_mode)) ThrowCreate(name, EISDIR);
  // A file we could not open for writing must stay as it is, even though its folder would let us replace it.
  const int probe = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) ThrowCreate(name, errno);
  ::close(probe);
  return target;
}

// Where new contents are written before they take the file's place: one fixed name beside it, so that what a
// save cut off by a crash left there goes with the next save instead of staying in the folder for good.
std::string TempBeside(const std::string& path) { return Join(Parent(path), "." + BaseName(path) + ".new"); }

// A new file at that name; a leftover there is removed first (a link as such, never followed).
int CreateTemp(const std::string& temp, mode_t mode) {
  // ENOENT just means there was no leftover. O_EXCL below then makes the open fail if the name has
  // been taken again meanwhile.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
}

}  // namespace

Resolved Resolve(const AnsiString& name) { return names::Resolve(name, "", {LExists, ListNames}); }

bool Exists(const AnsiString& name) { return Resolve(name).exists; }

// stat follows links, so a link to a directory counts as one.
bool IsDirectory(const AnsiString& name) {
  const Resolved r = Resolve(name);
  struct stat st;
  return r.exists && ::stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that exists but cannot be followed by stat, such as a dangling link, counts as a file.
bool IsFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  struct stat st;
  return r.exists && !(::stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// An empty target means the move is refused, with the reason in `error`. A target equal to the
// source succeeds without a rename, which would otherwise fail because the name exists.
bool MoveNoReplace(const AnsiString& from, const AnsiString& to) {
  const Resolved src = Resolve(from);
  int error = 0;
  const std::string target = names::MoveTarget(src, src.exists ? Resolve(to) : Resolved{}, to, error);
  if (target.empty()) return Fail(error);
  return target == src.path || Rename2NoReplace(src.path, target);
}

bool MoveExact(const std::string& from, const std::string& to) { return Rename2NoReplace(from, to); }

bool RemoveFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  if (!r.exists) return Fail(ENOENT);
  struct stat st;
  if (::lstat(r.path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  // unlink looks at the folder's permissions, not the file's, so the owner's write bit is tested
  // here: mode 0444 is refused, 0644 passes. Links are exempt, as their own mode says nothing
  // about the file.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Fail(EACCES);  // read-only files are refused
  return ::unlink(r.path.c_str()) == 0;
}

bool RemoveEmptyDirectory(const AnsiString& name) {
  const Resolved r = Resolve(name);
  if (!r.exists) return Fail(ENOENT);
  return ::rmdir(r.path.c_str()) == 0;
}

// Results start with the name as the caller gave it, not the resolved path, and come in the order
// readdir delivers them, unsorted.
std::vector<AnsiString> SubDirectories(const AnsiString& name) {
  std::vector<AnsiString> found;
  const Resolved r = Resolve(name);
  DIR* d = ::opendir(r.path.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::lstat(Join(r.path, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      found.push_back(name + "\\" + e->d_name);
    }
  }
  ::closedir(d);
  return found;
}

// Creates the path one prefix at a time: for a/b/c first a, then a/b, then a/b/c. EEXIST is passed
// over even if the name is a file, so the final stat decides whether a directory is really there.
bool MakeDirectories(const AnsiString& name) {
  const Resolved r = Resolve(name);
  std::string cur = IsAbsolute(r.path) ? "/" : "";
  for (const std::string& part : SplitComponents(r.path)) {
    cur = Join(cur, part);
    if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  if (::stat(r.path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) || Fail(ENOTDIR);
}

std::string CurrentDirectory() {
  // With a null buffer getcwd allocates one of the right size, which has to be freed here.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return ".";
  const std::string name = Utf8ToCp1250(cwd);
  std::free(cwd);
  return name;
}

int LastError() { return errno; }

std::string ErrorMessage(int error) { return std::strerror(error); }

std::string ReadWholeFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  // O_NONBLOCK keeps the open from waiting for a writer on a named pipe; the check for a regular
  // file then turns the pipe away.
  const int fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ThrowOpen(name, errno);
  struct stat st;
  // The reason is kept in a variable because close may overwrite errno. A directory can be opened
  // for reading, so it has to be caught here.
  int statError = ::fstat(fd, &st) != 0 ? errno : 0;
  if (statError == 0 && !S_ISREG(st.st_mode)) statError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (statError != 0) {
    ::close(fd);
    ThrowOpen(name, statError);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowOpen(name, error);
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// Goes through the same steps as a save up to creating the temporary file, then removes it. Mode
// 0600 is enough, as nothing is written to it.
void CheckReplaceable(const AnsiString& name) {
  const Target target = ReplaceTarget(name);
  const std::string temp = TempBeside(target.path);
  const int fd = CreateTemp(temp, 0600);
  if (fd < 0) ThrowCreate(name, errno);
  ::close(fd);
  ::unlink(temp.c_str());
}

// The order matters: contents are written and synced before the rename, so the name never points
// to data that has not reached the disk. Until the rename succeeds the old file is untouched.
void ReplaceWholeFile(const AnsiString& name, const std::string& contents) {
  const Target target = ReplaceTarget(name);
  const std::string temp = TempBeside(target.path);
  const int fd = CreateTemp(temp, 0666);
  if (fd < 0) ThrowCreate(name, errno);
  // The new file takes over the old one's owner and mode. Ownership goes first, because changing
  // it can clear the set-user-ID and set-group-ID bits that fchmod then restores.
  if (target.existing) {
    if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
      // Only possible for a privileged user; the new file then stays ours.
    }
    ::fchmod(fd, target.st.st_mode & 07777);
  }
  bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
  // Only meaningful when `ok` is false; it is taken now, before close can change errno.
  int error = errno;
  // close can report a write error that was held back, so it counts as a failed save. An earlier
  // error keeps precedence.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), target.path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    ThrowCreate(name, error);
  }
  // Syncing the folder makes the rename itself last through a crash. Failure is ignored, since the
  // new contents are already in place.
  const int dirFd = ::open(DirName(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void SetNoReplaceRenameSupported(bool supported) { noReplaceRenameSupported.store(supported); }

}  // namespace vcl::fs
