// Export: one entry's data into a file of its own, unpacked.
#include <cstdlib>
#include <memory>

#include "hoardex/archive/coffer.h"
#include "hoardex/archive/file_io.h"
#include "hoardex/codec/codec.h"
#include "hoardex/paths/platform.h"

namespace hoardex {

bool Coffer::Export(std::int32_t index, const char* destination) {
  if (destination == nullptr || destination[0] == '\0') {
    messages.Post(MSG_ERROR, "Nullpointer error or no name specified");
    return false;
  }
  if (!CheckIndex(index)) return false;
  const DirEntry entry = entries[static_cast<std::size_t>(index)];

  // Creating the destination empties it; when that is the archive itself the
  // data would be gone before it is read.
  if (platform::SameFile(destination, archivePath.c_str()) ||
      (!packedPath.empty() && platform::SameFile(destination, packedPath.c_str()))) {
    messages.Post(MSG_ERROR, "Can't export %s to %s, the file is the open archive", entry.name, destination);
    return false;
  }

  std::FILE* out = std::fopen(destination, "wb");
  if (out == nullptr) {
    messages.Post(MSG_ERROR, "Can't open %s for writing", destination);
    return false;
  }
  if (entry.size <= 0) {
    messages.Post(MSG_WARNING, "%s is an empty file", entry.name);
    if (std::fclose(out) != 0) return IoFailure(false, destination);
    return true;
  }

  CodecBuffer data = CodecBuffer::Allocate(entry.size);
  if (!data) {
    messages.Post(MSG_ERROR, "Not enough memory to export %s", entry.name);
    std::fclose(out);
    return false;
  }
  if (!io::ReadAt(file, entry.offset, data.data(), static_cast<std::size_t>(data.size()))) {
    std::fclose(out);
    return IoFailure(true, archivePath.c_str());
  }
  if (entry.unpackedSize > 0) {
    messages.Post(MSG_INFO, "%s was compressed and will be written uncompressed", entry.name);
    data = UnpackBytes(data.bytes());
    if (!data) {
      messages.Post(MSG_ERROR, "Error while decompressing %s", entry.name);
      std::fclose(out);
      return false;
    }
  }
  const bool written = io::WriteExact(out, data.data(), static_cast<std::size_t>(data.size()));
  if (std::fclose(out) != 0 || !written) return IoFailure(false, destination);
  return true;
}

bool Coffer::Export(const char* name, const char* destination) {
  const std::int32_t index = FindEntry(name, "export");
  if (index < 0) return false;
  return Export(index, destination);
}

}  // namespace hoardex
