// Export: one entry's data into a file of its own, unpacked.
#include "hoardex/archive/coffer.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

bool Coffer::Export(std::int32_t index, const char* destination) {
  // The name, the index and the same-file test all come before the open, so a refused call leaves
  // an existing destination as it was.
  if (destination == nullptr || destination[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  if (!CheckIndex(index)) return false;
  const DirEntry entry = entries[static_cast<std::size_t>(index)];

  // Creating the destination empties it; when that is the archive itself the
  // data would be gone before it is read.
  if (platform::SameFile(destination, archivePath.c_str()) ||
      (working && platform::SameFile(destination, working->PackedPath().c_str()))) {
    messages.Post(MSG_ERROR, text::kExportOntoArchive, entry.name, destination);
    return false;
  }

  platform::File out = platform::File::Open(destination, platform::File::Mode::Create);
  if (!out) {
    messages.Post(MSG_ERROR, text::kCantOpenForWriting, destination);
    return false;
  }
  // An entry without data still gives a file, an empty one, and counts as success if the close
  // succeeds.
  if (entry.size <= 0) {
    messages.Post(MSG_WARNING, text::kEmptyMember, entry.name);
    if (!out.Close()) return IoFailure(false, destination);
    return true;
  }

  // Sized by the stored bytes, which for a packed entry is the packed length.
  CodecBuffer data = CodecBuffer::Allocate(entry.size);
  if (!data) {
    messages.Post(MSG_ERROR, text::kNoMemoryToExport, entry.name);
    return false;
  }
  if (!file.ReadAt(entry.offset, data.data(), static_cast<std::size_t>(data.size()))) {
    return IoFailure(true, archivePath.c_str());
  }
  if (entry.unpackedSize > 0) {
    messages.Post(MSG_INFO, text::kUnpackingMember, entry.name);
    // The unpacked buffer replaces the packed one, so the write below takes its length from data
    // and not from entry.size: 100 stored bytes that unpack to 300 write 300.
    data = UnpackBytes(data.bytes());
    if (!data) {
      messages.Post(MSG_ERROR, text::kCantUnpack, entry.name);
      return false;
    }
  }
  const bool written = out.WriteAt(0, data.data(), static_cast<std::size_t>(data.size()));
  // Close stands first so that it runs even after a failed write; either failure is reported
  // against the destination.
  if (!out.Close() || !written) return IoFailure(false, destination);
  return true;
}

bool Coffer::Export(const char* name, const char* destination) {
  const std::int32_t index = FindEntry(name, "export");
  if (index < 0) return false;
  return Export(index, destination);
}

}  // namespace hoardex
