// What the window remembers between runs: the archives opened last and the
// packing chosen for files put in. A small text file of "key=value" lines,
// in the user's settings folder.
#ifndef HOARDEX_BROWSER_SETTINGS_H
#define HOARDEX_BROWSER_SETTINGS_H

#include <string>
#include <vector>

#include "hoardex/archive/api/options.h"

namespace hoardex::browser {

inline constexpr std::size_t kRecentFiles = 8;

class Settings {
 public:
  // Where the window keeps its settings: <settings folder>/hoardex/browser.conf;
  // empty when the system names no settings folder.
  static std::string DefaultPath();

  // Reads path; what is missing or not understood keeps its default.
  void Load(const std::string& path);
  // Writes them to path (made with its folder when missing); false when it
  // could not be written.
  bool Save(const std::string& path) const;

  const std::vector<std::string>& Recent() const { return recent_; }
  // Puts path first, once, keeping kRecentFiles.
  void AddRecent(const std::string& path);
  void RemoveRecent(const std::string& path);
  Packing packing = Packing::None;

 private:
  std::vector<std::string> recent_;
};

}  // namespace hoardex::browser

#endif
