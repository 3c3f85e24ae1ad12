// What a window drives the engine by: cancelling long work, waiting for
// another run with a way out, messages a program can act on, members read
// into memory, and the directory as values.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "hoardex/platform/platform.h"
#include "tests/engine/archive_fixture.h"

namespace hoardex::testing {
namespace {

using testsupport::BigImage;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::StoredBlock;
using testsupport::WriteFile;

// Asks to stop from its n-th question on.
class CancelAt : public Progress {
 public:
  explicit CancelAt(long n) : left_(n) {}
  void Begin(std::int64_t, std::int64_t) override {}
  void Advance(std::int64_t, std::int64_t) override {}
  void End() override {}
  bool CancelRequested() override { return left_-- <= 0; }

 private:
  long left_;
};

// Keeps every message with its code, member and path.
class Kept : public MsgNode {
 public:
  std::vector<KeptMessage> messages;
  std::size_t Count(MessageCode code) const {
    std::size_t n = 0;
    for (const KeptMessage& m : messages) n += m.code == code ? 1 : 0;
    return n;
  }

 protected:
  void Output(const Message& message) override { messages.emplace_back(message); }
};

// The members of the test archive: small ones, a plain one and a packed one
// larger than the pieces members are read and copied in.
const std::map<std::string, std::string>& Members() {
  static const std::map<std::string, std::string> members = {
      {"a.txt", Bytes('a', 300)},
      {"data\\large.bin", testsupport::Noise((1 << 20) + 17, 5)},
      {"data\\packed.bin", std::string(1 << 20, 'p') + Bytes('q', 999)},
      {"z.txt", Bytes('z', 40)},
  };
  return members;
}

// The files of the folder that is added, and of the list file's lines.
const std::string& NewLarge() {
  static const std::string bytes = testsupport::Noise(1 << 20, 9);
  return bytes;
}

class CancelTest : public ArchiveTest {
 protected:
  void Write() {
    for (const auto& file : ListDir(dir.path())) std::filesystem::remove_all(Path(file));
    BigImage image;
    for (const auto& [name, data] : Members()) image.Add(name, name == "data\\packed.bin" ? StoredBlock(data) : data);
    WriteFile(Path("game.big"), image.Bytes());
    std::filesystem::create_directories(Path("folder/data"));
    WriteFile(Path("folder/data/new.bin"), Bytes('n', 5000));
    WriteFile(Path("folder/data/large.bin"), NewLarge());
    WriteFile(Path("folder/b.txt"), Bytes('b', 70));
    WriteFile(Path("list"), "\"a.txt\" \"" + Path("folder/b.txt") + "\"\n\"new\" \"" + Path("folder/data/new.bin") +
                                "\" /c\nalone\n\"z.txt\" \"" + Path("folder/b.txt") + "\"\n");
  }
  // The archive opens, and each member holds its old bytes or the new ones.
  void ExpectOldOrNew(const std::string& trace) {
    Coffer check;
    ASSERT_TRUE(check.Open(Path("game.big").c_str())) << trace;
    const auto& old = Members();
    for (std::int32_t i = 0; i < check.EntryCount(); ++i) {
      std::vector<std::uint8_t> bytes;
      const Member member = check.EntryAt(i);
      ASSERT_TRUE(check.Read(i, 0, static_cast<std::size_t>(member.Length()), bytes)) << member.name << trace;
      const std::string data(bytes.begin(), bytes.end());
      const auto known = old.find(member.name);
      // A renamed member keeps its bytes.
      const bool isOld = (known != old.end() && known->second == data) ||
                         (member.name == "b.txt" && data == old.at("a.txt"));
      const bool isNew = data == Bytes('b', 70) || data == Bytes('n', 5000) ||
                         data == NewLarge();
      EXPECT_TRUE(isOld || isNew) << member.name << trace;
    }
  }
};

// Every operation a window runs in the background, cancelled at each
// question it asks in turn: the outcome says so, one message says so, the
// archive is old or new, and nothing is left half written.
TEST_F(CancelTest, EveryLongOperationStopsCleanlyWhereverItIsCancelled) {
  struct Step {
    const char* label;
    bool changesWhole;  // the archive is replaced as a whole: cancelled, it is as it was
    std::function<Outcome(Coffer&)> run;
  };
  const std::vector<Step> steps = {
      {"rebuild", true, [](Coffer& a) { return a.Rebuild(); }},
      {"delete", true, [](Coffer& a) { return a.Delete({"a.txt"}, [](const char*) {}); }},
      {"rename", true, [](Coffer& a) { return a.Rename("a.txt", "b.txt"); }},
      {"verify", true,
       [](Coffer& a) {
         Coffer::VerifyTally tally;
         return a.Verify(tally);
       }},
      {"export", true,
       [this](Coffer& a) { return a.Export("data\\packed.bin", Path("out").c_str()); }},
      {"extract", true,
       [this](Coffer& a) {
         Coffer::ExtractTally tally;
         return a.Extract(Path("x").c_str(), {}, tally);
       }},
      {"add folder", false,
       [this](Coffer& a) {
         return a.AddFolder(Path("folder").c_str(), AddOptions{"", Packing::Greedy, 1}, [](const auto&) {});
       }},
      {"list file", false,
       [this](Coffer& a) {
         ListTally tally;
         return a.RunList(Path("list").c_str(), kListImport, 1, [](const ListLine&) {}, tally);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    bool finished = false;
    long cancels = 0;
    for (long n = 0; n < 1000 && !finished; ++n) {
      const std::string trace = " (cancelled at question " + std::to_string(n) + ")";
      Write();
      const std::string before = ArchiveBytes();
      Kept kept;
      Coffer archive;
      archive.messages.AddTarget(kept);
      ASSERT_TRUE(archive.Open(Path("game.big").c_str()));
      CancelAt cancel(n);
      archive.SetProgress(&cancel);
      const Outcome outcome = step.run(archive);
      archive.Close();
      finished = outcome.kind() == Outcome::Done;
      ASSERT_TRUE(finished || outcome.IsCancelled()) << trace;
      EXPECT_EQ(kept.Count(MessageCode::Cancelled) + kept.Count(MessageCode::CancelledPartway),
                outcome.IsCancelled() ? 1u : 0u)
          << trace;
      if (outcome.IsCancelled()) {
        ++cancels;
        if (step.changesWhole) {
          EXPECT_EQ(ArchiveBytes(), before) << trace;
        }
        if (testsupport::Exists(Path("out"))) ADD_FAILURE() << "a cancelled export left its destination" << trace;
      }
      ExpectOldOrNew(trace);
      for (const std::string& folder : {dir.path(), Path("x"), Path("x/data")}) {
        if (!testsupport::Exists(folder)) continue;
        for (const std::string& name : ListDir(folder)) EXPECT_NE(name[0], '~') << name << trace;
      }
      // What an extraction wrote is whole.
      if (testsupport::Exists(Path("x"))) {
        for (const auto& [name, data] : Members()) {
          std::string file = Path("x/" + name);
          std::replace(file.begin() + static_cast<std::ptrdiff_t>(dir.path().size()), file.end(), '\\', '/');
          if (testsupport::Exists(file)) {
            EXPECT_EQ(ReadFile(file), data) << name << trace;
          }
        }
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(cancels, 0);
  }
}

// A folder added to a new archive goes straight to its compact places, the
// directory last: cancelled, the archive has a directory of the members
// written, each of them whole.
TEST_F(CancelTest, AddingToANewArchiveKeepsWhatWasWritten) {
  bool finished = false;
  for (long n = 0; n < 100 && !finished; ++n) {
    const std::string trace = " (cancelled at question " + std::to_string(n) + ")";
    Write();
    {
      Coffer archive;
      ASSERT_TRUE(archive.Create(Path("new.big").c_str()));
      CancelAt cancel(n);
      archive.SetProgress(&cancel);
      std::vector<std::string> told;
      const Outcome outcome = archive.AddFolder(Path("folder").c_str(), AddOptions{},
                                                [&](const Coffer::AddedFile& file) { told.push_back(file.name); });
      finished = outcome.kind() == Outcome::Done;
      ASSERT_TRUE(finished || outcome.IsCancelled()) << trace;
      EXPECT_EQ(archive.EntryCount(), static_cast<std::int32_t>(told.size())) << trace;
    }
    Coffer check;
    ASSERT_TRUE(check.Open(Path("new.big").c_str())) << trace;
    const std::map<std::string, std::string> sources = {{"b.txt", Bytes('b', 70)},
                                                        {"data\\large.bin", NewLarge()},
                                                        {"data\\new.bin", Bytes('n', 5000)}};
    for (const Member& member : check.Members(0, check.EntryCount())) {
      std::vector<std::uint8_t> bytes;
      ASSERT_TRUE(check.Read(check.GetEntry(member.name.c_str()), 0, 1 << 21, bytes));
      EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == sources.at(member.name)) << member.name << trace;
    }
  }
  EXPECT_TRUE(finished);
}

// Holds the archive the way another run would.
struct OtherRun {
  explicit OtherRun(const std::string& path) : file(platform::File::Open(path.c_str(), platform::File::Mode::Read)) {
    held = file.TakeLock(platform::File::Lock::Exclusive, false);
  }
  platform::File file;
  bool held;
};

class AskingWait : public LockWait {
 public:
  std::function<bool(int)> answer;  // given how many times it was asked
  std::vector<KeptMessage> told;
  int asked = 0;
  void Waiting(const Message& said) override { told.emplace_back(said); }
  bool KeepWaiting() override { return answer(++asked); }
};

TEST_F(ArchiveTest, WaitingForAnotherRunTellsOnceAndCanBeGivenUp) {
  WriteFile(Path("game.big"), BigImage().Add("a", "data").Bytes());
  OtherRun other(Path("game.big"));
  ASSERT_TRUE(other.held);
  AskingWait wait;
  archive.SetLockWait(&wait);

  // Given up after the third question: the open fails as cancelled.
  wait.answer = [](int asked) { return asked < 3; };
  const Outcome given = archive.Open(Path("game.big").c_str(), Access::Read);
  EXPECT_TRUE(given.IsCancelled());
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_EQ(wait.asked, 3);
  ASSERT_EQ(wait.told.size(), 1u);
  EXPECT_EQ(wait.told[0].code, MessageCode::WaitingForOtherRun);
  EXPECT_EQ(wait.told[0].path, Path("game.big"));
  EXPECT_EQ(wait.told[0].text, Path("game.big") + " is in use by another run of hoardex; waiting for it to finish");
  EXPECT_EQ(log.lines, std::vector<std::string>{"warning: Cancelled; " + Path("game.big") + " is as it was"});

  // The other run finishes while this one waits: it goes on.
  log.lines.clear();
  wait.told.clear();
  wait.asked = 0;
  wait.answer = [&](int asked) {
    if (asked == 2) other.file.Close();
    return true;
  };
  EXPECT_TRUE(archive.Open(Path("game.big").c_str(), Access::Change));
  EXPECT_EQ(wait.told.size(), 1u);
  EXPECT_GE(wait.asked, 2);
  EXPECT_TRUE(log.lines.empty()) << log.Joined();
  archive.Close();

  // Nobody to ask: the message goes to the messages, and the wait has no end
  // but the other run's.
  OtherRun again(Path("game.big"));
  ASSERT_TRUE(again.held);
  archive.SetLockWait(nullptr);
  std::thread finishing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    again.file.Close();
  });
  EXPECT_TRUE(archive.Open(Path("game.big").c_str()));
  finishing.join();
  EXPECT_EQ(log.lines, std::vector<std::string>{"info: " + Path("game.big") +
                                                " is in use by another run of hoardex; waiting for it to finish"});
}

// A program acts on a message by its code, and finds the member and the
// file it is about without reading the text.
TEST_F(ArchiveTest, MessagesNameTheirCodeMemberAndPath) {
  OpenBytes(BigImage().Add("data\\a.txt", "A").Add("..\\escape.txt", "E").Bytes());
  Kept kept;
  archive.messages.AddTarget(kept);
  EXPECT_FALSE(archive.Export("missing", Path("out").c_str()));
  EXPECT_FALSE(archive.Export("data\\a.txt", Path("game.big").c_str()));
  Coffer::ExtractTally tally;
  EXPECT_FALSE(archive.Extract(Path("x").c_str(), {"..\\*"}, tally));
  struct Expected {
    MessageCode code;
    std::int32_t level;
    std::string member, path;
  };
  const std::vector<Expected> expected = {
      {MessageCode::NotInArchive, MSG_ERROR, "missing", Path("game.big")},
      {MessageCode::ExportOntoArchive, MSG_ERROR, "data\\a.txt", Path("game.big")},
      {MessageCode::RefusedName, MSG_ERROR, "..\\escape.txt", ""},
  };
  ASSERT_EQ(kept.messages.size(), expected.size()) << log.Joined();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(kept.messages[i].text);
    EXPECT_EQ(kept.messages[i].code, expected[i].code);
    EXPECT_EQ(kept.messages[i].level, expected[i].level);
    EXPECT_EQ(kept.messages[i].member, expected[i].member);
    EXPECT_EQ(kept.messages[i].path, expected[i].path);
    // The text is the console's, exactly.
    EXPECT_EQ("error: " + kept.messages[i].text, log.lines[i]);
  }
}

// A preview reads a member, or a range of it, into memory: unpacked when
// packed, never past its end.
TEST_F(ArchiveTest, MembersAreReadIntoMemoryWholeOrInPart) {
  const std::string plain = Bytes('p', 5000);
  const std::string packed = Bytes('k', 3000) + std::string(2 << 20, 'r');
  OpenBytes(BigImage().Add("plain", plain).Add("packed", StoredBlock(packed)).Add("empty", "").Bytes());
  struct Row {
    std::int32_t index;
    std::int64_t from;
    std::size_t count;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {0, 0, 5000, plain},
      {0, 0, 64, plain.substr(0, 64)},
      {0, 4990, 100, plain.substr(4990)},
      {0, 5000, 10, ""},
      {1, 0, packed.size(), packed},
      {1, 2990, 20, packed.substr(2990, 20)},
      {1, static_cast<std::int64_t>(packed.size()) - 5, 100, packed.substr(packed.size() - 5)},
      {2, 0, 10, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.index) + " from " + std::to_string(row.from));
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(archive.Read(row.index, row.from, row.count, out)) << log.Joined();
    EXPECT_TRUE(std::string(out.begin(), out.end()) == row.bytes) << out.size() << " bytes";
  }
  std::vector<std::uint8_t> out{1, 2, 3};
  EXPECT_FALSE(archive.Read(3, 0, 10, out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(log.lines, std::vector<std::string>{"error: 3 is an illegal index. File has 3 entries"});
}

// The directory as values, a range at a time; each member's packed flag is
// read with its range.
TEST_F(ArchiveTest, MembersComeAsValuesInRanges) {
  OpenBytes(BigImage()
                .Add("one", "1")
                .Add("two", StoredBlock(Bytes('t', 400)))
                .Add("three", "333333333")
                .Bytes());
  const std::vector<Member> tail = archive.Members(1, 10);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].name, "two");
  EXPECT_TRUE(tail[0].IsPacked());
  EXPECT_EQ(tail[0].Length(), 400);
  EXPECT_EQ(tail[1].name, "three");
  EXPECT_FALSE(tail[1].IsPacked());
  EXPECT_EQ(tail[1].Length(), 9);
  EXPECT_EQ(tail[1].dirPos, 16 + 12 + 12);
  EXPECT_TRUE(archive.Members(3, 1).empty());
  EXPECT_TRUE(archive.Members(-1, 1).empty());
  EXPECT_TRUE(log.lines.empty()) << log.Joined();
}

// A window keeps the archive open but parked while its user looks: other
// runs change it meanwhile, and taking it back tells whether they did.
TEST_F(ArchiveTest, ParkedArchivesLetOtherRunsInAndTellWhetherTheyChangedIt) {
  const std::string game = Path("game.big");
  WriteFile(game, BigImage().Add("a", "data").Add("b", StoredBlock(Bytes('b', 500))).Bytes());
  Kept kept;
  archive.messages.AddTarget(kept);
  AskingWait never;
  never.answer = [](int) { return false; };

  // Not changed meanwhile: back as it was, the directory kept.
  ASSERT_TRUE(archive.Open(game.c_str(), Access::Read));
  ASSERT_TRUE(archive.Park());
  EXPECT_TRUE(archive.IsParked());
  EXPECT_FALSE(archive.IsOpen());
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(archive.Read(0, 0, 4, bytes));  // nothing is open while parked
  EXPECT_EQ(kept.Count(MessageCode::NotOpen), 1u);
  {
    // Another run may change it at once, without waiting.
    Coffer other;
    other.SetLockWait(&never);
    ASSERT_TRUE(other.Open(game.c_str(), Access::Change));
  }
  EXPECT_TRUE(archive.Resume());
  EXPECT_FALSE(archive.IsParked());
  ASSERT_TRUE(archive.Read(1, 0, 500, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Bytes('b', 500));
  ASSERT_TRUE(archive.Park());

  // Changed meanwhile: closed, and said once.
  {
    Coffer other;
    other.SetLockWait(&never);
    ASSERT_TRUE(other.Open(game.c_str(), Access::Change));
    ASSERT_TRUE(other.Import("c", Source("c.txt", "new").c_str(), Packing::None));
  }
  EXPECT_FALSE(archive.Resume());
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_FALSE(archive.IsParked());
  ASSERT_EQ(kept.Count(MessageCode::ChangedOnDisk), 1u);
  EXPECT_EQ(kept.messages.back().path, game);

  // Held by another run: the wait may be given up, and the archive stays parked.
  ASSERT_TRUE(archive.Open(game.c_str(), Access::Inspect));
  EXPECT_EQ(archive.EntryCount(), 3);
  ASSERT_TRUE(archive.Park());
  {
    OtherRun other(game);
    ASSERT_TRUE(other.held);
    archive.SetLockWait(&never);
    EXPECT_TRUE(archive.Resume().IsCancelled());
    EXPECT_TRUE(archive.IsParked());
  }
  EXPECT_TRUE(archive.Resume());

  // Replaced or removed meanwhile.
  for (const bool removed : {false, true}) {
    ASSERT_TRUE(archive.Open(game.c_str(), Access::Read));
    ASSERT_TRUE(archive.Park());
    const std::string bytes = ArchiveBytes();
    std::filesystem::remove(game);
    if (!removed) WriteFile(game, bytes);
    EXPECT_FALSE(archive.Resume()) << removed;
  }

  // Only what is open for reading and unchanged may be parked.
  WriteFile(game, BigImage().Add("a", "data").Bytes());
  ASSERT_TRUE(archive.Open(game.c_str(), Access::Change));
  EXPECT_FALSE(archive.Park());
  EXPECT_TRUE(archive.IsOpen());
  archive.Close();
}

// A packed archive looked at through Inspect lives in memory: parked, it
// leaves nothing beside it, and a new packed file is seen as a change.
TEST_F(ArchiveTest, ParkedPackedArchivesStayInMemory) {
  const std::string game = Path("game.big");
  WriteFile(game, StoredBlock(BigImage().Add("a", "data").Add("b", "more").Bytes()));
  ASSERT_TRUE(archive.Open(game.c_str(), Access::Inspect));
  ASSERT_TRUE(archive.Park());
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
  ASSERT_TRUE(archive.Resume());
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(archive.Read(1, 0, 10, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "more");
  ASSERT_TRUE(archive.Park());
  const std::string other = StoredBlock(BigImage().Add("a", "data").Bytes());
  WriteFile(Path("new.big"), other);
  ASSERT_TRUE(platform::ReplaceFile(Path("new.big").c_str(), game.c_str()));
  EXPECT_FALSE(archive.Resume());
  EXPECT_NE(log.Joined().find("was changed by another program"), std::string::npos) << log.Joined();
}

// A window's selection names members by their place, whatever their names
// hold: a '*' is no pattern, and of two names equal but for case each is
// its own member.
TEST_F(ArchiveTest, ChosenMembersAreDeletedRenamedAndExtractedByIndex) {
  OpenBytes(BigImage()
                .Add("a*b", "star")
                .Add("axb", "x")
                .Add("dup", "first")
                .Add("DUP", "second")
                .Add("data\\x.txt", "X")
                .Add("data\\sub\\y.txt", StoredBlock(Bytes('y', 300)))
                .Add("other.txt", "O")
                .Bytes());
  // Listed without reading the members; the flags come when asked.
  const std::vector<Member> listed = archive.Listing(0, 100);
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[5].name, "data\\sub\\y.txt");
  EXPECT_EQ(listed[5].unpackedSize, -1);
  const std::vector<Member> flagged = archive.MembersAt({5, 0});
  ASSERT_EQ(flagged.size(), 2u);
  EXPECT_EQ(flagged[0].unpackedSize, 300);
  EXPECT_EQ(flagged[1].unpackedSize, 0);
  EXPECT_EQ(archive.Listing(5, 1)[0].unpackedSize, 300);

  // The files of a folder, as that folder shows them; others by their whole name.
  Coffer::ExtractTally tally;
  ASSERT_TRUE(archive.ExtractAt(Path("out").c_str(), {4, 5, 6}, "DATA\\", tally)) << log.Joined();
  EXPECT_EQ(tally.extracted, 3);
  EXPECT_EQ(ReadFile(Path("out/x.txt")), "X");
  EXPECT_EQ(ReadFile(Path("out/sub/y.txt")), Bytes('y', 300));
  EXPECT_EQ(ReadFile(Path("out/other.txt")), "O");
  EXPECT_EQ(ListDir(Path("out")), (std::vector<std::string>{"other.txt", "sub", "x.txt"}));

  ASSERT_TRUE(archive.RenameAt(3, "dup2")) << log.Joined();
  ASSERT_TRUE(archive.DeleteAt({0}, [](const char*) {})) << log.Joined();
  std::vector<std::string> names;
  for (const Member& m : archive.Listing(0, 100)) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"axb", "dup", "dup2", "data\\x.txt", "data\\sub\\y.txt", "other.txt"}));

  // A place out of range: refused, nothing done.
  log.lines.clear();
  EXPECT_FALSE(archive.DeleteAt({1, 99}, [](const char*) {}));
  EXPECT_FALSE(archive.ExtractAt(Path("out").c_str(), {99}, "", tally));
  EXPECT_FALSE(archive.RenameAt(-1, "z"));
  EXPECT_EQ(archive.EntryCount(), 6);
  EXPECT_EQ(log.lines.size(), 3u) << log.Joined();
}

}  // namespace
}  // namespace hoardex::testing
