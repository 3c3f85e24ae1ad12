// Name order and patterns: the selection sort a rebuild leaves, against
// the sort as plainly as it can be written, and whole-name patterns.
#include "hoardex/archive/format/name_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hoardex/archive/format/big_format.h"

namespace hoardex {
namespace {

// Builds a directory table in which only the names are filled in. strcpy checks no length, so each
// name must fit the entry's name array with its zero byte.
std::vector<DirEntry> Named(const std::vector<std::string>& names) {
  std::vector<DirEntry> entries(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) std::strcpy(entries[i].name, names[i].c_str());
  return entries;
}

std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  // The result holds indexes into the table as given, so names is read through it: {"b", "C", "a"}
  // gives 2, 0, 1, which reads "a", "b", "C".
  for (const std::size_t i : SelectionSortOrder(Named(names))) out.push_back(names[i]);
  return out;
}

// The sort as plainly as it can be written: the reference for the fast one.
std::vector<std::string> PlainSelectionSort(std::vector<std::string> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      // Strictly less, so the earliest of equal names is chosen, as SelectionSortOrder does on
      // ties.
      if (CompareNames(names[j].c_str(), names[best].c_str()) < 0) best = j;
    }
    // The exchange can carry a name past its equals, which is why ties do not keep their first
    // order.
    if (best != i) std::swap(names[i], names[best]);
  }
  return names;
}

TEST(NameOrder, SelectionSortResults) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Sorted({"b", "C", "a"}), (V{"a", "b", "C"}));
  // Bringing "W" to the front sends "X1" to the last position, behind its equal "x1"; a stable
  // sort would give "W", "X1", "x1".
  EXPECT_EQ(Sorted({"X1", "x1", "W"}), (V{"W", "x1", "X1"}));
  EXPECT_EQ(Sorted({"data\\b", "data_b", "data\\"}), (V{"data\\", "data\\b", "data_b"}));
  // Letters fold to small ones, so '_' (0x5F) sorts before 'b' (0x62); folded to capitals, 'B'
  // (0x42) would come first.
  EXPECT_EQ(Sorted({"ab", "a_", "A"}), (V{"A", "a_", "ab"}));
  // Only A to Z fold: 0xC4 and 0xE4 stay distinct and sort by byte value.
  EXPECT_EQ(Sorted({"\xE4", "\xC4", "Z"}), (V{"Z", "\xC4", "\xE4"}));
  EXPECT_TRUE(Sorted({}).empty());
}

TEST(NameOrder, MatchesThePlainSortOnRandomTables) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(7);
  // Few letters, some in both cases, and names of one to three characters make ties frequent, and
  // ties are where the two sorts could part.
  const std::string letters = "aAbB_\\c";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names(random() % 40);
    for (auto& name : names) {
      name.resize(1 + random() % 3);
      for (char& c : name) c = letters[random() % letters.size()];
    }
    // Compares exact spellings, so equal names in the wrong order fail too.
    ASSERT_EQ(Sorted(names), PlainSelectionSort(names)) << "round " << round;
  }
}

TEST(NameOrder, PatternsMatchWholeNamesWithoutRegardToCase) {
  struct Row {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // "*abc" on "abcabc" needs the way back: the first "abc" matches but leaves text over, so the
  // star takes more until the second one ends the name. The rows with many stars make it go back
  // often, once with a match and once without.
  const Row rows[] = {
      {"data\\a.txt", "data\\a.txt", true},   {"data\\a.txt", "DATA\\A.TXT", true},
      {"data\\a.txt", "data\\*", true},       {"data\\sub\\a.txt", "data\\*", true},
      {"data\\a.txt", "*.txt", true},           {"data\\a.txt", "*.TXT", true},
      {"data\\a.txt", "*.tx", false},           {"data\\a.txt", "data", false},
      {"data\\a.txt", "?ata\\?.txt", true},    {"data\\a.txt", "data\\??.txt", false},
      {"a", "*", true},                         {"", "*", true},
      {"", "?", false},                         {"abcabc", "*abc", true},
      {"aaaaaaaaaaaaaaaaaaab", "*a*a*a*a*b", true}, {"aaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*b", false},
      {"\xC4.txt", "\xE4.txt", false},           {"x*y", "x*y", true},
      // A slash in a pattern or a name stands for the separator.
      {"data\\a.txt", "data/*", true},        {"data/a.txt", "DATA\\A.TXT", true},
      {"data/a.txt", "data/?.txt", true},      {"data\\a.txt", "data?a.txt", true},
      {"data_a.txt", "data/a.txt", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " ~ " + row.pattern);
    EXPECT_EQ(MatchesPattern(row.name, row.pattern), row.matches);
  }
  EXPECT_TRUE(IsPattern("a*"));
  EXPECT_TRUE(IsPattern("?"));
  EXPECT_FALSE(IsPattern("data\\a.txt"));
}

TEST(NameOrder, SamePathReadsSlashAsBackslash) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"data\\a.txt", "data/a.txt", true}, {"DATA/A.TXT", "data\\a.txt", true}, {"a/b\\c", "a\\b/c", true},
      {"data\\a.txt", "data\\a.tx", false}, {"data/a", "data_a", false},          {"", "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " = " + row.b);
    EXPECT_EQ(SamePath(row.a, row.b), row.same);
    // Ties PathKey to SamePath in both directions: keys must be equal for the same path and differ
    // for the others.
    EXPECT_EQ(PathKey(row.a) == PathKey(row.b), row.same);
  }
}

}  // namespace
}  // namespace hoardex
