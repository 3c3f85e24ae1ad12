// The mistakes a user makes first: a wrong or mistyped command line, '/'
// where the archive has '\', a file that is no archive, a list file from
// Windows; and the ways out: standard output as a destination, listings
// for people and programs, putting back only what changed, comparing.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::ListDir;
using testsupport::ParseBig;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kUsage = testsupport::kUsage;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Native(std::string path) {
  if (ScratchDir::kSeparator != '/') path = Replace(path, "/", std::string(1, ScratchDir::kSeparator));
  return path;
}

// Writes a file below dir, making the folders above it.
void Put(const ScratchDir& dir, const std::string& path, const std::string& bytes) {
  const std::string full = dir / Native(path);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  WriteFile(full, bytes);
}

// Name -> stored bytes of every member.
std::map<std::string, std::string> Members(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::map<std::string, std::string> members;
  for (const auto& entry : ParseBig(bytes).entries) members[entry.name] = testsupport::EntryData(bytes, entry);
  return members;
}

// A wrong command line says first, on standard error, what is wrong; then
// the usage. Standard input is no terminal here: no prompt is printed.
TEST(Mistakes, AWrongCommandLineSaysWhatIsWrong) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "x").Bytes());
  struct Case {
    std::vector<std::string> args;  // {big} stands for the archive
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"/lx", "{big}"}, "error: /lx is no command\n"},
      {{"-l", "{big}"}, "error: -l is no command; did you mean /l?\n"},
      {{"--l", "{big}"}, "error: --l is no command; did you mean /l?\n"},
      {{"/L", "{big}"}, "error: /L is no command; did you mean /l?\n"},
      {{"/RN", "{big}", "a", "b"}, "error: /RN is no command; did you mean /rn?\n"},
      {{"{big}", "/l"}, "error: {big} is no command; the command word comes first: hoardex /l {big}\n"},
      {{"/e", "{big}"}, "error: /e is missing [internalfile] [destfile]\n"},
      {{"/e", "{big}", "a"}, "error: /e is missing [destfile]\n"},
      {{"/a"}, "error: /a is missing [bigfile] [folder]\n"},
      {{"/x", "{big}"}, "error: /x is missing [folder]\n"},
      {{"/rn", "{big}", "a"}, "error: /rn is missing [newname]\n"},
      {{"/u", "{big}", "/c"}, "error: /u is missing [folder]\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(Replace(a, "{big}", big));
    SCOPED_TRACE(args[0]);
    RunOptions key;
    key.input = "\n";
    const RunResult run = Hoardex(args, key);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, Replace(c.err, "{big}", big));
  }
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"game.big"});
}

// The newer commands refuse a word that looks like an option but is none,
// and a word too many, before anything is opened or made: exit 1, the
// archive as it was and no new one.
TEST(Mistakes, NewerCommandsRefuseWhatLooksLikeAnOption) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string image = BigImage().Add("a", "x").Add("-odd", "y").Bytes();
  WriteFile(big, image);
  Put(dir, "mod/f.txt", "f");
  const std::string mod = dir / "mod";
  struct Case {
    std::vector<std::string> args;  // {big}, {new}, {mod} replaced
    std::string err;
  };
  const std::string dashes = "a name or path that begins with - or / goes after --";
  const std::vector<Case> cases = {
      {{"/a", "{new}", "{mod}", "-c"}, "error: -c is no option of /a (packing is /c or /c9)\n"},
      {{"/a", "{new}", "{mod}", "/C"}, "error: /C is no option of /a (packing is /c or /c9)\n"},
      {{"/a", "{new}", "{mod}", "data", "/c8"}, "error: /c8 is no option of /a (packing is /c or /c9)\n"},
      {{"/a", "{new}", "{mod}", "data", "more"}, "error: more is one argument too many: hoardex /a [bigfile] "
                                                 "[folder] {prefix} {/c|/c9}\n"},
      {{"/u", "{big}", "{mod}", "-n"}, "error: -n is no option of /u (a dry run is /dry)\n"},
      {{"/u", "{big}", "{mod}", "/dryrun"}, "error: /dryrun is no option of /u (a dry run is /dry)\n"},
      {{"/x", "{big}", "{mod}", "-v"}, "error: -v is no option of /x (" + dashes + ")\n"},
      {{"/d", "{big}", "-odd"}, "error: -odd is no option of /d (" + dashes + ")\n"},
      {{"/rn", "{big}", "a", "/b"}, "error: /b is no option of /rn (" + dashes + ")\n"},
      {{"/t", "{big}", "extra"}, "error: extra is one argument too many: hoardex /t [bigfile]\n"},
      {{"/n", "{new}", "/c"}, "error: /c is one argument too many: hoardex /n [bigfile]\n"},
      {{"/lt", "{big}", "-l"}, "error: -l is one argument too many: hoardex /lt [bigfile]\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const auto& a : c.args) {
      args.push_back(Replace(Replace(Replace(a, "{big}", big), "{new}", dir / "new.big"), "{mod}", mod));
    }
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult run = Hoardex(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(big), image);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"game.big", "mod"}));
  }
  // After "--" such a word is a name.
  const RunResult deleted = Hoardex({"/d", big, "--", "-odd"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.out, "Successfully deleted -odd\nDeleted 1 members\n");
  EXPECT_EQ(Members(big).count("-odd"), 0u);
}

