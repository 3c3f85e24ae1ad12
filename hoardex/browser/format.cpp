/*
 * Turns counts, sizes and offsets into the text shown to the user, with no state and no dependence
 * on the locale's digit grouping.
 */
#include "hoardex/browser/format.h"

#include <cstdio>

namespace hoardex::browser {

std::string FormatCount(std::int64_t count) {
  // Written backwards, from the last digit on; the magnitude in unsigned
  // arithmetic, which the smallest number has too.
  std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string text;
  int digits = 0;
  do {
    // The comma goes in before the 4th, 7th and further digits: 1234 is built as "432,1" and
    // reversed to "1,234".
    if (digits > 0 && digits % 3 == 0) text += ',';
    text += static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (count < 0) text += '-';
  return std::string(text.rbegin(), text.rend());
}

std::string FormatBytes(std::int64_t bytes) {
  if (bytes == 1) return "1 byte";
  // Negative values end here too, unscaled: -1234 gives "-1234 bytes".
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  char text[32];
  const double value = static_cast<double>(bytes);
  if (bytes < (1 << 20)) {
    std::snprintf(text, sizeof text, "%.1f KiB", value / 1024);
  } else if (bytes < (1 << 30)) {
    std::snprintf(text, sizeof text, "%.1f MiB", value / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%.2f GiB", value / (1 << 30));
  }
  return text;
}

std::string FormatOffset(std::int32_t offset) {
  char text[16];
  // The cast shows a negative offset by its bit pattern: -1 becomes FFFFFFFF.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(offset));
  return text;
}

}  // namespace hoardex::browser
