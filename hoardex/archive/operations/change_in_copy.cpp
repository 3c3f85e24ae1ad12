// Deleting and renaming members. Either shifts the records behind the one
// it changes, and a directory rewritten in place could be left half old,
// half new by a run that stops: so the change is made in a copy of the
// archive, which then takes its place in one step.
#include <new>
#include <optional>
#include <utility>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

}  // namespace

bool Coffer::ChangeInCopy(const std::function<void()>& change) {
  std::optional<Replacement> copy = BeginArchiveCopy();
  if (!copy) return false;
  const std::string workingName = copy->Path();
  const char* working = workingName.c_str();
  const std::int64_t length = file.Length();
  if (length < 0 || !copy->File().CopyFrom(file, length)) return IoFailure(false, working);

  const std::vector<DirEntry> saved = entries.All();
  const DiskDirectory savedDisk = disk;
  const std::int32_t savedSize = fileSize;
  const std::string savedPath = archivePath;
  std::swap(file, copy->File());  // from here on the engine works on the copy
  // The copy's messages name the copy: the archive itself is not touched.
  archivePath = working;
  // Back to the archive as it was; the copy goes.
  auto putBack = [&] {
    copy.reset();
    archivePath = savedPath;
    entries.Assign(saved);
    disk = savedDisk;
    fileSize = savedSize;
    return false;
  };

  change();
  disk.Forget();
  bool rewritten = false;
  try {
    rewritten = RewriteDirectoryOrThrow() && (file.Sync() || IoFailure(false, working));
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToChange, savedPath.c_str());
  }
  std::swap(file, copy->File());
  if (!rewritten) return putBack();
  archivePath = savedPath;
  if (!PutCopyInPlace(*copy)) {
    messages.Post(MSG_ERROR, text::kCantRenameWorking, working, archivePath.c_str());
    if (!file) file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
    return putBack();
  }
  file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
  if (!file) {
    messages.Post(MSG_CRITICAL, text::kCantReopenForWorking, archivePath.c_str());
    Close();
    return false;
  }
  // The new file is complete; a packed archive still has to be packed back.
  dirty = dirty || this->working.has_value();
  return true;
}

bool Coffer::Delete(const std::vector<std::string>& namesOrPatterns,
                    const std::function<void(const char* name)>& deleted) {
  if (!RequireOpen()) return false;
  if (readOnly) {
    messages.Post(MSG_ERROR, text::kReadOnly, archivePath.c_str());
    return false;
  }
  bool ok = true;
  std::vector<bool> drop;
  std::size_t dropped = 0;
  try {
    drop.assign(entries.Size(), false);
    for (const std::string& wanted : namesOrPatterns) {
      bool matched = false;
      if (IsPattern(wanted.c_str())) {
        for (std::size_t i = 0; i < entries.Size(); ++i) {
          if (MatchesPattern(entries[i].name, wanted.c_str())) drop[i] = matched = true;
        }
      } else if (!wanted.empty()) {
        // A name deletes the member it finds, as /e would export it.
        const std::int32_t index = entries.Find(wanted.c_str());
        if (index >= 0) drop[static_cast<std::size_t>(index)] = matched = true;
      }
      if (!matched) {
        messages.Post(MSG_ERROR, text::kNotInArchive, "delete", wanted.c_str(), archivePath.c_str());
        ok = false;
      }
    }
    for (const bool d : drop) dropped += d ? 1 : 0;
    if (dropped == 0) return false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.Size(); ++i) {
      if (drop[i]) names.emplace_back(entries[i].name);
    }
    if (!ChangeInCopy([&] { entries.Erase(drop); })) return false;
    for (const std::string& name : names) deleted(name.c_str());
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToChange, archivePath.c_str());
    return false;
  }
  return ok;
}

bool Coffer::Rename(const char* name, const char* newName) {
  const std::int32_t index = FindEntry(name, "rename");
  if (index < 0) return false;
  if (readOnly) {
    messages.Post(MSG_ERROR, text::kReadOnly, archivePath.c_str());
    return false;
  }
  if (newName == nullptr || newName[0] == '\0') {
    messages.Post(MSG_ERROR, text::kOperationNoName, "rename");
    return false;
  }
  if (std::strlen(newName) > static_cast<std::size_t>(big::kMaxNameLength)) {
    messages.Post(MSG_ERROR, text::kNameTooLongToStore, newName);
    return false;
  }
  // Another member of that name would hide one of the two from lookups; the
  // same member in other letter case is fine.
  const std::int32_t other = entries.Find(newName);
  if (other >= 0 && other != index) {
    messages.Post(MSG_ERROR, text::kNameTaken, name, newName, archivePath.c_str());
    return false;
  }
  if (std::strcmp(entries[static_cast<std::size_t>(index)].name, newName) == 0) return true;
  try {
    return ChangeInCopy([&] { entries.SetName(static_cast<std::size_t>(index), newName); });
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToChange, archivePath.c_str());
    return false;
  }
}

}  // namespace hoardex