// The six first commands print exactly what they printed before; what they
// ignore, or a packing flag they do not know, is a warning on standard
// error.
TEST(Mistakes, FirstCommandsWarnOfWhatTheyIgnore) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(dir / "src.txt", std::string(300, 'a'));
  struct Case {
    std::vector<std::string> args;  // {big}, {src} and {out} replaced
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"/l", "{big}", "extra", "args"}, "a" + std::string(50, ' ') + " - 00000020 -          1 \n",
       "warning: extra is ignored; the command takes no more: hoardex /l [bigfile]\n"
       "warning: args is ignored; the command takes no more: hoardex /l [bigfile]\n"},
      {{"/i", "{big}", "new", "{src}", "/C"}, "Successfully imported new to {src}\n",
       "warning: /C is no packing flag (/c or /c9): the file is stored as it is\n"},
      {{"/i", "{big}", "new", "{src}", "/c", "more"}, "info: Compressing {src}\r\nSuccessfully imported new to {src}\n",
       "warning: more is ignored; the command takes no more: hoardex /i [bigfile] [internalfile] [sourcefile] {/c}\n"},
      {{"/e", "{big}", "a", "{out}", "x"}, "Successfully exported a to {out}\n",
       "warning: x is ignored; the command takes no more: hoardex /e [bigfile] [internalfile] [destfile]\n"},
      {{"/r", "{big}", "/c"}, "", "warning: /c is ignored; the command takes no more: hoardex /r [bigfile]\n"},
      // A flag in an operand's place: most likely an operand is missing.
      {{"/i", "{big}", "new", "/c"}, "error: Can't open /c for reading\r\n",
       "warning: /c looks like an option, but is taken as [sourcefile]\n"
       "info: /c: " + std::string(testsupport::kNoSuchFile) + "\r\n"},
      {{"/e", "{big}", "-c", "{out}"}, "error: Can't export file, -c is not in {big}\r\n",
       "warning: -c looks like an option, but is taken as [internalfile]\n"},
      {{"/e", "{big}", "a", "-"}, std::string("x"), "Successfully exported a to -\n"},
  };
  for (const Case& c : cases) {
    WriteFile(big, BigImage().Add("a", "x").Bytes());
    auto expand = [&](const std::string& text) {
      return Replace(Replace(Replace(text, "{big}", big), "{src}", dir / "src.txt"), "{out}", dir / "out.txt");
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(expand(a));
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult run = Hoardex(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expand(c.out));
    EXPECT_EQ(run.err, expand(c.err));
  }
  // The flag that was not one stored the file as it is.
  WriteFile(big, BigImage().Bytes());
  ASSERT_EQ(Hoardex({"/i", big, "new", dir / "src.txt", "/C"}).status, 0);
  EXPECT_EQ(Members(big).at("new"), std::string(300, 'a'));
}

