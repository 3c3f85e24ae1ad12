// The file system in memory keeps the Posix meanings the engine relies on:
// a fuzzer that runs on it finds the faults it would find on a disk.
#include "hoardex/platform/platform_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hoardex/platform/platform.h"

namespace hoardex::platform {
namespace {

using memory::Operation;

// The file system belongs to the whole process, so each test begins with a Reset; otherwise files,
// a recording or a capacity limit from one test would reach the next. Handles are locals of the
// test body and are gone before TearDown, so a count above zero there means one was not let go.
class MemoryPlatform : public ::testing::Test {
 protected:
  void SetUp() override { memory::Reset(); }
  void TearDown() override { EXPECT_EQ(memory::OpenCount(), 0u) << "a file or folder was left open"; }
};

// Takes the size from Length, so the handle must be open for reading. EXPECT rather than ASSERT,
// because a fatal assertion cannot be used in a function that returns a value.
std::string Read(const File& file) {
  std::string bytes(static_cast<std::size_t>(file.Length()), '\0');
  EXPECT_TRUE(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

TEST_F(MemoryPlatform, OpenModesAsTheSystemHasThem) {
  EXPECT_FALSE(File::Open("/w/a", File::Mode::Read)) << "missing file";
  // Create makes the file but not its folder. The helper WriteFile on the next line does make /w,
  // so these two checks must come before it.
  EXPECT_FALSE(File::Open("/w/a", File::Mode::Create)) << "missing folder";
  ASSERT_TRUE(memory::WriteFile("/w/a", "old bytes"));

  EXPECT_FALSE(File::Open("/w/a", File::Mode::CreateNew)) << "the name exists";
  {
    File kept = File::Open("/w/a", File::Mode::ReadWrite);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Read(kept), "old bytes");
    // "old bytes" fills positions 0 to 8; writing at 12 leaves 9, 10 and 11 as zeros and makes the
    // length 13. The expected string is given that length explicitly, since a plain literal would
    // end at its first zero.
    EXPECT_TRUE(kept.WriteAt(12, "x", 1));
    EXPECT_EQ(Read(kept), std::string("old bytes\0\0\0x", 13)) << "a write past the end leaves zeros between";
  }
  {
    File reader = File::Open("/w/a", File::Mode::Read);
    EXPECT_FALSE(reader.WriteAt(0, "y", 1)) << "opened for reading only";
    // Opening with Create empties a file that exists, even while another handle has it open: the
    // reader sees the length fall from 13 to 0.
    File emptied = File::Open("w/a", File::Mode::Create);  // relative paths start at the root
    ASSERT_TRUE(emptied);
    EXPECT_EQ(reader.Length(), 0) << "one file behind both";
    char byte;
    EXPECT_EQ(emptied.ReadSomeAt(0, &byte, 1), -1) << "created for writing only";
  }
  ASSERT_TRUE(memory::SetWritable("/w/a", false));
  EXPECT_FALSE(File::Open("/w/a", File::Mode::ReadWrite));
  EXPECT_FALSE(IsWritable("/w/a"));
  EXPECT_TRUE(File::Open("/w/a", File::Mode::Read));
}

TEST_F(MemoryPlatform, NamesChangeAsRenameAndUnlinkChangeThem) {
  ASSERT_TRUE(memory::WriteFile("/w/a", "A"));
  ASSERT_TRUE(memory::WriteFile("/w/b", "B"));
  ASSERT_TRUE(memory::MakeFolder("/w/d"));
  // Opened before any name changes, so this handle and the identity below can tell the file itself
  // from the names it passes through.
  File open = File::Open("/w/a", File::Mode::Read);
  const std::optional<FileId> a = IdentityOf("/w/a");

  // The refusal must also leave /w/a in place, because the next call moves it.
  EXPECT_FALSE(ReplaceFile("/w/a", "/w/d")) << "a folder is never replaced by a file";
  EXPECT_TRUE(ReplaceFile("/w/a", "/w/b"));
  EXPECT_FALSE(Exists("/w/a"));
  EXPECT_EQ(memory::ReadFile("/w/b"), "A");
  EXPECT_EQ(IdentityOf("/w/b"), a);
  EXPECT_TRUE(open.Is("/w/b"));

  EXPECT_TRUE(RemoveFile("/w/b"));
  // Is asks whether the path leads to this very file now; with the name removed it leads nowhere,
  // though the handle still reads the data.
  EXPECT_FALSE(open.Is("/w/b"));
  EXPECT_EQ(Read(open), "A") << "an open file outlives its name";
  EXPECT_FALSE(RemoveFile("/w/d")) << "folders are not removed as files";

  ASSERT_TRUE(memory::WriteFile("/w/c", "C"));
  ASSERT_TRUE(memory::WriteFile("/w/e", "E"));
  const Folder w = Folder::Open("/w");
  ASSERT_TRUE(w);
  // Unlike ReplaceFile, this fails when the new name is taken, and "c" keeps its name for the move
  // that follows.
  EXPECT_FALSE(w.MoveToNewName("c", "e")) << "never replaces";
  EXPECT_TRUE(w.MoveToNewName("c", "f"));
  EXPECT_EQ(memory::ListTree("/w"), (std::vector<std::string>{"/w/d/", "/w/e", "/w/f"}));
  const File f = File::Open("/w/f", File::Mode::Read);
  EXPECT_TRUE(w.Names("f", f));
  EXPECT_FALSE(w.Names("e", f));
}

TEST_F(MemoryPlatform, AttributesGoWithTheOpenFileNotWithAReplacement) {
  ASSERT_TRUE(memory::WriteFile("/w/old", "old"));
  ASSERT_TRUE(memory::SetWritable("/w/old", false));
  const Folder w = Folder::Open("/w");
  const std::optional<FileAttributes> kept = w.AttributesOf("old");
  ASSERT_TRUE(kept);
  // 0222 is the write bit of owner, group and others together; a write-protected file has none of
  // them.
  EXPECT_EQ(kept->mode & 0222, 0u);
  EXPECT_FALSE(w.AttributesOf("missing"));

  File made = w.CreateNew("new");
  ASSERT_TRUE(made);
  ASSERT_TRUE(w.Rename("new", "plain"));
  EXPECT_TRUE(IsWritable("/w/plain")) << "a rename takes nothing over";
  // Works through the handle, so it reaches the file under the name it was given after opening.
  // Mode 0444 has no write bit, which is why IsWritable turns false.
  ASSERT_TRUE(made.TakeAttributes({7, 8, 0444}));
  EXPECT_FALSE(IsWritable("/w/plain"));
  EXPECT_EQ(w.AttributesOf("plain")->owner, 7u);
}

TEST_F(MemoryPlatform, LinksAreFollowedOnlyWhereTheSystemFollowsThem) {
  ASSERT_TRUE(memory::WriteFile("/w/real/file", "data"));
  // A relative target counts from the folder that holds the link, so this one leads to
  // /w/real/file. "loop" below leads to itself and so never reaches a file.
  ASSERT_TRUE(memory::MakeLink("/w/to-file", "real/file"));
  ASSERT_TRUE(memory::MakeLink("/w/to-folder", "/w/real"));
  ASSERT_TRUE(memory::MakeLink("/w/loop", "loop"));

  EXPECT_EQ(ResolveLinks("/w/to-file"), "/w/real/file");
  EXPECT_TRUE(IsRegularFile("/w/to-file"));
  EXPECT_TRUE(SameFile("/w/to-file", "/w/to-folder/file"));
  EXPECT_FALSE(Exists("/w/loop"));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder("/w/to-folder", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, FolderEntry::Kind::File);

  bool created = false;
  Folder w = Folder::OpenOrCreate("/w", created);
  ASSERT_TRUE(w);
  EXPECT_FALSE(created);
  // KindOf looks at the name itself and does not follow it, so the link is Other here although
  // IsRegularFile accepted it above.
  EXPECT_EQ(w.KindOf("to-file"), Folder::Kind::Other);
  EXPECT_EQ(w.KindOf("real"), Folder::Kind::Folder);
  EXPECT_FALSE(w.Child("to-folder", created)) << "a link where a folder should be";
  EXPECT_FALSE(w.CreateNew("to-file")) << "a link is a name taken";
  EXPECT_TRUE(w.Rename("to-file", "moved")) << "renames the link itself";
  // Had Rename followed the link, "moved" would be the regular file and its kind File.
  EXPECT_EQ(w.KindOf("moved"), Folder::Kind::Other);
  Folder made = w.Child("new", created);
  EXPECT_TRUE(made && created);
}

// A lock belongs to the open File, not to the process, so two handles on one thread can exclude
// each other. A refused request has to return at once: the holder is on the same thread and could
// never let go.
TEST_F(MemoryPlatform, LocksExcludeAsFlockDoes) {
  ASSERT_TRUE(memory::WriteFile("/a", ""));
  File first = File::Open("/a", File::Mode::Read);
  File second = File::Open("/a", File::Mode::Read);
  EXPECT_TRUE(first.TakeLock(File::Lock::Shared, false));
  EXPECT_TRUE(second.TakeLock(File::Lock::Shared, false));
  EXPECT_FALSE(second.TakeLock(File::Lock::Exclusive, false)) << "another reader holds it";
  EXPECT_EQ(second.TryLock(File::Lock::Exclusive), File::Try::Held);
  first.Close();
  EXPECT_TRUE(second.TakeLock(File::Lock::Exclusive, false)) << "closing let go of the lock";
}

TEST_F(MemoryPlatform, AFullDiskTakesWhatFitsThenRefuses) {
  File file = File::Open("/a", File::Mode::Create);
  memory::SetCapacity(10);
  EXPECT_TRUE(file.WriteAt(0, "12345678", 8));
  // Eight of ten bytes are used, so "ab" is stored and "cd" is not: the call fails, yet the length
  // grows to 10. A failed write may therefore have changed the file.
  EXPECT_FALSE(file.WriteAt(8, "abcd", 4));
  EXPECT_EQ(file.Length(), 10);
  EXPECT_TRUE(file.WriteAt(0, "ABCD", 4)) << "overwriting needs no room";
  EXPECT_FALSE(file.Reserve(11));
  // Cutting to 2 gives back eight bytes, exactly what reserving 10 then needs.
  EXPECT_TRUE(file.Truncate(2));
  EXPECT_TRUE(file.Reserve(10));
  // Closed before the removal, because an open file keeps its data after its name is gone, and /b
  // needs all ten bytes.
  file.Close();
  EXPECT_TRUE(RemoveFile("/a"));
  EXPECT_TRUE(memory::WriteFile("/b", "0123456789")) << "a removed file gives its room back";
}

TEST_F(MemoryPlatform, RecordsEveryChangeWithItsFile) {
  memory::Record(true);
  {
    File file = File::Open("/tmp/new", File::Mode::CreateNew);
    ASSERT_TRUE(file.WriteAt(0, "abc", 3));
    ASSERT_TRUE(file.Truncate(2));
    ASSERT_TRUE(file.Sync());
  }
  ASSERT_TRUE(ReplaceFile("/tmp/new", "/tmp/old"));
  ASSERT_TRUE(RemoveFile("/tmp/old"));
  const std::uint64_t id = memory::Recorded().at(0).file;
  struct Expected {
    Operation::Kind kind;
    std::string path, other, bytes;
    std::int64_t position;
  };
  // Six calls give seven entries, since ReplaceFile also syncs the folder while RemoveFile does
  // not. Operations made through a handle leave path empty and are tied to their file by id alone.
  // For Truncate, position is the new length, here 2.
  const std::vector<Expected> expected = {
      {Operation::Kind::Create, "/tmp/new", "", "", 0},   {Operation::Kind::Write, "", "", "abc", 0},
      {Operation::Kind::Truncate, "", "", "", 2},         {Operation::Kind::Sync, "", "", "", 0},
      {Operation::Kind::Rename, "/tmp/new", "/tmp/old", "", 0}, {Operation::Kind::SyncFolder, "/tmp", "", "", 0},
      {Operation::Kind::Remove, "/tmp/old", "", "", 0},
  };
  const std::vector<Operation> log = memory::Recorded();
  // Fatal, so that the loop never indexes past the end of expected.
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].kind, expected[i].kind);
    EXPECT_EQ(log[i].path, expected[i].path);
    EXPECT_EQ(log[i].other, expected[i].other);
    EXPECT_EQ(log[i].bytes, expected[i].bytes);
    EXPECT_EQ(log[i].position, expected[i].position);
    // Rename and Remove must carry the file's id as well; a folder sync is the one entry here that
    // concerns no file.
    if (log[i].kind != Operation::Kind::SyncFolder) {
      EXPECT_EQ(log[i].file, id);
    }
  }
}

