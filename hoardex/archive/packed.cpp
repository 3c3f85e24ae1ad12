// Packed archives: a file that is one packed block holding a whole archive.
// It is never changed in place: Open unpacks it into a working file, Close
// deletes that file or, after changes, packs it back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/coffer.h"
#include "hoardex/archive/file_io.h"
#include "hoardex/codec/codec.h"
#include "hoardex/paths/paths.h"
#include "hoardex/paths/platform.h"

namespace hoardex {

namespace {

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Fills a zeroed path buffer; false when the path does not fit.
bool CopyPath(char* buffer, const char* path) {
  std::memset(buffer, 0, kPathBufferSize);
  if (std::strlen(path) > static_cast<std::size_t>(kMaxPathLength)) return false;
  std::strcpy(buffer, path);
  return true;
}

// Creates a file that must not exist yet: a name that was merely probed free
// may have been taken since, and must not be emptied.
std::FILE* CreateNew(const char* path) { return platform::CreateExclusive(path, "w+b"); }

// Reads a whole stream from its start into a new block.
Block ReadWhole(std::FILE* stream, std::int64_t length) {
  Block data(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length > 0 ? length : 1))));
  if (data && io::SeekTo(stream, 0) && io::ReadExact(stream, data.get(), static_cast<std::size_t>(length))) {
    return data;
  }
  return nullptr;
}

}  // namespace

bool Coffer::OpenPacked(const char* path, std::FILE*& stream, std::string& workingPath, std::int64_t& length,
                        std::uint8_t* header) {
  char buffer[kPathBufferSize];
  const bool named = CopyPath(buffer, path) && MakeWorkingName(buffer);

  std::FILE* source = std::fopen(path, "rb");
  Block data = source ? ReadWhole(source, length) : nullptr;
  if (source) std::fclose(source);
  if (!data) {
    IoFailure(true, path);
    Close();
    return false;
  }

  std::FILE* working = named ? CreateNew(buffer) : nullptr;
  if (working == nullptr) {
    if (!named) CopyPath(buffer, path);
    if (MakeTempFileName(buffer, "big")) {
      // The temporary file was made for us just now; open it for writing.
      working = std::fopen(buffer, "w+b");
    }
  }
  if (working == nullptr) {
    Close();
    messages.Post(MSG_ERROR, "Could not create temporary file %s", buffer);
    return false;
  }

  std::uint8_t* raw = data.release();
  std::int32_t size = static_cast<std::int32_t>(length);
  const bool unpacked = Unpack(raw, size);
  data.reset(raw);
  if (!unpacked || size < big::kHeaderSize) {
    std::fclose(working);
    Close();
    messages.Post(MSG_ERROR, "Error while decompressing %s", buffer);
    return false;
  }
  if (!io::WriteExact(working, data.get(), static_cast<std::size_t>(size)) || !io::Flush(working)) {
    std::fclose(working);
    std::remove(buffer);
    IoFailure(false, buffer);
    Close();
    return false;
  }
  data.reset();
  messages.Post(MSG_INFO, "%s is packed and will be unpacked to %s", path, buffer);

  if (!io::ReadAt(working, 0, header, big::kHeaderSize)) {
    std::fclose(working);
    IoFailure(true, buffer);
    Close();
    return false;
  }
  stream = working;
  workingPath = buffer;
  length = size;
  return true;
}

void Coffer::ClosePacked() {
  if (file == nullptr) return;
  const char* working = archivePath.c_str();
  const char* packed = packedPath.c_str();

  auto closeAndDelete = [&] {
    std::fclose(file);
    file = nullptr;
    if (std::remove(working) != 0) messages.Post(MSG_ERROR, "Can't delete working file %s", working);
  };

  if (!dirty) {
    closeAndDelete();
    packedPath.clear();
    return;
  }
  // A half-written working file must never replace the good packed archive.
  if (rewriteFailed) {
    messages.Post(MSG_ERROR, "%s was left as it was. Uncompressed datas will still remain in %s", packed, working);
    return;
  }

  const std::int64_t end = io::Length(file);
  if (end < 0) {
    IoFailure(true, working);
    return;
  }
  fileSize = static_cast<std::int32_t>(end);
  if (fileSize >= big::kPackingLimit) {
    messages.Post(MSG_ERROR, "Can't compress files which are greater than 15 MB. Leaving uncompresseddata in file %s",
                  working);
    return;
  }
  Block data = ReadWhole(file, fileSize);
  if (!data) {
    IoFailure(true, working);
    return;
  }
  messages.Post(MSG_INFO, "Compressing...");
  std::uint8_t* raw = data.release();
  std::int32_t length = fileSize;
  const bool packedOk = Pack(raw, length);
  data.reset(raw);
  if (!packedOk) {
    messages.Post(MSG_ERROR, "Error while compressing file. Uncompressed file will remain in %s", working);
    return;
  }

  // The packed bytes go to a new file beside the archive, which then takes
  // the archive's place in one step: a failure leaves the old archive whole.
  char staging[kPathBufferSize];
  std::FILE* out = nullptr;
  const bool writable = ::access(packed, W_OK) == 0 || !platform::FileExists(packed);
  if (writable && CopyPath(staging, packed) && MakeWorkingName(staging)) out = CreateNew(staging);
  bool written = false;
  if (out != nullptr) {
    written = io::WriteExact(out, data.get(), static_cast<std::size_t>(length)) && platform::SyncFile(out);
    written = std::fclose(out) == 0 && written;
    written = written && platform::ReplaceFile(staging, packed);
    if (!written) std::remove(staging);
  }
  if (!written) {
    messages.Post(MSG_ERROR, "Can't open file %s for writing. Uncompressed datas will still remain in %s", packed,
                  working);
    return;
  }
  data.reset();
  messages.Post(MSG_INFO, "Compressed file %s to %s", working, packed);
  closeAndDelete();
}

}  // namespace hoardex