// In the newer commands '/' is the folder separator '\'; a prefix names a
// folder. The first commands take names as they are given, and hear of a
// new name that is an existing one's but for the slashes.
TEST(Slashes, StandForBackslashesInTheNewerCommands) {
  ScratchDir dir;
  const std::string big = dir / "mod.big";
  Put(dir, "mod/teams.csv", "teams");
  Put(dir, "mod/sub/chants.lst", "chants");
  for (const std::string prefix : {"data/", "data", "data\\"}) {
    SCOPED_TRACE(prefix);
    std::filesystem::remove(big);
    const RunResult run = Hoardex({"/a", big, dir / "mod", prefix});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Members(big), (std::map<std::string, std::string>{{"data\\sub\\chants.lst", "chants"},
                                                                {"data\\teams.csv", "teams"}}));
  }

  const RunResult extracted = Hoardex({"/x", big, dir / "out", "data/sub/*"});
  EXPECT_EQ(extracted.status, 0);
  EXPECT_EQ(extracted.out, "Extracted 1 members (0 failed, 0 skipped)\n");
  EXPECT_EQ(ReadFile(dir / Native("out/data/sub/chants.lst")), "chants");

  const RunResult renamed = Hoardex({"/rn", big, "data/teams.csv", "data/clubs.csv"});
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(renamed.out, "Successfully renamed data/teams.csv to data\\clubs.csv\n");
  const RunResult deleted = Hoardex({"/d", big, "data/sub/chants.lst"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(Members(big), (std::map<std::string, std::string>{{"data\\clubs.csv", "teams"}}));

  // /i keeps the name it is given and warns on standard error.
  const RunResult imported = Hoardex({"/i", big, "data/clubs.csv", dir / "mod/teams.csv"});
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.out, "Successfully imported data/clubs.csv to " + (dir / "mod/teams.csv") + "\n");
  EXPECT_EQ(imported.err, "warning: data/clubs.csv is a new member; data\\clubs.csv has the same name with '\\' "
                          "where it has '/' or the other way round\r\n");
  EXPECT_EQ(Members(big).size(), 2u);
}

// A '/' inside a stored name separates folders when extracting and
// testing, under the same rules as '\'.
TEST(Slashes, InStoredNamesSeparateFolders) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("data/a.txt", "a").Add("data/../b.txt", "b").Add("DATA\\A.TXT", "c").Bytes());
  const RunResult run = Hoardex({"/x", big, dir / "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "error: Can't extract data/../b.txt: the name has a '..' part\r\n"
            "warning: Skipped DATA\\A.TXT, the same file as data/a.txt once '/' is read as '\\'\r\n"
            "Extracted 1 members (1 failed, 1 skipped)\n");
  EXPECT_EQ(ReadFile(dir / Native("out/data/a.txt")), "a");
  const RunResult tested = Hoardex({"/t", big});
  EXPECT_NE(tested.out.find("warning: data/../b.txt can't be extracted: the name has a '..' part\r\n"),
            std::string::npos)
      << tested.out;
  EXPECT_NE(tested.out.find("DATA\\A.TXT would be extracted to the same file as data/a.txt"), std::string::npos)
      << tested.out;
}

// A file that is no BIG archive at all is named for what it looks like, on
// standard error; the error on standard output stays as it was.
TEST(Hints, FilesOfOtherKindsAreNamed) {
  ScratchDir dir;
  const std::string path = dir / "file";
  std::string tar(1024, '\0');
  tar.replace(0, 8, "data.txt");
  tar.replace(257, 6, std::string("ustar\0", 6));
  struct Case {
    const char* label;
    std::string bytes;
    const char* hint;  // null: none
  };
  const std::vector<Case> cases = {
      {"empty", "", "it is empty"},
      {"WAD", "IWAD" + std::string(40, '\0'), "it looks like a WAD file"},
      {"patch WAD", "PWAD" + std::string(8, '\0'), "it looks like a WAD file"},
      {"tar", tar, "it looks like a tar archive"},
      {"zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'), "it looks like a zip archive"},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), "it looks like a zip archive"},
      {"gzip", std::string("\x1F\x8B\x08\0", 4) + std::string(20, '\0'), "it looks like a gzip file"},
      {"7z", std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(26, '\0'), "it looks like a 7z archive"},
      {"text", "hello, this is no archive of any kind", nullptr},
      {"damaged BIG", "BIGF" + std::string(5, '\0'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(path, c.bytes);
    for (const char* command : {"/l", "/t"}) {
      SCOPED_TRACE(command);
      const RunResult run = Hoardex({command, path});
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.out.rfind("error: " + path, 0), 0u) << run.out;
      EXPECT_EQ(run.err, c.hint == nullptr ? "" : "info: " + path + " is no BIG archive: " + c.hint + "\r\n");
    }
    EXPECT_EQ(ReadFile(path), c.bytes);
  }
}

// "-" as the destination of /e is standard output: the member's bytes
// alone, unpacked; the success line and every message go to standard error.
TEST(Pipes, ExportToStandardOutput) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  const std::string text(5000, 'z');
  WriteFile(dir / "src", text);
  WriteFile(big, BigImage().Add("plain", std::string("raw\0\r\nbytes", 11)).Bytes());
  ASSERT_EQ(Hoardex({"/i", big, "packed", dir / "src", "/c"}).status, 0);
  struct Case {
    const char* name;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"plain", std::string("raw\0\r\nbytes", 11), "Successfully exported plain to -\n"},
      {"packed", text,
       "info: packed was compressed and will be written uncompressed\r\nSuccessfully exported packed to -\n"},
      {"missing", "", "error: Can't export file, missing is not in " + big + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions here;
    here.cwd = dir.path();
    const RunResult run = Hoardex({"/e", big, c.name, "-"}, here);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"game.big", "src"}));
}

