// One archive open in a Coffer, as the operations see it: its file, its
// directory, and where they tell of what they do (messages, progress, the
// lock wait).
#ifndef HOARDEX_ARCHIVE_CORE_SESSION_H
#define HOARDEX_ARCHIVE_CORE_SESSION_H

#include "hoardex/archive/api/lock_wait.h"
#include "hoardex/archive/api/progress.h"
#include "hoardex/archive/core/archive_file.h"
#include "hoardex/archive/core/directory.h"
#include "hoardex/messages/msgnode.h"

namespace hoardex {

struct Session {
  explicit Session(MsgNode& node) : messages(node) {}

  ArchiveFile archive;
  Directory directory;
  MsgNode& messages;
  Progress* progress = nullptr;  // not owned; null for nowhere
  LockWait* lockWait = nullptr;  // not owned; null to wait without end
  // Whether the last close of an open archive reported a failure.
  bool closeFailed = false;

  bool IsOpen() const { return archive.IsOpen(); }
  // The listener, or one that ignores everything and never cancels.
  Progress& Report();
  bool CancelRequested() { return Report().CancelRequested(); }
  // Reports a failed read or write of path and returns false.
  bool IoFailure(bool reading, const char* path);
};

}  // namespace hoardex

#endif