TEST_F(MemoryPlatform, SnapshotPutsEveryFileBack) {
  ASSERT_TRUE(memory::WriteFile("/w/a", "before"));
  const memory::Snapshot snapshot = memory::Take();
  const std::uint64_t id = memory::FileOf("/w/a");
  ASSERT_TRUE(memory::WriteFile("/w/a", "after"));
  ASSERT_TRUE(memory::WriteFile("/w/b", "new"));
  memory::Restore(snapshot);
  EXPECT_EQ(memory::ListTree("/"), (std::vector<std::string>{"/tmp/", "/w/", "/w/a"}));
  EXPECT_EQ(memory::ReadFile("/w/a"), "before");
  // The id has to survive a restore, because recorded operations name their file by it.
  EXPECT_EQ(memory::FileOf("/w/a"), id);
  // "before" takes 6 bytes, so one more fits and a second does not. A count left over from before
  // the restore, 5 for "after" and 3 for "new", would refuse even the first.
  memory::SetCapacity(7);
  EXPECT_TRUE(memory::WriteFile("/w/c", "x"));
  EXPECT_FALSE(memory::WriteFile("/w/d", "y")) << "the restored files count against the capacity";
}

// The engine asks after a hundred working names at every open; each way a
// marked file comes to be must leave it found, and only it.
TEST_F(MemoryPlatform, AWorkingFileLeftBehindIsFoundHoweverItCameToBe) {
  memory::Record(true);
  {
    const Folder folder = Folder::Open("/tmp");
    File kept = folder.CreateWorking("~kept");
    ASSERT_TRUE(kept.ClearWorkingMark());
    // The temporary handle closes at the end of this statement with the mark still on, which is
    // the state an interrupted run leaves.
    ASSERT_TRUE(folder.CreateWorking("~left"));
  }
  // Copied now, because the removals below would add to the recording and Reset drops it.
  const std::vector<Operation> log = memory::Recorded();
  const memory::Snapshot snapshot = memory::Take();
  // Opens the folder anew for each call, so no handle is still open when Reset is expected to
  // return true.
  const auto removed = [](const char* name) { return Folder::Open("/tmp").RemoveAbandonedWork(name); };
  EXPECT_FALSE(removed("~kept")) << "its mark was taken off";
  EXPECT_FALSE(removed("~missing"));
  EXPECT_TRUE(removed("~left")) << "left by a run";
  EXPECT_FALSE(removed("~left")) << "already gone";

  memory::Restore(snapshot);
  EXPECT_FALSE(removed("~kept"));
  EXPECT_TRUE(removed("~left")) << "put back by a snapshot";

  ASSERT_TRUE(memory::Reset());
  ASSERT_TRUE(memory::Replay(log));
  EXPECT_FALSE(removed("~kept"));
  EXPECT_TRUE(removed("~left")) << "made by a replayed recording";
}

