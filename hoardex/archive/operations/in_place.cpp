// A change made where the archive lies, whatever command makes it: before
// a byte below the archive's old length is overwritten, it is in the
// change's journal, synced; once the change is whole the archive is synced
// and the journal goes. A run that stops in between leaves the journal for
// the next open, which puts the archive back as it was. What the change
// appends needs no saving: going back cuts the file to its old length.
#include <new>
#include <utility>

#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool SaveBeforeWriting(Session& s, std::vector<Journal::Range> ranges) {
  ArchiveFile& archive = s.archive;
  if (archive.unpacked || !archive.file) return true;
  try {
    if (archive.journal) {
      if (archive.journal->Add(archive.file, std::move(ranges))) return true;
      return s.IoFailure(false, archive.journal->Path().c_str());
    }
    const std::int64_t length = archive.file.Length();
    if (length < 0) return s.IoFailure(true, archive.path.c_str());
    Journal::Refusal refusal = Journal::Refusal::None;
    archive.journal = Journal::Save(archive.path, archive.file, length, std::move(ranges), refusal);
    if (archive.journal) return true;
    const std::string journalPath = Journal::PathFor(archive.path);
    if (refusal == Journal::Refusal::InTheWay) {
      s.messages.Post(MSG_ERROR, text::kJournalInTheWay, archive.path.c_str(), journalPath.c_str());
      return false;
    }
    return s.IoFailure(false, journalPath.c_str());
  } catch (const std::bad_alloc&) {
    // Nothing of the archive was written for these bytes.
    s.messages.Post(MSG_ERROR, text::kNoMemoryToChange, archive.path.c_str());
    return false;
  }
}

bool FinishChange(Session& s) {
  ArchiveFile& archive = s.archive;
  if (!archive.journal) return true;
  const char* path = archive.path.c_str();
  bool whole = !archive.changed || RewriteDirectory(s);
  whole = whole && (archive.file.Sync() || s.IoFailure(false, path));
  if (!whole) {
    UndoChange(s);
    return false;
  }
  archive.changed = false;
  if (!archive.journal->Remove()) {
    // The next open rolls back a change that stands: no run may go on as
    // if it did.
    s.messages.Post(MSG_ERROR, text::kJournalStays, archive.journal->Path().c_str(), path);
    archive.journal.reset();
    Shutdown(s, true);
    return false;
  }
  archive.journal.reset();
  return true;
}

bool UndoChange(Session& s) {
  ArchiveFile& archive = s.archive;
  Directory& directory = s.directory;
  const char* path = archive.path.c_str();
  std::int64_t length = archive.file.Length();
  if (archive.journal) {
    length = archive.journal->Length();
    if (!archive.journal->RollBack(archive.file)) {
      // Whatever this run does next could only make it worse.
      s.messages.Post(MSG_CRITICAL, text::kCantRollBack, path, archive.journal->Path().c_str());
      archive.journal.reset();
      Shutdown(s, true);
      return false;
    }
    archive.journal.reset();
  }
  archive.changed = false;
  archive.length = static_cast<std::int32_t>(length);
  std::uint8_t header[big::kHeaderSize];
  directory.Clear();
  if (archive.file.ReadAt(0, header, sizeof header) &&
      directory.Read(archive.file, length, big::ReadBE32(header + big::kEntryCountOffset),
                     big::ReadBE32(header + big::kDirectorySizeOffset), path, true, s.messages)) {
    return true;
  }
  Shutdown(s, true);
  return false;
}

}  // namespace hoardex
