#include "hoardex/archive/format/list_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hoardex {
namespace {

using Fields = std::vector<std::string>;

// Every line (or piece) of the bytes as ReadListLine hands it over.
std::vector<std::string> ReadAllLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string text;
  for (std::string_view rest = bytes; ReadListLine(rest, text);) lines.push_back(text);
  return lines;
}

TEST(ListFileSplit, TableOfLines) {
  const std::string x300(300, 'x');
  struct Row {
    std::string text;
    Fields fields;
  };
  const std::vector<Row> rows = {
      {"data\\a.txt a.txt", {"data\\a.txt", "a.txt"}},
      {"data\\a.txt a.txt /c", {"data\\a.txt", "a.txt", "/c"}},
      {"a  b \t c", {"a", "b", "c"}},
      {"a b ", {"a", "b"}},
      {"\"data\\my file.txt\" \"my file.txt\"", {"data\\my file.txt", "my file.txt"}},
      {"\"\" b", {"", "b"}},
      {"a \"\"", {"a", ""}},
      {"\"\"\"\"", {"", ""}},
      {"a \"b c", {"a", "b c"}},
      {"\"abc\"def g", {"abc", "def", "g"}},
      {"a\"b\" c", {"a\"b\"", "c"}},
      {"  a b", {"", "a", "b"}},
      {"   ", {""}},
      {"\ta b", {"\ta", "b"}},
      {"a\tb c", {"a\tb", "c"}},
      {"single", {"single"}},
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {x300 + " b", {std::string(259, 'x'), std::string(41, 'x'), "b"}},
      {std::string(259, 'y') + " b", {std::string(259, 'y'), "b"}},
      {"\"" + x300 + "\" b", {std::string(259, 'x'), std::string(41, 'x') + "\"", "b"}},
      {"\"" + std::string(259, 'q') + "\"z b", {std::string(259, 'q'), "z", "b"}},
      {"\"" + std::string(259, 'q') + "\" b", {std::string(259, 'q'), "b"}},
      // The splitter takes a line feed for an ordinary character; the reader
      // never leaves one in a line's text.
      {"a b\n", {"a", "b\n"}},
      {"a b /c\n", {"a", "b", "/c\n"}},
      {"\"a\" \"b\"\n", {"a", "b", "\n"}},
      {"\n", {"\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    EXPECT_EQ(SplitListFields(row.text), row.fields);
  }
}

TEST(ListFileRead, LineEndsZeroBytesAndLongLines) {
  const std::string a2046(2046, 'a');
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"empty file", "", {}},
      {"CR LF", "a b\r\nc d\r\n", {"a b", "c d"}},
      {"CR LF, last line without end", "a b\r\nc d", {"a b", "c d"}},
      {"LF only", "a b\nc d\n", {"a b", "c d"}},
      {"LF only, /c last", "a b /c\n\nc d\n", {"a b /c", "", "c d"}},
      {"CR LF alone is an empty line", "\r\n\r\na b\r\n", {"", "", "a b"}},
      {"text after a lone CR is dropped", "a b\rjunk c\r\n", {"a b"}},
      {"zero byte ends the text", std::string("a b\0c d\r\ne f\r\n", 14), {"a b", "e f"}},
      {"zero byte first", std::string("\0a b\n", 5), {""}},
      {"3,000 characters", std::string(3000, 'a') + "\r\n", {a2046, std::string(954, 'a')}},
      {"2,046 characters with LF", a2046 + "\n", {a2046, ""}},
      {"2,045 characters with LF", std::string(2045, 'a') + "\n", {std::string(2045, 'a')}},
      // The CR fills the first piece; the line feed is a piece of its own,
      // empty, and so skipped by the batch.
      {"2,045 characters with CR LF", std::string(2045, 'a') + "\r\n", {std::string(2045, 'a'), ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ReadAllLines(row.bytes), row.lines);
  }
}

TEST(ListFileRead, LongLineSplitsIntoFieldsPerPiece) {
  // A 3,000-character line of two quoted fields: the first piece ends inside
  // the second field's quotes, the second piece starts with its rest.
  const std::string first(100, 'n');
  const std::string second(2895, 's');
  const std::string line = "\"" + first + "\" \"" + second + "\"";
  ASSERT_EQ(line.size(), 3000u);
  const auto lines = ReadAllLines(line + "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(SplitListFields(lines[0]),
            (Fields{first, std::string(259, 's'), std::string(259, 's'), std::string(259, 's'),
                    std::string(259, 's'), std::string(259, 's'), std::string(259, 's'), std::string(259, 's')}));
  const std::string s259(259, 's');
  EXPECT_EQ(SplitListFields(lines[1]), (Fields{s259, s259, s259, std::string(176, 's') + "\""}));
  EXPECT_EQ(lines[1].size(), 954u);
}

}  // namespace
}  // namespace hoardex
