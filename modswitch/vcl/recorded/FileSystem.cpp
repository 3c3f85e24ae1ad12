// The Posix routines' steps over hoardex/platform: the same lookups ignoring case, the same renames that never
// replace, and "Value.dat" written beside itself, made durable and renamed over, so that a recording shows the
// order of every change as the Posix side makes it.
#include "vcl/recorded/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "hoardex/platform/platform.h"
#include "vcl/FileSystem.h"
#include "vcl/posix/Names.h"

namespace platform = hoardex::platform;

namespace vcl::fs {
namespace {

// Must be absolute: MakeDirectories rebuilds resolved paths from the root.
std::string currentFolder = "/";
// Written only by Fail, so a successful call leaves the former error in place.
int lastError = 0;

using names::Join;
using names::Parent;

// Returns false so that a caller can end with "operation || Fail(code)" and set the error only
// when the operation failed.
bool Fail(int error) {
  lastError = error;
  return false;
}

bool IsFolder(const std::string& path) { return platform::Folder::Open(path.c_str()).IsOpen(); }

bool ListNames(const std::string& dir, std::vector<std::string>& out) {
  std::vector<platform::FolderEntry> entries;
  out.clear();
  if (!platform::ListFolder(dir.c_str(), entries)) return false;
  for (platform::FolderEntry& e : entries) out.push_back(std::move(e.name));
  return true;
}

bool PathExists(const std::string& path) { return platform::Exists(path.c_str()); }

// The target is looked at first, so EEXIST wins when the source is missing too. The platform call
// reports no reason, hence the general EACCES for what is left.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (platform::Exists(to.c_str())) return Fail(EEXIST);
  if (!platform::Exists(from.c_str())) return Fail(ENOENT);
  return platform::ReplaceFile(from.c_str(), to.c_str(), false) || Fail(EACCES);
}

[[noreturn]] void ThrowCreate(const AnsiString& name, int error) {
  throw EFCreateError("Cannot create file \"" + name + "\". " + std::strerror(error), error);
}

// What saving under a name replaces, links followed; refused when it is a folder or write-protected.
std::string ReplaceTarget(const AnsiString& name) {
  // A missing name gives the path with its existing folders in their real spelling. For an
  // existing one the links are followed, because a rename onto the link's own name would replace
  // the link and leave the file it points to unchanged.
  const Resolved r = Resolve(name);
  if (!r.exists) return r.path;
  const std::string path = platform::ResolveLinks(r.path.c_str());
  if (IsFolder(path)) ThrowCreate(name, EISDIR);
  if (!platform::IsWritable(path.c_str())) ThrowCreate(name, EACCES);
  return path;
}

// For /g/Value.dat this is /g/.Value.dat.new. Staying in the same folder keeps the later rename
// within one file system.
std::string TempBeside(const std::string& path) { return Join(Parent(path), "." + names::BaseName(path) + ".new"); }

// Clears a leftover of an earlier, broken-off save before creating the file anew. The caller must
// test the result, which may be a file that did not open.
platform::File CreateTemp(const std::string& temp) {
  platform::RemoveFile(temp.c_str());
  return platform::File::Open(temp.c_str(), platform::File::Mode::CreateNew);
}

}  // namespace

void SetCurrentFolder(const std::string& folder) { currentFolder = folder; }

Resolved Resolve(const AnsiString& name) { return names::Resolve(name, currentFolder, {PathExists, ListNames}); }

bool Exists(const AnsiString& name) { return Resolve(name).exists; }

bool IsDirectory(const AnsiString& name) {
  const Resolved r = Resolve(name);
  return r.exists && IsFolder(r.path);
}

bool IsFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  return r.exists && !IsFolder(r.path);
}

bool MoveNoReplace(const AnsiString& from, const AnsiString& to) {
  const Resolved src = Resolve(from);
  int error = 0;
  // With a missing source the target is not looked up; the empty Resolved does no harm, as
  // MoveTarget reports ENOENT before it reads it.
  const std::string target = names::MoveTarget(src, src.exists ? Resolve(to) : Resolved{}, to, error);
  if (target.empty()) return Fail(error);
  // Equal paths mean there is nothing to do. This has to be tested before the rename, which would
  // find the name taken and answer EEXIST.
  return target == src.path || RenameNoReplace(src.path, target);
}