TEST_F(MemoryPlatform, ResetTellsOfFilesLeftOpen) {
  File file = File::Open("/tmp/a", File::Mode::Create);
  // False reports the open file, but the reset is done all the same; the second one finds nothing
  // open and returns true.
  EXPECT_FALSE(memory::Reset());
  EXPECT_EQ(memory::OpenCount(), 0u);
  EXPECT_FALSE(file.WriteAt(0, "x", 1)) << "closed by the reset";
  EXPECT_TRUE(memory::Reset());
}

TEST_F(MemoryPlatform, StampsChangeWithWritesAndTemporaryFoldersGoWhenEmpty) {
  ASSERT_TRUE(memory::WriteFile("/w/a", "bytes"));
  const std::optional<FileStamp> before = StampOf("/w/a");
  ASSERT_TRUE(before);
  EXPECT_EQ(StampOf("/w/a"), before) << "a look changes nothing";
  {
    File file = File::Open("/w/a", File::Mode::ReadWrite);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.Stamp(), before);
    // Overwrites one byte in place, so the length stays 5 and the stamp has to differ by something
    // other than size.
    ASSERT_TRUE(file.WriteAt(0, "B", 1));
    EXPECT_EQ(file.Stamp(), StampOf("/w/a"));
  }
  EXPECT_NE(StampOf("/w/a"), before) << "a write of the same length";
  EXPECT_FALSE(StampOf("/w/none"));

  const std::string a = MakeTempFolder("x-"), b = MakeTempFolder("x-");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  ASSERT_TRUE(memory::WriteFile(a + "/f", "y"));
  // The refusal leaves the folder and its file whole; RemoveTree then takes both.
  EXPECT_FALSE(RemoveFolder(a.c_str())) << "not empty";
  EXPECT_TRUE(RemoveTree(a.c_str()));
  EXPECT_FALSE(Exists(a.c_str()));
  EXPECT_TRUE(RemoveFolder(b.c_str()));
}

}  // namespace
}  // namespace hoardex::platform
