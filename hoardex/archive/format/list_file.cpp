#include "hoardex/archive/format/list_file.h"

#include <algorithm>

namespace hoardex {

bool ReadListLine(std::string_view& rest, std::string& text) {
  if (rest.empty()) {
    text.clear();
    return false;
  }
  std::size_t take = std::min(rest.size(), static_cast<std::size_t>(kListLineCapacity));
  if (const std::size_t feed = rest.substr(0, take).find('\n'); feed != std::string_view::npos) take = feed + 1;
  // The text ends at a zero byte, a carriage return or a line feed, so files
  // with CR LF and with LF line ends read alike.
  const std::string_view line = rest.substr(0, take);
  text.assign(line.substr(0, line.find_first_of(std::string_view("\0\r\n", 3))));
  rest.remove_prefix(take);
  return true;
}

bool StartsAsUtf16(std::string_view firstLine) {
  // Its first line reads as the mark and at most one more byte, cut at the
  // first zero byte.
  return firstLine.starts_with("\xFF\xFE") || firstLine.starts_with("\xFE\xFF");
}

void SkipUtf8Mark(std::string& firstLine) {
  if (firstLine.starts_with("\xEF\xBB\xBF")) firstLine.erase(0, 3);
}

std::vector<std::string> SplitListFields(std::string_view text) {
  std::vector<std::string> fields;
  const std::size_t end = text.size();
  std::size_t pos = 0;
  const std::size_t limit = kMaxListFieldLength;
  while (pos < end && fields.size() < static_cast<std::size_t>(kMaxListFields)) {
    std::string field;
    if (text[pos] == '"') {
      ++pos;
      while (pos < end && text[pos] != '"' && field.size() < limit) field.push_back(text[pos++]);
      // Also closes a field that has just reached its limit.
      if (pos < end && text[pos] == '"') ++pos;
    } else {
      while (pos < end && text[pos] != ' ' && field.size() < limit) field.push_back(text[pos++]);
    }
    fields.push_back(std::move(field));
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  return fields;
}

}  // namespace hoardex
