// The working file of a packed archive, for its whole life: named beside the
// packed archive (or in the temporary folder), created, filled with the
// unpacked archive, and at the end either removed or packed back over the
// packed archive in one atomic step. The packed archive itself is never
// written in place.
#ifndef HOARDEX_ARCHIVE_IO_UNPACKED_COPY_H
#define HOARDEX_ARCHIVE_IO_UNPACKED_COPY_H

#include <cstdint>
#include <optional>
#include <string>

#include "hoardex/messages/msgnode.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

class UnpackedCopy {
 public:
  // Unpacks the packed archive at packedPath, length bytes long, into a new
  // working file; nullopt after posting why. inMemory keeps the unpacked
  // archive in a file no folder shows (File::Anonymous), for runs that must
  // leave no file behind; it is then handed over by TakeFile.
  static std::optional<UnpackedCopy> Unpack(const std::string& packedPath, std::int64_t length, MsgNode& messages,
                                           bool inMemory = false);

  // The working file, which the archive engine works on; empty when the
  // copy is in memory.
  const std::string& Path() const { return path_; }
  bool InMemory() const { return path_.empty(); }
  // The copy in memory, open for reading, once.
  platform::File TakeFile() { return std::move(memory_); }
  // The packed archive the user named.
  const std::string& PackedPath() const { return packedPath_; }
  // The working file was replaced by file, a whole new copy: held from now.
  void Hold(platform::File file) { held_ = std::move(file); }

  // Nothing was changed: closes the working file and deletes it. False when
  // it could not be deleted (the messages say so).
  bool Discard(platform::File& file, MsgNode& messages) const;
  // The archive was changed: packs the working file back into the packed
  // archive and deletes it. On failure the packed archive is left as it
  // was, the working file stays, the messages say where, and the result is
  // false.
  bool PackBack(platform::File& file, MsgNode& messages) const;

 private:
  UnpackedCopy(std::string packedPath, std::string path) : packedPath_(std::move(packedPath)), path_(std::move(path)) {}

  std::string packedPath_;
  std::string path_;
  platform::File memory_;
  // Holds the working file for as long as it is in use, which tells the
  // next run that it was not left behind (see Folder::CreateWorking).
  platform::File held_;
};

}  // namespace hoardex

#endif
