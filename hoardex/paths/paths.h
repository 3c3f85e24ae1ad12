// Path templates and working-file names.
//
// Paths are byte strings ended by a zero byte; every path buffer holds
// kPathBufferSize bytes, at most 259 characters and the terminator. Two path
// styles share the rules:
//   Windows: backslash is the only separator; "X:\" at the start is a drive.
//   Posix:   '/' is the only separator; there is never a drive part.
// The functions answer true or false and never print.
#ifndef HOARDEX_PATHS_PATHS_H
#define HOARDEX_PATHS_PATHS_H

#include <string>

namespace hoardex {

inline constexpr int kPathBufferSize = 260;
inline constexpr int kMaxPathLength = kPathBufferSize - 1;

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Expands the %-codes of tmpl against the parts of path into result
// (kPathBufferSize bytes, zero-filled first):
//   %d drive   %p directory   %P drive + directory   %f name   %e extension
//   %F name.extension   %t temporary folder   %% a single '%'
// Returns false, leaving result untouched, for a missing or empty path or
// template; returns false with the partial expansion in result when a code
// would not fit or the result reaches 259 characters before the template ends.
bool ExpandPathTemplate(const char* path, const char* tmpl, char* result,
                        PathStyle style = kNativePathStyle);

// Creates a new, empty file in the temporary folder, named by the first three
// characters of prefix ("tmp" when null), a hexadecimal number and ".TMP",
// and writes its full name into result (kPathBufferSize bytes).
bool MakeTempFileName(char* result, const char* prefix);

// Replaces the existing file's path in path (kPathBufferSize bytes) by the
// first free working name beside it: <dir>\~<name>.<ext>, then
// <dir>\~<name>00.<ext> to <dir>\~<name>98.<ext> (with '/' in Posix style).
// A candidate counts as free when it neither opens for reading nor exists.
// Only probes: nothing is created. False, with path unchanged, when none is free,
// when path is missing or empty, or when a candidate would not fit.
bool MakeWorkingName(char* path, PathStyle style = kNativePathStyle);

// The n-th candidate name (n from 0 to 99) for a file that is to take
// path's place, in the same folder: the file name with a leading tilde,
// then with a two-digit number before the extension, as working names are
// (~out.bin, then ~out00.bin to ~out98.bin). Unlike MakeWorkingName it
// neither probes nor limits the length. Empty for any other n.
std::string ReplacementName(const std::string& path, int n, PathStyle style = kNativePathStyle);

}  // namespace hoardex

#endif