// Takes native paths as they stand, with neither the lookup ignoring case nor the current folder
// applied.
bool MoveExact(const std::string& from, const std::string& to) { return RenameNoReplace(from, to); }

bool RemoveFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  if (!r.exists) return Fail(ENOENT);
  if (IsFolder(r.path)) return Fail(EISDIR);
  if (!platform::IsWritable(r.path.c_str())) return Fail(EACCES);
  return platform::RemoveFile(r.path.c_str()) || Fail(EACCES);
}

bool RemoveEmptyDirectory(const AnsiString& name) {
  const Resolved r = Resolve(name);
  if (!r.exists) return Fail(ENOENT);
  return platform::RemoveFolder(r.path.c_str()) || Fail(ENOTEMPTY);
}

// The results keep the caller's spelling in front, so "Data" holding a folder Maps gives
// "Data\Maps", which can be resolved again. A folder that cannot be listed gives an empty result
// and leaves the last error alone.
std::vector<AnsiString> SubDirectories(const AnsiString& name) {
  std::vector<AnsiString> found;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(Resolve(name).path.c_str(), entries)) return found;
  for (const platform::FolderEntry& e : entries) {
    if (e.kind == platform::FolderEntry::Kind::Folder) found.push_back(name + "\\" + e.name);
  }
  return found;
}

// Resolving first makes new folders go into existing ones whatever their case: with /g/Data
// present and /g current, "data\maps" creates /g/Data/maps. Folders made before a failure stay.
bool MakeDirectories(const AnsiString& name) {
  const Resolved r = Resolve(name);
  std::string cur = "/";
  for (const std::string& part : names::SplitComponents(r.path)) {
    cur = Join(cur, part);
    bool created = false;
    if (!platform::Folder::OpenOrCreate(cur.c_str(), created)) {
      // A name that exists but did not open as a folder is reported as ENOTDIR; otherwise creating
      // it failed.
      return Fail(platform::Exists(cur.c_str()) ? ENOTDIR : EACCES);
    }
  }
  return true;
}

std::string CurrentDirectory() { return currentFolder; }

int LastError() { return lastError; }

std::string ErrorMessage(int error) { return std::strerror(error); }

std::string ReadWholeFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  const platform::File file = platform::File::Open(r.path.c_str(), platform::File::Mode::Read);
  // The -1 stands for a file that did not open, so the buffer stays empty and the test below
  // throws.
  const std::int64_t length = file ? file.Length() : -1;
  std::string data(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (!file || IsFolder(r.path) || length < 0 || !file.ReadAt(0, data.data(), data.size())) {
    const int error = !r.exists ? ENOENT : IsFolder(r.path) ? EISDIR : EIO;
    throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(error), error);
  }
  return data;
}

// Tries the same first steps as ReplaceWholeFile, up to creating the file beside the target, then
// removes it again. The target itself is not written.
void CheckReplaceable(const AnsiString& name) {
  const std::string temp = TempBeside(ReplaceTarget(name));
  if (!CreateTemp(temp)) ThrowCreate(name, EACCES);
  platform::RemoveFile(temp.c_str());
}

void ReplaceWholeFile(const AnsiString& name, const std::string& contents) {
  const std::string target = ReplaceTarget(name);
  const std::string temp = TempBeside(target);
  platform::File file = CreateTemp(temp);
  if (!file) ThrowCreate(name, EACCES);
  // The order matters: the contents are written and synced before the rename, so the target's name
  // never comes to stand for data that is not yet durable. The chain stops at the first failure,
  // so a failed write or sync never reaches the rename.
  const bool ok = file.WriteAt(0, contents.data(), contents.size()) && file.Sync() && file.Close() &&
                  platform::ReplaceFile(temp.c_str(), target.c_str(), true);
  if (!ok) {
    // The chain may have stopped before its own Close, so the file is closed here before its name
    // is removed.
    file.Close();
    platform::RemoveFile(temp.c_str());
    ThrowCreate(name, ENOSPC);
  }
}

// Has no effect here, since RenameNoReplace has only one way of renaming.
void SetNoReplaceRenameSupported(bool) {}

}  // namespace vcl::fs
