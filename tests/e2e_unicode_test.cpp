// Folders and files named in other scripts, below a path longer than 259
// characters, through /a, /x, /e and /i. Paths are UTF-8 (on Windows typed
// as UTF-16); a member name holds the bytes of the system's ANSI code page,
// as the game reads them.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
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
  unsigned codePage;  // the ANSI code page that holds it
};

const Script kScripts[] = {
    {"Greek", "Ελληνικά", "αρχείο.txt", 1253},
    {"Polish", "Zażółć", "gęślą jaźń.txt", 1250},
    {"Japanese", "日本語", "ファイル.txt", 932},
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

// The names in a folder, sorted, in UTF-8.
std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string utf8(name.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                                               utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                               nullptr)));
    names.push_back(utf8);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The words typed as a user types them.
RunOptions Typed() {
  RunOptions options;
  options.utf8 = true;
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

std::vector<std::string> List(const std::string& folder) { return testsupport::ListDir(folder); }

RunOptions Typed() { return {}; }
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

// Whether the system's code page holds the script: under Wine the one the
// locale of the run gives (scripts/test-windows.sh runs these tests in the
// default locale and in each script's); on Linux names are bytes.
bool Holds(const Script& script) {
#ifdef _WIN32
  return ::GetACP() == script.codePage;
#else
  static_cast<void>(script);
  return true;
#endif
}

// Paths in any script work whatever the code page; names inside the
// archive only where it holds them, and fail alone where it does not.
TEST(UnicodeNames, FoldersAndFilesOfEveryScriptBelowALongPath) {
#ifdef _WIN32
  // The run was meant to be in another code page: a locale that did not
  // take would leave only the refusals tested.
  if (const char* meant = std::getenv("HOARDEX_TEST_CODE_PAGE")) {
    ASSERT_EQ(::GetACP(), std::stoul(meant));
  }
#endif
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
    Write(base + kSep + "plain.txt", "plain");
    const std::string big = base + kSep + "mod.big";
    const unsigned cp = script.codePage;
    const std::string inner = folder + "\\" + file;
    const std::string out = base + kSep + "out";
    const std::string exportedTo = base + kSep + "exported " + file;
    const std::string source = base + kSep + folder + kSep + file;

    const RunResult added = Hoardex({"/a", big, base}, Typed());
    const RunResult extracted = Hoardex({"/x", big, out}, Typed());
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_EQ(Read(out + kSep + "plain.txt"), "plain");
    const RunResult exported = Hoardex({"/e", big, inner, exportedTo}, Typed());
    const RunResult imported = Hoardex({"/i", big, "new\\" + file, source}, Typed());

    if (Holds(script)) {
      EXPECT_EQ(added.status, 0) << added.out << added.err;
      EXPECT_EQ(Read(out + kSep + folder + kSep + file), "in the folder");
      EXPECT_EQ(Read(out + kSep + file), "beside it");
      // What a redirected run prints is in the code page, as it always was.
      EXPECT_EQ(exported.out, InCodePage("Successfully exported " + inner + " to " + exportedTo + "\n", cp));
      EXPECT_EQ(Read(exportedTo), "in the folder");
      EXPECT_EQ(imported.out, InCodePage("Successfully imported new\\" + file + " to " + source + "\n", cp));
      EXPECT_EQ(MemberNames(big), Sorted({"plain.txt", InCodePage(file, cp), InCodePage("new\\" + file, cp),
                                          InCodePage(inner, cp)}));
    } else {
      // Never a '?' or a look-alike in a name (a best fit makes the Polish
      // name "gesla jazn.txt").
      EXPECT_EQ(added.status, 1);
      EXPECT_NE(added.out.find("error: Can't add "), std::string::npos) << added.out;
      EXPECT_NE(added.out.find("Processed 3 files (1 sucessful, 2 failed)"), std::string::npos) << added.out;
      for (const RunResult* named : {&exported, &imported}) {
        EXPECT_NE(named->err.find("can be no name inside an archive: the system's code page cannot hold"),
                  std::string::npos)
            << named->err;
      }
      EXPECT_EQ(Read(exportedTo), "(missing)");
      EXPECT_EQ(MemberNames(big), std::vector<std::string>{"plain.txt"});
      EXPECT_EQ(List(out), std::vector<std::string>{"plain.txt"});
    }
  }
}

#ifdef _WIN32
// A member whose bytes the code page gives no character (a lead byte of a
// two-byte character without its second byte) is not written; the others
// are.
TEST(UnicodeNames, MemberBytesWithoutACharacterAreNotWritten) {
  if (::GetACP() != 932) GTEST_SKIP() << "needs a code page of two-byte characters (the run in ja_JP)";
  ScratchDir dir;
  testsupport::WriteFile(dir / "bytes.big", BigImage().Add("ok.txt", "ok").Add("cut\x81.txt", "cut").Bytes());
  const RunResult extracted = Hoardex({"/x", dir / "bytes.big", dir / "out"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.out.find("error: Can't write cut\x81.txt: the system's code page has no character for some of "
                               "its bytes"),
            std::string::npos)
      << extracted.out;
  EXPECT_EQ(testsupport::ListDir(dir / "out"), std::vector<std::string>{"ok.txt"});
}
#endif

}  // namespace
