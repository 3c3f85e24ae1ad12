#include "hoardex/platform/platform.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef ReplaceFile  // the system's macro would rename ours
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace hoardex::platform {
namespace {

using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

TEST(File, ModesOpenCreateAndRefuseAsNamed) {
  ScratchDir dir;
  const std::string path = dir / "f.bin";
  EXPECT_FALSE(File::Open(path.c_str(), File::Mode::Read));
  EXPECT_FALSE(File::Open(path.c_str(), File::Mode::ReadWrite));

  File created = File::Open(path.c_str(), File::Mode::CreateNew);
  ASSERT_TRUE(created);
  ASSERT_TRUE(created.WriteAt(0, "data", 4));
  char back[4] = {};
  ASSERT_TRUE(created.ReadAt(0, back, 4));
  EXPECT_EQ(std::string(back, 4), "data");
  ASSERT_TRUE(created.Close());
  // A name that exists is never taken over by an exclusive creation.
  EXPECT_FALSE(File::Open(path.c_str(), File::Mode::CreateNew));
  EXPECT_EQ(ReadFile(path), "data");

  File writable = File::Open(path.c_str(), File::Mode::ReadWrite);
  ASSERT_TRUE(writable.WriteAt(6, "xy", 2));
  EXPECT_EQ(writable.Length(), 8);
  writable.Close();
  EXPECT_EQ(ReadFile(path), std::string("data\0\0xy", 8));

  File emptied = File::Open(path.c_str(), File::Mode::Create);
  ASSERT_TRUE(emptied);
  EXPECT_EQ(emptied.Length(), 0);
}

TEST(File, ReadsTellTheEndOfTheFileFromAReadError) {
  ScratchDir dir;
  const std::string path = dir / "f.bin";
  WriteFile(path, "abcdef");
  File file = File::Open(path.c_str(), File::Mode::Read);
  char buffer[16] = {};
  EXPECT_EQ(file.ReadSomeAt(4, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(file.ReadSomeAt(6, buffer, sizeof buffer), 0);
  EXPECT_FALSE(file.ReadAt(4, buffer, 3));
  EXPECT_TRUE(file.ReadAt(4, buffer, 2));
  EXPECT_EQ(file.ReadSomeAt(-1, buffer, 1), -1);
  File closed;
  EXPECT_EQ(closed.ReadSomeAt(0, buffer, 1), -1);
  EXPECT_FALSE(closed.WriteAt(0, buffer, 1));
}

#ifndef _WIN32
// A list file may come from a pipe (a shell's process substitution).
TEST(File, ReadsAPipeInOrder) {
  ScratchDir dir;
  const std::string path = dir / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] { WriteFile(path, "abcdef"); });
  File file = File::Open(path.c_str(), File::Mode::Read);
  std::string got;
  char buffer[4];
  for (std::int64_t n; (n = file.ReadSomeAt(static_cast<std::int64_t>(got.size()), buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  writer.join();
  EXPECT_EQ(got, "abcdef");
}
#endif

TEST(File, TruncateReserveAndZeros) {
  ScratchDir dir;
  const std::string path = dir / "f.bin";
  WriteFile(path, "abcdefgh");
  File file = File::Open(path.c_str(), File::Mode::ReadWrite);
  ASSERT_TRUE(file.Truncate(3));
  EXPECT_EQ(file.Length(), 3);
  ASSERT_TRUE(file.Reserve(100000));
  EXPECT_EQ(file.Length(), 100000);
  ASSERT_TRUE(file.Reserve(10));  // never shrinks
  EXPECT_EQ(file.Length(), 100000);
  ASSERT_TRUE(file.WriteAt(0, "\xff\xff\xff", 3));
  ASSERT_TRUE(file.WriteZerosAt(1, 70000));
  ASSERT_TRUE(file.Sync());
  file.Close();
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.size(), 100000u);
  EXPECT_EQ(bytes[0], '\xff');
  EXPECT_EQ(bytes.find_first_not_of('\0', 1), std::string::npos);
}

TEST(Files, ExistsSameReplaceRemove) {
  ScratchDir dir;
  const std::string a = dir / "a", b = dir / "b";
  WriteFile(a, "new");
  WriteFile(b, "old");
  EXPECT_TRUE(Exists(a.c_str()));
  EXPECT_TRUE(SameFile(a.c_str(), a.c_str()));
  EXPECT_FALSE(SameFile(a.c_str(), b.c_str()));
  EXPECT_FALSE(SameFile(a.c_str(), (dir / "missing").c_str()));

  ASSERT_TRUE(ReplaceFile(a.c_str(), b.c_str()));
  EXPECT_FALSE(Exists(a.c_str()));
  EXPECT_EQ(ReadFile(b), "new");
  EXPECT_FALSE(ReplaceFile(a.c_str(), b.c_str()));
  EXPECT_EQ(ReadFile(b), "new");

  EXPECT_TRUE(RemoveFile(b.c_str()));
  EXPECT_FALSE(Exists(b.c_str()));
  EXPECT_FALSE(RemoveFile(b.c_str()));

  // Without waiting for the disk the replacement is the same one step.
  WriteFile(a, "newer");
  WriteFile(b, "old");
  ASSERT_TRUE(ReplaceFile(a.c_str(), b.c_str(), false));
  EXPECT_FALSE(Exists(a.c_str()));
  EXPECT_EQ(ReadFile(b), "newer");
}

TEST(Files, StampsChangeWithWritesAndReplacementsOnly) {
  ScratchDir dir;
  const std::string a = dir / "a", b = dir / "b";
  WriteFile(a, "data");
  EXPECT_FALSE(StampOf((dir / "missing").c_str()));
  const std::optional<FileStamp> first = StampOf(a.c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length, 4);
  EXPECT_EQ(StampOf(a.c_str()), first);
  {
    // The open file tells the same as its name, and reading changes nothing.
    File open = File::Open(a.c_str(), File::Mode::ReadWrite);
    ASSERT_TRUE(open);
    EXPECT_EQ(open.Stamp(), first);
    char back[4];
    ASSERT_TRUE(open.ReadAt(0, back, 4));
    EXPECT_EQ(StampOf(a.c_str()), first);
    // A write of the same length still shows, once the clock has moved on.
    std::optional<FileStamp> now;
    for (int tries = 0; tries < 200 && (!now || now == first); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(open.WriteAt(0, "DATA", 4));
      now = open.Stamp();
    }
    EXPECT_NE(now, first);
    EXPECT_EQ(now->length, 4);
  }
  // Another file put in its place, even with the same bytes and time.
  const std::optional<FileStamp> written = StampOf(a.c_str());
  WriteFile(b, "DATA");
  ASSERT_TRUE(ReplaceFile(b.c_str(), a.c_str()));
  EXPECT_NE(StampOf(a.c_str())->id, written->id);
}

TEST(Files, TemporaryFoldersAreNewAndGoWithEverythingInThem) {
  const std::string a = MakeTempFolder("hoardex-test-"), b = MakeTempFolder("hoardex-test-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(TempFolder() + "hoardex-test-", 0), 0u) << a;
  bool created = false;
  ASSERT_TRUE(Folder::OpenOrCreate((a + "/sub/deeper").c_str(), created));
  WriteFile(a + "/sub/deeper/f", "x");
  WriteFile(a + "/g", "y");
  WriteFile(b + "/kept", "z");
#ifndef _WIN32
  // A link inside goes, and what it names stays.
  ASSERT_EQ(::symlink(b.c_str(), (a + "/link").c_str()), 0);
#endif
  EXPECT_FALSE(RemoveFolder(a.c_str()));
  EXPECT_TRUE(RemoveTree(a.c_str()));
  EXPECT_FALSE(Exists(a.c_str()));
  EXPECT_EQ(ReadFile(b + "/kept"), "z");
  EXPECT_TRUE(RemoveTree(b.c_str()));
  EXPECT_FALSE(RemoveTree(b.c_str()));
}

TEST(Files, SettingsFolderEndsInASeparator) {
  const std::string folder = SettingsFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), kPathSeparator);
}

TEST(Memory, LargeBlocksHoldTheirWholeSizeAndFreeReleasesThem) {
  // Sizes around the point where blocks are laid out for large pages, and
  // around a whole large page; the sanitizer build catches a block shorter
  // than asked or one that free does not own.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
                                 (std::size_t{2} << 20) - 1, std::size_t{2} << 20, (std::size_t{2} << 20) + 1,
                                 std::size_t{15} << 20}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(AllocateLarge(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, size);
    if (size > 0) {
      EXPECT_EQ(block[0], 0xA5);
      EXPECT_EQ(block[size - 1], 0xA5);
    }
    std::free(block);
  }
}

std::string In(const std::string& folder, const std::string& name) {
  return folder + ScratchDir::kSeparator + name;
}

// The temporary folder, pointed elsewhere for the life of the object.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::string& folder) {
#ifdef _WIN32
    ::SetEnvironmentVariableA("TMP", folder.c_str());
#else
    ::setenv("TMPDIR", folder.c_str(), 1);
#endif
  }
  ~TemporaryFolderAt() {
#ifdef _WIN32
    ::SetEnvironmentVariableA("TMP", nullptr);
#else
    ::unsetenv("TMPDIR");
#endif
  }
};

