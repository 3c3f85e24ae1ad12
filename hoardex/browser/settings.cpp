/*
 * Keeps the packing choice and the recent paths in a small text file. Save writes one packing line
 * and then one recent line for each path, newest first, and Load takes the order of the lines as
 * the order of the list. Changes stay in memory until Save is called.
 */
#include "hoardex/browser/settings.h"

#include <algorithm>

#include "hoardex/platform/platform.h"

namespace hoardex::browser {

namespace {

using platform::File;

const char* PackingWord(Packing packing) {
  switch (packing) {
    case Packing::Greedy: return "c";
    case Packing::Strong: return "c9";
    case Packing::None: break;
  }
  return "none";
}

}  // namespace

std::string Settings::DefaultPath() {
  const std::string folder = platform::SettingsFolder();
  if (folder.empty()) return {};
  return folder + "hoardex" + platform::kPathSeparator + "browser.conf";
}

void Settings::Load(const std::string& path) {
  File file = File::Open(path.c_str(), File::Mode::Read);
  if (!file) return;
  const std::int64_t length = file.Length();
  if (length <= 0 || length > (1 << 20)) return;
  std::string text(static_cast<std::size_t>(length), '\0');
  if (!file.ReadAt(0, text.data(), text.size())) return;
  // Cleared only once the read succeeded, so an unreadable, empty or oversized file leaves the
  // list as it was.
  recent_.clear();
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first '=', so a path that contains one stays whole.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "packing") {
      packing = value == "c" ? Packing::Greedy : value == "c9" ? Packing::Strong : Packing::None;
    } else if (key == "recent" && !value.empty() && recent_.size() < kRecentFiles &&
               std::find(recent_.begin(), recent_.end(), value) == recent_.end()) {
      recent_.push_back(value);
    }
  }
}

bool Settings::Save(const std::string& path) const {
  if (path.empty()) return false;
  const std::size_t cut = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "\\/");
  // A separator at position 0 means the file lies directly under the root, which needs no making.
  if (cut != std::string::npos && cut > 0) {
    bool created = false;
    if (!platform::Folder::OpenOrCreate(path.substr(0, cut).c_str(), created)) return false;
  }
  std::string text = std::string("packing=") + PackingWord(packing) + "\n";
  for (const std::string& file : recent_) text += "recent=" + file + "\n";
  // Written beside it and put in its place, so a crash never leaves it half.
  const std::string working = path + ".new";
  File out = File::Open(working.c_str(), File::Mode::Create);
  // Close must succeed too before the old file is replaced; on failure the working file is
  // removed.
  if (!out || !out.WriteAt(0, text.data(), text.size()) || !out.Close()) {
    platform::RemoveFile(working.c_str());
    return false;
  }
  return platform::ReplaceFile(working.c_str(), path.c_str(), false);
}

// Removing first moves a path opened again to the front instead of listing it twice. A ninth path
// pushes out the last.
void Settings::AddRecent(const std::string& path) {
  RemoveRecent(path);
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > kRecentFiles) recent_.resize(kRecentFiles);
}

void Settings::RemoveRecent(const std::string& path) {
  recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
}

}  // namespace hoardex::browser
