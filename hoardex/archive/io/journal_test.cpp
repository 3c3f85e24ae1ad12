#include "hoardex/archive/io/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/support/test_support.h"

namespace hoardex {
namespace {

using platform::File;
using testsupport::ListDir;
using testsupport::Noise;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// An archive of 3000 bytes with a journal of three ranges beside it (one
// reaching past the end), then changed as a change would change it: the
// saved ranges overwritten and the file grown.
struct Changed {
  ScratchDir dir;
  std::string archive = dir / "game.big";
  std::string journal = dir / "game.big-journal";
  std::string old = Noise(3000, 1);
  std::string changed;

  Changed() {
    WriteFile(archive, old);
    File file = File::Open(archive.c_str(), File::Mode::ReadWrite);
    Journal::Refusal refusal = Journal::Refusal::None;
    std::optional<Journal> saved =
        Journal::Save(archive, file, 3000, {{0, 16}, {2990, 400}, {10, 20}, {1000, 0}}, refusal);
    EXPECT_TRUE(saved.has_value());
    EXPECT_EQ(refusal, Journal::Refusal::None);
    EXPECT_EQ(saved->Path(), journal);
    changed = old;
    changed.replace(0, 30, Noise(30, 2));
    changed.replace(2990, 10, Noise(10, 3));
    changed += Noise(500, 4);
    WriteFile(archive, changed);
  }
  JournalState Find() const { return FindJournal(archive, File::Open(archive.c_str(), File::Mode::Read)); }
  bool Recover() const {
    File file = File::Open(archive.c_str(), File::Mode::ReadWrite);
    return RecoverFromJournal(archive, file);
  }
};

TEST(Journal, RollsBackTheSavedBytesAndTheLength) {
  Changed c;
  EXPECT_EQ(c.Find(), JournalState::Whole);
  ASSERT_TRUE(c.Recover());
  EXPECT_EQ(ReadFile(c.archive), c.old);
  EXPECT_EQ(ListDir(c.dir.path()), std::vector<std::string>{"game.big"});
  EXPECT_EQ(c.Find(), JournalState::None);
}

// A journal as a run of any version writes it, checksum included (CRC-32,
// computed apart from this code): a journal left by an older run must roll
// back under a newer one.
TEST(Journal, AJournalWrittenByAnotherRunIsRolledBack) {
  ScratchDir dir;
  const std::string archive = dir / "game.big";
  const std::string saved = "saved by the version before!!";
  auto le = [](std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  WriteFile(dir / "game.big-journal", "BIGJRNL1" + le(8, 4) + "game.big" + le(40, 8) + le(1, 4) + le(3, 8) +
                                          le(saved.size(), 8) + saved + le(0xED330E74u, 4));
  WriteFile(archive, std::string(60, 'x'));
  File file = File::Open(archive.c_str(), File::Mode::ReadWrite);
  EXPECT_EQ(FindJournal(archive, file), JournalState::Whole);
  ASSERT_TRUE(RecoverFromJournal(archive, file));
  file.Close();
  EXPECT_EQ(ReadFile(archive), "xxx" + saved + std::string(8, 'x'));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// However the journal was cut short or damaged, it is never applied: the
// archive stays as it is (the change had not begun), and the journal goes
// unless it is not recognisably this archive's.
TEST(Journal, ACutOrDamagedJournalIsNeverApplied) {
  Changed c;
  const std::string whole = ReadFile(c.journal);
  std::vector<std::string> versions;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) versions.push_back(whole.substr(0, cut));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    versions.push_back(whole);
    versions.back()[at] = static_cast<char>(versions.back()[at] ^ 0x20);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE(i < whole.size() ? "cut to " + std::to_string(i) : "damaged version " + std::to_string(i));
    WriteFile(c.archive, c.changed);
    WriteFile(c.journal, versions[i]);
    const JournalState state = c.Find();
    ASSERT_NE(state, JournalState::Whole);
    if (state == JournalState::Torn) {
      EXPECT_TRUE(c.Recover());
      EXPECT_EQ(ListDir(c.dir.path()), std::vector<std::string>{"game.big"});
    } else {
      // Only a start that is not this archive's journal's is left alone.
      EXPECT_NE(versions[i].substr(0, 20), whole.substr(0, 20));
    }
    EXPECT_EQ(ReadFile(c.archive), c.changed);
  }
}

// A segment added later is rolled back with the first; one cut short, or
// damaged, was written before any byte it holds changed: it is left out,
// the segments before it are not. Bytes saved once are not saved again.
TEST(Journal, ALaterSegmentCutShortIsLeftOut) {
  ScratchDir dir;
  const std::string archive = dir / "game.big";
  const std::string journalPath = dir / "game.big-journal";
  const std::string old = Noise(3000, 1);
  WriteFile(archive, old);
  File file = File::Open(archive.c_str(), File::Mode::ReadWrite);
  Journal::Refusal refusal = Journal::Refusal::None;
  std::optional<Journal> journal = Journal::Save(archive, file, 3000, {{0, 16}}, refusal);
  ASSERT_TRUE(journal.has_value());
  const std::size_t first = ReadFile(journalPath).size();
  ASSERT_TRUE(journal->Add(file, {{8, 8}}));
  EXPECT_EQ(ReadFile(journalPath).size(), first);
  EXPECT_TRUE(journal->Covers(0, 16));
  EXPECT_FALSE(journal->Covers(0, 17));
  EXPECT_TRUE(journal->Covers(3000, 99));
  ASSERT_TRUE(journal->Add(file, {{10, 20}, {2990, 400}}));
  EXPECT_TRUE(journal->Covers(0, 30));
  const std::string whole = ReadFile(journalPath);
  file.Close();

  std::string changed = old;
  changed.replace(0, 30, Noise(30, 2));
  changed.replace(2990, 10, Noise(10, 3));
  changed += Noise(100, 4);
  // With the second segment whole, all goes back; without it, only the
  // first segment's bytes and the length.
  std::string firstOnly = changed.substr(0, 3000);
  firstOnly.replace(0, 16, old.substr(0, 16));
  std::vector<std::pair<std::string, std::string>> versions = {{whole, old}, {whole + "x", old}};
  for (std::size_t cut = first; cut < whole.size(); ++cut) versions.emplace_back(whole.substr(0, cut), firstOnly);
  std::string damaged = whole;
  damaged[first + 30] = static_cast<char>(damaged[first + 30] ^ 1);
  versions.emplace_back(damaged, firstOnly);
  for (const auto& [version, expected] : versions) {
    SCOPED_TRACE(version.size());
    WriteFile(archive, changed);
    WriteFile(journalPath, version);
    File again = File::Open(archive.c_str(), File::Mode::ReadWrite);
    ASSERT_EQ(FindJournal(archive, again), JournalState::Whole);
    ASSERT_TRUE(RecoverFromJournal(archive, again));
    again.Close();
    EXPECT_EQ(ReadFile(archive), expected);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  }
}

// A file of another kind under the journal's name is not touched, and no
// journal is written over it: the change cannot begin.
TEST(Journal, AnotherFileUnderItsNameIsLeftAlone) {
  ScratchDir dir;
  const std::string archive = dir / "game.big";
  WriteFile(archive, Noise(100, 1));
  WriteFile(dir / "game.big-journal", "a user's notes");
  File file = File::Open(archive.c_str(), File::Mode::Read);
  EXPECT_EQ(FindJournal(archive, file), JournalState::None);
  Journal::Refusal refusal = Journal::Refusal::None;
  EXPECT_FALSE(Journal::Save(archive, file, 100, {{0, 32}}, refusal).has_value());
  EXPECT_EQ(refusal, Journal::Refusal::InTheWay);
  EXPECT_EQ(ReadFile(dir / "game.big-journal"), "a user's notes");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"game.big", "game.big-journal"}));
}

#ifndef _WIN32
// A journal that a stranger put beside the archive (in a folder others may
// add names to) is never applied.
TEST(Journal, AStrangersJournalIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the journal away";
  Changed c;
  ASSERT_EQ(::chown(c.journal.c_str(), 65534, 65534), 0);
  EXPECT_EQ(c.Find(), JournalState::Untrusted);
  // The archive's owner wrote it: trusted, whoever opens it.
  ASSERT_EQ(::chown(c.archive.c_str(), 65534, 65534), 0);
  EXPECT_EQ(c.Find(), JournalState::Whole);
}
#endif

}  // namespace
}  // namespace hoardex
