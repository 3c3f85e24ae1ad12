// "/x" run as a user runs it: trees that come back byte for byte, names
// and links that would lead out of the folder, files that are replaced
// whole or kept, and what is printed.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::ListDir;
using testsupport::Noise;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::ScratchDir;
using testsupport::StoredBlock;
using testsupport::WriteFile;

constexpr char kSep = ScratchDir::kSeparator;
#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

std::string In(const std::string& folder, const std::string& name) { return folder + kSep + name; }

// An internal name (backslashes) as a path below folder.
std::string Below(const std::string& folder, std::string name) {
  for (char& c : name) {
    if (c == '\\') c = kSep;
  }
  return In(folder, name);
}

std::string Repetitive(std::size_t length, const std::string& seed) {
  std::string text;
  while (text.size() < length) text += seed + std::to_string(text.size() % 13) + " ";
  text.resize(length);
  return text;
}

// Every file below folder by its path inside it, with backslashes.
using Tree = std::map<std::string, std::string>;
Tree ReadTree(const std::string& folder) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string name = std::filesystem::relative(entry.path(), folder).string();
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    tree[name] = ReadFile(entry.path().string());
  }
  return tree;
}

// A packed member that does not decode: its header declares one byte more
// than its stream holds.
std::string DamagedBlock(const std::string& data) {
  std::string block = StoredBlock(data);
  block[4] = static_cast<char>(block[4] + 1);
  return block;
}

std::string Summary(int extracted, int failed, int skipped) {
  return "Extracted " + std::to_string(extracted) + " members (" + std::to_string(failed) + " failed, " +
         std::to_string(skipped) + " skipped)\n";
}

// The tree a modder has: made into an archive with /n and /il, with and
// without packing, extracted with /x, and compared byte for byte; then
// extracted once more over itself.
TEST(Extract, RoundTripThroughImportsGivesTheSameTree) {
  Tree tree = {
      {"data\\readme.txt", "Read me first.\r\n"},
      {"data\\empty.bin", ""},
      {"data\\with blank.txt", Repetitive(700, "blank")},
      {"data\\sub\\deep\\noise.bin", Noise(300000, 1)},
      {"gui\\menu\\strings.txt", Repetitive(50000, "strings")},
      {"big.bin", Noise(5 * 1024 * 1024 + 123, 2)},  // more than one piece of reading
      {"~tilde.txt", "a name like a working file's"},
      {"audio\\chants.lst", std::string(3, '\x10') + "\xFB"},
  };
#ifndef _WIN32
  // The longest file name a file system takes: its working name fits too.
  const std::string longest = std::string(251, 'L') + ".txt";
  tree[longest] = "the longest name";
#endif
  const std::string count = std::to_string(tree.size());
  for (const bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "packed members" : "plain members");
    ScratchDir dir;
    const std::string big = dir / "game.big";
    std::string list;
    int n = 0;
    for (const auto& [name, data] : tree) {
      const std::string source = dir / ("src" + std::to_string(n++));
      WriteFile(source, data);
      // An empty file cannot be packed: imports refuse to.
      list += "\"" + name + "\" \"" + source + "\"" + (pack && !data.empty() ? " /c" : "") + "\r\n";
    }
    WriteFile(dir / "list", list);
    ASSERT_EQ(Hoardex({"/n", big}).status, 0);
    const auto imported = Hoardex({"/il", big, dir / "list"});
    ASSERT_NE(imported.out.find("Processed " + count + " files (" + count + " sucessful, 0 failed)"), std::string::npos)
        << imported.out;
    const std::string archive = ReadFile(big);

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "into a new folder" : "over the files of the first round");
      const auto run = Hoardex({"/x", big, dir / "out"});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, Summary(static_cast<int>(tree.size()), 0, 0));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadTree(dir / "out"), tree);
      EXPECT_EQ(ReadFile(big), archive);
    }
    // The whole archive as one packed block: through a working file, gone
    // again at the end.
    WriteFile(big, StoredBlock(archive));
    const auto packed = Hoardex({"/x", big, dir / "again"});
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.out, "info: " + big + " is packed and will be unpacked to " + (dir / "~game.big") + "\r\n" +
                              Summary(static_cast<int>(tree.size()), 0, 0));
    EXPECT_EQ(ReadTree(dir / "again"), tree);
    EXPECT_FALSE(testsupport::Exists(dir / "~game.big"));
