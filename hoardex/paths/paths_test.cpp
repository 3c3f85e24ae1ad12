/*
 * Checks template expansion, temporary files, working names and journal names, partly as pure text
 * and partly against real files. Most text tests give the path style explicitly, so both styles
 * run on either system. The file tests work in a Scratch folder that is removed afterwards, and
 * guards put back the environment variable or current folder they change. Both kinds of state
 * belong to the whole process, so these tests must not run side by side in threads. A guard must
 * be declared before the first change it has to undo.
 */
#include "hoardex/paths/paths.h"

#include <gtest/gtest.h>

#include "hoardex/platform/platform.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace hoardex {
namespace {

namespace fs = std::filesystem;

// The separator of the native path style, which the file tests use.
constexpr char kSep = kNativePathStyle == PathStyle::Windows ? '\\' : '/';

// Runs ExpandPathTemplate and hands back the result, or nullopt on false.
std::optional<std::string> Expand(const std::string& path, const std::string& tmpl, PathStyle style) {
  std::string result;
  if (!ExpandPathTemplate(path.c_str(), tmpl.c_str(), result, style)) return std::nullopt;
  return result;
}

// Each field after path holds the expected answer of the code with the same letter, and case
// matters: for "C:\data.big" in Windows style p is "." and P is "C:\.".
struct TemplateRow {
  const char* path;
  const char* d;
  const char* p;
  const char* P;
  const char* f;
  const char* e;
  const char* F;
};

// A false answer arrives as nullopt, which equals no text, so an expected "" demands success with
// an empty result. The EXPECT checks do not stop the loop, and the trace names the path whose row
// failed.
void CheckRows(const std::vector<TemplateRow>& rows, PathStyle style) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Expand(row.path, "%d", style), row.d);
    EXPECT_EQ(Expand(row.path, "%p", style), row.p);
    EXPECT_EQ(Expand(row.path, "%P", style), row.P);
    EXPECT_EQ(Expand(row.path, "%f", style), row.f);
    EXPECT_EQ(Expand(row.path, "%e", style), row.e);
    EXPECT_EQ(Expand(row.path, "%F", style), row.F);
    // Codes and plain characters mix freely.
    EXPECT_EQ(Expand(row.path, "[%f|%e]", style), std::string("[") + row.f + "|" + row.e + "]");
  }
}

// A path that begins with its separator has an empty directory, while one without a separator has
// "."; the two must stay distinct, or "\data.big" and "data.big" would name the same file.
TEST(ExpandPathTemplate, WindowsStyleSplitsEveryExample) {
  CheckRows(
      {
          {"D:\\games\\data.big", "D:", "games", "D:\\games", "data", "big", "data.big"},
          {"data.big", "", ".", ".", "data", "big", "data.big"},
          {"C:\\data.big", "C:", ".", "C:\\.", "data", "big", "data.big"},
          {"\\data.big", "", "", "", "data", "big", "data.big"},
          {"a\\b\\x.tar.gz", "", "a\\b", "a\\b", "x.tar", "gz", "x.tar.gz"},
          {"dir.old\\readme", "", "dir.old", "dir.old", "readme", "", "readme"},
          {"dir\\.hidden", "", "dir", "dir", "", "hidden", "hidden"},
          {"C:data.big", "", ".", ".", "C:data", "big", "C:data.big"},
          {"dir/file.big", "", ".", ".", "dir/file", "big", "dir/file.big"},
          // Only the second and third characters make a drive.
          {"??\\x", "", "??", "??", "x", "", "x"},
          {"7:\\x.y", "7:", ".", "7:\\.", "x", "y", "x.y"},
      },
      PathStyle::Windows);
}

