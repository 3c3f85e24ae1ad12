// How the engine compares members' names, for callers that sort, find or
// filter them as the engine does: only A to Z are folded to small letters,
// bytes compare as unsigned values, and '*' and '?' are the patterns of
// deletion and extraction.
#ifndef HOARDEX_ARCHIVE_API_NAMES_H
#define HOARDEX_ARCHIVE_API_NAMES_H

namespace hoardex {

// Negative, zero or positive as a sorts before, with or after b.
int CompareMemberNames(const char* a, const char* b);
// True when the whole name matches pattern ('*' any run of characters,
// backslashes too; '?' one character), without regard to case.
bool NameMatches(const char* name, const char* pattern);
// True when text holds '*' or '?'.
bool IsNamePattern(const char* text);

}  // namespace hoardex

#endif
