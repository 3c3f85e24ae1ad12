#include "hoardex/browser/format.h"

#include <cstdio>

namespace hoardex::browser {

std::string FormatCount(std::int64_t count) {
  const bool negative = count < 0;
  std::string digits = std::to_string(negative ? -count : count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return negative ? "-" + digits : digits;
}

std::string FormatBytes(std::int64_t bytes) {
  if (bytes == 1) return "1 byte";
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
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(offset));
  return text;
}

}  // namespace hoardex::browser
