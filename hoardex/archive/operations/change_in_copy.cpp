// Deleting and renaming members. Either shifts the records behind the one
// it changes, and a directory rewritten in place could be left half old,
// half new by a run that stops: so the bytes the change overwrites go to a
// journal first, which puts them back should the run stop. The work is the
// directory's and that of the blocks the directory grows over, whatever the
// archive's size. A packed archive's working file is a whole copy already:
// its change is made in a copy of that, which then takes its place.
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "hoardex/archive/api/member.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/io/journal.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

// Makes change in a copy of the archive and puts the copy in its place in
// one step; on failure, or when the caller cancels before the copy takes the
// archive's place, the archive and the session are as they were.
Outcome ChangeInCopy(Session& s, const std::function<void()>& change) {
  ArchiveFile& archive = s.archive;
  Directory& directory = s.directory;
  if (s.CancelRequested()) return CancelledAt(s, archive.path.c_str());
  std::optional<Replacement> copy = BeginArchiveCopy(s);
  if (!copy) return false;
  const std::string workingName = copy->Path();
  const char* working = workingName.c_str();
  const std::int64_t length = archive.file.Length();
  if (length < 0 || !copy->File().CopyFrom(archive.file, length)) return s.IoFailure(false, working);
  if (s.CancelRequested()) return CancelledAt(s, archive.path.c_str());

  const std::vector<DirEntry> saved = directory.entries.All();
  const DiskDirectory savedDisk = directory.disk;
  const std::int32_t savedSize = archive.length;
  const std::string savedPath = archive.path;
  std::swap(archive.file, copy->File());  // from here on the engine works on the copy
  // The copy's messages name the copy: the archive itself is not touched.
  archive.path = working;
  // Back to the archive as it was; the copy goes.
  auto putBack = [&] {
    copy.reset();
    archive.path = savedPath;
    directory.entries.Assign(saved);
    directory.disk = savedDisk;
    archive.length = savedSize;
  };

  change();
  directory.disk.Forget();
  bool rewritten = false;
  try {
    rewritten = RewriteDirectoryOrThrow(s) && (archive.file.Sync() || s.IoFailure(false, working));
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, savedPath.c_str());
  }
  std::swap(archive.file, copy->File());
  if (!rewritten) {
    putBack();
    return false;
  }
  archive.path = savedPath;
  if (s.CancelRequested()) {
    putBack();
    return CancelledAt(s, archive.path.c_str());
  }
  if (!PutCopyInPlace(s, *copy)) {
    s.messages.Post(MSG_ERROR, text::kCantRenameWorking, working, archive.path.c_str());
    if (!archive.file) archive.file = File::Open(archive.path.c_str(), File::Mode::ReadWrite);
    putBack();
    return false;
  }
  archive.file = File::Open(archive.path.c_str(), File::Mode::ReadWrite);
  if (!archive.file) {
    s.messages.Post(MSG_CRITICAL, text::kCantReopenForWorking, archive.path.c_str());
    CloseArchive(s);
    return false;
  }
  // The new file is complete; a packed archive still has to be packed back.
  archive.changed = archive.changed || archive.unpacked.has_value();
  return true;
}

// Makes change where the archive lies, behind a journal; on failure, or when
// the caller cancels before anything is written, the archive and the session
// are as they were.
Outcome ChangeInPlace(Session& s, const std::function<void()>& change) {
  ArchiveFile& archive = s.archive;
  Directory& directory = s.directory;
  if (archive.unpacked) return ChangeInCopy(s, change);
  const char* path = archive.path.c_str();
  if (s.CancelRequested()) return CancelledAt(s, path);
  // A change that fails goes back to the directory on disk, read again
  // (no copy of a large one is kept meanwhile): it must be this run's.
  if (!FinishChange(s)) return false;
  change();

  // What the rewrite overwrites: the header, the records from the first one
  // changed on, and every block in the grown directory's way, only those
  // that start before its padded end (the rewrite copies those to the end
  // first and clears what the directory does not cover), saved before
  // anything is written, so that a journal that cannot be written is all
  // that fails.
  const std::int64_t padded = big::PadTo16(directory.Size());
  std::vector<Journal::Range> ranges;
  for (const auto& [position, length] : directory.disk.Overwrites(directory.entries, padded)) {
    ranges.push_back({position, length});
  }
  for (const DirEntry& e : directory.entries.All()) {
    if (e.size > 0 && e.offset < padded) ranges.push_back({e.offset, e.size});
  }
  if (!SaveBeforeWriting(s, std::move(ranges))) {
    UndoChange(s);
    return false;
  }

  bool rewritten = false;
  try {
    rewritten = RewriteDirectoryOrThrow(s, InTheWay::BeforePaddedEnd);
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, path);
  }
  if (!rewritten) {
    UndoChange(s);
    return false;
  }
  return FinishChange(s);
}

}  // namespace

