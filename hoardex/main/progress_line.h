// The console's progress line: one line on standard error, kept up to date
// (members done of total, bytes, rate) and erased when the work ends. Only
// when standard error is a terminal; otherwise nothing is written there.
#ifndef HOARDEX_MAIN_PROGRESS_LINE_H
#define HOARDEX_MAIN_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "hoardex/archive/api/progress.h"
#include "hoardex/messages/msgnode.h"

namespace hoardex {

class ProgressLine : public Progress {
 public:
  // Shows on out when show is set (the driver passes whether standard error
  // is a terminal).
  ProgressLine(std::FILE* out, bool show) : out_(out), show_(show) {}
  ~ProgressLine() override { End(); }

  void Begin(std::int64_t members, std::int64_t bytes) override;
  void Advance(std::int64_t members, std::int64_t bytes) override;
  void End() override;
  // Erases the line for a moment, so that a line printed on the same
  // terminal does not run into it; it comes back with the next update.
  void Hide();

  // The line for the given state, without the carriage return.
  static int Format(char* line, std::size_t size, std::int64_t members, std::int64_t totalMembers,
                    std::int64_t bytes, double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  bool show_;
  bool shown_ = false;
  int width_ = 0;
  std::int64_t totalMembers_ = -1;
  Clock::time_point start_{};
  Clock::time_point last_{};
};

// Prints on standard output as printf does, the progress line out of the
// way first.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console sink of the engine's messages, which puts the progress line
// out of the way as well.
class ConsoleMessages : public ConsoleSink {
 protected:
  void Output(const Message& message) override;
};

// The progress line shown now, if any.
ProgressLine* ActiveProgressLine();

}  // namespace hoardex

#endif
