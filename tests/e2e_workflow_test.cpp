// The modding workflow beyond the six first commands: making archives,
// adding folders, deleting and renaming, and the two workflows the README
// walks through, command by command.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BE32;
using testsupport::Hoardex;
using testsupport::LE32;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteFile;

std::string Repetitive(std::size_t length, const std::string& seed) {
  std::string text;
  while (text.size() < length) text += seed + std::to_string(text.size() % 11) + " ";
  text.resize(length);
  return text;
}

// A mod's folder: subfolders, an empty file, names in mixed case, sizes on
// both sides of the packing rules.
std::map<std::string, std::string> MakeTree(const std::string& root) {
  const std::map<std::string, std::string> files = {
      {"readme.txt", Repetitive(700, "read me")},
      {"data/teams.csv", Repetitive(1500, "team,kit")},
      {"data/Empty.bin", ""},
      {"data/one.bin", "1"},
      {"gui/menu/Strings.txt", Repetitive(3000, "menu")},
      {"gui/menu/zz.txt", Repetitive(90, "zz")},
      {"Audio/chants.lst", Repetitive(400, "ole")},
  };
  for (const auto& [path, data] : files) {
    fs::create_directories(fs::path(root + "/" + path).parent_path());
    WriteFile(root + "/" + path, data);
  }
  return files;
}

// A path below the folder as the system writes it.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = ScratchDir::kSeparator;
  }
  return path;
}

// The internal name of a path below the folder: backslashes between parts.
std::string Internal(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(Workflow, NewArchivesAreEmptyAndNeverReplaceAFile) {
  ScratchDir dir;
  const std::string big = dir / "new.big";
  const RunResult made = Hoardex({"/n", big});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(ReadFile(big), "BIGF" + LE32(16) + BE32(0) + BE32(16));
  const RunResult listed = Hoardex({"/l", big});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "");

  WriteFile(big, "precious");
  const RunResult again = Hoardex({"/n", big});
  EXPECT_EQ(again.status, 255);
  EXPECT_EQ(again.out, "error: " + big + " already exists\r\n");
  EXPECT_EQ(ReadFile(big), "precious");
  const RunResult nowhere = Hoardex({"/n", dir / "missing/new.big"});
  EXPECT_EQ(nowhere.status, 255);
  EXPECT_EQ(nowhere.out, "error: Can't create " + (dir / "missing/new.big") + ": " + testsupport::kNoSuchFile + "\r\n");
}