Outcome DeleteMembers(Session& s, const std::vector<std::string>& namesOrPatterns,
                      const std::function<void(const char* name)>& deleted) {
  EntryTable& entries = s.directory.entries;
  const char* archivePath = s.archive.path.c_str();
  if (s.archive.readOnly) {
    s.messages.Post(MSG_ERROR, text::kReadOnly, s.archive.Named());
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
        // A name deletes the member it finds, as /e would export it, or else
        // the one of the same path.
        const std::int32_t index = FindPath(entries, wanted.c_str());
        if (index >= 0) drop[static_cast<std::size_t>(index)] = matched = true;
      }
      if (!matched) {
        s.messages.Post(MSG_ERROR, text::kNotInArchive, "delete", wanted.c_str(), archivePath);
        ok = false;
      }
    }
    for (const bool d : drop) dropped += d ? 1 : 0;
    if (dropped == 0) return false;
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, s.archive.path.c_str());
    return false;
  }
  const Outcome changed = DeleteChosen(s, drop, deleted);
  return changed ? Outcome(ok) : changed;
}

Outcome DeleteChosen(Session& s, const std::vector<bool>& drop, const std::function<void(const char* name)>& deleted) {
  EntryTable& entries = s.directory.entries;
  if (s.archive.readOnly) {
    s.messages.Post(MSG_ERROR, text::kReadOnly, s.archive.path.c_str());
    return false;
  }
  try {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.Size() && i < drop.size(); ++i) {
      if (drop[i]) names.emplace_back(entries[i].name);
    }
    if (names.empty()) return true;
    std::vector<bool> marked(drop);
    marked.resize(entries.Size(), false);
    const Outcome changed = ChangeInPlace(s, [&] { s.directory.Erase(marked); });
    if (!changed) return changed;
    for (const std::string& name : names) deleted(name.c_str());
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, s.archive.path.c_str());
    return false;
  }
  return true;
}

Outcome RenameMember(Session& s, std::size_t index, const char* name, const char* typedName) {
  EntryTable& entries = s.directory.entries;
  const std::string stored = typedName != nullptr ? TypedMemberName(typedName) : std::string();
  const char* newName = typedName != nullptr ? stored.c_str() : nullptr;
  if (s.archive.readOnly) {
    s.messages.Post(MSG_ERROR, text::kReadOnly, s.archive.Named());
    return false;
  }
  if (newName == nullptr || newName[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kOperationNoName, "rename");
    return false;
  }
  if (std::strlen(newName) > static_cast<std::size_t>(big::kMaxNameLength)) {
    s.messages.Post(MSG_ERROR, text::kNameTooLongToStore, newName);
    return false;
  }
  // Another member of that name would hide one of the two from lookups; the
  // same member in other letter case is fine.
  const std::int32_t other = FindPath(entries, newName);
  if (other >= 0 && static_cast<std::size_t>(other) != index) {
    s.messages.Post(MSG_ERROR, text::kNameTaken, name, newName, s.archive.path.c_str());
    return false;
  }
  if (std::strcmp(entries[index].name, newName) == 0) return true;
  try {
    return ChangeInPlace(s, [&] { s.directory.SetName(index, newName); });
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, s.archive.path.c_str());
    return false;
  }
}

}  // namespace hoardex
