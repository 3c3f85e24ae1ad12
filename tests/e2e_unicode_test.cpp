// Folders and files named in other scripts, below a path longer than 259
// characters, through /a, /x, /e and /i. Paths are UTF-8 (on Windows typed
// as UTF-16); a member name holds the bytes of the system's ANSI code page,
// as the game reads them. Under Wine each script runs with a locale whose
// code page holds it.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hoardex/platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BigImage;
using testsupport::Hoardex;
using testsupport::ParseBig;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

constexpr char kSep = ScratchDir::kSeparator;

struct Script {
  const char* what;
  const char* folder;
  const char* file;
  const char* locale;  // Wine's ANSI code page follows the locale
  unsigned codePage;
};

const Script kScripts[] = {
    {"Greek", "Ελληνικά", "αρχείο.txt", "el_GR.UTF-8", 1253},
    {"Polish", "Zażółć", "gęślą jaźń.txt", "pl_PL.UTF-8", 1250},
    {"Japanese", "日本語", "ファイル.txt", "ja_JP.UTF-8", 932},
};

// The fixture is made and read without the program's own platform layer,
// so that a name it spells wrong is seen.
#ifdef _WIN32
std::wstring Wide(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()));
  if (n <= 0) throw std::runtime_error("not UTF-8: " + text);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Scratch paths are absolute: the long form reaches them at any length.
std::wstring LongForm(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// text in a code page, exactly; a test of a character it lacks is a wrong test.
std::string InCodePage(const std::string& text, unsigned codePage) {
  const std::wstring wide = Wide(text);
  std::string out(wide.size() * 2 + 1, '\0');
  BOOL lossy = FALSE;
  const int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, &lossy);
  if (n <= 0 || lossy) throw std::runtime_error("not in code page " + std::to_string(codePage) + ": " + text);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

void MakeFolder(const std::string& path) {
  if (!::CreateDirectoryW(LongForm(path).c_str(), nullptr)) throw std::runtime_error("cannot make " + path);
}

void Write(const std::string& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

// The file's bytes; "(missing)" when there is none under that name.
std::string Read(const std::string& path) {
  const HANDLE file = ::CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string data;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) data.append(buffer, n);
  ::CloseHandle(file);
  return data;
}

// Run in the script's locale, its words typed as a user types them.
RunOptions In(const Script& script) {
  RunOptions options;
  options.utf8 = true;
  options.env = {std::string("LC_ALL=") + script.locale};
  return options;
}
#else
std::string InCodePage(const std::string& text, unsigned) { return text; }

void MakeFolder(const std::string& path) {
  if (!std::filesystem::create_directory(path)) throw std::runtime_error("cannot make " + path);
}

void Write(const std::string& path, const std::string& bytes) { testsupport::WriteFile(path, bytes); }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

RunOptions In(const Script&) { return {}; }
#endif

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> MemberNames(const std::string& archive) {
  std::vector<std::string> names;
  for (const auto& entry : ParseBig(Read(archive)).entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch folder whose long paths the platform removes.
class LongScratch {
 public:
  ~LongScratch() { hoardex::platform::RemoveTree((dir_ / "t").c_str()); }
  std::string operator/(const std::string& name) const { return dir_ / ("t" + std::string(1, kSep) + name); }
  void Make() const { MakeFolder(dir_ / "t"); }

 private:
  ScratchDir dir_;
};

TEST(UnicodeNames, FoldersAndFilesOfEveryScriptBelowALongPath) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.what);
    LongScratch dir;
    dir.Make();
    // Past 300 characters before the script's names begin.
    const std::string deep = std::string(150, 'd');
    const std::string deeper = std::string(150, 'e');
    MakeFolder(dir / deep);
    MakeFolder(dir / (deep + kSep + deeper));
    const std::string base = dir / (deep + kSep + deeper + kSep + script.folder);
    ASSERT_GT(base.size(), 300u);
    const std::string folder = script.folder;
    const std::string file = script.file;
    MakeFolder(base);
    MakeFolder(base + kSep + folder);
    Write(base + kSep + folder + kSep + file, "in the folder");
    Write(base + kSep + file, "beside it");
    const std::string big = base + kSep + "mod.big";
    const unsigned cp = script.codePage;
    const std::string inner = folder + "\\" + file;

    const RunResult added = Hoardex({"/a", big, base}, In(script));
    EXPECT_EQ(added.status, 0) << added.out << added.err;
    EXPECT_EQ(MemberNames(big), Sorted({InCodePage(file, cp), InCodePage(inner, cp)}));

    const std::string out = base + kSep + "out";
    const RunResult extracted = Hoardex({"/x", big, out}, In(script));
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_EQ(Read(out + kSep + folder + kSep + file), "in the folder");
    EXPECT_EQ(Read(out + kSep + file), "beside it");

    // What a redirected run prints is in the code page, as it always was.
    const std::string exportedTo = base + kSep + "exported " + file;
    const RunResult exported = Hoardex({"/e", big, inner, exportedTo}, In(script));
    EXPECT_EQ(exported.out, InCodePage("Successfully exported " + inner + " to " + exportedTo + "\n", cp));
    EXPECT_EQ(Read(exportedTo), "in the folder");

    const std::string source = base + kSep + folder + kSep + file;
    const RunResult imported = Hoardex({"/i", big, "new\\" + file, source}, In(script));
    EXPECT_EQ(imported.out, InCodePage("Successfully imported new\\" + file + " to " + source + "\n", cp));
    EXPECT_EQ(MemberNames(big), Sorted({InCodePage(file, cp), InCodePage("new\\" + file, cp), InCodePage(inner, cp)}));
  }
}

