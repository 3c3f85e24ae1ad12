/*
 * Cuts a member's name into path parts and refuses the whole name at the first part that breaks a
 * rule. SplitMemberName first turns away names that are empty, absolute or begin with a drive,
 * then hands each part to CheckPart, which adds the Windows rules for that style alone.
 * RefusalText gives the message text for the outcome.
 */
#include "hoardex/archive/format/member_path.h"

#include <cstring>

#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Windows opens a device for these, in any folder and with any extension.
bool IsDeviceName(std::string_view part) {
  // The cut is at the first dot, so "Nul.tar.gz" has the stem "Nul"; blanks before the dot go
  // next, so "prn .txt" gives "prn".
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  // "COM10" has five characters and so is no port; the test also makes stem[3] below valid.
  if (stem.size() != 4) return false;
  const bool port = EqualsIgnoringCase(stem.substr(0, 3), "COM") || EqualsIgnoringCase(stem.substr(0, 3), "LPT");
  // Digits, and the superscripts 1, 2 and 3 of the Windows code page.
  const auto last = static_cast<unsigned char>(stem[3]);
  return port && ((last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3);
}

bool ForbiddenOnWindows(unsigned char c) { return c < 32 || std::strchr("<>:\"|?*", c) != nullptr; }

NameRefusal CheckPart(std::string_view part, PathStyle style) {
  if (part.empty()) return NameRefusal::EmptyPart;
  if (part == ".") return NameRefusal::DotPart;
  if (part == "..") return NameRefusal::ParentPart;
  if (style != PathStyle::Windows) return NameRefusal::None;
  for (const char c : part) {
    if (ForbiddenOnWindows(static_cast<unsigned char>(c))) return NameRefusal::ForbiddenCharacter;
  }
  // An empty part has returned above, so back() is valid. This runs before the device test: "CON."
  // is reported for its dot, not as a device.
  if (part.back() == '.' || part.back() == ' ') return NameRefusal::TrailingDotOrBlank;
  if (IsDeviceName(part)) return NameRefusal::ReservedDevice;
  return NameRefusal::None;
}

}  // namespace

NameRefusal SplitMemberName(std::string_view name, std::vector<std::string_view>& parts, PathStyle style) {
  parts.clear();
  if (name.empty()) return NameRefusal::EmptyPart;
  if (name[0] == '\\' || name[0] == '/') return NameRefusal::Absolute;
  // Refused in both styles: "x:y" is a drive, while "ab:c" goes on to the split and fails only
  // under the Windows rules.
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return NameRefusal::Drive;
  for (std::size_t start = 0;;) {
    // A slash separates parts as a backslash does: archives made with one
    // come apart where the user meant them to.
    const std::size_t end = name.find_first_of("\\/", start);
    // After a separator at the end, start equals name.size(), which substr accepts: "data\" yields
    // "data" and then an empty part, which CheckPart refuses.
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (const NameRefusal refusal = CheckPart(part, style); refusal != NameRefusal::None) return refusal;
    parts.push_back(part);
    if (end == std::string_view::npos) return NameRefusal::None;
    start = end + 1;
  }
}

const char* RefusalText(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::None: return "";
    case NameRefusal::Absolute: return text::kNameIsAbsolute;
    case NameRefusal::Drive: return text::kNameHasDrive;
    case NameRefusal::ParentPart: return text::kNameHasParentPart;
    case NameRefusal::DotPart: return text::kNameHasDotPart;
    case NameRefusal::EmptyPart: return text::kNameHasEmptyPart;
    case NameRefusal::ForbiddenCharacter: return text::kNameHasForbiddenCharacter;
    case NameRefusal::ReservedDevice: return text::kNameIsDevice;
    case NameRefusal::TrailingDotOrBlank: return text::kNameEndsInDotOrBlank;
  }
  return "";
}

}  // namespace hoardex
