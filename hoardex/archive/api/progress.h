// How far long work is, told as it goes: members and bytes done of a total.
// The engine tells; whoever shows it (the console's progress line) listens.
// Every call is made from the thread that runs the operation.
#ifndef HOARDEX_ARCHIVE_API_PROGRESS_H
#define HOARDEX_ARCHIVE_API_PROGRESS_H

#include <cstdint>

namespace hoardex {

class Progress {
 public:
  virtual ~Progress() = default;
  // The work ahead; a total not known is -1.
  virtual void Begin(std::int64_t members, std::int64_t bytes) = 0;
  // Done so far (not since the last call).
  virtual void Advance(std::int64_t members, std::int64_t bytes) = 0;
  virtual void End() = 0;
  // Other output is about to appear: whatever shows the progress steps
  // aside until the next Advance.
  virtual void Interrupt() {}
};

}  // namespace hoardex

#endif
