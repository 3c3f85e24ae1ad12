// Export: one entry's data into a file of its own, unpacked.
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/io/replacement.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

// Where an export writes: beside the destination, to take its place only
// once complete; a device or a pipe is written as it is.
class Destination {
 public:
  explicit Destination(const char* path) {
    const bool exists = platform::Exists(path);
    if (exists && !platform::IsRegularFile(path)) {
      direct_ = File::Open(path, File::Mode::Create);
    } else if (!exists || platform::IsWritable(path)) {
      // A write-protected file stays protected: it is not replaced either.
      replacement_ = Replacement::Begin(path);
    }
    if (!IsOpen()) why_ = platform::LastErrorText();
  }
  // What the system said when the destination could not be opened.
  const std::string& Why() const { return why_; }
  bool IsOpen() { return replacement_ ? replacement_->File().IsOpen() : direct_.IsOpen(); }
  File& Out() { return replacement_ ? replacement_->File() : direct_; }
  // Until this, the destination is as it was. Like the data, the new name
  // is left to the system to put on disk: an export can be made again, and
  // waiting for the disk would cost more than the export itself.
  bool Commit() { return replacement_ ? replacement_->Commit(false) : direct_.Close(); }

 private:
  std::optional<Replacement> replacement_;
  File direct_;
  std::string why_;
};

// The member's bytes, unpacked, into write in order, piece by piece; what
// stops it is said (the writer's failure as one to write shown).
Outcome WriteMember(Session& s, const DirEntry& entry, const std::function<bool(const std::uint8_t*, std::size_t)>& write,
                    const char* shown) {
  ArchiveFile& archive = s.archive;
  MsgNode& messages = s.messages;
  MemberReader reader(archive.file, archive.length, MemberReader::kPiece);
  bool writeFailed = false;
  bool cancelled = false;
  SinkOf sink([&](const std::uint8_t* data, std::size_t count) {
    writeFailed = !write(data, count);
    cancelled = !writeFailed && s.CancelRequested();
    return !writeFailed && !cancelled;
  });
  switch (reader.Read(entry, sink, [&] { messages.Post(MSG_INFO, text::kUnpackingMember, entry.name); })) {
    case MemberRead::Done:
      return true;
    case MemberRead::ReadFailed:
      return s.IoFailure(true, archive.path.c_str());
    case MemberRead::Stopped:
      return cancelled ? CancelledAt(s, shown) : s.IoFailure(false, shown);
    case MemberRead::Damaged:
      messages.Post(MSG_ERROR, text::kCantUnpack, entry.name);
      return false;
    case MemberRead::NoMemory:
      messages.Post(MSG_ERROR, text::kNoMemoryToExport, entry.name);
      return false;
  }
  return false;
}

Outcome ExportOrThrow(Session& s, std::size_t index, const char* destination) {
  ArchiveFile& archive = s.archive;
  MsgNode& messages = s.messages;
  if (destination == nullptr || destination[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  // Replacing the archive itself would lose it.
  if (platform::SameFile(destination, archive.path.c_str()) ||
      (archive.unpacked && platform::SameFile(destination, archive.unpacked->PackedPath().c_str()))) {
    messages.Post(MSG_ERROR, text::kExportOntoArchive, s.directory.entries[index].name, destination);
    return false;
  }
  // Whether it is packed is read now, of this member alone.
  if (!s.directory.KnowPacking(archive.file, index, 1)) return s.IoFailure(true, archive.path.c_str());
  const DirEntry entry = s.directory.entries[index];

  Destination out(destination);
  if (!out.IsOpen()) {
    messages.Post(MSG_ERROR, text::kCantOpenForWriting, destination);
    messages.Post(MSG_INFO, text::kSystemSaid, destination, out.Why().c_str());
    return false;
  }
  if (entry.size <= 0) {
    messages.Post(MSG_WARNING, text::kEmptyMember, entry.name);
    return out.Commit() || s.IoFailure(false, destination);
  }

  // Written in order, piece by piece: a pipe takes it as well as a file.
  std::int64_t written = 0;
  const Outcome read = WriteMember(s, entry, [&](const std::uint8_t* data, std::size_t count) {
    const bool ok = out.Out().WriteAt(written, data, count);
    written += static_cast<std::int64_t>(count);
    return ok;
  }, destination);
  if (!read) return read;
  if (!out.Commit()) return s.IoFailure(false, destination);
  return true;
}

Outcome ExportToOrThrow(Session& s, std::size_t index, const std::function<bool(const std::uint8_t*, std::size_t)>& write,
                        const char* shown) {
  ArchiveFile& archive = s.archive;
  if (!s.directory.KnowPacking(archive.file, index, 1)) return s.IoFailure(true, archive.path.c_str());
  const DirEntry entry = s.directory.entries[index];
  if (entry.size <= 0) {
    s.messages.Post(MSG_WARNING, text::kEmptyMember, entry.name);
    return true;
  }
  return WriteMember(s, entry, write, shown);
}

}  // namespace

Outcome ExportMemberTo(Session& s, std::size_t index,
                       const std::function<bool(const std::uint8_t*, std::size_t)>& write, const char* shown) {
  try {
    return ExportToOrThrow(s, index, write, shown);
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToExport, s.directory.entries[index].name);
    return false;
  }
}

Outcome ExportMember(Session& s, std::size_t index, const char* destination) {
  try {
    return ExportOrThrow(s, index, destination);
  } catch (const std::bad_alloc&) {
    // Nothing half-written stays: the new file beside the destination went
    // with the unwinding.
    s.messages.Post(MSG_ERROR, text::kNoMemoryToExport, s.directory.entries[index].name);
    return false;
  }
}

}  // namespace hoardex