#ifndef _WIN32
    // Exported over a file of that name, and rebuilt as an archive of that
    // name: the archive's working names fit as well.
    const std::string destination = (dir / "again") + "/" + longest;
    const auto exported = Hoardex({"/e", big, longest, destination});
    EXPECT_EQ(exported.out, "info: " + big + " is packed and will be unpacked to " + (dir / "~game.big") + "\r\n" +
                                (pack ? "info: " + longest + " was compressed and will be written uncompressed\r\n"
                                      : "") +
                                "Successfully exported " + longest + " to " + destination + "\n");
    EXPECT_EQ(ReadFile(destination), "the longest name");
    std::filesystem::rename(big, dir / longest);
    const auto rebuilt = Hoardex({"/r", dir / longest});
    EXPECT_EQ(rebuilt.out, "info: " + (dir / longest) + " is packed and will be unpacked to " +
                               (dir / ("~" + std::string(250, 'L') + ".txt")) + "\r\n");
    EXPECT_EQ(ReadFile(dir / longest), StoredBlock(archive));
#endif
  }
}

struct Hostile {
  std::string name;
  const char* reason;  // null: extracted here
  bool onlyOnWindows = false;
};

// Names that lead out of the folder or that no file can have are refused
// one by one, and everything else is extracted; nothing appears outside the
// folder.
TEST(Extract, HostileNamesAreRefusedAndNothingLeavesTheFolder) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string tag = std::filesystem::path(dir.path()).filename().string();
  const std::string escape = "hoardex-escape-" + tag + ".txt";
  const char* absolute = "the name is absolute";
  const char* parent = "the name has a '..' part";
  const char* empty = "the name has an empty part";
  const char* forbidden = "the name has a character the file system forbids";
  const std::vector<Hostile> names = {
      {"good\\one.txt", nullptr},
      {"..\\" + escape, parent},
      {"data\\..\\..\\" + escape, parent},
      {"..", parent},
      {"\\" + escape, absolute},
      {"/tmp/" + escape, absolute},
      {"C:" + escape, "the name begins with a drive"},
      {"data\\\\" + escape, empty},
      {"data\\", empty},
      {"", empty},
      {"data\\.\\dot.txt", "the name has a '.' part"},
      // '/' in a stored name separates folders as '\\' does.
      {"data/../../" + escape, parent},
      {"data/./dot.txt", "the name has a '.' part"},
      {"data//" + escape, empty},
      {"aux.txt", "the name has a part that is a device name", true},
      {"data\\con", "the name has a part that is a device name", true},
      {"data\\a<b.txt", forbidden, true},
      {"data\\x:y.txt", forbidden, true},
      {"trailing.", "the name has a part ending in a dot or a blank", true},
      {"two.txt", nullptr},
  };
  BigImage image;
  std::string expected;
  int extracted = 0, failed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    image.Add(names[i].name, "member " + std::to_string(i));
    if (names[i].reason != nullptr && (kWindows || !names[i].onlyOnWindows)) {
      expected += "error: Can't extract " + names[i].name + ": " + names[i].reason + "\r\n";
      ++failed;
    } else {
      ++extracted;
    }
  }
  WriteFile(big, image.Bytes());
  const std::string parentFolder = std::filesystem::path(dir.path()).parent_path().string();
  const std::vector<std::string> besideBefore = ListDir(parentFolder);

  const auto run = Hoardex({"/x", big, dir / "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected + Summary(extracted, failed, 0));
  EXPECT_EQ(ReadFile(Below(dir / "out", "good\\one.txt")), "member 0");
  EXPECT_EQ(ReadFile(In(dir / "out", "two.txt")), "member " + std::to_string(names.size() - 1));
  Tree outside = ReadTree(dir.path());
  std::erase_if(outside, [](const auto& item) { return item.first.rfind("out\\", 0) == 0; });
  EXPECT_EQ(outside, (Tree{{"game.big", image.Bytes()}}));
  for (const auto& name : ListDir(parentFolder)) {
    EXPECT_EQ(name.find(escape), std::string::npos) << name;
  }
  EXPECT_FALSE(testsupport::Exists("/" + escape));
  EXPECT_FALSE(testsupport::Exists("/tmp/" + escape));
  const Tree inside = ReadTree(dir / "out");
  for (const auto& [name, data] : inside) {
    EXPECT_EQ(name.find(escape), std::string::npos) << name;
  }
  EXPECT_EQ(static_cast<int>(inside.size()), extracted);
}

#ifndef _WIN32
// Links planted in the folder beforehand: a folder that is a link is not
// gone into, a file that is a link is replaced by the member, never written
// through; what they point at stays as it was.
TEST(Extract, PlantedLinksAreNeverFollowed) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out", victim = dir / "victim";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
  WriteFile(In(victim, "target"), "victim's own");
  ASSERT_EQ(::symlink(victim.c_str(), In(out, "data").c_str()), 0);
  ASSERT_EQ(::symlink("../victim", In(out, "relative").c_str()), 0);
  ASSERT_EQ(::symlink(In(victim, "target").c_str(), In(out, "file.txt").c_str()), 0);
  ASSERT_EQ(::symlink(In(victim, "made").c_str(), In(out, "dangling.txt").c_str()), 0);
  WriteFile(In(out, "plain"), "a file, not a folder");
  WriteFile(big, BigImage()
                     .Add("data\\x.txt", "through the link")
                     .Add("relative\\deeper\\y.txt", "through the link too")
                     .Add("file.txt", "replaces the link")
                     .Add("dangling.txt", "replaces the dangling link")
                     .Add("plain\\z.txt", "under a file")
                     .Add("fine.txt", "fine")
                     .Bytes());

  const auto run = Hoardex({"/x", big, out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error: Can't extract data\\x.txt, " + In(out, "data") + " is a link or not a folder\r\n" +
                         "error: Can't extract relative\\deeper\\y.txt, " + In(out, "relative") +
                         " is a link or not a folder\r\n" + "error: Can't extract plain\\z.txt, " + In(out, "plain") +
                         " is a link or not a folder\r\n" + Summary(3, 3, 0));
  EXPECT_EQ(ReadTree(victim), (Tree{{"target", "victim's own"}}));
  struct stat st;
  ASSERT_EQ(::lstat(In(out, "file.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(In(out, "file.txt")), "replaces the link");
  ASSERT_EQ(::lstat(In(out, "dangling.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(In(out, "fine.txt")), "fine");
  EXPECT_EQ(ListDir(out), (std::vector<std::string>{"dangling.txt", "data", "file.txt", "fine.txt", "plain",
                                                     "relative"}));
}
#endif

// An existing file is replaced only by a complete member: a member that
// fails leaves it exactly as it was, and nothing half-written stays.
TEST(Extract, ExistingFilesAreReplacedWholeOrKept) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out", data = Below(dir / "out", "data");
  std::filesystem::create_directories(Below(data, "folder.txt"));
  WriteFile(In(data, "a.txt"), "old a");
  WriteFile(In(data, "bad.bin"), "old bad");
  WriteFile(In(data, "~a.txt"), "someone's file with a working file's name");
  WriteFile(big, BigImage()
                     .Add("data\\a.txt", "new a")
                     .Add("data\\bad.bin", DamagedBlock(Repetitive(500, "bad")))
                     .Add("data\\folder.txt", "not over a folder")
                     .Add("data\\new.txt", "new")
                     .Bytes());
  const auto run = Hoardex({"/x", big, out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error: Error while decompressing data\\bad.bin\r\nerror: Can't open " + In(data, "folder.txt") +
                         " for writing\r\n" + Summary(2, 2, 0));
  EXPECT_EQ(ReadTree(out), (Tree{{"data\\a.txt", "new a"},
                                 {"data\\bad.bin", "old bad"},
                                 {"data\\~a.txt", "someone's file with a working file's name"},
                                 {"data\\new.txt", "new"}}));
  EXPECT_EQ(ListDir(data), (std::vector<std::string>{"a.txt", "bad.bin", "folder.txt", "new.txt", "~a.txt"}));
}

// A write-protected file stays protected, as for an export; a writable one
// in the same folder is replaced. Run by a user whom the protection binds.
TEST(Extract, WriteProtectedFilesAreRefused) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string out = dir / "out";
  std::filesystem::create_directories(out);
  WriteFile(In(out, "locked.txt"), "locked");
  WriteFile(In(out, "open.txt"), "open");
  WriteFile(big, BigImage().Add("locked.txt", "new locked").Add("open.txt", "new open").Bytes());
  RunOptions options;
#ifdef _WIN32
  ASSERT_TRUE(::SetFileAttributesA(In(out, "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  if (std::FILE* writable = std::fopen(In(out, "locked.txt").c_str(), "r+b")) {
    std::fclose(writable);
    GTEST_SKIP() << "the read-only attribute is not enforced for this user";
  }
#else
  ::chmod(out.c_str(), 0777);
  ::chmod(In(out, "locked.txt").c_str(), 0444);
  ::chmod(In(out, "open.txt").c_str(), 0666);
  options.unprivileged = true;
#endif
  const auto run = Hoardex({"/x", big, out}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "error: Can't open " + In(out, "locked.txt") + " for writing\r\n" + Summary(1, 1, 0));
  EXPECT_EQ(ReadTree(out), (Tree{{"locked.txt", "locked"}, {"open.txt", "new open"}}));
#ifdef _WIN32
  ::SetFileAttributesA(In(out, "locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// Names that differ only in case land on one file wherever case does not
// count: the one a lookup by name gives is extracted, the later ones are
// reported and skipped, which is no failure.
TEST(Extract, OfNamesEqualButForCaseTheFirstIsExtracted) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage()
                     .Add("Data\\Readme.TXT", "first")
                     .Add("other.txt", "other")
                     .Add("data\\readme.txt", "second")
                     .Add("DATA\\README.TXT", "third")
                     .Bytes());
  const auto run = Hoardex({"/x", big, dir / "out"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "warning: Skipped data\\readme.txt, the same name as Data\\Readme.TXT without regard to case\r\n"
            "warning: Skipped DATA\\README.TXT, the same name as Data\\Readme.TXT without regard to case\r\n" +
                Summary(2, 0, 2));
  EXPECT_EQ(ReadTree(dir / "out"), (Tree{{"Data\\Readme.TXT", "first"}, {"other.txt", "other"}}));
}

struct PatternCase {
  std::vector<std::string> patterns;
  std::vector<std::string> extracted;
  std::string messages;  // before the summary
  int status;
};

TEST(Extract, PatternsChooseMembersByTheirWholeName) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::vector<std::string> names = {"data\\teams.csv", "data\\readme.txt", "gui\\menu\\strings.txt",
                                          "audio\\chants.lst", "readme.txt"};
  BigImage image;
  for (const auto& name : names) image.Add(name, "bytes of " + name);
  WriteFile(big, image.Bytes());
  const std::vector<PatternCase> cases = {
      {{"*.txt"}, {"data\\readme.txt", "gui\\menu\\strings.txt", "readme.txt"}, "", 0},
      {{"DATA\\*"}, {"data\\teams.csv", "data\\readme.txt"}, "", 0},
      {{"*\\*\\*"}, {"gui\\menu\\strings.txt"}, "", 0},
      {{"readme.txt"}, {"readme.txt"}, "", 0},
      {{"?????\\*"}, {"audio\\chants.lst"}, "", 0},
      {{"audio\\CHANTS.LST", "*.csv"}, {"data\\teams.csv", "audio\\chants.lst"}, "", 0},
      {{"*.txt", "*readme*"}, {"data\\readme.txt", "gui\\menu\\strings.txt", "readme.txt"}, "", 0},
      {{"*.wav", "data\\*"},
       {"data\\teams.csv", "data\\readme.txt"},
       "error: No member of " + big + " matches *.wav\r\n",
       1},
      {{"teams.csv"}, {}, "error: No member of " + big + " matches teams.csv\r\n", 1},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& p : c.patterns) label += p + " ";
    SCOPED_TRACE(label);
    ScratchDir out;
    std::vector<std::string> args = {"/x", big, out / "x"};
    args.insert(args.end(), c.patterns.begin(), c.patterns.end());
    const auto run = Hoardex(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.messages + Summary(static_cast<int>(c.extracted.size()), 0, 0));
    Tree expected;
    for (const auto& name : c.extracted) expected[name] = "bytes of " + name;
    if (c.extracted.empty()) {
      EXPECT_EQ(ListDir(out.path()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ReadTree(out / "x"), expected);
    }
  }
}

// What /x answers when it cannot start or cannot reach its folder.
TEST(Extract, WrongArgumentsMissingArchivesAndFolders) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "alpha").Add("b\\c", "charlie").Bytes());
  RunOptions key;
  key.input = "\n";
  const auto usage = Hoardex({"/x", big}, key);
  EXPECT_EQ(usage.status, 255);
  EXPECT_EQ(usage.out, testsupport::kUsage);

  const auto missing = Hoardex({"/x", dir / "missing.big", dir / "out"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.out, "error: Can't open " + (dir / "missing.big") + " for reading\r\ninfo: " +
                             (dir / "missing.big") + ": " + testsupport::kNoSuchFile + "\r\n");

  // A folder below missing ones is made with them, given in full or from
  // the current folder.
  RunOptions here;
  here.cwd = dir.path();
  const std::string deep = In(In(dir / "n1", "n2"), "n3");
  const std::vector<std::pair<std::string, std::string>> madeFolders = {{deep, deep},
                                                                        {In("r1", "r2"), In(dir / "r1", "r2")}};
  for (const auto& [folder, landed] : madeFolders) {
    SCOPED_TRACE(folder);
    const auto made = Hoardex({"/x", big, folder}, here);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.out, Summary(2, 0, 0));
    EXPECT_EQ(ReadFile(Below(landed, "b\\c")), "charlie");
  }

  WriteFile(dir / "file", "a file");
  for (const std::string& folder : {dir / "file", In(dir / "file", "out")}) {
    SCOPED_TRACE(folder);
    const auto onAFile = Hoardex({"/x", big, folder});
    EXPECT_EQ(onAFile.status, 1);
#ifdef _WIN32
    EXPECT_EQ(onAFile.out.rfind("error: Can't create folder " + folder + ": ", 0), 0u) << onAFile.out;
#else
    EXPECT_EQ(onAFile.out, "error: Can't create folder " + folder + ": Not a directory\r\n" + Summary(0, 2, 0));
#endif
  }
  EXPECT_EQ(ReadFile(dir / "file"), "a file");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"file", "game.big", "n1", "r1"}));

  // An archive without members has nothing to extract and makes no folder.
  WriteFile(big, BigImage().Bytes());
  const auto nothing = Hoardex({"/x", big, dir / "out"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, Summary(0, 0, 0));
  EXPECT_FALSE(testsupport::Exists(dir / "out"));
}

}  // namespace
