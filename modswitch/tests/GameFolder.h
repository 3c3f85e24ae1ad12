#pragma once
// Scratch game folders for the switcher's tests, and whole-folder snapshots to compare.
#include <map>
#include <string>
#include <vector>

namespace modswitch_test {

// A fresh folder that is the current directory while the object lives.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  std::string previous_;
};

// One file the plans move: its folder (with slashes) and its live, backup and parked names ("" for none).
struct Item {
  std::string folder;
  std::string live;
  std::string backup;
  std::string parked;
};

// Every such file, written down from the game's folder layout.
const std::vector<Item>& GameItems();

std::string Join(const std::string& folder, const std::string& name);
std::string GameContent(const Item& item);  // what the game's own file holds
std::string ModContent(const Item& item);   // what the mod's file holds

// Relative path with slashes -> contents, for every regular file below `root`.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::string& root = ".");
// Relative paths of every folder below `root`.
std::vector<std::string> Folders(const std::string& root = ".");

// The two folder states: mod off (game files live, mod files parked) and mod on (game files under their
// backup names, mod files live; the back and kits folders have no game files).
Snapshot ModOffState();
Snapshot ModOnState();

void WriteTree(const Snapshot& files, const std::string& root = ".");
void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);

// Keys folded to lower case; fails the test when two keys collapse into one.
Snapshot FoldCase(const Snapshot& snapshot);

}  // namespace modswitch_test
