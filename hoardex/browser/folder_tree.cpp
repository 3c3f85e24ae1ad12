/*
 * Builds the folder tree of an archive from its members' names and answers lookups by prefix or by
 * member name. The constructor walks each name once and gives every new folder the next index in
 * folders_. That index is the folder's id, used for parents and children alike. Lookups go through
 * byPrefix_, which holds case-folded prefixes in sorted order, so text must be folded before it is
 * compared with them.
 */
#include "hoardex/browser/folder_tree.h"

#include <algorithm>
#include <unordered_map>

#include "hoardex/archive/api/names.h"

namespace hoardex::browser {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool StartsWithFolded(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Fold(name[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = Fold(c);
  return folded;
}

FolderTree::FolderTree() { folders_.emplace_back(); }

// Delegates to the default constructor first, so the root exists at index 0 before a member is
// counted.
FolderTree::FolderTree(const Snapshot& snapshot) : FolderTree() {
  std::unordered_map<std::string, int> ids;
  std::string key;
  for (std::int32_t i = 0; i < snapshot.Count(); ++i) {
    const std::string_view name = snapshot.Name(i);
    ++folders_[kRoot].members;
    int parent = kRoot;
    key.clear();
    for (std::size_t from = 0, slash; (slash = name.find('\\', from)) != std::string_view::npos; from = slash + 1) {
      // key grows by one part per round: data\Maps\y gives "data\" and then "data\maps\". The
      // closing backslash stays in, so "data" alone names no folder.
      for (std::size_t k = from; k <= slash; ++k) key += Fold(name[k]);
      auto [at, made] = ids.try_emplace(key, 0);
      if (made) {
        at->second = static_cast<int>(folders_.size());
        Folder folder;
        folder.name = std::string(name.substr(from, slash - from));
        folder.prefix = std::string(name.substr(0, slash + 1));
        folder.parent = parent;
        folders_.push_back(std::move(folder));
        // The parent is reached by index because the push_back above may have moved the folders.
        folders_[static_cast<std::size_t>(parent)].children.push_back(at->second);
      }
      parent = at->second;
      ++folders_[static_cast<std::size_t>(parent)].members;
    }
  }
  for (Folder& folder : folders_) {
    // Just the lists of ids are sorted; the folders keep their places, so ids stay valid.
    std::sort(folder.children.begin(), folder.children.end(), [this](int a, int b) {
      return CompareMemberNames(At(a).name.c_str(), At(b).name.c_str()) < 0;
    });
  }
  byPrefix_.reserve(ids.size());
  for (auto& [prefix, id] : ids) byPrefix_.emplace_back(prefix, id);
  // Find searches by halves and needs this order.
  std::sort(byPrefix_.begin(), byPrefix_.end());
}

int FolderTree::Find(std::string_view prefix) const {
  if (prefix.empty()) return kRoot;
  const std::string key = Folded(prefix);
  const auto at = std::lower_bound(byPrefix_.begin(), byPrefix_.end(), key,
                                   [](const std::pair<std::string, int>& a, const std::string& b) { return a.first < b; });
  return at != byPrefix_.end() && at->first == key ? at->second : -1;
}

int FolderTree::FolderOf(std::string_view name) const {
  const std::size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? kRoot : Find(name.substr(0, slash + 1));
}

int FolderTree::RowOf(int id) const {
  // The root has no parent to look in, so it and negative ids give row 0.
  if (id <= kRoot) return 0;
  const std::vector<int>& siblings = At(At(id).parent).children;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), id) - siblings.begin());
}

}  // namespace hoardex::browser