TEST(File, AnonymousHoldsDataAndLeavesNoFileBehind) {
  ScratchDir dir;
  TemporaryFolderAt temporary(dir.path());
  {
    File file = File::Anonymous();
    ASSERT_TRUE(file);
    const std::string data(100000, 'q');
    ASSERT_TRUE(file.WriteAt(0, data.data(), data.size()));
    EXPECT_EQ(file.Length(), 100000);
    std::string back(data.size(), '\0');
    ASSERT_TRUE(file.ReadAt(0, back.data(), back.size()));
    EXPECT_EQ(back, data);
  }
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
}

TEST(Folder, MakesFoldersAndFilesByName) {
  ScratchDir dir;
  bool created = false;
  // Missing folders above it are made too; a file in their way is not.
  ASSERT_TRUE(Folder::OpenOrCreate(In(In(dir / "missing", "deeper"), "out").c_str(), created));
  EXPECT_TRUE(created);
  WriteFile(dir / "file", "");
  EXPECT_FALSE(Folder::OpenOrCreate(In(In(dir / "file", "deeper"), "out").c_str(), created));
  Folder out = Folder::OpenOrCreate((dir / "out").c_str(), created);
  ASSERT_TRUE(out);
  EXPECT_TRUE(created);
  ASSERT_TRUE(Folder::OpenOrCreate((dir / "out").c_str(), created));
  EXPECT_FALSE(created);

  Folder sub = out.Child("sub", created);
  ASSERT_TRUE(sub);
  EXPECT_TRUE(created);
  ASSERT_TRUE(out.Child("sub", created));
  EXPECT_FALSE(created);
  EXPECT_EQ(out.KindOf("sub"), Folder::Kind::Folder);
  EXPECT_EQ(out.KindOf("none"), Folder::Kind::Missing);

  File f = sub.CreateNew("f");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f.WriteAt(0, "new", 3));
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(sub.CreateNew("f"));
  EXPECT_EQ(sub.KindOf("f"), Folder::Kind::File);
  EXPECT_TRUE(sub.IsWritable("f"));
  EXPECT_FALSE(sub.IsWritable("none"));
  // A file is no folder to go into.
  EXPECT_FALSE(sub.Child("f", created));

  const std::string inside = In(dir / "out", "sub");
  WriteFile(In(inside, "g"), "old");
  ASSERT_TRUE(sub.Rename("f", "g"));
  EXPECT_EQ(sub.KindOf("f"), Folder::Kind::Missing);
  EXPECT_EQ(ReadFile(In(inside, "g")), "new");
  ASSERT_TRUE(sub.Child("h", created));
  EXPECT_FALSE(sub.Rename("g", "h"));
  EXPECT_EQ(ReadFile(In(inside, "g")), "new");
  EXPECT_TRUE(sub.Remove("g"));
  EXPECT_FALSE(sub.Remove("g"));
}