// /lv for people, with the unpacked sizes, the space saved and a total;
// /lt for programs, tab-separated, names escaped only where a byte would
// break a field or a line.
TEST(Pipes, ListingsForPeopleAndPrograms) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(dir / "src", std::string(1000, 'q'));
  WriteFile(big, BigImage().Add("plain.txt", "12345").Add("empty", "").Add("tab\there 50%", "xy").Bytes());
  ASSERT_EQ(Hoardex({"/i", big, "data\\packed.txt", dir / "src", "/c"}).status, 0);
  const auto entries = ParseBig(ReadFile(big)).entries;
  ASSERT_EQ(entries.size(), 4u);
  const std::int32_t packedSize = entries[3].size;
  auto offset = [&](std::size_t i) { return std::to_string(entries[i].offset); };

  const RunResult table = Hoardex({"/lt", big});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out, "plain.txt\t5\t5\t0\t" + offset(0) + "\n" +
                           "empty\t0\t0\t0\t" + offset(1) + "\n" +
                           "tab%09here 50%25\t2\t2\t0\t" + offset(2) + "\n" +
                           "data\\packed.txt\t1000\t" + std::to_string(packedSize) + "\t1\t" + offset(3) + "\n");

  char line[200];
  std::snprintf(line, sizeof line, "%10d %10d %5.1f%%  data\\packed.txt\n", 1000, packedSize,
                100.0 * (1000 - packedSize) / 1000);
  char total[200];
  std::snprintf(total, sizeof total, "%10d %10d %5.1f%%  4 members\n", 1007, packedSize + 7,
                100.0 * (1000 - packedSize) / 1007);
  const std::string rule = "---------- ---------- ------  ----\n";
  const RunResult people = Hoardex({"/lv", big});
  EXPECT_EQ(people.status, 0);
  EXPECT_EQ(people.out, "      Size     Stored  Ratio  Name\n" + rule +
                            "         5          5   0.0%  plain.txt\n"
                            "         0          0   0.0%  empty\n"
                            "         2          2   0.0%  tab\there 50%\n" +
                            line + rule + total);

  WriteFile(big, BigImage().Bytes());
  EXPECT_EQ(Hoardex({"/lt", big}).out, "");
  EXPECT_EQ(Hoardex({"/lv", big}).out, "      Size     Stored  Ratio  Name\n" + rule + rule +
                                           "         0          0   0.0%  0 members\n");
}

#ifndef _WIN32
// A list file written on Windows: a path holding '\' that does not exist as
// given is taken with its backslashes read as slashes, said on standard
// error; the lines on standard output name it as the list file does.
TEST(ListFiles, WindowsPathsAreReadWithSlashes) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Bytes());
  Put(dir, "mod/teams.csv", "teams");
  WriteFile(dir / "odd\\name.txt", "a file whose name holds a backslash");
  std::filesystem::create_directory(dir / "out");
  RunOptions here;
  here.cwd = dir.path();
  WriteFile(dir / "in.lst", "\"data\\t2.csv\" \"mod\\teams.csv\"\r\n\"odd\" \"odd\\name.txt\"\r\n"
                            "\"none\" \"mod\\none.csv\"\r\n");
  const RunResult imported = Hoardex({"/il", big, "in.lst"}, here);
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.out,
            "Successfully imported data\\t2.csv to mod\\teams.csv\n"
            "Successfully imported odd to odd\\name.txt\n"
            "error: Can't open mod\\none.csv for reading\r\n"
            "Processed 3 files (2 sucessful, 1 failed)\n");
  EXPECT_EQ(imported.err,
            "info: mod\\teams.csv does not exist; took it as mod/teams.csv, its backslashes read as slashes\r\n"
            "info: mod\\none.csv: No such file or directory\r\n");
  EXPECT_EQ(Members(big).at("data\\t2.csv"), "teams");
  EXPECT_EQ(Members(big).at("odd"), "a file whose name holds a backslash");

  WriteFile(dir / "out.lst", "\"data\\t2.csv\" \"out\\t2.csv\"\r\n");
  const RunResult exported = Hoardex({"/el", big, "out.lst"}, here);
  EXPECT_EQ(exported.out, "Successfully exported data\\t2.csv to out\\t2.csv\nProcessed 1 files (1 sucessful, 0 failed)\n");
  EXPECT_EQ(exported.err, "info: out\\t2.csv does not exist; took it as out/t2.csv, its backslashes read as slashes\r\n");
  EXPECT_EQ(ReadFile(dir / "out/t2.csv"), "teams");
}
#endif

