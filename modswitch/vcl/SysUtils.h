#pragma once
// File routines and date formatting. Names are relative to the current directory, with backslashes, and
// matched without regard to letter case.
#include <chrono>
#include <vector>

#include "vcl/System.h"

namespace vcl {

// Moves a file to a new name; fails, changing nothing, when the source is missing or the target is taken.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// RenameFile for names spelled exactly as on disk (as ExpandFileNameCase gives them): the new name is free when
// no file has that very spelling, even beside one that differs from it in letter case only.
bool RenameFileExact(const AnsiString& oldName, const AnsiString& newName);
// Deletes a file; fails, changing nothing, when it is missing, a directory or read-only.
bool DeleteFile(const AnsiString& fileName);
bool FileExists(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& directory);
bool ForceDirectories(const AnsiString& directory);
// Removes an empty directory.
bool RemoveDir(const AnsiString& directory);
// The directories directly inside one, as `directory` + "\" + name; links are left out.
std::vector<AnsiString> SubDirectories(const AnsiString& directory);
// The name as the system writes paths (slashes on Linux, backslashes on Windows), the components that exist
// spelled as they are on disk.
AnsiString ExpandFileNameCase(const AnsiString& fileName);

// The current directory in full, as the system writes it.
AnsiString GetCurrentDir();

// Why the last of the routines above failed, and the system's text for it.
int GetLastOSError();
AnsiString SysErrorMessage(int error);

// Raises the EFCreateError that saving a file under this name would raise for want of permission (a read-only
// file, a directory, a folder that takes no new files); writes nothing.
void CheckFileReplaceable(const AnsiString& fileName);

using TDateTime = std::chrono::system_clock::time_point;
TDateTime Now();
// Local time; the tokens yyyy, mm, dd, hh, nn (minutes) and ss are replaced, everything else is copied.
AnsiString FormatDateTime(const AnsiString& format, TDateTime when);

}  // namespace vcl
