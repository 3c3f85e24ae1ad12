// Rebuild: a compact, name-sorted, 16-byte aligned copy of the open archive
// that takes the archive's place in one atomic step.
#include <cstring>
#include <new>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

// Blocks are streamed through this much memory, whatever their size.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// Copies size bytes at offset of from to the same length at position of to.
// On failure readFailed tells which side failed.
bool CopyRange(const File& from, std::int64_t offset, std::int64_t size, File& to, std::int64_t position,
               std::uint8_t* buffer, bool& readFailed) {
  while (size > 0) {
    const std::size_t count = size < static_cast<std::int64_t>(kCopyChunk) ? static_cast<std::size_t>(size) : kCopyChunk;
    readFailed = true;
    if (!from.ReadAt(offset, buffer, count)) return false;
    readFailed = false;
    if (!to.WriteAt(position, buffer, count)) return false;
    offset += static_cast<std::int64_t>(count);
    position += static_cast<std::int64_t>(count);
    size -= static_cast<std::int64_t>(count);
  }
  return true;
}

}  // namespace

std::optional<Replacement> Coffer::BeginArchiveCopy() {
  WorkingFile::Refusal refusal = WorkingFile::Refusal::None;
  std::string tried;
  std::optional<Replacement> copy = Replacement::Begin(archivePath, WorkingNames::Archive, &refusal, &tried);
  if (!copy) {
    if (refusal == WorkingFile::Refusal::NoFreeName) {
      messages.Post(MSG_ERROR, text::kNoWorkingName);
    } else {
      messages.Post(MSG_ERROR, text::kCantCreateWorking, tried.c_str());
    }
  }
  return copy;
}

bool Coffer::PutCopyInPlace(Replacement& copy) {
  // Other runs wait on the lock of the file being replaced, and see that it
  // was replaced once they get it: the new file is locked before it appears.
  // A packed archive's lock is on the packed file, which stays.
  const bool relock = !working;
  if (relock) copy.File().TakeLock(File::Lock::Exclusive, false);
  if (!platform::kReplacesOpenFiles) {
    file.Close();
    if (relock) lock.Close();
  }
  if (!copy.Commit(true, relock)) return false;
  if (relock) lock = std::move(copy.File());
  return true;
}

bool Coffer::Rebuild() {
  try {
    return RebuildOrThrow();
  } catch (const std::bad_alloc&) {
    // Thrown before the copy exists: the steps that make it clean up their
    // own shortages.
    messages.Post(MSG_ERROR, text::kNoMemoryToRebuild, archivePath.c_str());
    return false;
  }
}

bool Coffer::RebuildOrThrow() {
  if (!RequireOpen()) return false;
  const std::int32_t directorySize = DirectorySize();
  const std::int64_t reserved = big::PadTo16(directorySize);
  const std::int32_t count = EntryCount();

  std::optional<Replacement> copy = BeginArchiveCopy();
  if (!copy) return false;
  File& out = copy->File();
  const std::string workingName = copy->Path();
  const char* working = workingName.c_str();
  auto abandon = [&]() {
    copy.reset();
    return false;
  };

  // The new table order as indexes: the entries themselves are only put in
  // that order once the new file has taken the archive's place.
  std::vector<std::size_t> order;
  std::vector<std::int32_t> newOffsets, newDirPos;
  std::int64_t position = reserved;
  std::size_t at = big::kHeaderSize;
  try {
    order = SelectionSortOrder(entries.All());
    newOffsets.resize(order.size());
    newDirPos.resize(order.size());

    std::vector<std::uint8_t> buffer(kCopyChunk);
    std::int64_t total = 0;
    for (std::size_t k = 0; k < order.size(); ++k) total += entries[k].size;
    Report().Begin(static_cast<std::int64_t>(order.size()), total);
    struct EndReport {
      Progress& progress;
      ~EndReport() { progress.End(); }
    } endReport{Report()};
    std::int64_t copied = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const DirEntry& entry = entries[order[k]];
      const std::int64_t aligned = big::PadTo16(position);
      // Alignment can make a compact archive a little longer than before.
      if (aligned + std::int64_t{entry.size} > big::kMaxFileLength) {
        abandon();
        messages.Post(MSG_ERROR, text::kCantGrow, archivePath.c_str());
        return false;
      }
      bool readFailed = false;
      // The gaps between blocks and the reserved directory room are never
      // written: the file starts empty, so they read as zeros.
      if (!CopyRange(file, entry.offset, entry.size, out, aligned, buffer.data(), readFailed)) {
        abandon();
        return IoFailure(readFailed, readFailed ? archivePath.c_str() : working);
      }
      newOffsets[k] = static_cast<std::int32_t>(aligned);
      position = aligned + entry.size;
      copied += entry.size;
      Report().Advance(static_cast<std::int64_t>(k + 1), copied);
    }
    buffer = {};

    std::vector<std::uint8_t> directory(static_cast<std::size_t>(reserved), 0);
    big::EncodeHeader(directory.data(), static_cast<std::int32_t>(position), count, directorySize);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const DirEntry& entry = entries[order[k]];
      const std::size_t nameLength = std::strlen(entry.name);
      // The records must fit the reserved space.
      if (at + big::kRecordOverhead + nameLength > directory.size()) {
        messages.Post(MSG_ERROR, text::kHeaderWentWrong);
        return abandon();
      }
      newDirPos[k] = static_cast<std::int32_t>(at);
      big::EncodeRecordNumbers(directory.data() + at, newOffsets[k], entry.size);
      std::memcpy(directory.data() + at + big::kRecordFixedSize, entry.name, nameLength + 1);
      at += big::kRecordOverhead + nameLength;
    }
    // Alignment in front of empty blocks at the end is never written; the
    // length makes it part of the file.
    if (!out.WriteAt(0, directory.data(), directory.size()) || !out.Truncate(position) || !out.Sync()) {
      abandon();
      return IoFailure(false, working);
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
  if (readOnly) {
    messages.Post(MSG_CRITICAL, text::kCantDeleteWorking, archivePath.c_str());
    messages.Post(MSG_INFO, text::kRebuiltCopyKept, archivePath.c_str(), working);
    Close();
    return false;
  }
  if (!PutCopyInPlace(*copy)) {
    if (!file) file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
    messages.Post(MSG_CRITICAL, text::kCantRenameWorking, working, archivePath.c_str());
    Close();
    return false;
  }
  file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
  readOnly = !file;
  if (!file) file = File::Open(archivePath.c_str(), File::Mode::Read);
  if (!file) {
    messages.Post(MSG_CRITICAL, text::kCantReopenForWorking, archivePath.c_str());
    Close();
    return false;
  }
  fileSize = static_cast<std::int32_t>(position);
  try {
    entries.Reorder(order);
  } catch (const std::bad_alloc&) {
    // The rebuilt archive is in place; only the view of it cannot follow.
    messages.Post(MSG_ERROR, text::kNoMemoryToRebuild, archivePath.c_str());
    Close();
    return false;
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    entries.SetBlock(k, newOffsets[k], entries[k].size);
    entries.SetDirPos(k, newDirPos[k]);
  }
  disk.Trust(entries.Size(), static_cast<std::int64_t>(at));
  return true;
}

}  // namespace hoardex
