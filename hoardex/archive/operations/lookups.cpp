// The checks every request passes first, and looking members up by name.
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool RequireOpen(Session& s) {
  if (s.IsOpen()) return true;
  s.messages.Post(MSG_ERROR, text::kNotOpen);
  return false;
}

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
  if (name == nullptr || name[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kOperationNoName, operation);
    return -1;
  }
  const std::int32_t index = GetEntry(s, name);
  if (index < 0) s.messages.Post(MSG_ERROR, text::kNotInArchive, operation, name, s.archive.path.c_str());
  return index;
}

}  // namespace hoardex
