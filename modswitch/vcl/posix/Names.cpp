/*
 * Turns names written with backslashes or slashes, in whatever letter case, into native paths.
 * Resolve walks the components from the root or a start folder and settles one before going on to
 * the next, so deeper lookups use a folder's real spelling. MoveTarget takes two such results and
 * decides where a rename may go. The file system is reached only through the callbacks handed to
 * Resolve.
 */
#include "vcl/posix/Names.h"

#include <cerrno>

namespace vcl::fs::names {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAbsolute(const std::string& name) { return !name.empty() && (name[0] == '\\' || name[0] == '/'); }

}  // namespace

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

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Resolved Resolve(const AnsiString& name, const std::string& start, const FileSystemQuestions& ask) {
  std::string cur = IsAbsolute(name) ? "/" : start;
  bool found = true;
  std::vector<std::string> names;
  for (const std::string& part : SplitComponents(name)) {
    if (part == ".") continue;
    const std::string exact = Join(cur, part);
    // After the first missing component the rest is appended as written and found stays false. A
    // ".." is kept in the path, not folded away, and only tested for existence.
    if (!found || part == ".." || ask.exists(exact)) {
      if (found && part == "..") found = ask.exists(exact);
      cur = exact;
      continue;
    }
    // Points into names, so it must be used before the next list call refills that vector. With
    // README and Readme in the folder, readme gives README, since E sorts before e.
    const std::string* variant = nullptr;
    if (ask.list(cur, names)) {
      for (const std::string& candidate : names) {
        if (EqualIgnoringCase(part, candidate) && (!variant || *variant > candidate)) variant = &candidate;
      }
    }
    found = variant != nullptr;
    cur = found ? Join(cur, *variant) : exact;
  }
  return {cur.empty() ? "." : cur, found};
}

std::string MoveTarget(const Resolved& from, const Resolved& to, const AnsiString& toName, int& error) {
  const std::vector<std::string> toParts = SplitComponents(toName);
  error = !from.exists ? ENOENT : toParts.empty() ? EINVAL : 0;
  if (error != 0) return {};
  if (!to.exists) return to.path;
  // Only a change of letter case of the very same name may go ahead.
  if (to.path != from.path) {
    error = EEXIST;
    return {};
  }
  // With /g/data.txt as the only match, a move to DATA.TXT finds that same path and gives
  // /g/DATA.TXT.
  return Join(Parent(from.path), toParts.back());
}

}  // namespace vcl::fs::names
