#include "hoardex/main/progress_line.h"

#include <cstring>

namespace hoardex {

namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

int ProgressLine::Format(char* line, std::size_t size, std::int64_t members, std::int64_t totalMembers,
                         std::int64_t bytes, double seconds) {
  const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double rate = seconds > 0 ? megabytes / seconds : 0.0;
  if (totalMembers >= 0) {
    return std::snprintf(line, size, "%lld/%lld members, %.1f MiB, %.1f MiB/s", static_cast<long long>(members),
                         static_cast<long long>(totalMembers), megabytes, rate);
  }
  return std::snprintf(line, size, "%lld members, %.1f MiB, %.1f MiB/s", static_cast<long long>(members), megabytes,
                       rate);
}

void ProgressLine::Begin(std::int64_t members, std::int64_t) {
  totalMembers_ = members;
  start_ = last_ = Clock::now();
}

void ProgressLine::Advance(std::int64_t members, std::int64_t bytes) {
  if (!show_) return;
  const auto now = Clock::now();
  // Short work shows nothing, and a line taken away for other output comes
  // back no sooner than it would have been drawn again.
  if (now - last_ < kInterval) return;
  last_ = now;
  char line[160];
  const int length = Format(line, sizeof line, members, totalMembers_, bytes,
                            std::chrono::duration<double>(now - start_).count());
  // Padded over whatever a longer line before left.
  std::fprintf(out_, "\r%-*s", width_, line);
  std::fflush(out_);
  if (length > width_) width_ = length;
  shown_ = true;
}

void ProgressLine::End() {
  Interrupt();
  width_ = 0;
}

void ProgressLine::Interrupt() {
  if (!shown_) return;
  std::fprintf(out_, "\r%*s\r", width_, "");
  std::fflush(out_);
  shown_ = false;
}

}  // namespace hoardex