TEST(ExpandPathTemplate, PosixStyleSplitsAtSlashesOnly) {
  CheckRows(
      {
          {"/games/data.big", "", "/games", "/games", "data", "big", "data.big"},
          {"games/data.big", "", "games", "games", "data", "big", "data.big"},
          {"data.big", "", ".", ".", "data", "big", "data.big"},
          {"/data.big", "", "", "", "data", "big", "data.big"},
          {"a/b/x.tar.gz", "", "a/b", "a/b", "x.tar", "gz", "x.tar.gz"},
          {"dir.old/readme", "", "dir.old", "dir.old", "readme", "", "readme"},
          {"dir/.hidden", "", "dir", "dir", "", "hidden", "hidden"},
          // Never a drive; a backslash is an ordinary character.
          {"C:\\data.big", "", ".", ".", "C:\\data", "big", "C:\\data.big"},
          {"C:/data.big", "", "C:", "C:", "data", "big", "data.big"},
          {"dir\\file.big", "", ".", ".", "dir\\file", "big", "dir\\file.big"},
          {"a//b", "", "a/", "a/", "b", "", "b"},
      },
      PathStyle::Posix);
}

// Codes are read from left to right, two characters at a time: "%%f" is "%%" and then a plain f.
// "100%%-%F%" gives "100", "%", "-", "data.big" and, from the unfinished code at the end, "%".
TEST(ExpandPathTemplate, PercentCodes) {
  for (PathStyle style : {PathStyle::Windows, PathStyle::Posix}) {
    EXPECT_EQ(Expand("data.big", "%x", style), "%x");
    EXPECT_EQ(Expand("data.big", "a%", style), "a%");
    EXPECT_EQ(Expand("data.big", "%%", style), "%");
    EXPECT_EQ(Expand("data.big", "%%f", style), "%f");
    EXPECT_EQ(Expand("data.big", "100%%-%F%", style), "100%-data.big%");
  }
}

// One string goes through all four calls, so a function that cleared or filled result before
// checking its arguments would be caught at the end.
TEST(ExpandPathTemplate, MissingOrEmptyArgumentsLeaveResultAlone) {
  std::string result = "untouched";
  EXPECT_FALSE(ExpandPathTemplate(nullptr, "%f", result));
  EXPECT_FALSE(ExpandPathTemplate("a.b", nullptr, result));
  EXPECT_FALSE(ExpandPathTemplate("", "%f", result));
  EXPECT_FALSE(ExpandPathTemplate("a.b", "", result));
  EXPECT_EQ(result, "untouched");
}

// Paths have no length limit: every part comes whole, however long.
TEST(ExpandPathTemplate, LongPartsComeWhole) {
  const std::string folder(300, 'd');
  const std::string name(300, 'n');
  const std::string path = "C:\\" + folder + "\\" + name + ".big";
  EXPECT_EQ(Expand(path, "%P\\~%F", PathStyle::Windows), "C:\\" + folder + "\\~" + name + ".big");
  EXPECT_EQ(Expand(path, std::string(400, 'x') + "%e", PathStyle::Windows), std::string(400, 'x') + "big");
}

