// A whole new copy of the archive, written beside it and put in its place in
// one step: what a rebuild makes, and /d and /rn in a packed archive's
// working file.
#include "hoardex/archive/io/journal.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

using platform::File;

std::optional<Replacement> BeginArchiveCopy(Session& s, const char* shown) {
  WorkingFile::Refusal refusal = WorkingFile::Refusal::None;
  std::string tried;
  std::optional<Replacement> copy = Replacement::Begin(s.archive.path, WorkingNames::Archive, &refusal, &tried);
  if (!copy) {
    if (refusal == WorkingFile::Refusal::NoFreeName) {
      s.messages.Post(MSG_ERROR, text::kNoWorkingName);
    } else if (shown != nullptr) {
      s.IoFailure(false, shown);
    } else {
      s.messages.Post(MSG_ERROR, text::kCantCreateWorking, tried.c_str());
    }
  }
  return copy;
}

bool PutCopyInPlace(Session& s, Replacement& copy) {
  ArchiveFile& archive = s.archive;
  // A file of more names than one (hard links) would keep the old archive
  // under the others: the copy's bytes go over the archive where it lies,
  // behind a journal of all its old ones. A packed archive's working file
  // has one name.
  if (!archive.unpacked && archive.file.LinkCount() > 1) {
    // What the change under way wrote is in the copy: its journal goes
    // before the copy's own is written.
    if (archive.journal && !archive.journal->Remove()) return false;
    archive.journal.reset();
    File target = File::Open(archive.path.c_str(), File::Mode::ReadWrite);
    const File& from = copy.File();
    const std::int64_t length = from.Length();
    if (!target || length < 0 ||
        !OverwriteInPlace(archive.path, target, length,
                          [&](std::int64_t at, void* out, std::size_t count) { return from.ReadAt(at, out, count); })) {
      return false;
    }
    copy.Discard();
    return true;
  }
  // Other runs wait on the lock of the file being replaced, and see that it
  // was replaced once they get it: the new file is locked before it appears.
  // A packed archive's lock is on the packed file, which stays.
  const bool relock = !archive.unpacked;
  if (relock) copy.File().TakeLock(platform::File::Lock::Exclusive, false);
  if (!platform::kReplacesOpenFiles) {
    archive.file.Close();
    if (relock) archive.lock.Close();
  }
  // A packed archive's working file stays one, held by this run.
  const bool working = platform::kReplacesOpenFiles && archive.unpacked && !archive.unpacked->InMemory();
  if (!copy.Commit(true, relock || working, working)) return false;
  if (relock) archive.lock = std::move(copy.File());
  if (working) archive.unpacked->Hold(std::move(copy.File()));
  // Only a new archive's change can be under way here (others stand before
  // a copy is made): should its journal stay, the next open cuts the copy
  // back to the empty archive it was.
  if (archive.journal) archive.journal->Remove();
  archive.journal.reset();
  return true;
}

}  // namespace hoardex
