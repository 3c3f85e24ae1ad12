#include "hoardex/main/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace hoardex {
namespace {

// What the line wrote to its stream.
std::string Written(std::FILE* file) {
  std::fflush(file);
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fseek(file, 0, SEEK_END);  // what is written next goes after it
  return text;
}

TEST(ProgressLine, FormatsMembersBytesAndRate) {
  struct Row {
    std::int64_t members, total, bytes;
    double seconds;
    const char* line;
  };
  const Row rows[] = {
      {3, 10, 3 << 20, 2.0, "3/10 members, 3.0 MiB, 1.5 MiB/s"},
      {0, 0, 0, 0.0, "0/0 members, 0.0 MiB, 0.0 MiB/s"},
      {7, -1, 512 << 10, 0.5, "7 members, 0.5 MiB, 1.0 MiB/s"},
  };
  for (const Row& row : rows) {
    char line[160];
    ProgressLine::Format(line, sizeof line, row.members, row.total, row.bytes, row.seconds);
    EXPECT_STREQ(line, row.line);
  }
}

TEST(ProgressLine, NothingWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  {
    ProgressLine line(file, false);
    line.Begin(5, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    line.Advance(1, 20);
    line.End();
  }
  EXPECT_EQ(Written(file), "");
  std::fclose(file);
}

TEST(ProgressLine, ShownAfterAMomentAndErasedWhenDone) {
  std::FILE* file = std::tmpfile();
  ProgressLine line(file, true);
  line.Begin(5, 100);
  line.Advance(1, 20);  // at once: short work shows nothing
  EXPECT_EQ(Written(file), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  line.Advance(2, 40);
  const std::string shown = Written(file);
  ASSERT_EQ(shown.rfind("\r2/5 members, ", 0), 0u) << shown;
  EXPECT_EQ(ActiveProgressLine(), &line);
  line.End();
  const std::string all = Written(file);
  // Blanks over the line, the cursor back at its start.
  EXPECT_EQ(all.substr(shown.size()), "\r" + std::string(shown.size() - 1, ' ') + "\r");
  EXPECT_EQ(ActiveProgressLine(), nullptr);
  std::fclose(file);
}

// A line printed elsewhere (standard output into a file) leaves the progress
// line where it is; one printed on its terminal moves it out of the way.
TEST(ProgressLine, ErasedOnlyForOutputOnItsTerminal) {
  for (const bool shares : {false, true}) {
    SCOPED_TRACE(shares ? "standard output on the same terminal" : "standard output elsewhere");
    std::FILE* file = std::tmpfile();
    ProgressLine line(file, true, shares);
    line.Begin(5, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    line.Advance(2, 40);
    const std::string shown = Written(file);
    ASSERT_FALSE(shown.empty());
    line.BeforeOutput();
    const std::string after = Written(file).substr(shown.size());
    EXPECT_EQ(after, shares ? "\r" + std::string(shown.size() - 1, ' ') + "\r" : "");
    line.End();
    std::fclose(file);
  }
}

// However often it is hidden for output, the line is drawn at most ten
// times a second.
TEST(ProgressLine, DrawnAtMostTenTimesASecond) {
  std::FILE* file = std::tmpfile();
  ProgressLine line(file, true, true);
  const auto start = std::chrono::steady_clock::now();
  line.Begin(-1, -1);
  std::int64_t members = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(350)) {
    line.Advance(++members, 0);
    line.BeforeOutput();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  line.End();
  const std::string all = Written(file);
  std::size_t draws = 0;
  for (std::size_t at = all.find(" members, "); at != std::string::npos; at = all.find(" members, ", at + 1)) ++draws;
  EXPECT_GE(draws, 1u);
  EXPECT_LE(static_cast<long long>(draws), std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100);
  std::fclose(file);
}

}  // namespace
}  // namespace hoardex
