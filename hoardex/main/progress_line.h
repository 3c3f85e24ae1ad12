// The console's progress line: one line on standard error, kept up to date
// (members done of total, bytes, rate) and erased when the work ends. Only
// when standard error is a terminal; otherwise nothing is written there.
#ifndef HOARDEX_MAIN_PROGRESS_LINE_H
#define HOARDEX_MAIN_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "hoardex/archive/progress.h"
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
  // Erases the line; the next Advance shows it again.
  void Interrupt() override;

  // Link it to a message node before the console sink: every message then
  // erases the line first, so it never lands in the middle of the line.
  MsgNode& EraseBeforeMessages() { return eraser_; }

  // The line for the given state, without the carriage return.
  static int Format(char* line, std::size_t size, std::int64_t members, std::int64_t totalMembers,
                    std::int64_t bytes, double seconds);

 private:
  class Eraser : public MsgNode {
   public:
    explicit Eraser(ProgressLine& line) : line_(line) {}

   protected:
    void Output(const char*, std::int32_t) override { line_.Interrupt(); }

   private:
    ProgressLine& line_;
  };

  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  bool show_;
  bool shown_ = false;
  int width_ = 0;
  std::int64_t totalMembers_ = -1;
  Clock::time_point start_{};
  Clock::time_point last_{};
  Eraser eraser_{*this};
};

}  // namespace hoardex

#endif