// /u puts in only what differs from its member or is new; a replaced
// member keeps its packing. A dry run tells the same and changes nothing.
TEST(Update, OnlyWhatChangedGoesBackIn) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  // Text on which the two packers give different blocks.
  std::string prose;
  for (int i = 0; prose.size() < 6000; ++i) prose += "line " + std::to_string(i % 37) + " of " + std::to_string(i % 11) + ", again\n";
  WriteFile(dir / "src", prose);
  WriteFile(big, BigImage().Add("data\\same.txt", "same").Add("data\\plain.txt", "old").Bytes());
  ASSERT_EQ(Hoardex({"/i", big, "data\\packed.txt", dir / "src", "/c9"}).status, 0);
  Put(dir, "work/same.txt", "same");
  Put(dir, "work/plain.txt", "new");
  Put(dir, "work/packed.txt", prose + "more");
  Put(dir, "work/added.txt", "added");
  const std::string work = dir / "work";
  const std::string before = ReadFile(big);

  const RunResult dry = Hoardex({"/u", big, work, "data", "/dry"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, "Would add data\\added.txt from " + Native(work + "/added.txt") + "\n" +
                         "Would update data\\packed.txt from " + Native(work + "/packed.txt") + ", packed (/c9)\n" +
                         "Would update data\\plain.txt from " + Native(work + "/plain.txt") + "\n" +
                         "Would update 2 members, add 1 (1 unchanged, 0 failed)\n");
  EXPECT_EQ(ReadFile(big), before);

  const RunResult run = Hoardex({"/u", big, work, "data/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Updated 2 members, added 1 (1 unchanged, 0 failed)\n"), std::string::npos) << run.out;
  const auto members = Members(big);
  EXPECT_EQ(members.at("data\\plain.txt"), "new");
  EXPECT_EQ(members.at("data\\added.txt"), "added");
  const std::string packed = members.at("data\\packed.txt");
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed.substr(0, 2), "\x10\xFB");
  // Nothing left to do.
  const RunResult again = Hoardex({"/u", big, work, "data"});
  EXPECT_EQ(again.out, "Updated 0 members, added 0 (4 unchanged, 0 failed)\n");
  EXPECT_EQ(Hoardex({"/cmp", big, work, "data"}).status, 0);
}

// /cmp exits 0 when both sides hold the same, 1 when they differ and 2
// when the other side cannot be read.
TEST(Compare, ExitStatusSaysWhetherTheyDiffer) {
  ScratchDir dir;
  const std::string big = dir / "game.big";
  WriteFile(big, BigImage().Add("a", "1").Add("sub\\b", "2").Bytes());
  WriteFile(dir / "same.big", BigImage().Add("SUB\\B", "2").Add("a", "1").Bytes());
  WriteFile(dir / "other.big", BigImage().Add("a", "changed").Add("c", "3").Bytes());
  Put(dir, "tree/a", "1");
  Put(dir, "tree/sub/b", "2");
  struct Case {
    std::string other;
    int status;
    std::string out;  // {big} and {other} replaced
  };
  const std::string summary = "Compared {big} with {other}: ";
  const std::vector<Case> cases = {
      {dir / "same.big", 0, summary + "2 the same, 0 differ, 0 only in the first, 0 only in the second\n"},
      {dir / "tree", 0, summary + "2 the same, 0 differ, 0 only in the first, 0 only in the second\n"},
      {big, 0, summary + "2 the same, 0 differ, 0 only in the first, 0 only in the second\n"},
      {dir / "other.big", 1,
       "Differs: a\nOnly in {big}: sub\\b\nOnly in {other}: c\n" + summary +
           "0 the same, 1 differ, 1 only in the first, 1 only in the second\n"},
      {dir / "missing.big", 2, "error: Can't open {other} for reading\r\ninfo: {other}: " +
                                   std::string(testsupport::kNoSuchFile) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    const RunResult run = Hoardex({"/cmp", big, c.other});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, Replace(Replace(c.out, "{big}", big), "{other}", c.other));
  }
}