#ifndef _WIN32
// Sets or clears an environment variable for one test.
class EnvGuard {
 public:
  // The old value is copied at once, because the pointer from getenv may go stale at the next
  // setenv. Of name just the pointer is kept, so the text must outlive the guard; a string literal
  // does.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
  }
  ~EnvGuard() {
    // A variable that was unset is removed again rather than set to "", which is a different
    // state.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void Set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
  void Unset() { ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ExpandPathTemplate, TemporaryFolderFollowsTmpdir) {
  EnvGuard tmpdir("TMPDIR");
  struct Row {
    std::optional<std::string> value;
    std::string folder;
  };
  // The scratch folders need not exist, since %t gives pure text. A missing trailing slash is
  // added, a present one is not doubled, and an empty variable counts as unset.
  const std::vector<Row> rows = {
      {"/var/scratch", "/var/scratch/"},
      {"/var/scratch/", "/var/scratch/"},
      {"", "/tmp/"},
      {std::nullopt, "/tmp/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value.value_or("(unset)"));
    if (row.value) {
      tmpdir.Set(*row.value);
    } else {
      tmpdir.Unset();
    }
    EXPECT_EQ(Expand("x\\data.big", "%t%F", PathStyle::Windows), row.folder + "data.big");
    EXPECT_EQ(Expand("x/data.big", "%t", PathStyle::Posix), row.folder);
  }
}

TEST(ExpandPathTemplate, LongTemporaryFolderComesWhole) {
  EnvGuard tmpdir("TMPDIR");
  tmpdir.Set("/" + std::string(400, 'd'));
  EXPECT_EQ(Expand("a.b", "[%t]", PathStyle::Posix), "[/" + std::string(400, 'd') + "/]");
}

#endif

// A fresh folder, removed with its contents afterwards; readable by all.
class Scratch {
 public:
#ifdef _WIN32
  Scratch() {
    char temp[MAX_PATH + 1] = {};
    if (::GetTempPathA(sizeof temp, temp) == 0) std::abort();
    // CreateDirectoryA fails on a name that exists, so success means the folder is new. Each
    // attempt shifts the number in the name, and after 1000 failures the run is given up.
    for (unsigned attempt = 0;; ++attempt) {
      if (attempt == 1000) std::abort();
      char name[64];
      std::snprintf(name, sizeof name, "hoardex-paths-%08lX",
                    (::GetTickCount() * 7919ul + attempt * 104729ul + ::GetCurrentProcessId()) & 0xFFFFFFFFul);
      path_ = std::string(temp) + name;
      if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
    }
  }
#else
  Scratch() {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable array. It creates
    // the folder for its owner alone; the wider mode set below lets the child process in
    // UnreadableExistingNameIsTaken enter it as another user.
    char pattern[] = "/tmp/hoardex-paths-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
#endif
  // By the platform, which reaches paths of any length.
  ~Scratch() { platform::RemoveTree(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + kSep + name; }

 private:
  std::string path_;
};

// An existing file is emptied first. The ASSERT leaves just this function, so a failure is
// reported but the calling test runs on.
void Touch(const std::string& path, const std::string& content = "") {
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as "" too, so an empty answer alone does not prove that the
// file exists. The callers are compiled only outside Windows, hence the attribute.
[[maybe_unused]] std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifndef _WIN32
TEST(MakeTempFileName, CreatesAnEmptyFileNamedByPrefixHexAndTmp) {
  Scratch dir;
  EnvGuard tmpdir("TMPDIR");
  tmpdir.Set(dir.path());
  struct Row {
    const char* prefix;
    const char* stem;
  };
  // A null prefix becomes "tmp", "abcdef" is cut to three characters, and the shorter "x" is not
  // padded.
  for (const Row& row : {Row{"big", "big"}, Row{nullptr, "tmp"}, Row{"abcdef", "abc"}, Row{"x", "x"}}) {
    SCOPED_TRACE(row.stem);
    std::string first;
    std::string second;
    ASSERT_TRUE(MakeTempFileName(first, row.prefix));
    ASSERT_TRUE(MakeTempFileName(second, row.prefix));
    EXPECT_NE(first, second);
    for (const std::string& s : {first, second}) {
      const std::string head = dir.path() + "/" + row.stem;
      ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
      // Checked before the substr calls: it leaves at least one character between head and the
      // four of ".TMP", and it keeps s.size() - 4 and the length of hex from wrapping.
      ASSERT_GT(s.size(), head.size() + 4);
      EXPECT_EQ(s.substr(s.size() - 4), ".TMP");
      const std::string hex = s.substr(head.size(), s.size() - head.size() - 4);
      EXPECT_GE(hex.size(), 1u);
      EXPECT_LE(hex.size(), 4u);
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
      struct stat st;
      ASSERT_EQ(::stat(s.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_size, 0);
    }
  }
}

TEST(MakeTempFileName, NeverTakesAnExistingName) {
  Scratch dir;
  EnvGuard tmpdir("TMPDIR");
  tmpdir.Set(dir.path() + "/");
  // Every name but one is taken, each holding data that must survive.
  for (unsigned number = 1; number <= 0xFFFF; ++number) {
    // This number stays free, so the first call has one name left to find among 65535 and the
    // second has none.
    if (number == 0x2B7) continue;
    char name[32];
    std::snprintf(name, sizeof name, "big%X.TMP", number);
    // O_EXCL makes the open fail if the name exists already, so each file is known to be new. The
    // descriptor is closed within the loop, as tens of thousands could exceed the process's limit.
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, "keep", 4), 4);
    ::close(fd);
  }
  std::string result;
  ASSERT_TRUE(MakeTempFileName(result, "big"));
  // TMPDIR ended in a slash here, so equality also shows that no second slash was put in.
  EXPECT_EQ(result, dir / "big2B7.TMP");
  EXPECT_EQ(Slurp(result), "");
  EXPECT_EQ(Slurp(dir / "big1.TMP"), "keep");
  EXPECT_EQ(Slurp(dir / "bigFFFF.TMP"), "keep");
  // Now none is left.
  EXPECT_FALSE(MakeTempFileName(result, "big"));
}

TEST(MakeTempFileName, FailsWhenTheFolderIsMissing) {
  Scratch dir;
  EnvGuard tmpdir("TMPDIR");
  std::string result = "untouched";
  // Scratch made the parent but not this folder; the function must fail and leave result as it
  // was.
  tmpdir.Set(dir / "missing");
  EXPECT_FALSE(MakeTempFileName(result, "big"));
  EXPECT_EQ(result, "untouched");
}

TEST(MakeTempFileName, UsesTmpWhenTmpdirIsUnsetOrEmpty) {
  EnvGuard tmpdir("TMPDIR");
  for (bool empty : {false, true}) {
    if (empty) {
      tmpdir.Set("");
    } else {
      tmpdir.Unset();
    }
    std::string name;
    ASSERT_TRUE(MakeTempFileName(name, "hxt"));
    EXPECT_EQ(name.rfind("/tmp/hxt", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(name));
    // These files lie in the shared /tmp and not in a Scratch folder, so they must be deleted
    // here.
    std::remove(name.c_str());
  }
}

#endif

// MakeWorkingName's answer; nullopt when it answers false, in which case
// the path must be unchanged.
std::optional<std::string> WorkingName(const std::string& path, PathStyle style = kNativePathStyle) {
  std::string named = path;
  if (!MakeWorkingName(named, style)) {
    EXPECT_EQ(named, path);
    return std::nullopt;
  }
  return named;
}

TEST(MakeWorkingName, FirstCandidateBesideTheFile) {
  Scratch dir;
  // None of these files exists: the name is derived from the text, and only the candidate is
  // probed. ".hidden" splits into an empty name and the extension "hidden", which are joined again
  // as "~.hidden".
  const std::vector<std::pair<std::string, std::string>> rows = {
      {dir / "game.big", dir / "~game.big"},
      {dir / "archive", dir / "~archive."},
      {dir / "x.tar.gz", dir / "~x.tar.gz"},
      {dir / ".hidden", dir / "~.hidden"},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(WorkingName(path), expected);
  // Relative paths: "." when there is no folder, the folder as written otherwise.
  const std::string sep(1, kSep);
  EXPECT_EQ(WorkingName("nonexistent-dir-for-test" + sep + "game.big"), "nonexistent-dir-for-test" + sep + "~game.big");
  EXPECT_EQ(WorkingName("hoardex-no-such-file.big"), "." + sep + "~hoardex-no-such-file.big");
  EXPECT_EQ(WorkingName(""), std::nullopt);
}

TEST(MakeWorkingName, TakenNamesAreSkippedInOrder) {
  Scratch dir;
  const std::string path = dir / "game.big";
  Touch(path);
  Touch(dir / "~game.big");
  // n = 0 is taken, so n = 1 is tried, and its number is n - 1, written 00.
  EXPECT_EQ(WorkingName(path), dir / "~game00.big");
  Touch(dir / "~game00.big");
  EXPECT_EQ(WorkingName(path), dir / "~game01.big");
  // A gap further on is not looked at before the lower numbers.
  Touch(dir / "~game03.big");
  EXPECT_EQ(WorkingName(path), dir / "~game01.big");
  // A folder under the name is taken as well.
  fs::create_directory(dir / "~game01.big");
  EXPECT_EQ(WorkingName(path), dir / "~game02.big");
  // Probing creates nothing.
  EXPECT_FALSE(fs::exists(dir / "~game02.big"));
}

TEST(MakeWorkingName, NumberedNamesRunFrom00To98) {
  Scratch dir;
  const std::string path = dir / "data.big";
  Touch(dir / "~data.big");
  char number[8];
  // With the plain name these make 99 taken names, n = 0 to 98, and leave n = 99, which carries
  // the number 98.
  for (int i = 0; i <= 97; ++i) {
    std::snprintf(number, sizeof number, "%.2d", i);
    Touch(dir / ("~data" + std::string(number) + ".big"));
  }
  EXPECT_EQ(WorkingName(path), dir / "~data98.big");
  Touch(dir / "~data98.big");
  // 99 is never tried.
  EXPECT_EQ(WorkingName(path), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "~data99.big"));
}

#ifndef _WIN32
TEST(MakeWorkingName, UnreadableExistingNameIsTaken) {
  Scratch dir;
  const std::string taken = dir / "~game.big";
  Touch(taken, "someone else's data");
  ASSERT_EQ(::chmod(taken.c_str(), 0), 0);
  // Root reads everything; probe as an ordinary user.
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // A process that gives up root this way cannot get it back, so a child does it and the test
  // process keeps its rights.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit: a normal return would run the destructors, and Scratch would
  // delete the folder while the parent still uses it. The exit codes tell the outcomes apart: 2
  // when it could not become an ordinary user, 3 when the file was readable, 1 when no name was
  // found or written.
  if (pid == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      // Groups go first and the user last, because after setuid the process may no longer change
      // its groups.
      if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0) {
        ::_exit(2);
      }
    }
    if (std::FILE* f = std::fopen(taken.c_str(), "rb")) {
      std::fclose(f);
      ::_exit(3);  // still readable: the case would not be shown
    }
    std::string named = dir / "game.big";
    const bool found = MakeWorkingName(named, PathStyle::Posix);
    const ssize_t written = ::write(channel[1], named.data(), named.size());
    ::_exit(found && written >= 0 ? 0 : 1);
  }
  ::close(channel[1]);
  std::string answer;
  char chunk[512];
  // read gives 0 once no write end is open, which is why the parent closes its own before this
  // loop; otherwise it would wait forever. The name may arrive in several pieces.
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(answer, dir / "~game00.big");
}
#endif

// Past the 259 characters of old, working names come whole and are probed
// as any other.
TEST(MakeWorkingName, LongPaths) {
  Scratch dir;
  const std::string path = dir / (std::string(300, 'n') + ".big");
  // 304 bytes of file name come down to 255: one for the tilde, 250 of the stem and 4 for ".big".
  EXPECT_EQ(WorkingName(path), dir / ("~" + std::string(250, 'n') + ".big"));
  // Made by the platform, which reaches such paths on every system.
  const std::string folder = dir.path() + kSep + std::string(200, 'd') + kSep + std::string(200, 'e') + kSep;
  bool created = false;
  ASSERT_TRUE(platform::Folder::OpenOrCreate(folder.c_str(), created));
  ASSERT_TRUE(platform::File::Open((folder + "~x.big").c_str(), platform::File::Mode::Create));
  EXPECT_EQ(WorkingName(folder + "x.big"), folder + "~x00.big");
}

// Windows-style names are ordinary file names on this system; probe them in
// a scratch folder as the current folder.
class CurrentFolder {
 public:
  // old_ is initialised before the body changes the folder, so it holds the previous one. The
  // current folder belongs to the whole process, and relative paths in other code move with it.
  explicit CurrentFolder(const std::string& path) : old_(fs::current_path()) { fs::current_path(path); }
  ~CurrentFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(WorkingName, TildeThenNumbersBeforeTheExtension) {
  struct Row {
    std::string path;
    int n;
    PathStyle style;
    std::string name;
  };
  const std::string deep = std::string(300, 'd') + "/out.bin";
  // File names of 255 bytes, the most a file system takes: the working name
  // fits as well, its stem cut, never inside a UTF-8 character.
  const std::string longest = "d/" + std::string(251, 'n') + ".big";
  const std::string bare = std::string(255, 'x');
  std::string accented = "a";
  // One byte and 125 two-byte characters make 251, and with ".big" exactly 255. Room for the stem
  // at n = 1 is 248, which falls inside a character, so 247 are kept.
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";
  // The same text "x\y.big" is a folder and a file in Windows style but one file name in Posix
  // style, which moves the tilde. Numbers outside 0 to 99 give an empty name.
  const std::vector<Row> rows = {
      {"out.bin", 0, PathStyle::Posix, "~out.bin"},
      {"out.bin", 1, PathStyle::Posix, "~out00.bin"},
      {"a/b.c/out", 99, PathStyle::Posix, "a/b.c/~out98"},
      {"a/b.c/out", 2, PathStyle::Posix, "a/b.c/~out01"},
      {"x\\y.big", 0, PathStyle::Windows, "x\\~y.big"},
      {"x\\y.big", 0, PathStyle::Posix, "~x\\y.big"},
      {deep, 0, PathStyle::Posix, std::string(300, 'd') + "/~out.bin"},
      {longest, 0, PathStyle::Posix, "d/~" + std::string(250, 'n') + ".big"},
      {longest, 1, PathStyle::Posix, "d/~" + std::string(248, 'n') + "00.big"},
      {bare, 2, PathStyle::Posix, "~" + std::string(252, 'x') + "01"},
      {accented + ".big", 1, PathStyle::Posix, "~" + accented.substr(0, 247) + "00.big"},
      {"out.bin", 101, PathStyle::Posix, ""},
      {"out.bin", -1, PathStyle::Posix, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + " " + std::to_string(row.n));
    // The qualified name picks the library's function, not the helper of the same name above.
    EXPECT_EQ(hoardex::WorkingName(row.path, row.n, row.style), row.name);
  }
}

// The journal's name fits whatever the file's name, and keeps as much of it
// as fits.
TEST(JournalName, SuffixAfterTheNameCutToFit) {
  std::string accented = "ab";
  // This makes 252 bytes, with the two-byte characters starting at even positions: a cut at 247
  // would split one, so 246 are kept.
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"game.big", "game.big-journal"},
      {"a/b.c/game", "a/b.c/game-journal"},
      {"d/" + std::string(255, 'n'), "d/" + std::string(247, 'n') + "-journal"},
      {accented, accented.substr(0, 246) + "-journal"},  // not inside a character
  };
  for (const auto& [path, name] : rows) EXPECT_EQ(hoardex::JournalName(path, PathStyle::Posix), name) << path;
  EXPECT_EQ(hoardex::JournalName("D:\\x\\y.big", PathStyle::Windows), "D:\\x\\y.big-journal");
}

TEST(MakeWorkingName, WindowsStyleCandidates) {
  Scratch dir;
  // Declared after dir, so it is destroyed first and the process has left the folder before it is
  // removed.
  CurrentFolder here(dir.path());
  EXPECT_EQ(WorkingName("D:\\games\\data.big", PathStyle::Windows), "D:\\games\\~data.big");
  EXPECT_EQ(WorkingName("C:\\data.big", PathStyle::Windows), "C:\\.\\~data.big");
  EXPECT_EQ(WorkingName("archive", PathStyle::Windows), ".\\~archive.");
  EXPECT_EQ(WorkingName("data.big", PathStyle::Windows), ".\\~data.big");
  // Where the backslash is an ordinary character, this makes one file named ".\~data.big" in the
  // current folder, which is exactly the text that is probed next.
  Touch(".\\~data.big");
  EXPECT_EQ(WorkingName("data.big", PathStyle::Windows), ".\\~data00.big");
  Touch(".\\~data00.big");
  EXPECT_EQ(WorkingName("data.big", PathStyle::Windows), ".\\~data01.big");
}

#ifdef _WIN32
// The system's temporary folder comes from TMP (then TEMP, then the profile).
class TmpGuard {
 public:
  TmpGuard() {
    char old[32768];
    const DWORD n = ::GetEnvironmentVariableA("TMP", old, sizeof old);
    // n is the length without the terminator, or the size needed when the buffer is too small. 0
    // means unset or empty, and old_ holds no value in both cases.
    if (n > 0 && n < sizeof old) old_ = std::string(old, n);
  }
  ~TmpGuard() { ::SetEnvironmentVariableA("TMP", old_ ? old_->c_str() : nullptr); }
  void Set(const std::string& value) { ::SetEnvironmentVariableA("TMP", value.c_str()); }

 private:
  std::optional<std::string> old_;
};

TEST(ExpandPathTemplate, TemporaryFolderIsTheSystems) {
  TmpGuard tmp;
  // The variable lacks the final backslash and the answer has it; the second case shows that it is
  // not doubled.
  tmp.Set("C:\\scratch\\hx");
  EXPECT_EQ(Expand("x\\data.big", "%t%F", PathStyle::Windows), "C:\\scratch\\hx\\data.big");
  tmp.Set("C:\\scratch\\hx\\");
  EXPECT_EQ(Expand("x\\data.big", "%t", PathStyle::Windows), "C:\\scratch\\hx\\");
}

TEST(MakeTempFileName, SystemCreatesAnEmptyFileNamedByPrefixHexAndTmp) {
  Scratch dir;
  TmpGuard tmp;
  tmp.Set(dir.path());
  struct Row {
    const char* prefix;
    const char* stem;
  };
  for (const Row& row : {Row{"big", "big"}, Row{nullptr, "tmp"}, Row{"abcdef", "abc"}}) {
    SCOPED_TRACE(row.stem);
    std::string first;
    std::string second;
    ASSERT_TRUE(MakeTempFileName(first, row.prefix));
    ASSERT_TRUE(MakeTempFileName(second, row.prefix));
    EXPECT_NE(first, second);
    for (const std::string& s : {first, second}) {
      const std::string head = dir / row.stem;
      ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
      ASSERT_GT(s.size(), head.size() + 4);
      // The system writes the extension in either case; names ignore case.
      EXPECT_EQ(::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, s.c_str() + s.size() - 4, 4, ".TMP", 4),
                CSTR_EQUAL) << s;
      // What lies between the stem and the four characters of the extension: for "big2B7.TMP" it
      // is "2B7".
      const std::string hex = s.substr(head.size(), s.size() - head.size() - 4);
      EXPECT_GE(hex.size(), 1u);
      EXPECT_LE(hex.size(), 4u);
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << hex;
      ASSERT_TRUE(fs::is_regular_file(s));
      EXPECT_EQ(fs::file_size(s), 0u);
    }
  }
}

TEST(MakeTempFileName, FailsWhenTheFolderIsMissing) {
  Scratch dir;
  TmpGuard tmp;
  std::string result = "untouched";
  // The variable names a folder that was not made, and the failed call must not write to result.
  tmp.Set(dir / "missing");
  EXPECT_FALSE(MakeTempFileName(result, "big"));
  EXPECT_EQ(result, "untouched");
}
#endif

}  // namespace
}  // namespace hoardex
