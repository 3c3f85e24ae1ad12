/*
 * Builds throwaway game folders on disk and reduces folder trees to maps from path to contents, so
 * that tests can compare whole folders at once. One table of items drives the expected side: the
 * mod-off and mod-on states are derived from its rows, WriteTree puts such a map on disk, and
 * TakeSnapshot reads a tree back into the same form. Relative roots depend on the current
 * directory, which ScratchDir changes for the whole process, so one has to be alive before the
 * default root is used.
 */
#include "GameFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fsys = std::filesystem;

namespace modswitch_test {

// mkdtemp writes the chosen name over the X's in `pattern`, hence the writable string. The old
// directory is noted before the change, for the destructor to return to.
ScratchDir::ScratchDir() {
  std::string pattern = (fsys::temp_directory_path() / "modswitch-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
  previous_ = fsys::current_path().string();
  fsys::current_path(path_);
}

// Goes back before deleting, so the process is not left in a removed directory. Nested objects
// have to end in reverse order of creation.
ScratchDir::~ScratchDir() {
  fsys::current_path(previous_);
  std::error_code ec;
  // Files left read-only by a test must not stop the clean-up.
  for (auto it = fsys::recursive_directory_iterator(path_, ec); !ec && it != fsys::recursive_directory_iterator(); ++it) {
    // Runs before the iterator steps into a folder, so one without read or write rights is opened
    // up first.
    fsys::permissions(it->path(), fsys::perms::owner_all, fsys::perm_options::add, ec);
  }
  fsys::remove_all(path_, ec);
}

const std::vector<Item>& GameItems() {
  static const std::vector<Item> items = [] {
    std::vector<Item> v;
    // The numbers have gaps (19 to 23, 30, 31, 40). 24 gives live "24.big", backup "kop24.big" and
    // parked "zlmr24.big".
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35,
                  36, 37, 38, 39, 41, 42}) {
      const std::string s = std::to_string(n);
      v.push_back({"data/gui/stad", s + ".big", "kop" + s + ".big", "zlmr" + s + ".big"});
    }
    v.push_back({"data/audio/chants", "CHANTS.BIN", "kop.bin", "mCHANTS.BIN"});
    v.push_back({"data/audio/music", "songlist.bin", "kop.bin", "msonglist.bin"});
    for (const char* s : {"04", "05", "06"}) {
      v.push_back({"data", std::string("zdata_") + s + ".big", std::string("kop_") + s + ".big", std::string("zlmr_") + s + ".big"});
    }
    v.push_back({"data/cmn", "dovo.db", "kop.db", "zlmr.db"});
    for (const char* s : {"pol.db", "eng.db", "ger.db", "sweden.trm"}) {
      v.push_back({"data/cmn/fe", s, std::string("k") + s, std::string("m") + s});
    }
    for (const char* s : {"back0.big", "backl1.big", "backl2.big", "bl56.big"}) {
      // An empty backup name means the game has no file of its own here: with the mod off, the
      // live name is absent.
      v.push_back({"data/gui/back", s, "", std::string("m") + s});
    }
    for (const char* s : {"49_lgs.big", "50_title.big"}) v.push_back({"data/gui/intro", s, std::string("k") + s, std::string("m") + s});
    for (const char* s : {"league.big", "stubs.big"}) v.push_back({"data/gui/league", s, std::string("k") + s, std::string("m") + s});
    for (const char* s : {"76.big", "56.big", "trophies.big"}) v.push_back({"data/gui/team", s, std::string("k") + s, std::string("m") + s});
    for (int n : {319, 320, 321, 432, 433, 700, 705, 706, 708, 710, 1440, 1596, 1597, 1870, 1871, 1873, 2022}) {
      const std::string s = std::to_string(n);
      // The "k" belongs to the live name here and marks no backup: 319 gives "k319.big", parked as
      // "mk319.big".
      v.push_back({"data/gui/kits", "k" + s + ".big", "", "mk" + s + ".big"});
    }
    return v;
  }();
  return items;
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }
std::string GameContent(const Item& item) { return "game " + Join(item.folder, item.live); }
std::string ModContent(const Item& item) { return "mod " + Join(item.folder, item.live); }

// Keys are relative to `root`, so trees under different roots compare equal. Empty folders leave
// no trace here; Folders lists them.
Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  for (const auto& entry : fsys::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) snapshot[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path().string());
  }
  return snapshot;
}

std::vector<std::string> Folders(const std::string& root) {
  std::vector<std::string> folders;
  for (const auto& entry : fsys::recursive_directory_iterator(root)) {
    if (entry.is_directory()) folders.push_back(entry.path().lexically_relative(root).generic_string());
  }
  // Directory iteration has no fixed order, so the list is sorted to be comparable.
  std::sort(folders.begin(), folders.end());
  return folders;
}

Snapshot ModOffState() {
  Snapshot s;
  for (const Item& item : GameItems()) {
    if (!item.backup.empty()) s[Join(item.folder, item.live)] = GameContent(item);
    // Contents follow the live name, not the name on disk: "data/cmn/zlmr.db" holds "mod
    // data/cmn/dovo.db", which shows after a move which file arrived.
    s[Join(item.folder, item.parked)] = ModContent(item);
  }
  return s;
}

Snapshot ModOnState() {
  Snapshot s;
  for (const Item& item : GameItems()) {
    if (!item.backup.empty()) s[Join(item.folder, item.backup)] = GameContent(item);
    s[Join(item.folder, item.live)] = ModContent(item);
  }
  return s;
}

void WriteTree(const Snapshot& files, const std::string& root) {
  for (const auto& [path, contents] : files) WriteFile(root + "/" + path, contents);
}

void WriteFile(const std::string& path, const std::string& contents) {
  const fsys::path p(path);
  // A bare name such as "Value.dat" has no parent folder to create.
  if (p.has_parent_path()) fsys::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string; PathExists tells the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

Snapshot FoldCase(const Snapshot& snapshot) {
  Snapshot folded;
  for (const auto& [path, contents] : snapshot) {
    std::string key = path;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // emplace keeps the first entry on a clash, and the failed expectation lets the remaining
    // names be checked too.
    EXPECT_TRUE(folded.emplace(key, contents).second) << "two names differ only in case: " << path;
  }
  return folded;
}

}  // namespace modswitch_test
