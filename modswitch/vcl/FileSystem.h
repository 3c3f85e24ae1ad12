#pragma once
// The file system as the program's platform sees it. Names are relative to the current directory, components
// are separated by backslashes (slashes work too) and matched without regard to letter case.
#include <string>
#include <vector>

#include "vcl/System.h"

namespace vcl::fs {

struct Resolved {
  std::string path;  // native path: existing components spelled as on disk, the rest as given
  bool exists = false;
};

// Each component is looked up exactly first, then among the directory's entries ignoring ASCII case.
Resolved Resolve(const AnsiString& name);

bool Exists(const AnsiString& name);
bool IsDirectory(const AnsiString& name);
bool IsFile(const AnsiString& name);  // exists and is no directory

// The calls below that return a bool leave the reason for a false one to LastError (errno, or the Windows error).

// Moves a file or directory. Never replaces anything: fails when the target name, in any letter case, exists.
bool MoveNoReplace(const AnsiString& from, const AnsiString& to);

// Moves a file between two native paths spelled exactly as on disk (Resolve's paths), never replacing anything.
// The target is free when no name has that very spelling, even beside one that differs in letter case only.
bool MoveExact(const std::string& from, const std::string& to);

// Removes a file that is neither a directory nor read-only.
bool RemoveFile(const AnsiString& name);

// Removes an empty directory.
bool RemoveEmptyDirectory(const AnsiString& name);

// The directories directly inside a directory, each as `name`, a backslash and its own name; links (reparse
// points) are left out. None when it cannot be read.
std::vector<AnsiString> SubDirectories(const AnsiString& name);

// Creates every missing directory of the path.
bool MakeDirectories(const AnsiString& name);

// The current directory in full, as the system writes it, in the program's code page.
std::string CurrentDirectory();

int LastError();
std::string ErrorMessage(int error);  // the system's text for an error, without a final full stop

// Whole-file reading; EFOpenError when it fails.
std::string ReadWholeFile(const AnsiString& name);

// Puts new contents in place in one step (written beside the file, then renamed over it), so a crash leaves
// either the old or the new contents; the file is never rewritten where it is. EFCreateError when the file is
// read-only or a directory, or its folder takes no new files.
void ReplaceWholeFile(const AnsiString& name, const std::string& contents);

// Raises the EFCreateError that ReplaceWholeFile would raise for want of permission, and changes nothing.
void CheckReplaceable(const AnsiString& name);

// Test seam: pretend the file system lacks renames that refuse to replace, so the hard-link path is taken.
void SetNoReplaceRenameSupported(bool supported);

}  // namespace vcl::fs