// Into a new archive /a gives exactly what /n, /il of the same files (in
// byte order of their names) and /r give.
TEST(Workflow, AddingToANewArchiveIsCompact) {
  struct Case {
    const char* label;
    std::vector<std::string> flags;  // after the folder
    std::string prefix;
    std::string packing;
  };
  const std::vector<Case> cases = {
      {"plain", {}, "", ""},
      {"packed", {"/c"}, "", "/c"},
      {"packed harder, with a prefix", {"mods\\", "/c9"}, "mods\\", "/c9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const auto files = MakeTree(dir / "mod");
    std::vector<std::string> args = {"/a", dir / "added.big", dir / "mod"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult added = Hoardex(args);
    EXPECT_EQ(added.status, 0) << added.out;
    EXPECT_EQ(added.err, "");  // no progress line when standard error is no terminal

    std::string list;
    std::map<std::string, std::string> byName;
    for (const auto& [path, data] : files) byName[c.prefix + Internal(path)] = path;
    std::string expectedLines;
    for (const auto& [name, path] : byName) {
      // An empty file is stored as it is: there is nothing to pack.
      const std::string packing = files.at(path).empty() ? "" : c.packing;
      list += "\"" + name + "\" \"" + (dir / Native("mod/" + path)) + "\" " + packing + "\r\n";
    }
    WriteFile(dir / "list", list);
    ASSERT_EQ(Hoardex({"/n", dir / "listed.big"}).status, 0);
    const RunResult imported = Hoardex({"/il", dir / "listed.big", dir / "list"});
    ASSERT_EQ(Hoardex({"/r", dir / "listed.big"}).status, 0);
    EXPECT_TRUE(ReadFile(dir / "added.big") == ReadFile(dir / "listed.big"));
    // The same lines, with the folder's paths.
    std::string lines = imported.out;
    EXPECT_EQ(added.out, lines);
  }
}

// Members as the tool exports them, by name.
std::map<std::string, std::string> Exported(const ScratchDir& dir, const std::string& big) {
  const RunResult listing = Hoardex({"/l", big});
  std::map<std::string, std::string> members;
  std::size_t at = 0;
  int n = 0;
  while (at < listing.out.size()) {
    const std::size_t end = listing.out.find('\n', at);
    std::string line = listing.out.substr(at, end - at);
    at = end + 1;
    if (line.rfind("info: ", 0) == 0) continue;
    std::string name = line.substr(0, line.rfind(" - ", line.rfind(" - ") - 1));
    name.erase(name.find_last_not_of(' ') + 1);
    const std::string out = dir / ("x" + std::to_string(n++));
    EXPECT_EQ(Hoardex({"/e", big, name, out}).status, 0);
    members[name] = ReadFile(out);
  }
  return members;
}

// Into an existing archive: the members /il of the same files gives, with
// the directory written once for the whole folder.
TEST(Workflow, AddingToAnExistingArchiveGivesWhatAListFileGives) {
  ScratchDir dir;
  const auto files = MakeTree(dir / "mod");
  const std::string start = testsupport::BigImage()
                                .Add("readme.txt", "old readme")
                                .Add("keep.dat", Repetitive(5000, "keep"))
                                .Add("DATA\\TEAMS.CSV", "old teams")
                                .Bytes();
  WriteFile(dir / "added.big", start);
  WriteFile(dir / "listed.big", start);
  std::map<std::string, std::string> byName;
  for (const auto& [path, data] : files) byName[Internal(path)] = path;
  std::string list;
  for (const auto& [name, path] : byName) list += "\"" + name + "\" \"" + (dir / Native("mod/" + path)) + "\"\r\n";
  WriteFile(dir / "list", list);

  const RunResult added = Hoardex({"/a", dir / "added.big", dir / "mod"});
  const RunResult listed = Hoardex({"/il", dir / "listed.big", dir / "list"});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.out, listed.out);
  const auto members = Exported(dir, dir / "added.big");
  EXPECT_EQ(members, Exported(dir, dir / "listed.big"));
  EXPECT_EQ(members.at("DATA\\TEAMS.CSV"), files.at("data/teams.csv"));  // replaced, stored name kept
  EXPECT_EQ(members.at("keep.dat"), Repetitive(5000, "keep"));
  EXPECT_EQ(members.size(), 8u);
}

#ifndef _WIN32
// Links, pipes, backslashes in names and file modes are Posix matters.
TEST(Workflow, AddingSkipsWhatCannotBeStoredAndFailsWhatCannotBeRead) {
  ScratchDir dir;
  MakeTree(dir / "mod");
  fs::create_directories(dir / "elsewhere");
  WriteFile(dir / "elsewhere/secret.txt", "not part of the mod");
  fs::create_symlink(dir / "elsewhere", dir / "mod/linked");
  fs::create_symlink(dir / "elsewhere/secret.txt", dir / "mod/link.txt");
  ASSERT_EQ(::mkfifo((dir / "mod/pipe").c_str(), 0600), 0);
  WriteFile(dir / "mod/back\\slash.txt", "x");
  const std::string deep(250, 'd');
  fs::create_directories(dir / ("mod/" + deep));
  WriteFile(dir / ("mod/" + deep + "/long_name.txt"), "too long a name");
  WriteFile(dir / "mod/case.TXT", "upper");
  WriteFile(dir / "mod/case.txt", "lower");

  // The archive in the folder it is made from is not added to itself.
  const RunResult run = Hoardex({"/a", dir / "mod/a.big", dir / "mod"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("warning: Skipped " + (dir / "mod/a.big") + ": it is the archive being added to\r\n"),
            std::string::npos)
      << run.out;
  for (const char* skipped : {"linked", "link.txt"}) {
    EXPECT_NE(run.out.find("warning: Skipped " + (dir / (std::string("mod/") + skipped)) + ": symbolic links are not followed\r\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_NE(run.out.find("warning: Skipped " + (dir / "mod/pipe") + ": not a regular file\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("warning: Skipped " + (dir / "mod/back\\slash.txt")), std::string::npos);
  EXPECT_NE(run.out.find("is too long a name for a BIG file"), std::string::npos);
  // 7 of the tree, the two case twins, the long name.
  EXPECT_NE(run.out.find("Processed 10 files (9 sucessful, 1 failed)\n"), std::string::npos) << run.out;
  const auto members = Exported(dir, dir / "mod/a.big");
  EXPECT_EQ(members.size(), 8u);
  EXPECT_EQ(members.count("case.txt"), 0u);
  EXPECT_EQ(members.at("case.TXT"), "lower");  // the later file replaced the earlier's data
  for (const auto& [name, data] : members) EXPECT_EQ(data.find("not part of the mod"), std::string::npos) << name;

  // A file that cannot be read fails alone (run as a user the mode binds).
  ScratchDir other;
  MakeTree(other / "mod");
  ::chmod((other / "mod/readme.txt").c_str(), 0);
  RunOptions nobody;
  nobody.unprivileged = true;
  ::chmod(other.path().c_str(), 0777);
  const RunResult unreadable = Hoardex({"/a", other / "b.big", other / "mod"}, nobody);
  EXPECT_EQ(unreadable.status, 1) << unreadable.out;
  EXPECT_NE(unreadable.out.find("error: Can't open " + (other / "mod/readme.txt") + " for reading"), std::string::npos);
  EXPECT_NE(unreadable.out.find("Processed 7 files (6 sucessful, 1 failed)\n"), std::string::npos) << unreadable.out;
}
#endif

// A run of /a that adds nothing leaves no archive it made, and keeps one it
// was given as it was. A prefix holding a quote is cmd's reading of
// "data\" (data" and what follows) and is refused before anything is done.
TEST(Workflow, AddingNothingLeavesNoNewArchive) {
  struct Case {
    const char* label;
    std::vector<std::string> args;  // after the archive; {dir} replaced
    std::vector<std::string> lines;  // {dir} and {big} replaced
  };
  const std::string removed = "info: Removed {big} again: nothing was added to it\r\n";
  const std::vector<Case> cases = {
      {"missing folder", {"{dir}" + std::string(1, ScratchDir::kSeparator) + "nosuch"},
       {"error: Can't read folder {dir}" + std::string(1, ScratchDir::kSeparator) + "nosuch: " +
            testsupport::kNoSuchFile + "\r\n",
        "Processed 1 files (0 sucessful, 1 failed)\n"}},
      {"prefix read by cmd", {"{dir}" + std::string(1, ScratchDir::kSeparator) + "mod", "data\" /c"},
       {"error: The prefix data\" /c holds a '\"', which no member name may hold (in cmd, \"data\\\" ends in a "
        "quote, not a backslash): write data\\ without quotes, or \"data\\\\\"\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    MakeTree(dir / "mod");
    auto expand = [&](std::string text, const std::string& big) {
      for (const auto& [from, to] : {std::pair{std::string("{dir}"), dir.path()}, std::pair{std::string("{big}"), big}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
          text.replace(at, from.size(), to);
        }
      }
      return text;
    };
    for (const bool existing : {false, true}) {
      const std::string big = dir / (existing ? "old.big" : "new.big");
      const std::string before = "BIGF" + LE32(16) + BE32(0) + BE32(16);
      if (existing) WriteFile(big, before);
      std::vector<std::string> args = {"/a", big};
      std::string expected;
      for (const auto& a : c.args) args.push_back(expand(a, big));
      for (const auto& line : c.lines) expected += expand(line, big);
      if (!existing) expected += expand(removed, big);
      const RunResult run = Hoardex(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, expected);
      EXPECT_EQ(testsupport::Exists(big), existing);
      if (existing) {
        EXPECT_EQ(ReadFile(big), before);
      }
    }
    EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"mod", "old.big"}));
  }
}

#ifndef _WIN32
// What cannot be read is counted as failed, a folder as one: the summary
// agrees with the exit status. An archive made for files none of which
// could be read goes again, packed or not.
TEST(Workflow, AddingCountsWhatCannotBeRead) {
  RunOptions nobody;
  nobody.unprivileged = true;
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  MakeTree(dir / "mod");
  ::chmod((dir / "mod/gui").c_str(), 0);
  const RunResult folder = Hoardex({"/a", dir / "some.big", dir / "mod"}, nobody);
  ::chmod((dir / "mod/gui").c_str(), 0755);
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.out.find("error: Can't read folder " + (dir / "mod/gui") + ": Permission denied\r\n"),
            std::string::npos);
  // 7 files, of which 2 below gui.
  EXPECT_NE(folder.out.find("Processed 6 files (5 sucessful, 1 failed)\n"), std::string::npos) << folder.out;
  EXPECT_EQ(Exported(dir, dir / "some.big").size(), 5u);

  for (const auto& entry : fs::recursive_directory_iterator(dir / "mod")) {
    if (entry.is_regular_file()) ::chmod(entry.path().c_str(), 0);
  }
  for (const char* packing : {"", "/c"}) {
    SCOPED_TRACE(packing);
    std::vector<std::string> args = {"/a", dir / "none.big", dir / "mod"};
    if (packing[0] != '\0') args.push_back(packing);
    const RunResult none = Hoardex(args, nobody);
    EXPECT_EQ(none.status, 1);
    const std::string end = "Processed 7 files (0 sucessful, 7 failed)\ninfo: Removed " + (dir / "none.big") +
                            " again: nothing was added to it\r\n";
    EXPECT_TRUE(none.out.ends_with(end)) << none.out;
    EXPECT_FALSE(testsupport::Exists(dir / "none.big"));
  }
}
#endif

#ifdef _WIN32
// Names the system's code page cannot hold: Windows would give the ANSI
// calls a look-alike (z for an accented z), which here names another file
// (or folder). Each such name fails on its own; its look-alike is added
// with its own data.
TEST(Workflow, AddingRefusesNamesOutsideTheCodePage) {
  const std::wstring polishFile = L"ja\u017A\u0144.txt", polishFolder = L"pi\u0119\u0107";
  BOOL lossy = FALSE;
  char probe[64];
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, polishFile.c_str(), -1, probe, sizeof probe, nullptr, &lossy);
  if (::GetACP() == CP_UTF8 || !lossy) GTEST_SKIP() << "this code page holds the names";
  ScratchDir dir;
  auto wide = [](const std::string& path) {
    std::wstring out(path.size() + 1, L'\0');
    out.resize(::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, out.data(), static_cast<int>(out.size())) - 1);
    return out;
  };
  auto make = [](const std::wstring& path, const std::string& data) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    ::CloseHandle(file);
  };
  const std::wstring mod = wide(dir / "mod") + L"\\";
  ASSERT_TRUE(::CreateDirectoryW(mod.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((mod + polishFolder).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((mod + L"piec").c_str(), nullptr));
  make(mod + polishFile, "Polish file");
  make(mod + L"jazn.txt", "Latin file");
  make(mod + polishFolder + L"\\x.txt", "in the Polish folder");
  make(mod + L"piec\\x.txt", "in the Latin folder");

  const RunResult run = Hoardex({"/a", dir / "new.big", dir / "mod"});
  EXPECT_EQ(run.status, 1);
  for (const char* refused : {"ja??.txt", "pi??"}) {
    EXPECT_NE(run.out.find("error: Can't add " + (dir / "mod") + "\\" + refused +
                           ": its name holds characters that the system's code page cannot hold\r\n"),
              std::string::npos)
        << run.out;
  }
  EXPECT_NE(run.out.find("Processed 4 files (2 sucessful, 2 failed)\n"), std::string::npos) << run.out;
  const auto members = Exported(dir, dir / "new.big");
  EXPECT_EQ(members, (std::map<std::string, std::string>{{"jazn.txt", "Latin file"},
                                                          {"piec\\x.txt", "in the Latin folder"}}));
}
#endif

#ifndef _WIN32
// A file that cannot be read leaves a hole where it was meant to go; the
// result is still what /n, /il and /r give, that line failing there too.
TEST(Workflow, AddingToANewArchiveStaysCompactWhenAFileFails) {
  ScratchDir dir;
  const auto files = MakeTree(dir / "mod");
  ::chmod((dir / "mod/data/teams.csv").c_str(), 0);
  ::chmod(dir.path().c_str(), 0777);
  RunOptions nobody;
  nobody.unprivileged = true;
  const RunResult added = Hoardex({"/a", dir / "added.big", dir / "mod"}, nobody);
  EXPECT_EQ(added.status, 1);
  std::string list;
  std::map<std::string, std::string> byName;
  for (const auto& [path, data] : files) byName[Internal(path)] = path;
  for (const auto& [name, path] : byName) list += "\"" + name + "\" \"" + (dir / Native("mod/" + path)) + "\"\r\n";
  WriteFile(dir / "list", list);
  ASSERT_EQ(Hoardex({"/n", dir / "listed.big"}, nobody).status, 0);
  const RunResult imported = Hoardex({"/il", dir / "listed.big", dir / "list"}, nobody);
  ASSERT_EQ(Hoardex({"/r", dir / "listed.big"}, nobody).status, 0);
  // /a says why on standard output; /il, whose standard output stays as it
  // was, on standard error.
  const std::string why = "info: " + (dir / "mod/data/teams.csv") + ": Permission denied\r\n";
  EXPECT_EQ(imported.err, why);
  std::string addedOut = added.out;
  ASSERT_NE(addedOut.find(why), std::string::npos);
  addedOut.erase(addedOut.find(why), why.size());
  EXPECT_EQ(addedOut, imported.out);
  EXPECT_TRUE(ReadFile(dir / "added.big") == ReadFile(dir / "listed.big"));
}
#endif

TEST(Workflow, DeletingByNameAndPattern) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string shared = Repetitive(300, "shared");
  testsupport::BigImage image;
  image.Add("data\\a.txt", "alpha").Add("data\\b.txt", "bravo").Add("data\\c.bin", "charlie");
  image.Add("gui\\menu.txt", shared, 2000).AddRecord("gui\\menu copy.txt", 2000, 300);
  image.Add("readme.txt", "readme");
  const std::string bytes = image.Bytes();
  struct Case {
    const char* label;
    std::vector<std::string> wanted;
    int status;
    std::vector<std::string> left;
    std::string errors;  // the engine's lines
  };
  const std::vector<Case> cases = {
      {"one name, any case", {"DATA\\A.TXT"}, 0,
       {"data\\b.txt", "data\\c.bin", "gui\\menu copy.txt", "gui\\menu.txt", "readme.txt"}, ""},
      {"a pattern", {"data\\*.txt"}, 0, {"data\\c.bin", "gui\\menu copy.txt", "gui\\menu.txt", "readme.txt"}, ""},
      {"a block another record shares", {"gui\\menu.txt"}, 0,
       {"data\\a.txt", "data\\b.txt", "data\\c.bin", "gui\\menu copy.txt", "readme.txt"}, ""},
      {"some match, one does not", {"*.bin", "nothing.here", "readme.txt"}, 1,
       {"data\\a.txt", "data\\b.txt", "gui\\menu copy.txt", "gui\\menu.txt"},
       "error: Can't delete file, nothing.here is not in {big}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(big, bytes);
    std::vector<std::string> args = {"/d", big};
    args.insert(args.end(), c.wanted.begin(), c.wanted.end());
    const RunResult run = Hoardex(args);
    EXPECT_EQ(run.status, c.status) << run.out;
    std::string errors = c.errors;
    if (!errors.empty()) errors.replace(errors.find("{big}"), 5, big);
    EXPECT_EQ(run.out.substr(0, errors.size()), errors);
    EXPECT_NE(run.out.find("Deleted "), std::string::npos);
    const auto members = Exported(dir, big);
    std::vector<std::string> left;
    for (const auto& [name, data] : members) left.push_back(name);
    EXPECT_EQ(left, c.left);
    if (members.count("gui\\menu copy.txt") != 0) {
      EXPECT_EQ(members.at("gui\\menu copy.txt"), shared);
    }
    // The data stays where it was: deleted members leave free space.
    EXPECT_EQ(testsupport::ParseBig(ReadFile(big)).archiveSizeLE, bytes.size());
    for (const auto& name : testsupport::ListDir(dir.path())) EXPECT_NE(name[0], '~') << name;
  }
  // Nothing matched: nothing changes, and the run fails.
  WriteFile(big, bytes);
  const RunResult none = Hoardex({"/d", big, "*.wav"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "error: Can't delete file, *.wav is not in " + big + "\r\nDeleted 0 members\n");
  EXPECT_EQ(ReadFile(big), bytes);
  // A rebuild takes the free space away.
  ASSERT_EQ(Hoardex({"/d", big, "gui\\*"}).status, 0);
  ASSERT_EQ(Hoardex({"/r", big}).status, 0);
  EXPECT_LT(ReadFile(big).size(), bytes.size() - 300);
}

TEST(Workflow, RenamingAndItsRefusals) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  testsupport::BigImage image;
  for (int i = 0; i < 6; ++i) image.Add("m" + std::to_string(i), Repetitive(100 + 10 * i, "member" + std::to_string(i)));
  const std::string bytes = image.Bytes();
  struct Case {
    const char* label;
    std::string name, newName;
    int status;
    std::string out;  // {big} replaced
  };
  const std::string longest(259, 'n');
  const std::vector<Case> cases = {
      {"a new name", "M1", "data\\one.bin", 0, "Successfully renamed M1 to data\\one.bin\n"},
      {"other letter case", "m2", "M2", 0, "Successfully renamed m2 to M2\n"},
      // 259 characters make the directory reach into the first blocks.
      {"the longest name", "m3", longest, 0, "Successfully renamed m3 to " + longest + "\n"},
      {"taken", "m1", "M4", 1, "error: Can't rename m1 to M4, the name is taken in {big}\r\n"},
      {"too long", "m1", std::string(260, 'n'), 1,
       "error: " + std::string(260, 'n') + " is too long a name for a BIG file (at most 259 characters)\r\n"},
      {"empty", "m1", "", 1, "error: Can't rename - invalid name specified\r\n"},
      {"missing", "m9", "x", 1, "error: Can't rename file, m9 is not in {big}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(big, bytes);
    const auto before = Exported(dir, big);
    const RunResult run = Hoardex({"/rn", big, c.name, c.newName});
    EXPECT_EQ(run.status, c.status);
    std::string out = c.out;
    if (out.find("{big}") != std::string::npos) out.replace(out.find("{big}"), 5, big);
    EXPECT_EQ(run.out, out);
    auto expected = before;
    if (c.status == 0) {
      // The member the name finds, without regard to case.
      std::string stored = c.name;
      for (char& ch : stored) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const std::string data = expected.at(stored);
      expected.erase(stored);
      expected[c.newName] = data;
    } else {
      EXPECT_EQ(ReadFile(big), bytes);
    }
    EXPECT_EQ(Exported(dir, big), expected);
  }
}

// The README's "Making a mod": /a a folder, packed, into a new archive, /t,
// /l; then /x gives the folder back byte for byte.
TEST(Workflow, MakingAModRoundTrips) {
  ScratchDir dir;
  const auto files = MakeTree(dir / "mymod");
  const RunResult added = Hoardex({"/a", dir / "mymod.big", dir / "mymod", "/c"});
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_NE(added.out.find("Processed 7 files (7 sucessful, 0 failed)\n"), std::string::npos) << added.out;

  const RunResult tested = Hoardex({"/t", dir / "mymod.big"});
  EXPECT_EQ(tested.status, 0);
  EXPECT_EQ(tested.out, "Tested 7 members: 0 findings, 0 damaged\n");

  // Names in byte order, every one packed but the empty file and the one of
  // a single byte, whose packed block would be too short to be read as one.
  const RunResult listed = Hoardex({"/l", dir / "mymod.big"});
  EXPECT_EQ(listed.status, 0);
  std::map<std::string, std::string> byName;
  for (const auto& [path, data] : files) byName[Internal(path)] = data;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < listed.out.size();) {
    const std::size_t end = listed.out.find('\n', at);
    lines.push_back(listed.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), byName.size()) << listed.out;
  std::size_t i = 0;
  for (const auto& [name, data] : byName) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lines[i].substr(0, name.size() + 1), name + " ");
    EXPECT_EQ(lines[i].size() >= 3 && lines[i].compare(lines[i].size() - 3, 3, "(c)") == 0, data.size() > 1);
    ++i;
  }

  const RunResult extracted = Hoardex({"/x", dir / "mymod.big", dir / "check"});
  EXPECT_EQ(extracted.status, 0);
  EXPECT_EQ(extracted.out, "Extracted 7 members (0 failed, 0 skipped)\n");
  for (const auto& [path, data] : files) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ReadFile(dir / Native("check/" + path)) == data);
  }
}