#ifdef _WIN32
// Wine's own code page is 1252: none of these scripts fits it. A name that
// would need a stand-in fails alone, and nothing gets a '?' or a look-alike.
TEST(UnicodeNames, WhatTheCodePageCannotHoldFailsForThatFileAlone) {
  const Script& greek = kScripts[0];
  const Script& polish = kScripts[1];
  ScratchDir dir;
  const std::string mod = dir / greek.folder;
  MakeFolder(mod);
  Write(mod + kSep + "plain.txt", "plain");
  Write(mod + kSep + greek.file, "greek");
  Write(mod + kSep + polish.file, "polish");  // best fit would make it "gesla jazn.txt"
  const std::string big = dir / "mod.big";
  RunOptions typed;
  typed.utf8 = true;

  const RunResult added = Hoardex({"/a", big, mod}, typed);
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.out.find("error: Can't add "), std::string::npos) << added.out;
  EXPECT_NE(added.out.find("Processed 3 files (1 sucessful, 2 failed)"), std::string::npos) << added.out;
  EXPECT_EQ(MemberNames(big), std::vector<std::string>{"plain.txt"});

  const std::string to = dir / "x.txt";
  for (const char* name : {greek.file, polish.file}) {
    SCOPED_TRACE(name);
    const RunResult exported = Hoardex({"/e", big, name, to}, typed);
    EXPECT_NE(exported.err.find("can be no name inside an archive"), std::string::npos) << exported.err;
    const RunResult imported = Hoardex({"/i", big, name, mod + kSep + "plain.txt"}, typed);
    EXPECT_NE(imported.err.find("can be no name inside an archive"), std::string::npos) << imported.err;
  }
  EXPECT_EQ(Read(to), "(missing)");
  EXPECT_EQ(MemberNames(big), std::vector<std::string>{"plain.txt"});

  // A member whose bytes the code page gives no character (a lead byte
  // of two-byte Japanese without its second byte) is not extracted; the
  // others are.
  testsupport::WriteFile(dir / "bytes.big", BigImage().Add("ok.txt", "ok").Add("cut\x81.txt", "cut").Bytes());
  const RunResult extracted = Hoardex({"/x", dir / "bytes.big", dir / "out"}, In(kScripts[2]));
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.out.find("the system's code page has no character for some of its bytes"), std::string::npos)
      << extracted.out;
  EXPECT_EQ(Read(dir / "out" + kSep + "ok.txt"), "ok");
  EXPECT_EQ(testsupport::ListDir(dir / "out"), std::vector<std::string>{"ok.txt"});
}
#endif

}  // namespace
