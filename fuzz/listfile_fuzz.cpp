// The list-file line reader and field splitter on arbitrary bytes, against a
// plain model written straight from the rules: lines of at most 2,046
// characters up to and including a line feed, cut at the first zero byte,
// carriage return or line feed; at most 8 fields of at most 259
// characters, double-quoted or ended by a blank, blanks and tabs between.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hoardex/archive/format/list_file.h"

namespace {

std::vector<std::string> ModelLines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < size) {
    std::size_t end = at;
    while (end < size && end - at < static_cast<std::size_t>(hoardex::kListLineCapacity)) {
      if (data[end++] == '\n') break;
    }
    std::string text(reinterpret_cast<const char*>(data + at), end - at);
    text = text.substr(0, text.find('\0'));
    text = text.substr(0, text.find('\r'));
    text = text.substr(0, text.find('\n'));
    lines.push_back(text);
    at = end;
  }
  return lines;
}

std::vector<std::string> ModelFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < text.size() && fields.size() < 8) {
    std::string field;
    const bool quoted = text[i] == '"';
    if (quoted) ++i;
    for (; i < text.size() && field.size() < 259; ++i) {
      if (quoted ? text[i] == '"' : text[i] == ' ') break;
      field += text[i];
    }
    if (quoted && i < text.size() && text[i] == '"') ++i;
    fields.push_back(field);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto expected = ModelLines(data, size);
  std::size_t n = 0;
  std::string text;
  for (std::string_view rest(reinterpret_cast<const char*>(data), size); hoardex::ReadListLine(rest, text);) {
    if (n >= expected.size() || text != expected[n]) std::abort();
    const auto fields = hoardex::SplitListFields(text);
    if (fields != ModelFields(text)) std::abort();
    ++n;
  }
  if (n != expected.size()) std::abort();
  // The splitter on the raw bytes too, line ends and zero bytes included.
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (hoardex::SplitListFields(whole) != ModelFields(std::string(whole))) std::abort();
  return 0;
}
