// Opening an archive (waiting for other runs, unpacking a packed one,
// reading the header and the directory), creating one, and closing it.
#include <cstring>
#include <new>
#include <thread>

#include "hoardex/archive/format/file_kind.h"
#include "hoardex/archive/io/journal.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"
#include "hoardex/paths/paths.h"

namespace hoardex {

namespace {

using platform::File;

// Hands the waiting message to a LockWait instead of the messages.
class TellWaiting final : public MsgNode {
 public:
  explicit TellWaiting(LockWait& wait) : wait_(wait) {}

 protected:
  void Output(const Message& message) override { wait_.Waiting(message); }

 private:
  LockWait& wait_;
};

// Takes the archive's lock between runs, waiting for other runs; false when
// the caller stopped waiting.
bool LockArchive(Session& s, const char* path, Access access) {
  const auto kind = access == Access::Change ? File::Lock::Exclusive : File::Lock::Shared;
  for (bool told = false;;) {
    File held = File::Open(path, File::Mode::Read);
    if (!held) return true;
    if (held.TryLock(kind) == File::Try::Held) {
      if (!told) {
        if (s.lockWait != nullptr) {
          TellWaiting(*s.lockWait).Post(MSG_INFO, text::kWaitingForOtherRun, path);
        } else {
          s.messages.Post(MSG_INFO, text::kWaitingForOtherRun, path);
        }
      }
      told = true;
      if (s.lockWait == nullptr) {
        // A file system without locks lets every run go on, as before locks.
        if (!held.TakeLock(kind, true)) return true;
      } else {
        for (File::Try got = File::Try::Held; got == File::Try::Held; got = held.TryLock(kind)) {
          if (!s.lockWait->KeepWaiting()) return false;
          std::this_thread::sleep_for(kLockPoll);
        }
      }
    }
    // A run that replaced the archive (a rebuild, a packed archive written
    // back) held the old file: the lock must be on the one there now.
    if (held.Is(path)) {
      s.archive.lock = std::move(held);
      return true;
    }
  }
}

// The one place where a journal that a stopped run left beside the archive
// is dealt with, once the lock is held and before anything of the archive
// is read: a whole one is rolled back (the archive is old again), a torn
// one, written before anything of the archive was touched, goes. Rolling
// back takes the lock exclusively and the right to write the archive; a run
// without that right refuses rather than show a half-changed archive.
Outcome SettleJournal(Session& s, const char* path, Access access) {
  {
    const File archive = File::Open(path, File::Mode::Read);
    // The open that follows says why the archive does not open.
    if (!archive) return true;
    const JournalState state = FindJournal(path, archive);
    if (state == JournalState::None) return true;
    if (state == JournalState::Untrusted) {
      s.messages.Post(MSG_ERROR, text::kJournalUntrusted, path, Journal::PathFor(path).c_str());
      return false;
    }
  }
  const bool relock = access != Access::Change;
  if (relock) {
    s.archive.lock = File();
    if (!LockArchive(s, path, Access::Change)) return CancelledAt(s, path);
  }
  File archive = File::Open(path, File::Mode::ReadWrite);
  if (!archive) {
    s.messages.Post(MSG_ERROR, text::kJournalNeedsWriting, path, Journal::PathFor(path).c_str());
    return false;
  }
  // Another run may have settled it while this one waited.
  const JournalState state = FindJournal(path, archive);
  if (state == JournalState::Whole || state == JournalState::Torn) {
    if (!RecoverFromJournal(path, archive)) {
      s.messages.Post(MSG_CRITICAL, text::kCantRollBack, path, Journal::PathFor(path).c_str());
      return false;
    }
    if (state == JournalState::Whole) s.messages.Post(MSG_INFO, text::kRolledBack, path);
  }
  archive.Close();
  if (relock) {
    s.archive.lock = File();
    if (!LockArchive(s, path, access)) return CancelledAt(s, path);
  }
  return true;
}

// What a stopped run left beside the archive goes, a live run's stays: its
// working files, and with a packed archive's working copy what was made for
// that (its journal and their working files).
void RemoveLeftBehind(const char* path) {
  std::vector<std::string> gone = RemoveAbandonedWork(path, WorkingNames::Archive);
  // Names without an extension have working names of both kinds.
  std::string base;
  const std::string given = path;
  if (ArchiveWorkingBase(path, base) && base.substr(FileNameStart(base)) != given.substr(FileNameStart(given))) {
    for (std::string& more : RemoveAbandonedWork(path, WorkingNames::Plain)) gone.push_back(std::move(more));
  }
  for (const std::string& copy : gone) {
    platform::RemoveFile(Journal::PathFor(copy).c_str());
    RemoveAbandonedWork(copy, WorkingNames::Plain);
  }
}

// After a file was refused as no BIG archive: what it looks like, when it
// is a common kind, so that the user knows which file was given by mistake.
void SayWhatItIs(Session& s, const File& stream, std::int64_t length, const char* path) {
  std::uint8_t head[kKindProbeSize] = {};
  const std::int64_t got = length > 0 ? stream.ReadSomeAt(0, head, sizeof head) : 0;
  if (got < 0) return;
  if (const char* kind = KindOfFile(head, static_cast<std::size_t>(got), length)) {
    s.messages.Post(MSG_INFO, text::kNotBig, path, kind);
  }
}

// Open after the path was checked; posts why it fails and leaves cleaning up
// to OpenArchive.
Outcome OpenOrFail(Session& s, const char* path, Access access) {
  ArchiveFile& archive = s.archive;
  // Before the lock: a file left behind under a second name of the archive
  // (a move to a new name that stopped halfway) must not be held by this run.
  RemoveLeftBehind(path);
  if (!LockArchive(s, path, access)) return CancelledAt(s, path);
  if (const Outcome settled = SettleJournal(s, path, access); !settled) return settled;
  File stream = File::Open(path, File::Mode::Read);
  if (!stream) {
    const std::string why = platform::LastErrorText();
    s.messages.Post(MSG_ERROR, text::kCantOpenForReading, path);
    s.messages.Post(MSG_INFO, text::kSystemSaid, path, why.c_str());
    return false;
  }
  std::int64_t length = stream.Length();
  std::uint8_t header[big::kHeaderSize] = {};
  // A length that does not fit the format's signed 32-bit sizes is never
  // read with a truncated value.
  if (length < big::kHeaderSize || length > big::kMaxFileLength || !stream.ReadAt(0, header, sizeof header)) {
    s.messages.Post(MSG_ERROR, text::kInvalidBigFile, path);
    SayWhatItIs(s, stream, length, path);
    return false;
  }

  if (IsPacked(header)) {
    stream.Close();
    archive.unpacked = UnpackedCopy::Unpack(path, length, s.messages, access == Access::Inspect);
    if (!archive.unpacked) return false;
    stream = archive.unpacked->InMemory() ? archive.unpacked->TakeFile()
                                          : File::Open(archive.unpacked->Path().c_str(), File::Mode::Read);
    length = stream.Length();
    if (length < big::kHeaderSize || !stream.ReadAt(0, header, sizeof header)) {
      return s.IoFailure(true, archive.unpacked->Path().c_str());
    }
  }
  archive.path = archive.unpacked && !archive.unpacked->InMemory() ? archive.unpacked->Path() : path;
  // What is wrong is named by the file the user gave; a packed archive's
  // working file is gone again when the open fails.
  const char* name = path;

  const std::int32_t directorySize = big::ReadBE32(header + big::kDirectorySizeOffset);
  const std::int32_t archiveSize = big::DecodeArchiveSize(header + big::kArchiveSizeOffset, length);
  if (std::memcmp(header, big::kMagic, sizeof big::kMagic) != 0 || archiveSize > length || directorySize > length) {
    s.messages.Post(MSG_ERROR, text::kInvalidHeader, name);
    if (!archive.unpacked && std::memcmp(header, big::kMagic, sizeof big::kMagic) != 0) {
      SayWhatItIs(s, stream, length, path);
    }
    return false;
  }
  if (!s.directory.Read(stream, length, big::ReadBE32(header + big::kEntryCountOffset), directorySize, name,
                        access == Access::Change, s.messages)) {
    return false;
  }
  if (archive.unpacked && archive.unpacked->InMemory()) {
    // Nothing on disk to open again: the copy in memory is the archive.
    archive.file = std::move(stream);
    archive.length = static_cast<std::int32_t>(length);
    return true;
  }
  stream.Close();

  if (access == Access::Change) archive.file = File::Open(archive.path.c_str(), File::Mode::ReadWrite);
  // Write protection binds whoever runs this, root too; for a packed archive
  // it is the packed file's that counts, the working file being this run's.
  archive.readOnly = !archive.file || archive.file.IsWriteProtected() ||
                     (archive.unpacked && !platform::IsWritable(archive.unpacked->PackedPath().c_str()));
  if (!archive.file) archive.file = File::Open(archive.path.c_str(), File::Mode::Read);
  if (!archive.file) {
    s.messages.Post(MSG_ERROR, text::kCantReopen, name);
    return false;
  }
  archive.length = static_cast<std::int32_t>(length);
  return true;
}

}  // namespace

Outcome OpenArchive(Session& s, const char* path, Access access) {
  if (path == nullptr || path[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  Outcome opened = false;
  try {
    opened = OpenOrFail(s, path, access);
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToOpen, path);
  }
  if (opened) return opened;
  // A failed open leaves nothing behind: a working file made for it goes.
  if (s.archive.unpacked) s.archive.unpacked->Discard(s.archive.file, s.messages);
  Shutdown(s, false);
  return opened;
}

Outcome CreateArchive(Session& s, const char* path, bool openIfTaken) {
  if (path == nullptr || path[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  // Asked once: another run may make it at any moment.
  if (platform::Exists(path)) {
    if (openIfTaken) return OpenArchive(s, path, Access::Change);
    s.messages.Post(MSG_ERROR, text::kAlreadyExists, path);
    return false;
  }
  // Written beside it and given its name complete, so the name never holds
  // a file that does not open yet.
  std::optional<Replacement> made = Replacement::Begin(path);
  if (!made) {
    s.messages.Post(MSG_ERROR, text::kCantCreate, path, platform::LastErrorText().c_str());
    return false;
  }
  // The smallest archive Open accepts: a header stating no members.
  std::uint8_t header[big::kHeaderSize];
  big::EncodeHeader(header, big::kHeaderSize, 0, big::kHeaderSize);
  if (!made->File().WriteAt(0, header, sizeof header) || !made->File().Sync()) return s.IoFailure(false, path);
  switch (made->CommitAsNew()) {
    case Replacement::Outcome::Done:
      break;
    case Replacement::Outcome::Taken:
      // Another run made it since: it holds the archive's lock, or will.
      if (openIfTaken) return OpenArchive(s, path, Access::Change);
      s.messages.Post(MSG_ERROR, text::kAlreadyExists, path);
      return false;
    case Replacement::Outcome::Failed:
      s.messages.Post(MSG_ERROR, text::kCantCreate, path, platform::LastErrorText().c_str());
      return false;
  }
  const Outcome opened = OpenArchive(s, path, Access::Change);
  if (opened) s.archive.fresh = true;
  return opened;
}

bool RemoveIfNothingAdded(Session& s) {
  if (!s.IsOpen() || !s.archive.fresh || !s.directory.entries.Empty() || s.archive.unpacked) return false;
  const std::string path = s.archive.path;
  if (!UndoChange(s)) return false;
  // Removed while still held: a run waiting for it finds it gone, never
  // empty.
  const bool removed = platform::RemoveFile(path.c_str());
  s.archive.changed = false;
  Shutdown(s, false);
  if (removed) s.messages.Post(MSG_INFO, text::kRemovedNew, path.c_str());
  return removed;
}

bool ParkArchive(Session& s) {
  ArchiveFile& archive = s.archive;
  // Only what this run never writes may be let go: a change in hand would
  // be lost, and a working file on disk is this run's own.
  if (!archive.IsOpen() || archive.changed || archive.file.Stamp() == std::nullopt) return false;
  const bool inMemory = archive.unpacked && archive.unpacked->InMemory();
  if (!archive.readOnly || (archive.unpacked && !inMemory)) return false;
  const platform::File& named = archive.lock ? archive.lock : archive.file;
  std::optional<platform::FileStamp> stamp = named.Stamp();
  if (!stamp) return false;
  archive.parked = stamp;
  archive.lock.Close();
  // The copy in memory is all there is of a packed archive; a plain one is
  // let go too, since Windows replaces no file that is open.
  if (!inMemory) archive.file.Close();
  return true;
}

Outcome ResumeArchive(Session& s) {
  ArchiveFile& archive = s.archive;
  if (!archive.parked) return RequireOpen(s);
  const std::string named = archive.Named();
  if (!LockArchive(s, named.c_str(), Access::Read)) return CancelledAt(s, named.c_str());
  const std::optional<platform::FileStamp> now = archive.lock ? archive.lock.Stamp() : std::nullopt;
  const bool inMemory = archive.unpacked && archive.unpacked->InMemory();
  if (now == archive.parked && (inMemory || (archive.file = File::Open(archive.path.c_str(), File::Mode::Read)))) {
    archive.parked.reset();
    return true;
  }
  s.messages.Post(MSG_INFO, text::kChangedOnDisk, named.c_str());
  archive.parked.reset();
  Shutdown(s, false);
  return false;
}

bool CloseArchive(Session& s) {
  if (s.IsOpen() && s.archive.journal && !FinishChange(s)) return !s.IsOpen() || Shutdown(s, true);
  const bool rewriteFailed = s.IsOpen() && s.archive.changed && !s.archive.readOnly && !RewriteDirectory(s);
  return Shutdown(s, rewriteFailed);
}

bool Shutdown(Session& s, bool rewriteFailed) {
  ArchiveFile& archive = s.archive;
  // A close of a closed archive leaves the last close's verdict standing.
  if (archive.IsOpen()) s.closeFailed = rewriteFailed;
  // A change that did not stand goes: the archive is as it was before it.
  if (archive.journal && !archive.journal->RollBack(archive.file)) {
    s.messages.Post(MSG_CRITICAL, text::kCantRollBack, archive.path.c_str(), archive.journal->Path().c_str());
    s.closeFailed = true;
  }
  if (archive.unpacked && archive.file) {
    UnpackedCopy& unpacked = *archive.unpacked;
    if (!archive.changed) {
      s.closeFailed = !unpacked.Discard(archive.file, s.messages) || s.closeFailed;
    } else if (rewriteFailed) {
      // A half-written working file must never replace the good packed archive.
      s.messages.Post(MSG_ERROR, text::kPackedLeftAlone, unpacked.PackedPath().c_str(), archive.path.c_str());
      archive.file.ClearWorkingMark();
    } else {
      // Windows replaces no file that is open, the lock's own handle included.
      if (!platform::kReplacesOpenFiles) archive.lock.Close();
      try {
        s.closeFailed = !unpacked.PackBack(archive.file, s.messages);
      } catch (const std::bad_alloc&) {
        s.messages.Post(MSG_ERROR, text::kNoMemoryToPackBack, unpacked.PackedPath().c_str(), archive.path.c_str());
        s.closeFailed = true;
      }
      // What the messages point the user to is the user's now.
      if (s.closeFailed) archive.file.ClearWorkingMark();
    }
  }
  archive = ArchiveFile();
  s.directory.Clear();
  return s.closeFailed;
}

Outcome CancelledAt(Session& s, const char* path) {
  s.messages.Post(MSG_WARNING, text::kCancelled, path);
  return Outcome::Cancelled;
}

Outcome CancelledAfter(Session& s, std::int64_t done, std::int64_t total, const char* path) {
  s.messages.Post(MSG_WARNING, text::kCancelledPartway, static_cast<long long>(done), static_cast<long long>(total),
                  path);
  return Outcome::Cancelled;
}

}  // namespace hoardex