#ifndef _WIN32
// A link in a name's place is in the way: never gone through, and replaced
// as a name of its own.
// A working file that its run still holds, or that was finished, kept or
// never one, stays; one its run left behind goes.
TEST(Folder, RemovesOnlyWorkingFilesLeftBehind) {
  ScratchDir dir;
  const Folder folder = Folder::Open(dir.path().c_str());
  ASSERT_TRUE(folder);
  File live = folder.CreateWorking("~live");
  ASSERT_TRUE(live);
  EXPECT_FALSE(folder.CreateWorking("~live")) << "made exclusively";
  File finished = folder.CreateWorking("~finished");
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished.ClearWorkingMark());
  finished.Close();
  File left = folder.CreateWorking("~left");
  ASSERT_TRUE(left);
  ASSERT_TRUE(left.TakeAttributes({ProcessOwner(), 0, 0640}));
  left.Close();
  WriteFile(dir / "~users", "the user's own");

  EXPECT_FALSE(folder.RemoveAbandonedWork("~live"));
  EXPECT_FALSE(folder.RemoveAbandonedWork("~finished"));
  EXPECT_FALSE(folder.RemoveAbandonedWork("~users"));
  EXPECT_FALSE(folder.RemoveAbandonedWork("~missing"));
#ifdef _WIN32
  // Windows marks no working file: none is taken for one left behind.
  EXPECT_FALSE(folder.RemoveAbandonedWork("~left"));
