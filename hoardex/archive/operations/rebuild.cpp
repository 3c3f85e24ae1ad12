// Rebuild: a compact, name-sorted, 16-byte aligned copy of the open archive
// that takes the archive's place in one atomic step.
#include <new>
#include <vector>

#include "hoardex/archive/format/compact_layout.h"
#include "hoardex/archive/format/directory_encoder.h"
#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

using platform::File;

namespace {

Outcome RebuildOrThrow(Session& s, const char* shown) {
  ArchiveFile& archive = s.archive;
  File& file = archive.file;
  EntryTable& entries = s.directory.entries;
  MsgNode& messages = s.messages;
  const std::string& archivePath = archive.path;
  const std::int32_t directorySize = s.directory.Size();
  const std::int64_t reserved = big::PadTo16(directorySize);
  const auto count = static_cast<std::int32_t>(entries.Size());

  std::optional<Replacement> copy = BeginArchiveCopy(s, shown);
  if (!copy) return false;
  File& out = copy->File();
  const std::string workingName = copy->Path();
  const char* working = workingName.c_str();
  const char* failedCopy = shown != nullptr ? shown : working;
  auto abandon = [&]() {
    copy.reset();
    return false;
  };

  // The new table order as indexes: the entries themselves are only put in
  // that order once the new file has taken the archive's place.
  CompactLayout layout;
  std::vector<std::int32_t> newDirPos;
  std::int64_t position = 0;
  std::int64_t recordsEnd = 0;
  try {
    position = LayOutCompactly(entries.All(), directorySize, &layout);
    // Alignment can make a compact archive a little longer than before.
    if (position > big::kMaxFileLength) {
      abandon();
      messages.Post(MSG_ERROR, text::kCantGrow, archivePath.c_str());
      return false;
    }
    newDirPos.resize(layout.order.size());

    std::int64_t total = 0;
    for (std::size_t k = 0; k < layout.order.size(); ++k) total += entries[k].size;
    s.Report().Begin(static_cast<std::int64_t>(layout.order.size()), total);
    struct EndReport {
      Progress& progress;
      ~EndReport() { progress.End(); }
    } endReport{s.Report()};
    MemberReader reader(file, archive.length, MemberReader::kPiece);
    std::int64_t copied = 0;
    for (std::size_t k = 0; k < layout.order.size(); ++k) {
      const DirEntry& entry = entries[layout.order[k]];
      // The gaps between blocks and the reserved directory room are never
      // written: the file starts empty, so they read as zeros.
      std::int64_t to = layout.offsets[k];
      bool cancelled = s.CancelRequested();
      SinkOf sink([&](const std::uint8_t* data, std::size_t count) {
        const bool written = out.WriteAt(to, data, count);
        to += static_cast<std::int64_t>(count);
        cancelled = s.CancelRequested();
        return written && !cancelled;
      });
      const MemberRead read = cancelled ? MemberRead::Stopped : reader.Stream(entry.offset, entry.size, sink);
      if (read == MemberRead::NoMemory) throw std::bad_alloc();
      if (cancelled) {
        abandon();
        return CancelledAt(s, archivePath.c_str());
      }
      if (read != MemberRead::Done) {
        abandon();
        const bool readFailed = read == MemberRead::ReadFailed;
        return s.IoFailure(readFailed, readFailed ? archivePath.c_str() : failedCopy);
      }
      copied += entry.size;
      s.Report().Advance(static_cast<std::int64_t>(k + 1), copied);
    }

    DirectoryEncoder directory(big::kHeaderSize, true);
    directory.Reserve(reserved);
    directory.SetHeader(static_cast<std::int32_t>(position), count, directorySize);
    for (std::size_t k = 0; k < layout.order.size(); ++k) {
      const DirEntry& entry = entries[layout.order[k]];
      // The records must fit the reserved space.
      if (!directory.Fits(entry.name, reserved)) {
        messages.Post(MSG_ERROR, text::kHeaderWentWrong);
        return abandon();
      }
      newDirPos[k] = static_cast<std::int32_t>(
          directory.Add(static_cast<std::int32_t>(layout.offsets[k]), entry.size, entry.name));
    }
    recordsEnd = directory.End();
    if (!directory.Finish(reserved)) {
      messages.Post(MSG_ERROR, text::kHeaderWentWrong);
      return abandon();
    }
    // Alignment in front of empty blocks at the end is never written; the
    // length makes it part of the file.
    const auto& bytes = directory.Bytes();
    if (!out.WriteAt(0, bytes.data(), bytes.size()) || !out.Truncate(position) || !out.Sync()) {
      abandon();
      return s.IoFailure(false, failedCopy);
    }
  } catch (const std::bad_alloc&) {
    abandon();
    messages.Post(MSG_ERROR, text::kNoMemoryToRebuild, archivePath.c_str());
    return false;
  }

  // The archive is never deleted first: the rebuilt copy replaces it in one
  // atomic rename, so a failure leaves it whole and still open. A
  // write-protected archive counts as one that cannot be deleted, as it
  // would on Windows. Either way the finished copy stays where the
  // messages say.
  copy->Keep();
  if (archive.readOnly) {
    copy->File().ClearWorkingMark();
    messages.Post(MSG_ERROR, text::kReadOnly, archivePath.c_str());
    messages.Post(MSG_INFO, text::kRebuiltCopyKept, archivePath.c_str(), working);
    CloseArchive(s);
    return false;
  }
  if (!PutCopyInPlace(s, *copy)) {
    if (!file) file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
    messages.Post(MSG_CRITICAL, text::kCantRenameWorking, working, archivePath.c_str());
    CloseArchive(s);
    return false;
  }
  file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
  archive.readOnly = !file || file.IsWriteProtected();
  if (!file) file = File::Open(archivePath.c_str(), File::Mode::Read);
  if (!file) {
    messages.Post(MSG_CRITICAL, text::kCantReopenForWorking, archivePath.c_str());
    CloseArchive(s);
    return false;
  }
  archive.length = static_cast<std::int32_t>(position);
  try {
    entries.Reorder(layout.order);
  } catch (const std::bad_alloc&) {
    // The rebuilt archive is in place; only the view of it cannot follow.
    messages.Post(MSG_ERROR, text::kNoMemoryToRebuild, archivePath.c_str());
    CloseArchive(s);
    return false;
  }
  for (std::size_t k = 0; k < layout.order.size(); ++k) {
    entries.SetBlock(k, static_cast<std::int32_t>(layout.offsets[k]), entries[k].size);
    entries.SetDirPos(k, newDirPos[k]);
  }
  s.directory.disk.Trust(entries.Size(), recordsEnd);
  return true;
}

}  // namespace

Outcome RebuildArchive(Session& s, const char* shown) {
  try {
    return RebuildOrThrow(s, shown);
  } catch (const std::bad_alloc&) {
    // Thrown before the copy exists: the steps that make it clean up their
    // own shortages.
    s.messages.Post(MSG_ERROR, text::kNoMemoryToRebuild, s.archive.path.c_str());
    return false;
  }
}

}  // namespace hoardex
