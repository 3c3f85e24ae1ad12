#pragma once
// The program's texts are Windows-1250 bytes; the screen wants Unicode.
#include <string>
#include <string_view>

namespace vcl {

// Unicode code point of one Windows-1250 byte. Bytes the code page leaves unassigned map to the C1 control
// of the same value, as the Windows conversion does.
char32_t Cp1250ToCodePoint(unsigned char byte);

std::string Cp1250ToUtf8(std::string_view text);

// Text from the system (UTF-8) in the code page; a character it lacks, or a byte that is not UTF-8, becomes '?'.
std::string Utf8ToCp1250(std::string_view text);

}  // namespace vcl
