// The Posix routines' steps over hoardex/platform: the same lookups ignoring case, the same renames that never
// replace, and "Value.dat" written beside itself, made durable and renamed over, so that a recording shows the
// order of every change as the Posix side makes it.
#include "vcl/recorded/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "hoardex/platform/platform.h"
#include "vcl/FileSystem.h"

namespace platform = hoardex::platform;

namespace vcl::fs {
namespace {

std::string currentFolder = "/";
int lastError = 0;

bool Fail(int error) {
  lastError = error;
  return false;
}

std::vector<std::string> SplitComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) { return platform::Folder::Open(path.c_str()).IsOpen(); }

// The entry of `dir` that equals `name` ignoring case; several candidates give the smallest, for repeatability.
bool FindVariant(const std::string& dir, const std::string& name, std::string& found) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(dir.c_str(), entries)) return false;
  bool any = false;
  for (const platform::FolderEntry& e : entries) {
    if (EqualIgnoringCase(name, e.name) && (!any || found > e.name)) {
      found = e.name;
      any = true;
    }
  }
  return any;
}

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
  const Resolved r = Resolve(name);
  if (!r.exists) return r.path;
  const std::string path = platform::ResolveLinks(r.path.c_str());
  if (IsFolder(path)) ThrowCreate(name, EISDIR);
  if (!platform::IsWritable(path.c_str())) ThrowCreate(name, EACCES);
  return path;
}

std::string TempBeside(const std::string& path) { return Join(Parent(path), "." + path.substr(path.rfind('/') + 1) + ".new"); }

platform::File CreateTemp(const std::string& temp) {
  platform::RemoveFile(temp.c_str());
  return platform::File::Open(temp.c_str(), platform::File::Mode::CreateNew);
}

}  // namespace

void SetCurrentFolder(const std::string& folder) { currentFolder = folder; }

Resolved Resolve(const AnsiString& name) {
  std::string cur = !name.empty() && (name[0] == '\\' || name[0] == '/') ? "/" : currentFolder;
  bool found = platform::Exists(cur.c_str());
  for (const std::string& part : SplitComponents(name)) {
    if (part == ".") continue;
    const std::string exact = part == ".." ? Parent(cur) : Join(cur, part);
    std::string variant;
    if (!found || part == ".." || platform::Exists(exact.c_str())) {
      cur = exact;
    } else if (FindVariant(cur, part, variant)) {
      cur = Join(cur, variant);
    } else {
      found = false;
      cur = exact;
    }
  }
  return {cur, found};
}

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
  if (!src.exists) return Fail(ENOENT);
  const Resolved dst = Resolve(to);
  const std::vector<std::string> toParts = SplitComponents(to);
  if (toParts.empty()) return Fail(EINVAL);
  if (dst.exists) {
    // Only a change of letter case of the very same name may go ahead.
    if (dst.path != src.path) return Fail(EEXIST);
    const std::string wanted = Join(Parent(src.path), toParts.back());
    return wanted == src.path || RenameNoReplace(src.path, wanted);
  }
  return RenameNoReplace(src.path, dst.path);
}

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

std::vector<AnsiString> SubDirectories(const AnsiString& name) {
  std::vector<AnsiString> found;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(Resolve(name).path.c_str(), entries)) return found;
  for (const platform::FolderEntry& e : entries) {
    if (e.kind == platform::FolderEntry::Kind::Folder) found.push_back(name + "\\" + e.name);
  }
  return found;
}

bool MakeDirectories(const AnsiString& name) {
  const Resolved r = Resolve(name);
  std::string cur = "/";
  for (const std::string& part : SplitComponents(r.path)) {
    cur = Join(cur, part);
    bool created = false;
    if (!platform::Folder::OpenOrCreate(cur.c_str(), created)) return Fail(platform::Exists(cur.c_str()) ? ENOTDIR : EACCES);
  }
  return true;
}

std::string CurrentDirectory() { return currentFolder; }

int LastError() { return lastError; }

std::string ErrorMessage(int error) { return std::strerror(error); }

std::string ReadWholeFile(const AnsiString& name) {
  const Resolved r = Resolve(name);
  const platform::File file = platform::File::Open(r.path.c_str(), platform::File::Mode::Read);
  const std::int64_t length = file ? file.Length() : -1;
  std::string data(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (!file || IsFolder(r.path) || length < 0 || !file.ReadAt(0, data.data(), data.size())) {
    const int error = !r.exists ? ENOENT : IsFolder(r.path) ? EISDIR : EIO;
    throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(error), error);
  }
  return data;
}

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
  const bool ok = file.WriteAt(0, contents.data(), contents.size()) && file.Sync() && file.Close() &&
                  platform::ReplaceFile(temp.c_str(), target.c_str(), true);
  if (!ok) {
    file.Close();
    platform::RemoveFile(temp.c_str());
    ThrowCreate(name, ENOSPC);
  }
}

void SetNoReplaceRenameSupported(bool) {}

}  // namespace vcl::fs
