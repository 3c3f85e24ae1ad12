// The file of one open archive and how this run holds it: the open file,
// the lock other runs wait for, the path the engine works on (for a packed
// archive, its unpacked copy), whether it may be written, whether this run
// changed it, and its length.
#ifndef HOARDEX_ARCHIVE_CORE_ARCHIVE_FILE_H
#define HOARDEX_ARCHIVE_CORE_ARCHIVE_FILE_H

#include <cstdint>
#include <optional>
#include <string>

#include "hoardex/archive/io/journal.h"
#include "hoardex/archive/io/unpacked_copy.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

struct ArchiveFile {
  platform::File file;
  // Held from Open to Close: the lock other runs wait for. On the file the
  // user named (for a packed archive, the packed file).
  platform::File lock;
  // The file `file` refers to; for a packed archive, the working file.
  std::string path;
  // Set while a packed archive is open; it knows the packed archive's path.
  std::optional<UnpackedCopy> unpacked;
  // The file's length, kept as it changes: the archive is this run's alone
  // while it changes it.
  std::int32_t length = 0;
  bool readOnly = true;
  // Changed by this run: the directory is rewritten at the end, and a
  // packed archive packed back.
  bool changed = false;
  // Set from the first write of a change in place to the moment it stands:
  // the old bytes it overwrites, to put back should it not finish.
  std::optional<Journal> journal;
  // Made by Create, and nothing written to it since.
  bool fresh = false;
  // Set while the archive is parked: lock and file given up, directory
  // kept; the stamp of the file the user named, as it was when let go.
  std::optional<platform::FileStamp> parked;

  bool IsOpen() const { return file.IsOpen() && !parked; }
  // The archive as the user named it: for a packed archive the packed file.
  const char* Named() const { return unpacked ? unpacked->PackedPath().c_str() : path.c_str(); }
};

}  // namespace hoardex

#endif
