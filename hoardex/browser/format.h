// Numbers as the window shows them, the same in every front.
#ifndef HOARDEX_BROWSER_FORMAT_H
#define HOARDEX_BROWSER_FORMAT_H

#include <cstdint>
#include <string>

namespace hoardex::browser {

// 100000 -> "100,000".
std::string FormatCount(std::int64_t count);
// "1 byte", "900 bytes", "12.3 KiB", "15.0 MiB", "1.00 GiB".
std::string FormatBytes(std::int64_t bytes);
// Eight hexadecimal digits, as the listing of the console shows offsets.
std::string FormatOffset(std::int32_t offset);

}  // namespace hoardex::browser

#endif
