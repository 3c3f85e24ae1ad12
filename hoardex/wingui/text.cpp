/*
 * Converts text between the wide strings of Windows and the program's narrow ones, which are UTF-8
 * or in the ANSI code page. The code page conversions call the system twice, first for the length
 * and then to fill a string of that size. Wide text that cannot be converted gives an empty path
 * or no name.
 */
#include "hoardex/wingui/text.h"

#include <vector>

#include "hoardex/platform/utf16.h"

namespace hoardex::wingui {

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  if (platform::WideFromUtf8(utf8, out)) return out;
  return WideName(utf8);
}

std::wstring WideName(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int count = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), count);
  return out;
}

std::optional<std::string> NameBytes(std::wstring_view text) {
  if (text.empty()) return std::string();
  BOOL lost = FALSE;
  // Without best-fit mapping, a character missing from the code page sets lost instead of turning
  // into a lookalike.
  const int count = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, &lost);
  if (count <= 0 || lost) return std::nullopt;
  std::string out(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), count,
                        nullptr, &lost);
  if (lost) return std::nullopt;
  return out;
}

std::string Utf8Path(std::wstring_view path) {
  std::string out;
  if (!platform::Utf8FromWide(path, out)) return {};
  return out;
}

std::string WindowText(HWND window) {
  // One more for the terminating null.
  std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1);
  ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return Utf8Path(text.data());
}

}  // namespace hoardex::wingui
