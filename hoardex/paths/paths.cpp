/*
 * Splits a path by its text alone into drive, directory, name and extension, and builds other
 * names from the pieces; the disk is reached through the platform layer. ExpandPathTemplate does
 * the splitting and fills templates, and ArchiveWorkingBase uses it to normalise an archive's
 * path. MakeWorkingName passes that base to WorkingName for n from 0 upwards and takes the first
 * name that is free. WorkingName and JournalName cut a long file name at a character boundary to
 * make room for what they add.
 */
#include "hoardex/paths/paths.h"

#include <cstring>
#include <string>
#include <string_view>

#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

char Separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// Views into the path given to SplitPath, or for directory possibly into the literal ".", so the
// path must outlive them.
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
    // The separator after the colon belongs to neither part: "C:\data.big" leaves "data.big",
    // which has no separator, so its directory becomes ".".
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
  // Searching the file name alone keeps a folder's dot out of it: "dir.old/readme" has no
  // extension, while ".hidden" has an empty name and the extension "hidden".
  const std::size_t lastDot = fileName.rfind('.');
  if (lastDot == std::string_view::npos) {
    parts.name = fileName;
  } else {
    parts.name = fileName.substr(0, lastDot);
    parts.extension = fileName.substr(lastDot + 1);
  }
  return parts;
}

// A name is taken when anything exists under it, also a file that cannot be
// read: the caller creates and later deletes its working file.
bool NameTaken(const char* candidate) { return platform::Exists(candidate); }

}  // namespace

bool ExpandPathTemplate(const char* path, const char* tmpl, std::string& result, PathStyle style) {
  if (path == nullptr || tmpl == nullptr || path[0] == '\0' || tmpl[0] == '\0') return false;
  const PathParts parts = SplitPath(path, style);
  std::string out;
  for (const char* t = tmpl; *t != '\0';) {
    if (*t != '%') {
      out += *t++;
      continue;
    }
    const char code = t[1];
    // A lone '%' at the end must leave the loop here, since t += 2 would step past the terminator.
    if (code == '\0') {
      out += '%';
      break;
    }
    switch (code) {
      case '%':
        out += '%';
        break;
      case 'd':
        out += parts.drive;
        break;
      case 'p':
        out += parts.directory;
        break;
      case 'P':
        out += parts.drive;
        if (!parts.drive.empty() && !parts.directory.empty()) out += Separator(style);
        out += parts.directory;
        break;
      case 'f':
        out += parts.name;
        break;
      case 'e':
        out += parts.extension;
        break;
      case 'F':
        out += parts.name;
        if (!parts.name.empty() && !parts.extension.empty()) out += '.';
        out += parts.extension;
        break;
      case 't':
        out += platform::TempFolder();
        break;
      default:
        out += '%';
        out += code;
        break;
    }
    t += 2;
  }
  // Assigned last, so path and tmpl may point into result's own text while they are read.
  result = std::move(out);
  return true;
}

bool MakeTempFileName(std::string& result, const char* prefix) {
  if (prefix == nullptr) prefix = "tmp";
  const std::string folder = platform::TempFolder();
  if (folder.empty()) return false;
  return platform::CreateTempFile(folder, prefix, result);
}

bool ArchiveWorkingBase(const char* path, std::string& base, PathStyle style) {
  std::string directory, name, extension;
  if (!ExpandPathTemplate(path, "%P", directory, style) || !ExpandPathTemplate(path, "%f", name, style) ||
      !ExpandPathTemplate(path, "%e", extension, style)) {
    return false;
  }
  // The dot is added even without an extension: in Posix style "archive" becomes "./archive.", and
  // "/data.big", whose directory is empty, stays "/data.big".
  base = directory + Separator(style) + name + '.' + extension;
  return true;
}

bool MakeWorkingName(std::string& path, PathStyle style) {
  if (path.empty()) return false;
  std::string base;
  if (!ArchiveWorkingBase(path.c_str(), base, style)) return false;
  for (int n = 0; n <= 99; ++n) {
    std::string candidate = WorkingName(base, n, style);
    if (!NameTaken(candidate.c_str())) {
      path = std::move(candidate);
      return true;
    }
  }
  return false;
}

namespace {

// text cut to at most length bytes, never inside a UTF-8 character.
std::string_view CutTo(std::string_view text, std::size_t length) {
  if (text.size() <= length) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  // The loop stopped at a byte that starts a character: "a\xC3\xA9" cut to 2 steps back to 1 and
  // gives "a".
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
  const std::string_view file = std::string_view(path).substr(start);
  // Two digits by hand, and one allocation: an open asks after all hundred
  // names.
  char number[3] = "";
  // n = 1 gives "00" and n = 99 gives "98"; for 0 the text stays empty.
  if (n > 0) number[0] = static_cast<char>('0' + (n - 1) / 10), number[1] = static_cast<char>('0' + (n - 1) % 10);
  // Numbered names put the number before the extension.
  const std::size_t dot = file.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  const std::size_t fixed = 1 + std::strlen(number);
  if (fixed + stem.size() + extension.size() > kMaxFileNameBytes) {
    // The extension is served first and the stem gets what is left: for a stem of 251 bytes plus
    // ".big" and a number, room is 252, so the stem shrinks to 248 and the name is 255 bytes.
    const std::size_t room = kMaxFileNameBytes - fixed;
    extension = CutTo(extension, room);
    stem = CutTo(stem, room - extension.size());
  }
  std::string name;
  name.reserve(start + fixed + stem.size() + extension.size());
  name.append(path, 0, start).append(1, '~').append(stem).append(number).append(extension);
  return name;
}

std::string JournalName(const std::string& path, PathStyle style) {
  static constexpr char kSuffix[] = "-journal";
  const std::size_t start = FileNameStart(path, style);
  std::string name = path.substr(0, start);
  // sizeof counts the terminator, hence the minus one: the suffix takes 8 bytes and 247 remain for
  // the file name, extension included.
  name.append(CutTo(std::string_view(path).substr(start), kMaxFileNameBytes - (sizeof kSuffix - 1))).append(kSuffix);
  return name;
}

}  // namespace hoardex
