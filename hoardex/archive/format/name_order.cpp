#include "hoardex/archive/format/name_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "hoardex/archive/format/big_format.h"

namespace hoardex {

std::vector<std::size_t> SelectionSortOrder(std::span<const DirEntry> entries) {
  // Simulates the selection sort exactly: at each step the smallest name
  // among the positions not yet fixed, the earliest such position on ties,
  // is exchanged with the current position, so equal names end up in the
  // order the exchanges leave them. Names are compared once, to rank them;
  // a tree over the positions then yields the earliest smallest rank in
  // O(log n), in a few bytes a name.
  const std::size_t n = entries.size();
  std::vector<std::uint32_t> rank(n);
  {
    std::vector<std::uint32_t> byName(n);
    for (std::size_t i = 0; i < n; ++i) byName[i] = static_cast<std::uint32_t>(i);
    std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
      return CompareNames(entries[a].name, entries[b].name) < 0;
    });
    for (std::size_t k = 0; k < n; ++k) {
      const bool same = k > 0 && CompareNames(entries[byName[k]].name, entries[byName[k - 1]].name) == 0;
      rank[byName[k]] = same ? rank[byName[k - 1]] : static_cast<std::uint32_t>(k);
    }
  }
  constexpr std::uint32_t kFixed = std::numeric_limits<std::uint32_t>::max();
  std::size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  // tree[leaves + p] is the rank at position p; each node the least below it.
  std::vector<std::uint32_t> tree(2 * leaves, kFixed);
  std::vector<std::size_t> at(n);  // at[position] = index of the entry there
  for (std::size_t p = 0; p < n; ++p) {
    at[p] = p;
    tree[leaves + p] = rank[p];
  }
  for (std::size_t node = leaves - 1; node >= 1; --node) tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
  auto set = [&](std::size_t p, std::uint32_t value) {
    std::size_t node = leaves + p;
    tree[node] = value;
    for (node /= 2; node >= 1; node /= 2) tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    // The earliest position holding the least rank; fixed ones hold kFixed.
    std::size_t node = 1;
    while (node < leaves) node = tree[2 * node] <= tree[2 * node + 1] ? 2 * node : 2 * node + 1;
    const std::size_t smallest = node - leaves;
    if (smallest != i) {
      // The entry at i moves to where the smallest one was.
      std::swap(at[i], at[smallest]);
      set(smallest, rank[at[smallest]]);
    }
    set(i, kFixed);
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
