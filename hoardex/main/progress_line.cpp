#include "hoardex/main/progress_line.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr auto kInterval = std::chrono::milliseconds(100);

// One run shows at most one progress line at a time.
ProgressLine* active = nullptr;

}  // namespace

ProgressLine* ActiveProgressLine() { return active; }

namespace {

void WriteFormatted(std::FILE* stream, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    platform::WriteText(stream, text);
  }
  va_end(again);
}

}  // namespace

void ConsolePrintf(const char* format, ...) {
  if (active != nullptr) active->BeforeOutput();
  va_list args;
  va_start(args, format);
  WriteFormatted(stdout, format, args);
  va_end(args);
}

void ConsoleErrorf(const char* format, ...) {
  if (active != nullptr) active->Hide();
  // What waits on standard output goes first, as it was said first.
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  WriteFormatted(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

bool ConsoleMessages::ToStandardError(MessageCode code) const {
  switch (code) {
    case MessageCode::NotBig:
      return true;
    case MessageCode::SystemSaid:
    case MessageCode::SlashTwin:
    case MessageCode::BackslashPathRead:
      return keepOutput_ || allToError_;
    default:
      return allToError_;
  }
}

void ConsoleMessages::Output(const Message& message) {
  if (ToStandardError(message.code)) {
    ConsoleErrorf("%s: %s\r\n", LevelName(message.level), message.text);
    return;
  }
  if (active != nullptr) active->BeforeOutput();
  ConsoleSink::Output(message);
}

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
  start_ = drawn_ = Clock::now();
  if (show_) active = this;
}

void ProgressLine::Hide() {
  if (!shown_) return;
  // Standard output may be the same terminal: what waits there goes first.
  if (sharesOutput_) std::fflush(stdout);
  std::fprintf(out_, "\r%*s\r", width_, "");
  std::fflush(out_);
  shown_ = false;
  width_ = 0;
}

void ProgressLine::Advance(std::int64_t members, std::int64_t bytes) {
  if (!show_) return;
  const auto now = Clock::now();
  // Short work shows nothing, and a terminal is written to at most ten
  // times a second, however often the line is hidden between.
  if (now - drawn_ < kInterval) return;
  drawn_ = now;
  char line[160];
  const int length = Format(line, sizeof line, members, totalMembers_, bytes,
                            std::chrono::duration<double>(now - start_).count());
  // What waits on standard output goes first when it goes to this
  // terminal; padded over whatever a longer line before left.
  if (sharesOutput_) std::fflush(stdout);
  std::fprintf(out_, "\r%-*s", width_, line);
  std::fflush(out_);
  if (length > width_) width_ = length;
  shown_ = true;
}

void ProgressLine::End() {
  Hide();
  if (active == this) active = nullptr;
}

}  // namespace hoardex
