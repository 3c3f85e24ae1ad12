#include "hoardex/paths/paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

char Separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

struct PathParts {
  std::string_view drive;
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};

PathParts SplitPath(std::string_view path, PathStyle style) {
  const char separator = Separator(style);
  PathParts parts;
  std::string_view rest = path;
  // Only the second and third characters decide; the first is not examined.
  if (style == PathStyle::Windows && path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    parts.drive = path.substr(0, 2);
    rest = path.substr(3);
  }
  std::string_view fileName = rest;
  const std::size_t lastSeparator = rest.rfind(separator);
  if (lastSeparator == std::string_view::npos) {
    parts.directory = ".";
  } else {
    parts.directory = rest.substr(0, lastSeparator);
    fileName = rest.substr(lastSeparator + 1);
  }
  const std::size_t lastDot = fileName.rfind('.');
  if (lastDot == std::string_view::npos) {
    parts.name = fileName;
  } else {
    parts.name = fileName.substr(0, lastDot);
    parts.extension = fileName.substr(lastDot + 1);
  }
  return parts;
}

// The folder as the system hands it over when asked with room for 259
// characters, terminator included: a folder that does not fit is not written
// at all, so it reads as empty.
std::string TemporaryFolder() {
  std::string folder = platform::TempFolder();
  if (folder.size() >= static_cast<std::size_t>(kMaxPathLength)) folder.clear();
  return folder;
}

// A name is taken when anything exists under it, also a file that cannot be
// read: the caller creates and later deletes its working file.
bool NameTaken(const char* candidate) { return platform::Exists(candidate); }

// Appends to a zero-filled buffer of kPathBufferSize bytes; callers have
// checked that the text fits below kMaxPathLength.
class Appender {
 public:
  explicit Appender(char* buffer) : buffer_(buffer) {}
  std::size_t count() const { return count_; }
  void Add(std::string_view text) {
    // An empty part may have no storage at all.
    if (text.empty()) return;
    std::memcpy(buffer_ + count_, text.data(), text.size());
    count_ += text.size();
  }
  void Add(char c) { buffer_[count_++] = c; }

 private:
  char* buffer_;
  std::size_t count_ = 0;
};

}  // namespace

bool ExpandPathTemplate(const char* path, const char* tmpl, char* result, PathStyle style) {
  if (path == nullptr || tmpl == nullptr || result == nullptr || path[0] == '\0' || tmpl[0] == '\0') {
    return false;
  }
  const PathParts parts = SplitPath(path, style);
  std::memset(result, 0, kPathBufferSize);
  Appender out(result);
  constexpr std::size_t kLimit = kMaxPathLength;

  // A code fails when what it adds would bring the result to the limit; the
  // separators of %P and %F count even when they are left out.
  auto fits = [&](std::size_t added) { return out.count() + added < kLimit; };

  for (const char* t = tmpl; *t != '\0';) {
    if (out.count() >= kLimit) return false;
    if (*t != '%') {
      out.Add(*t++);
      continue;
    }
    const char code = t[1];
    if (code == '\0') {
      if (out.count() >= kLimit - 1) return false;
      out.Add('%');
      return true;
    }
    switch (code) {
      case '%':
        out.Add('%');
        break;
      case 'd':
        if (!fits(parts.drive.size())) return false;
        out.Add(parts.drive);
        break;
      case 'p':
        if (!fits(parts.directory.size())) return false;
        out.Add(parts.directory);
        break;
      case 'P':
        if (!fits(parts.drive.size() + parts.directory.size() + 1)) return false;
        out.Add(parts.drive);
        if (!parts.drive.empty() && !parts.directory.empty()) out.Add(Separator(style));
        out.Add(parts.directory);
        break;
      case 'f':
        if (!fits(parts.name.size())) return false;
        out.Add(parts.name);
        break;
      case 'e':
        if (!fits(parts.extension.size())) return false;
        out.Add(parts.extension);
        break;
      case 'F':
        if (!fits(parts.name.size() + parts.extension.size() + 1)) return false;
        out.Add(parts.name);
        if (!parts.name.empty() && !parts.extension.empty()) out.Add('.');
        out.Add(parts.extension);
        break;
      case 't': {
        const std::string folder = TemporaryFolder();
        if (!fits(folder.size())) return false;
        out.Add(folder);
        break;
      }
      default:
        if (out.count() >= kLimit - 1) return false;
        out.Add('%');
        out.Add(code);
        break;
    }
    t += 2;
  }
  return true;
}

bool MakeTempFileName(char* result, const char* prefix) {
  if (result == nullptr) return false;
  if (prefix == nullptr) prefix = "tmp";
  const std::string folder = TemporaryFolder();
  if (folder.empty()) return false;
  return platform::CreateTempFile(folder, prefix, result);
}

bool ArchiveWorkingBase(const char* path, std::string& base, PathStyle style) {
  char directory[kPathBufferSize];
  char name[kPathBufferSize];
  char extension[kPathBufferSize];
  if (!ExpandPathTemplate(path, "%P", directory, style) || !ExpandPathTemplate(path, "%f", name, style) ||
      !ExpandPathTemplate(path, "%e", extension, style)) {
    return false;
  }
  base = std::string(directory) + Separator(style) + name + '.' + extension;
  return true;
}

bool MakeWorkingName(char* path, PathStyle style) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string base;
  if (!ArchiveWorkingBase(path, base, style)) return false;
  for (int n = 0; n <= 99; ++n) {
    const std::string candidate = WorkingName(base, n, style);
    // A name that does not fit must not be handed out cut short: it could
    // be the archive itself or another file that exists.
    if (candidate.size() > static_cast<std::size_t>(kMaxPathLength)) return false;
    if (!NameTaken(candidate.c_str())) {
      std::memcpy(path, candidate.c_str(), candidate.size() + 1);
      return true;
    }
  }
  return false;
}

namespace {

// text cut to at most length bytes, never inside a UTF-8 character.
std::string CutTo(const std::string& text, std::size_t length) {
  if (text.size() <= length) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

}  // namespace

std::size_t FileNameStart(const std::string& path, PathStyle style) {
  const std::size_t slash = path.rfind(Separator(style));
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string WorkingName(const std::string& path, int n, PathStyle style) {
  if (n < 0 || n > 99) return {};
  const std::size_t start = FileNameStart(path, style);
  const std::string folder = path.substr(0, start);
  const std::string file = path.substr(start);
  char number[4] = "";
  if (n > 0) std::snprintf(number, sizeof number, "%.2i", n - 1);
  // Numbered names put the number before the extension.
  const std::size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : file.substr(dot);
  const std::size_t fixed = 1 + std::strlen(number);
  if (fixed + stem.size() + extension.size() > kMaxFileNameBytes) {
    const std::size_t room = kMaxFileNameBytes - fixed;
    extension = CutTo(extension, room);
    stem = CutTo(stem, room - extension.size());
  }
  return folder + "~" + stem + number + extension;
}

std::string JournalName(const std::string& path, PathStyle style) {
  static constexpr char kSuffix[] = "-journal";
  const std::size_t start = FileNameStart(path, style);
  return path.substr(0, start) + CutTo(path.substr(start), kMaxFileNameBytes - (sizeof kSuffix - 1)) + kSuffix;
}

}  // namespace hoardex