#ifndef _WIN32
// A run of hoardex whose standard input and standard error are a terminal,
// and its standard output too unless it goes to the file outPath.
struct TerminalRun {
  int status = -1;
  std::string terminal;  // everything written to the terminal
  std::chrono::milliseconds took{};
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& outPath, const std::string& input,
                          const std::string& cwd) {
  std::vector<std::string> argv = {testsupport::HoardexPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    if (!outPath.empty()) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("HOARDEX_THREADS", "1", 1);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  if (!input.empty() && ::write(master, input.data(), input.size()) < 0) throw std::runtime_error("write failed");
  TerminalRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child's side is closed
    run.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A person at a terminal is asked to press Enter; a script's input is not
// (AWrongCommandLineSaysWhatIsWrong).
TEST(Terminal, AWrongCommandLineAsksForEnter) {
  ScratchDir dir;
  const TerminalRun run = RunOnTerminal({"/lx", "game.big"}, "", "\n", dir.path());
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.terminal.find("error: /lx is no command"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("Press Enter to exit"), std::string::npos) << run.terminal;
}

// The progress line of a long /a: with standard output in a file it stays
// in view until the end; with standard output on its terminal it makes way
// for every line, which so starts at the left edge. Either way it is drawn
// at most ten times a second.
TEST(Terminal, TheProgressLineMakesWayOnlyForItsTerminal) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += "row " + std::to_string(i * 7919 % 1009) + " of the table\n";
  for (int i = 0; i < 60; ++i) Put(dir, "mod/f" + std::to_string(i) + ".txt", text + std::to_string(i));
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "standard output into a file" : "standard output on the terminal");
    std::filesystem::remove(dir / "m.big");
    const std::string out = toFile ? dir / "out.txt" : "";
    const TerminalRun run = RunOnTerminal({"/a", "m.big", "mod", "/c9"}, out, "", dir.path());
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::size_t draws = Occurrences(run.terminal, " members, ");
    if (run.took < std::chrono::milliseconds(300)) GTEST_SKIP() << "too quick to show a progress line";
    EXPECT_GE(draws, 1u);
    EXPECT_LE(static_cast<long long>(draws), run.took.count() / 100 + 1);
    if (toFile) {
      // Drawn, redrawn over itself, and erased once, at the end.
      EXPECT_EQ(ReadFile(dir / "out.txt").find(" members, "), std::string::npos);
      EXPECT_EQ(Occurrences(run.terminal, "Successfully imported"), 0u);
      EXPECT_EQ(Occurrences(run.terminal, "\r\n"), 0u) << run.terminal;
      // A draw starts with the count, an erasure with blanks.
      EXPECT_EQ(Occurrences(run.terminal, "\r "), 1u) << run.terminal;
      const std::size_t last = run.terminal.rfind(" members, ");
      const std::size_t cleared = run.terminal.find_first_not_of(' ', run.terminal.find('\r', last) + 1);
      EXPECT_EQ(cleared, run.terminal.size() - 1) << run.terminal.substr(last);
      EXPECT_EQ(run.terminal.back(), '\r');
    } else {
      // Every line the run prints starts at the left edge.
      for (std::size_t at = run.terminal.find("Successfully imported"); at != std::string::npos;
           at = run.terminal.find("Successfully imported", at + 1)) {
        ASSERT_GT(at, 0u);
        EXPECT_TRUE(run.terminal[at - 1] == '\n' || run.terminal[at - 1] == '\r')
            << run.terminal.substr(at > 80 ? at - 80 : 0, 100);
      }
      EXPECT_EQ(Occurrences(run.terminal, "Successfully imported"), 60u);
    }
  }
}
#endif

}  // namespace
