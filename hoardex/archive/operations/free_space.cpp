// Refusing a run before it writes what the disk cannot hold: a few bytes of
// archive can stand for terabytes of members.
#include <algorithm>

#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool FitsFreeSpace(Session& s, const std::vector<std::pair<std::string, std::int64_t>>& needs) {
  struct Volume {
    std::uint64_t id;
    const std::string* folder;  // the first folder met on it, for the message
    std::int64_t needed;
    std::int64_t free;
  };
  std::vector<Volume> volumes;
  for (const auto& [folder, bytes] : needs) {
    const std::optional<platform::FreeSpace> space = platform::FreeSpaceIn(folder.c_str());
    if (!space) continue;
    auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.id == space->volume; });
    if (volume == volumes.end()) volume = volumes.insert(volumes.end(), {space->volume, &folder, 0, space->bytes});
    volume->needed += bytes;
  }
  for (const Volume& volume : volumes) {
    if (volume.needed <= volume.free) continue;
    s.messages.Post(MSG_ERROR, text::kNotEnoughSpace, volume.folder->c_str(), static_cast<long long>(volume.needed),
                    static_cast<long long>(volume.free));
    return false;
  }
  return true;
}

}  // namespace hoardex
