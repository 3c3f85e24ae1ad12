#include "hoardex/platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace hoardex::platform {
namespace {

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

}  // namespace
}  // namespace hoardex::platform