// The README's "Changing a game archive": /x some members, change one, /a
// the changed folder back with the prefix that makes the names match, /rn,
// /d, /r and a clean /t.
TEST(Workflow, ChangingAGameArchiveLoop) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string readme = Repetitive(72, "readme");
  const std::string teams = "id,name,stadium\r\n1,Harbour Rovers,12\r\n2,Northgate United,7\r\n";
  const std::string strings = Repetitive(39, "menu");
  WriteFile(big, testsupport::BigImage()
                     .Add("data\\readme.txt", readme)
                     .Add("data\\teams.csv", teams)
                     .Add("gui\\menu\\strings.txt", strings)
                     .Add("audio\\chants.lst", Repetitive(27, "ole"))
                     .Bytes());

  const RunResult extracted = Hoardex({"/x", big, dir / "work", "data\\*"});
  EXPECT_EQ(extracted.status, 0);
  EXPECT_EQ(extracted.out, "Extracted 2 members (0 failed, 0 skipped)\n");
  ASSERT_TRUE(ReadFile(dir / Native("work/data/teams.csv")) == teams);
  std::string changed = teams;
  changed.replace(changed.find("Rovers,12"), 9, "Rovers,14");
  WriteFile(dir / Native("work/data/teams.csv"), changed);
  fs::remove(dir / Native("work/data/readme.txt"));

  const std::string source = dir / Native("work/data") + ScratchDir::kSeparator + "teams.csv";
  const RunResult added = Hoardex({"/a", big, dir / Native("work/data"), "data\\"});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.out, "Successfully imported data\\teams.csv to " + source +
                           "\nProcessed 1 files (1 sucessful, 0 failed)\n");
  const RunResult renamed = Hoardex({"/rn", big, "data\\readme.txt", "data\\readme.old"});
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(renamed.out, "Successfully renamed data\\readme.txt to data\\readme.old\n");
  const RunResult deleted = Hoardex({"/d", big, "audio\\*"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.out, "Successfully deleted audio\\chants.lst\nDeleted 1 members\n");

  // The changes left free space; the rebuild takes it away.
  const RunResult before = Hoardex({"/t", big});
  EXPECT_EQ(before.status, 0);
  EXPECT_NE(before.out.find("bytes would be reclaimed by /r\r\n"), std::string::npos) << before.out;
  const RunResult rebuilt = Hoardex({"/r", big});
  EXPECT_EQ(rebuilt.status, 0);
  EXPECT_EQ(rebuilt.out, "");
  const RunResult after = Hoardex({"/t", big});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, "Tested 3 members: 0 findings, 0 damaged\n");

  const std::map<std::string, std::string> expected = {
      {"data\\readme.old", readme}, {"data\\teams.csv", changed}, {"gui\\menu\\strings.txt", strings}};
  EXPECT_EQ(Exported(dir, big), expected);
}

}  // namespace
