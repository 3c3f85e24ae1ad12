/*
 * Passes name comparison and both pattern tests straight to the archive format's own functions,
 * adding no rules here.
 */
#include "hoardex/archive/api/names.h"

#include "hoardex/archive/format/name_order.h"

namespace hoardex {

int CompareMemberNames(const char* a, const char* b) { return CompareNames(a, b); }

bool NameMatches(const char* name, const char* pattern) { return MatchesPattern(name, pattern); }

bool IsNamePattern(const char* text) { return IsPattern(text); }

}  // namespace hoardex
