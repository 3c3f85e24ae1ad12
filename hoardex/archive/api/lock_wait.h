// Waiting for another run that holds the archive: the engine tells once that
// it waits, then asks every kLockPoll whether to go on waiting, so a window
// can show "waiting" with a Cancel button. Calls come from the thread that
// opens the archive.
#ifndef HOARDEX_ARCHIVE_API_LOCK_WAIT_H
#define HOARDEX_ARCHIVE_API_LOCK_WAIT_H

#include <chrono>

#include "hoardex/messages/message.h"

namespace hoardex {

inline constexpr std::chrono::milliseconds kLockPoll{50};

class LockWait {
 public:
  virtual ~LockWait() = default;
  // Another run holds the archive: said once, before the first wait. said is
  // the waiting message (MessageCode::WaitingForOtherRun), for showing.
  virtual void Waiting(const Message& said) = 0;
  // False stops waiting: the open then fails as cancelled.
  virtual bool KeepWaiting() = 0;
};

}  // namespace hoardex

#endif
