// The checks every request passes first, and looking members up by name.
#include <cstring>

#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool RequireOpen(Session& s) {
  if (s.IsOpen()) return true;
  s.messages.Post(MSG_ERROR, text::kNotOpen);
  return false;
}

// With no archive open two messages are posted, the one from RequireOpen and then kNoneOpen. With
// three entries, 0 to 2 pass and 3 is refused.
bool CheckIndex(Session& s, std::int32_t index) {
  if (!RequireOpen(s)) {
    s.messages.Post(MSG_ERROR, text::kNoneOpen);
    return false;
  }
  const auto count = static_cast<std::int32_t>(s.directory.entries.Size());
  if (index < 0 || index >= count) {
    s.messages.Post(MSG_ERROR, text::kIllegalIndex, index, count);
    return false;
  }
  return true;
}

// A miss also gives -1 but posts nothing, so the caller has to report it.
std::int32_t GetEntry(Session& s, const char* name) {
  if (!RequireOpen(s)) return -1;
  if (name == nullptr || name[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kGetEntryNoName);
    return -1;
  }
  return s.directory.entries.Find(name);
}

std::int32_t FindEntry(Session& s, const char* name, const char* operation) {
  if (!RequireOpen(s)) return -1;
  // Checked here, ahead of the same test in GetEntry, so that the message can name the operation.
  if (name == nullptr || name[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kOperationNoName, operation);
    return -1;
  }
  const std::int32_t index = GetEntry(s, name);
  if (index < 0) s.messages.Post(MSG_ERROR, text::kNotInArchive, operation, name, s.archive.path.c_str());
  return index;
}

// Posts nothing. An exact match wins over an earlier entry that differs only in its separators.
std::int32_t FindPath(EntryTable& entries, const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  const std::int32_t index = entries.Find(name);
  if (index >= 0) return index;
  // Only names with a separator can differ in one; the scan is for a miss.
  if (std::strpbrk(name, "\\/") == nullptr) return -1;
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    if (SamePath(entries[i].name, name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

FirstOfPath::FirstOfPath(EntryTable& entries) : entries_(entries) {
  // Without a slash in any name, no two names can differ only in their separators, so Find is
  // enough and no map is built.
  for (std::size_t i = 0; i < entries.Size() && !slashes_; ++i) slashes_ = std::strchr(entries[i].name, '/') != nullptr;
  if (!slashes_) return;
  firsts_.reserve(entries.Size());
  // emplace keeps the entry already there, so going upwards leaves each key with its lowest index.
  for (std::size_t i = 0; i < entries.Size(); ++i) firsts_.emplace(PathKey(entries[i].name), i);
}

std::size_t FirstOfPath::Of(std::size_t index) {
  // The map is filled once, in the constructor: at throws for a path that was not in the table
  // then.
  if (slashes_) return firsts_.at(PathKey(entries_[index].name));
  const std::int32_t first = entries_.Find(entries_[index].name);
  return first >= 0 ? static_cast<std::size_t>(first) : index;
}

}  // namespace hoardex
