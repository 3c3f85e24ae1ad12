#include "hoardex/archive/io/unpacked_copy.h"

#include <cstring>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/archive/io/journal.h"
#include "hoardex/archive/io/replacement.h"
#include "hoardex/codec/codec.h"
#include "hoardex/messages/texts.h"
#include "hoardex/paths/paths.h"

namespace hoardex {

namespace {

using platform::File;

// The whole file from its start, or an empty buffer.
CodecBuffer ReadWhole(const File& file, std::int64_t length) {
  if (length < 0 || length > big::kMaxFileLength) return {};
  CodecBuffer data = CodecBuffer::Allocate(static_cast<std::int32_t>(length));
  if (!data || !file.ReadAt(0, data.data(), static_cast<std::size_t>(length))) return {};
  return data;
}

}  // namespace

std::optional<UnpackedCopy> UnpackedCopy::Unpack(const std::string& packedPath, std::int64_t length,
                                               MsgNode& messages, bool inMemory) {
  const CodecBuffer packed = ReadWhole(File::Open(packedPath.c_str(), File::Mode::Read), length);
  if (!packed) {
    messages.Post(MSG_ERROR, text::kReadError, packedPath.c_str());
    return std::nullopt;
  }

  // Nothing is created for a block that does not decode.
  const CodecBuffer archive = UnpackBytes(packed.bytes());
  if (!archive || archive.size() < big::kHeaderSize) {
    messages.Post(MSG_ERROR, text::kCantUnpack, packedPath.c_str());
    return std::nullopt;
  }

  if (inMemory) {
    UnpackedCopy copy(packedPath, std::string());
    copy.memory_ = File::Anonymous();
    if (!copy.memory_ || !copy.memory_.WriteAt(0, archive.data(), static_cast<std::size_t>(archive.size()))) {
      messages.Post(MSG_ERROR, text::kNoMemoryToOpen, packedPath.c_str());
      return std::nullopt;
    }
    messages.Post(MSG_INFO, text::kUnpackingInMemory, packedPath.c_str());
    return copy;
  }

  // Beside the packed archive, or else in the temporary folder.
  std::string tried = packedPath;
  std::optional<WorkingFile> beside = WorkingFile::Beside(packedPath, WorkingNames::Archive, nullptr, &tried);
  File temporary;
  std::string temporaryName;
  if (!beside) {
    temporaryName = tried;
    // The temporary file was made for us just now; open it for writing.
    if (MakeTempFileName(temporaryName, "big")) {
      temporary = File::Open(temporaryName.c_str(), File::Mode::Create);
      if (!temporary) platform::RemoveFile(temporaryName.c_str());
    }
    if (!temporary) {
      messages.Post(MSG_ERROR, text::kCantCreateTemporary, temporaryName.c_str());
      return std::nullopt;
    }
  }
  File& working = beside ? beside->File() : temporary;
  const std::string path = beside ? beside->Path() : temporaryName;
  // Whatever stops this from here on, the new file goes with it.
  struct RemoveUnlessKept {
    const std::string& path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) platform::RemoveFile(path.c_str());
    }
  } created{path, beside.has_value()};
  File held;
  // Windows replaces no file that is open, and marks no working file.
  if (beside && platform::kReplacesOpenFiles && (held = beside->Folder().OpenExisting(beside->Name().c_str()))) {
    held.TryLock(File::Lock::Shared);
  }
  if (!working.WriteAt(0, archive.data(), static_cast<std::size_t>(archive.size())) || !working.Close()) {
    working.Close();
    messages.Post(MSG_ERROR, text::kWriteError, path.c_str());
    return std::nullopt;
  }
  UnpackedCopy copy(packedPath, path);
  copy.held_ = std::move(held);
  messages.Post(MSG_INFO, text::kUnpackingArchive, packedPath.c_str(), path.c_str());
  if (beside) beside->Keep();
  created.keep = true;
  return copy;
}

bool UnpackedCopy::Discard(File& file, MsgNode& messages) const {
  file.Close();
  if (InMemory()) return true;
  if (platform::RemoveFile(path_.c_str())) return true;
  messages.Post(MSG_ERROR, text::kCantDeleteWorking, path_.c_str());
  return false;
}

bool UnpackedCopy::PackBack(File& file, MsgNode& messages) const {
  const char* working = path_.c_str();
  const char* packed = packedPath_.c_str();
  const std::int64_t length = file.Length();
  if (length < 0) {
    messages.Post(MSG_ERROR, text::kReadError, working);
    return false;
  }
  if (length >= big::kPackingLimit) {
    messages.Post(MSG_ERROR, text::kArchiveTooLargeToPack, working);
    return false;
  }
  const CodecBuffer data = ReadWhole(file, length);
  if (!data) {
    messages.Post(MSG_ERROR, text::kReadError, working);
    return false;
  }
  messages.Post(MSG_INFO, text::kPackingArchive);
  const CodecBuffer block = PackBytes(data.bytes());
  if (!block) {
    messages.Post(MSG_ERROR, text::kCantPackArchive, working);
    return false;
  }

  // The packed bytes go to a new file beside the archive, which then takes
  // the archive's place in one step: a failure leaves the old archive whole.
  // Through a link, the file it names is replaced and the link stays.
  bool made = false, written = false;
  File target = File::Open(packed, File::Mode::ReadWrite);
  const bool linked = target && target.LinkCount() > 1 && !target.IsWriteProtected();
  if (!linked) target.Close();
  if (linked) {
    // More names than one (hard links): the packed bytes go over the file
    // where it lies, behind a journal of its old ones, and every name keeps
    // seeing it.
    written = OverwriteInPlace(packedPath_, target, block.size(), [&](std::int64_t at, void* out, std::size_t count) {
      std::memcpy(out, block.data() + at, count);
      return true;
    });
  } else if (platform::IsWritable(packed) || !platform::Exists(packed)) {
    if (std::optional<Replacement> out = Replacement::Begin(packedPath_, WorkingNames::Archive)) {
      made = out->File().WriteAt(0, block.data(), static_cast<std::size_t>(block.size())) && out->File().Sync();
      written = made && out->Commit();
      // Made but not written: the bytes did not fit, which is no want of
      // permission to open the file.
      if (!made) {
        messages.Post(MSG_ERROR, text::kPackedArchiveNoSpace, packed, working);
        return false;
      }
    }
  }
  if (!written) {
    messages.Post(MSG_ERROR, text::kCantWritePacked, packed, working);
    return false;
  }
  messages.Post(MSG_INFO, text::kPackedArchive, working, packed);
  return Discard(file, messages);
}

}  // namespace hoardex
