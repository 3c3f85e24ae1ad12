#pragma once
// File routines and date formatting. Names are relative to the current directory, with backslashes, and
// matched without regard to letter case.
#include <chrono>

#include "vcl/System.h"

namespace vcl {

// Moves a file to a new name; fails, changing nothing, when the source is missing or the target is taken.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// Deletes a file; fails, changing nothing, when it is missing, a directory or read-only.
bool DeleteFile(const AnsiString& fileName);
bool FileExists(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& directory);
bool ForceDirectories(const AnsiString& directory);

using TDateTime = std::chrono::system_clock::time_point;
TDateTime Now();
// Local time; the tokens yyyy, mm, dd, hh, nn (minutes) and ss are replaced, everything else is copied.
AnsiString FormatDateTime(const AnsiString& format, TDateTime when);

}  // namespace vcl
