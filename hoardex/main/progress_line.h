// The console's progress line: one line on standard error, kept up to date
// (members done of total, bytes, rate), redrawn at most ten times a second
// and erased when the work ends. Only when standard error is a terminal;
// otherwise nothing of it is written there. A line printed on the same
// terminal moves it out of the way for a moment; a line printed elsewhere
// (standard output into a file or a pipe) leaves it alone.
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
  // is a terminal); sharesOutput: standard output goes to that terminal too.
  ProgressLine(std::FILE* out, bool show, bool sharesOutput = true)
      : out_(out), show_(show), sharesOutput_(sharesOutput) {}
  ~ProgressLine() override { End(); }

  void Begin(std::int64_t members, std::int64_t bytes) override;
  void Advance(std::int64_t members, std::int64_t bytes) override;
  void End() override;
  // Erases the line for a moment, so that a line printed on its terminal
  // does not run into it; it comes back with a later update.
  void Hide();
  // Before a line on standard output: Hide, when that is the same terminal.
  void BeforeOutput() {
    if (sharesOutput_) Hide();
  }

  // The line for the given state, without the carriage return.
  static int Format(char* line, std::size_t size, std::int64_t members, std::int64_t totalMembers,
                    std::int64_t bytes, double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  bool show_;
  bool sharesOutput_;
  bool shown_ = false;
  int width_ = 0;
  std::int64_t totalMembers_ = -1;
  Clock::time_point start_{};
  Clock::time_point drawn_{};
};

// Prints on standard output as printf does, the progress line out of the
// way first when it shares the terminal.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same on standard error, where the progress line always is: the
// console's own warnings and complaints, and lines that must keep off
// standard output.
void ConsoleErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console sink of the engine's messages, which puts the progress line
// out of the way as well. Messages go to standard output, except:
// what a file that is no BIG archive looks like, always; the lines the six
// first commands did not print before (reasons, names a slash apart, paths
// read as Windows paths) when keepOutput is set, so that scripts reading
// their standard output find it as it was; and every message while
// standard output carries a member's bytes.
class ConsoleMessages : public ConsoleSink {
 public:
  void KeepOutputAsItWas() { keepOutput_ = true; }
  void AllToStandardError() { allToError_ = true; }
  // Whether a message of that code goes to standard error.
  bool ToStandardError(MessageCode code) const;

 protected:
  void Output(const Message& message) override;

 private:
  bool keepOutput_ = false;
  bool allToError_ = false;
};

// The progress line shown now, if any.
ProgressLine* ActiveProgressLine();

}  // namespace hoardex

#endif
