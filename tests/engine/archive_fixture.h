// Shared pieces of the engine tests: a sink that keeps every message and a
// scratch folder with an archive in it.
#ifndef TESTS_ENGINE_ARCHIVE_FIXTURE_H
#define TESTS_ENGINE_ARCHIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "tests/support/test_support.h"

namespace hoardex::testing {

// Keeps "<level name>: <text>" for every message it receives.
class Recorder : public MsgNode {
 public:
  std::vector<std::string> lines;
  std::string Joined() const {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  }

 protected:
  void Output(const Message& message) override {
    lines.push_back(std::string(LevelName(message.level)) + ": " + message.text);
  }
};

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() { archive.messages.AddTarget(log); }

  std::string Path(const std::string& name) const { return dir / name; }
  // Writes bytes as "game.big" and opens it.
  void OpenBytes(const std::string& bytes) {
    testsupport::WriteFile(Path("game.big"), bytes);
    ASSERT_TRUE(archive.Open(Path("game.big").c_str())) << log.Joined();
  }
  std::string ArchiveBytes() const { return testsupport::ReadFile(Path("game.big")); }
  // Writes a source file and returns its path.
  std::string Source(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFile(Path(name), bytes);
    return Path(name);
  }

  testsupport::ScratchDir dir;
  Recorder log;  // declared before the archive: it must outlive it
  Coffer archive;
};

// Distinct, recognisable bytes.
inline std::string Bytes(char first, std::size_t count) {
  std::string s(count, '\0');
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 23));
  return s;
}

}  // namespace hoardex::testing

#endif
