/*
 * Converts text between UTF-8 and 16-bit units with two strict templates, one for each direction;
 * the exported functions only pick the unit type, so char16_t and wchar_t obey the same rules.
 * Each template empties out, then decodes one code point at a time, checks it and appends it in
 * the other encoding. The first bad sequence ends the work with false and leaves the part already
 * converted in out. Empty input gives an empty out and true.
 */
#include "hoardex/platform/utf16.h"

#include <cstdint>

namespace hoardex::platform {

namespace {

template <class Unit>
bool FromUtf8(std::string_view text, std::basic_string<Unit>& out) {
  out.clear();
  // Enough for the whole result: one to three bytes become one unit, four become two.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::uint32_t point = 0;
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      out.push_back(static_cast<Unit>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      point = lead & 0x1Fu, length = 2, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      point = lead & 0x0Fu, length = 3, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      point = lead & 0x07u, length = 4, least = 0x10000;
    } else {
      return false;
    }
    // Subtracting cannot wrap, as i is below the size here, and the check keeps text[i + k] in
    // range.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    // Well-placed bits are not enough: C0 AF decodes to 0x2F, below the 0x80 a two-byte form must
    // reach, and ED A0 80 to the surrogate 0xD800.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (point >= 0x10000) {
      // U+1F3C6 leaves 0xF3C6: its top ten bits, 0x3C, give D83C and its low ten, 0x3C6, give
      // DFC6.
      point -= 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (point >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (point & 0x3FFu)));
    } else {
      out.push_back(static_cast<Unit>(point));
    }
    i += length;
  }
  return true;
}

template <class Unit>
bool ToUtf8(std::basic_string_view<Unit> text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t point = static_cast<std::uint16_t>(text[i]);
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (i + 1 == text.size()) return false;
      const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
      // Passes the low half, already used in point; the loop's own step passes the high one.
      ++i;
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      return false;
    }
    if (point < 0x80) {
      out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (point >> 6)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return true;
}

}  // namespace

bool Utf16FromUtf8(std::string_view text, std::u16string& out) { return FromUtf8(text, out); }
bool Utf8FromUtf16(std::u16string_view text, std::string& out) { return ToUtf8(text, out); }

#ifdef _WIN32
bool WideFromUtf8(std::string_view text, std::wstring& out) { return FromUtf8(text, out); }
bool Utf8FromWide(std::wstring_view text, std::string& out) { return ToUtf8(text, out); }
#endif

}  // namespace hoardex::platform
