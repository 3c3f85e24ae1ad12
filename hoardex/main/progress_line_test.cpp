// The console's progress line: drawn only on a terminal and only for work
// that lasts, taken away for other output and when the work ends.
#include "hoardex/main/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace hoardex {
namespace {

// Everything written to a FILE so far.
std::string Written(std::FILE* file) {
  std::fflush(file);
  const long end = std::ftell(file);
  std::rewind(file);
  std::string text(static_cast<std::size_t>(end), '\0');
  const std::size_t n = std::fread(text.data(), 1, text.size(), file);
  text.resize(n);
  std::fseek(file, 0, SEEK_END);
  return text;
}

// Longer than the line waits before it is first drawn or drawn again.
void Wait() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

TEST(ProgressLine, DrawnErasedAndTakenAwayForMessages) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    ProgressLine line(out, true);
    MsgNode source;
    source.AddTarget(line.EraseBeforeMessages());
    line.Begin(3, 3 << 20);
    Wait();
    line.Advance(2, 1 << 20);
    const std::string drawn = Written(out);
    ASSERT_EQ(drawn.rfind("\r2/3 members, 1.0 MiB, ", 0), 0u) << drawn;
    ASSERT_EQ(drawn.substr(drawn.size() - 6), " MiB/s");
    const std::string blank = "\r" + std::string(drawn.size() - 1, ' ') + "\r";

    source.Post(MSG_ERROR, "something to say");
    EXPECT_EQ(Written(out), drawn + blank);
    line.Interrupt();  // already away: nothing more
    EXPECT_EQ(Written(out), drawn + blank);

    Wait();
    line.Advance(3, 3 << 20);
    const std::string again = Written(out);
    ASSERT_EQ(again.rfind(drawn + blank + "\r3/3 members, 3.0 MiB, ", 0), 0u) << again;
    // Erased as wide as the widest line drawn (the second is padded to the
    // first at least).
    const std::size_t width = again.size() - (drawn + blank).size() - 1;
    line.End();
    EXPECT_EQ(Written(out).substr(again.size()), "\r" + std::string(width, ' ') + "\r");
    line.End();  // once only
    EXPECT_EQ(Written(out).size(), again.size() + width + 2);
  }
  std::fclose(out);
}

TEST(ProgressLine, NothingWhenNotShown) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    ProgressLine line(out, false);
    MsgNode source;
    source.AddTarget(line.EraseBeforeMessages());
    line.Begin(-1, -1);
    Wait();
    line.Advance(5, 100);
    source.Post(MSG_INFO, "note");
    line.Interrupt();
    line.End();
  }
  EXPECT_EQ(Written(out), "");
  std::fclose(out);
}

TEST(ProgressLine, FormatWithAndWithoutATotal) {
  char text[160];
  ProgressLine::Format(text, sizeof text, 12, 100, 3 << 20, 2.0);
  EXPECT_STREQ(text, "12/100 members, 3.0 MiB, 1.5 MiB/s");
  ProgressLine::Format(text, sizeof text, 7, -1, 1 << 19, 0.0);
  EXPECT_STREQ(text, "7 members, 0.5 MiB, 0.0 MiB/s");
}

}  // namespace
}  // namespace hoardex
