/*
 * Gives the program its file routines and date formatting. The file routines hand their arguments
 * straight to the fs layer, which does the name matching and keeps the error code. Only the clock
 * and the date formatting are worked out here.
 */
#include "vcl/SysUtils.h"

#include <cstdio>
#include <ctime>

#include "vcl/FileSystem.h"

namespace vcl {

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) { return fs::MoveNoReplace(oldName, newName); }

bool RenameFileExact(const AnsiString& oldName, const AnsiString& newName) { return fs::MoveExact(oldName, newName); }

bool DeleteFile(const AnsiString& fileName) { return fs::RemoveFile(fileName); }

bool FileExists(const AnsiString& fileName) { return fs::IsFile(fileName); }

bool DirectoryExists(const AnsiString& directory) { return fs::IsDirectory(directory); }

bool ForceDirectories(const AnsiString& directory) { return fs::MakeDirectories(directory); }

bool RemoveDir(const AnsiString& directory) { return fs::RemoveEmptyDirectory(directory); }

std::vector<AnsiString> SubDirectories(const AnsiString& directory) { return fs::SubDirectories(directory); }

// A name that does not exist still yields a path, so a result is no proof that the file is there.
AnsiString ExpandFileNameCase(const AnsiString& fileName) { return fs::Resolve(fileName).path; }

AnsiString GetCurrentDir() { return fs::CurrentDirectory(); }

// Ask right after the failed call, before another system call can replace the code.
int GetLastOSError() { return fs::LastError(); }

AnsiString SysErrorMessage(int error) { return fs::ErrorMessage(error); }

void CheckFileReplaceable(const AnsiString& fileName) { fs::CheckReplaceable(fileName); }

TDateTime Now() { return std::chrono::system_clock::now(); }

// Scans the format from left to right and tries each token at the current position. Matching is
// case-sensitive and nothing can be quoted, so an "ss" inside literal text is replaced as well. At
// 9:07, "hh:nn" gives "09:07".
AnsiString FormatDateTime(const AnsiString& format, TDateTime when) {
  const time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  ::localtime_s(&local, &t);
#else
  ::localtime_r(&t, &local);
#endif
  struct Token {
    const char* text;
    int value;
    int width;
  };
  // tm counts years from 1900 and months from 0, hence the offsets: a tm_mon of 2 prints as "03".
  const Token tokens[] = {{"yyyy", local.tm_year + 1900, 4}, {"mm", local.tm_mon + 1, 2}, {"dd", local.tm_mday, 2},
                          {"hh", local.tm_hour, 2},          {"nn", local.tm_min, 2},      {"ss", local.tm_sec, 2}};
  AnsiString out;
  size_t i = 0;
  while (i < format.size()) {
    bool matched = false;
    for (const Token& token : tokens) {
      const AnsiString text = token.text;
      if (format.compare(i, text.size(), text) == 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*d", token.width, token.value);
        out += buffer;
        i += text.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += format[i++];
  }
  return out;
}

}  // namespace vcl