#else
  EXPECT_TRUE(folder.RemoveAbandonedWork("~left"));
  struct stat st;
  ASSERT_EQ(::stat((dir / "~finished").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_ISVTX, 0u);
  live.Close();
  EXPECT_TRUE(folder.RemoveAbandonedWork("~live"));
#endif
  EXPECT_EQ(ReadFile(dir / "~users"), "the user's own");
}

TEST(Folder, NeverFollowsALink) {
  ScratchDir dir;
  bool created = false;
  Folder out = Folder::OpenOrCreate((dir / "out").c_str(), created);
  ASSERT_TRUE(out);
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  WriteFile(In(dir / "elsewhere", "target"), "kept");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), In(dir / "out", "data").c_str()), 0);
  ASSERT_EQ(::symlink(In(dir / "elsewhere", "target").c_str(), In(dir / "out", "file").c_str()), 0);
  ASSERT_EQ(::symlink(In(dir / "elsewhere", "new").c_str(), In(dir / "out", "dangling").c_str()), 0);

  EXPECT_FALSE(out.Child("data", created));
  EXPECT_EQ(out.KindOf("data"), Folder::Kind::Other);
  EXPECT_FALSE(out.CreateNew("file"));
  EXPECT_FALSE(out.CreateNew("dangling"));
  EXPECT_FALSE(out.IsWritable("file"));

  File staged = out.CreateNew("staged");
  ASSERT_TRUE(staged.WriteAt(0, "mine", 4));
  staged.Close();
  ASSERT_TRUE(out.Rename("staged", "file"));
  EXPECT_EQ(out.KindOf("file"), Folder::Kind::File);
  EXPECT_EQ(ReadFile(In(dir / "out", "file")), "mine");
  EXPECT_EQ(ReadFile(In(dir / "elsewhere", "target")), "kept");
  EXPECT_EQ(ListDir(dir / "elsewhere"), std::vector<std::string>{"target"});
}
#endif

#ifdef _WIN32
// Under Wine the code page is 1252, as on most western machines.
TEST(CodePage, NamesPassItExactlyOrNotAtAll) {
  ASSERT_EQ(::GetACP(), 1252u);
  struct Row {
    const char* file;  // UTF-8
    const char* member;
    bool ok;
  };
  const Row rows[] = {
      {"data\\plain.txt", "data\\plain.txt", true},
      {"caf\xC3\xA9.txt", "caf\xE9.txt", true},
      {"\xE2\x82\xAC", "\x80", true},                 // the euro sign
      {"\xCE\xB1.txt", "", false},                     // Greek alpha
      {"z\xC5\xBC\xC3\xB3\xC5\x82w", "", false},     // Polish; a best fit would give "zolw"
      {"\xEF\xBC\xA1", "", false},                     // a full-width A, whose best fit is A
      {"bad\xFF", "", false},                           // no UTF-8
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::string member;
    EXPECT_EQ(MemberNameOfFile(row.file, member), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(member, row.member);
    std::string back;
    EXPECT_TRUE(FileNameOfMember(member, back));
    EXPECT_EQ(back, row.file);
  }
}

// Redirected, text is in the code page: typed words and paths (UTF-8) are
// converted, member names' bytes go as they are, and what the code page
// lacks is a '?' there, never a look-alike.
TEST(CodePage, RedirectedTextIsInIt) {
  ScratchDir dir;
  std::FILE* out = std::fopen((dir / "out").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(WriteText(out, "caf\xC3\xA9 caf\xE9 \xCE\xB1 \xEF\xBC\xA1!\r\n"));
  std::fclose(out);
  EXPECT_EQ(ReadFile(dir / "out"), "caf\xE9 caf\xE9 ? ?!\r\n");
}
#endif

}  // namespace
}  // namespace hoardex::platform
