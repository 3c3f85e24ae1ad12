#include "hoardex/archive/format/name_order.h"

#include <cstring>
#include <set>
#include <utility>

#include "hoardex/archive/format/big_format.h"

namespace hoardex {

std::vector<std::size_t> SelectionSortOrder(const std::vector<DirEntry>& entries) {
  // Simulates the selection sort exactly: at each step the smallest name
  // among the positions not yet fixed, the earliest such position on ties,
  // is exchanged with the current position. The set yields that minimum in
  // O(log n), so equal names end up in the order the exchanges leave them.
  struct Slot {
    const char* name;
    std::size_t position;
  };
  struct Before {
    bool operator()(const Slot& a, const Slot& b) const {
      const int order = CompareNames(a.name, b.name);
      return order != 0 ? order < 0 : a.position < b.position;
    }
  };
  const std::size_t n = entries.size();
  std::vector<std::size_t> at(n);  // at[position] = index of the entry there
  std::set<Slot, Before> pending;
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = i;
    pending.insert({entries[i].name, i});
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Slot smallest = *pending.begin();
    pending.erase(pending.begin());
    if (smallest.position != i) {
      // The entry at i moves to where the smallest one was.
      pending.erase({entries[at[i]].name, i});
      pending.insert({entries[at[i]].name, smallest.position});
      std::swap(at[i], at[smallest.position]);
    }
  }
  return at;
}

bool MatchesPattern(const char* name, const char* pattern) {
  // Greedy with one point to come back to: the last '*' seen takes one more
  // character whenever what follows it fails. Linear for every pattern.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || FoldPath(static_cast<unsigned char>(*pattern)) ==
                                                           FoldPath(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool IsPattern(const char* pattern) { return std::strpbrk(pattern, "*?") != nullptr; }

bool SamePath(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = FoldPath(static_cast<unsigned char>(*a));
    if (ca != FoldPath(static_cast<unsigned char>(*b))) return false;
    if (ca == 0) return true;
  }
}

std::string PathKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(FoldPath(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace hoardex
