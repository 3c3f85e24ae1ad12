// How entry names compare: only the ASCII capitals A to Z are folded to small
// letters, bytes compare as unsigned values, and a prefix comes first.
#ifndef HOARDEX_ARCHIVE_FORMAT_NAME_ORDER_H
#define HOARDEX_ARCHIVE_FORMAT_NAME_ORDER_H

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace hoardex {

struct DirEntry;

inline int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
// FoldAscii, and a slash read as the backslash that separates the parts of
// names: how the newer commands compare names with what users type, and
// with each other where they land on files.
inline int FoldPath(unsigned char c) { return c == '/' ? '\\' : FoldAscii(c); }

// Negative, zero or positive as a sorts before, with or after b.
inline int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = FoldAscii(static_cast<unsigned char>(*a));
    const int cb = FoldAscii(static_cast<unsigned char>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

inline bool NamesEqualIgnoringCase(const char* a, const char* b) { return CompareNames(a, b) == 0; }

// True when a and b name the same path: equal without regard to ASCII case,
// '/' and '\\' alike.
bool SamePath(const char* a, const char* b);
// The name with every character FoldPath'ed: names of the same path have
// the same key.
std::string PathKey(const char* name);

// True when the whole name matches pattern, where '*' stands for any run of
// characters (separators too) and '?' for one character, letters are
// compared without regard to ASCII case, and '/' and '\\' are alike.
bool MatchesPattern(const char* name, const char* pattern);
// True when pattern holds '*' or '?'.
bool IsPattern(const char* pattern);

// The table order a selection sort by CompareNames leaves behind: element i
// of the result is the index of the entry that ends up at position i. Ties
// keep the exact (unstable) order the sort's exchanges produce.
std::vector<std::size_t> SelectionSortOrder(std::span<const DirEntry> entries);

}  // namespace hoardex

#endif
