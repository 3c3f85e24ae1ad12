// Checked stream primitives for the engine. Positions are 64-bit so no sum
// of archive integers can wrap; every short read or write is a failure.
#ifndef HOARDEX_ARCHIVE_FILE_IO_H
#define HOARDEX_ARCHIVE_FILE_IO_H

#include <cstdint>
#include <cstdio>

namespace hoardex::io {

// Opens an archive's stream, unbuffered: the engine moves whole blocks at
// known positions, and a buffer would only add reads of the bytes around
// every seek.
std::FILE* OpenStream(const char* path, const char* mode);

bool SeekTo(std::FILE* file, std::int64_t position);
// The file's length without moving the stream, or -1. Writes still in a
// stream's buffer are not counted; the archive's streams have none.
std::int64_t Length(std::FILE* file);
std::int64_t Tell(std::FILE* file);
bool ReadExact(std::FILE* file, void* data, std::size_t count);
bool WriteExact(std::FILE* file, const void* data, std::size_t count);
bool WriteZeros(std::FILE* file, std::int64_t count);
bool ReadAt(std::FILE* file, std::int64_t position, void* data, std::size_t count);
bool WriteAt(std::FILE* file, std::int64_t position, const void* data, std::size_t count);
// Flushes buffered writes so that failures (a full disk) show up now.
bool Flush(std::FILE* file);

}  // namespace hoardex::io

#endif
