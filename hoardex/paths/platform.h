// The one seam between the engine and the operating system for what standard
// C++ streams cannot do: the temporary folder, exclusive creation of temporary
// files, durable and atomic replacement of files, and file identity.
#ifndef HOARDEX_PATHS_PLATFORM_H
#define HOARDEX_PATHS_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace hoardex::platform {

// The temporary folder, ending in the path separator; empty when unknown.
// Posix: $TMPDIR when set and not empty, otherwise /tmp.
std::string TempFolder();

// Creates a new, empty file exclusively in folder (which ends in a separator),
// named by the first three characters of prefix, a hexadecimal number and
// ".TMP", and writes its name into result (260 bytes). False when no file
// could be created or the name would not fit.
bool CreateTempFile(const std::string& folder, const char* prefix, char* result);

// Opens a new file with mode "wb" or "w+b", failing when the name exists
// already: a name probed free a moment ago may have been taken since.
std::FILE* CreateExclusive(const char* path, const char* mode);

// Flushes the stream's buffers and asks the system to put its data on disk.
bool SyncFile(std::FILE* file);

// Makes the file at least end bytes long with the space really allocated,
// so that a later overwrite up to end cannot fail for want of room.
bool ReserveSpace(std::FILE* file, std::int64_t end);

// The file's length as the system knows it, or -1; the stream's position
// stays where it is. Writes go straight to the system on the engine's
// unbuffered streams, so the answer includes them.
std::int64_t FileLength(std::FILE* file);

// Reads count bytes at position straight from the file, past the stream's
// buffer and without moving it: many small reads far apart stay cheap.
bool ReadDirect(std::FILE* file, std::int64_t position, void* data, std::size_t count);

// Cuts the file (or extends it with zeros) to length bytes.
bool TruncateFile(std::FILE* file, std::int64_t length);

// Puts from in to's place in one atomic step, replacing to; the folder entry
// is made durable as well. False, with both files as they were, on failure.
bool ReplaceFile(const char* from, const char* to);

// True when both paths name the same existing file (hard links included).
bool SameFile(const char* a, const char* b);

// True when the path names an existing file.
bool FileExists(const char* path);

}  // namespace hoardex::platform

#endif
