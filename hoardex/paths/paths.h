// Path templates and working-file names.
//
// Paths are UTF-8 texts of any length. Two path styles share the rules:
//   Windows: backslash is the only separator; "X:\" at the start is a drive.
//   Posix:   '/' is the only separator; there is never a drive part.
// The functions answer true or false and never print.
#ifndef HOARDEX_PATHS_PATHS_H
#define HOARDEX_PATHS_PATHS_H

#include <cstddef>
#include <string>

namespace hoardex {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Expands the %-codes of tmpl against the parts of path into result:
//   %d drive   %p directory   %P drive + directory   %f name   %e extension
//   %F name.extension   %t temporary folder   %% a single '%'
// Returns false, leaving result untouched, for a missing or empty path or
// template.
bool ExpandPathTemplate(const char* path, const char* tmpl, std::string& result,
                        PathStyle style = kNativePathStyle);

// Creates a new, empty file in the temporary folder, named by the first three
// characters of prefix ("tmp" when null), a hexadecimal number and ".TMP",
// and puts its full name into result.
bool MakeTempFileName(std::string& result, const char* prefix);

// The longest file name (the part after the last separator) that file
// systems take: 255 bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Where the file name begins in path: after its last separator, or 0.
std::size_t FileNameStart(const std::string& path, PathStyle style = kNativePathStyle);

// The one maker of working-file names: the n-th name (n from 0 to 99) for a
// file beside path, in the same folder, that is to take path's place or to
// be worked on instead of it: the file name with a leading tilde, then with
// a two-digit number before the extension (~out.bin, then ~out00.bin to
// ~out98.bin). Whatever the file name's length, the name made fits
// kMaxFileNameBytes: its stem (then its extension) is cut at the end, never
// inside a UTF-8 character, and the tilde and the number stay. It neither
// probes nor limits the whole path's length. Empty for any other n.
std::string WorkingName(const std::string& path, int n, PathStyle style = kNativePathStyle);

// The name of the rollback journal that guards changes of the file at path,
// beside it: its file name followed by "-journal", the file name cut at its
// end (never inside a UTF-8 character) so that the whole fits
// kMaxFileNameBytes. Two names cut alike share it; the journal names the file
// it belongs to.
std::string JournalName(const std::string& path, PathStyle style = kNativePathStyle);

// The path as the archive's working files have always been named after it,
// which WorkingName then names: "%P", a separator, "%f", "." and "%e" (so
// "." is the folder of a path that names none, and a file without an
// extension gives "~archive."). False for a missing or empty path.
bool ArchiveWorkingBase(const char* path, std::string& base, PathStyle style = kNativePathStyle);

// Replaces the existing file's path in path by the first free working name
// beside it: WorkingName of its ArchiveWorkingBase, <dir>\~<name>.<ext>, then
// <dir>\~<name>00.<ext> to <dir>\~<name>98.<ext> (with '/' in Posix style). A
// candidate counts as free when nothing exists under its name. Only probes:
// nothing is created. False, with path unchanged, when none is free or path
// is empty.
bool MakeWorkingName(std::string& path, PathStyle style = kNativePathStyle);

}  // namespace hoardex

#endif
