// The part of an import that does not touch the archive: reading the source
// file and packing it. It can run ahead of the import on another thread;
// what went wrong is kept, not posted, and the import posts it in its turn,
// so the messages come in the same order either way.
#ifndef HOARDEX_ARCHIVE_IO_SOURCE_FILE_H
#define HOARDEX_ARCHIVE_IO_SOURCE_FILE_H

#include <string>

#include "hoardex/archive/api/options.h"
#include "hoardex/codec/codec.h"

namespace hoardex {

struct PreparedSource {
  enum class Read { Done, CantOpen, Failed, TooLarge, NoMemory };
  enum class Pack { NotAsked, TooLarge, Done, Failed };
  Read read = Read::CantOpen;
  Pack pack = Pack::NotAsked;
  // The bytes to store: the packed block when packing was done and gave a
  // block long enough to be read as one, the file's bytes otherwise.
  CodecBuffer data;
  // What the system said when the file could not be opened.
  std::string why;
};

// Reads path and packs it as asked. packer, when given, keeps its tables
// between calls (one per thread). knownSize, when not negative, is the
// length the file had a moment ago (a folder listing says): a file of that
// length then costs no question to the system about its length.
PreparedSource PrepareSource(const char* path, Packing packing, Packer* packer = nullptr,
                             std::int64_t knownSize = -1);

}  // namespace hoardex

#endif
