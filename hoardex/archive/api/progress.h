// How far long work is, told as it goes (members and bytes done of a total),
// and whether the caller wants it stopped. The engine tells and asks;
// whoever shows it (the console's progress line, a window's bar and Cancel
// button) listens. Every call is made from the thread that runs the
// operation; CancelRequested is asked between members and between the
// pieces of long members, so an implementation that reads a flag another
// thread sets is all a Cancel button needs.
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
  // True once the caller wants the work stopped. A stopped operation leaves
  // the archive old or new, as its crash guarantees say, posts a Cancelled
  // message and answers Outcome::Cancelled.
  virtual bool CancelRequested() { return false; }
};

}  // namespace hoardex

#endif
