// UTF-8 and UTF-16, the two spellings of one Unicode text: paths live in
// the programs as UTF-8 and reach Windows' wide calls (and come back from
// them, from drops and from the command line) as UTF-16. Written out here,
// not left to the system, so that a malformed name is refused the same way
// everywhere and the conversion is tested on every platform.
#ifndef HOARDEX_PLATFORM_UTF16_H
#define HOARDEX_PLATFORM_UTF16_H

#include <string>
#include <string_view>

namespace hoardex::platform {

// False, with out unspecified, when text is not well-formed UTF-8 (a stray
// or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
bool Utf16FromUtf8(std::string_view text, std::u16string& out);
// False when text holds a surrogate without its pair.
bool Utf8FromUtf16(std::u16string_view text, std::string& out);

#ifdef _WIN32
// The same for wchar_t, which is a UTF-16 unit on Windows.
bool WideFromUtf8(std::string_view text, std::wstring& out);
bool Utf8FromWide(std::wstring_view text, std::string& out);
#endif

}  // namespace hoardex::platform

#endif  // HOARDEX_PLATFORM_UTF16_H
