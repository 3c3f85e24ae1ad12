// The folders of an archive, made from the backslash-separated parts of its
// members' names. Folders that differ only in the case of A to Z are one
// folder (the game finds its files so), spelled as its first member has it.
#ifndef HOARDEX_BROWSER_FOLDER_TREE_H
#define HOARDEX_BROWSER_FOLDER_TREE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hoardex/browser/snapshot.h"

namespace hoardex::browser {

class FolderTree {
 public:
  static constexpr int kRoot = 0;

  struct Folder {
    std::string name;    // its own part ("" for the root)
    std::string prefix;  // what its members' names start with: "data\sub\" ("" for the root)
    int parent = -1;
    std::vector<int> children;  // sorted by name, as the engine orders names
    std::int64_t members = 0;   // below it, at any depth
  };

  FolderTree();
  explicit FolderTree(const Snapshot& snapshot);

  int Count() const { return static_cast<int>(folders_.size()); }
  const Folder& At(int id) const { return folders_[static_cast<std::size_t>(id)]; }
  // The folder whose prefix this is (without regard to case), or -1.
  int Find(std::string_view prefix) const;
  // The folder a member's name lies in directly.
  int FolderOf(std::string_view name) const;
  // Where a folder stands among its parent's children.
  int RowOf(int id) const;

 private:
  std::vector<Folder> folders_;
  std::vector<std::pair<std::string, int>> byPrefix_;  // folded prefix, sorted
};

// Whether name starts with prefix without regard to the case of A to Z.
bool StartsWithFolded(std::string_view name, std::string_view prefix);
// A copy with A to Z made small.
std::string Folded(std::string_view text);

}  // namespace hoardex::browser

#endif
