// Rebuild: a compact, name-sorted, 16-byte aligned copy of the open archive
// that takes the archive's place in one atomic step.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "hoardex/archive/coffer.h"
#include "hoardex/archive/name_order.h"
#include "hoardex/messages/texts.h"
#include "hoardex/paths/paths.h"

namespace hoardex {

namespace {

using platform::File;

// Blocks are streamed through at most this much memory, whatever their size.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// Copies size bytes at offset of from to the same length at position of to,
// through buffer. On failure readFailed tells which side failed.
bool CopyRange(const File& from, std::int64_t offset, std::int64_t size, File& to, std::int64_t position,
               std::vector<std::uint8_t>& buffer, bool& readFailed) {
  while (size > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(buffer.size())));
    readFailed = true;
    if (!from.ReadAt(offset, buffer.data(), count)) return false;
    readFailed = false;
    if (!to.WriteAt(position, buffer.data(), count)) return false;
    offset += static_cast<std::int64_t>(count);
    position += static_cast<std::int64_t>(count);
    size -= static_cast<std::int64_t>(count);
  }
  return true;
}

}  // namespace

File Coffer::CreateWorkingCopy(std::string& target, std::string& working) {
  // Through a link, the file it names is replaced and the link stays.
  target = platform::ResolveLinks(archivePath.c_str());
  std::string name = target;
  if (!MakeWorkingName(name)) {
    messages.Post(MSG_ERROR, text::kNoWorkingName);
    return File();
  }
  working = name;
  // Exclusive: a name probed free a moment ago may have been taken since.
  File copy = File::Open(name.c_str(), File::Mode::CreateNew);
  if (!copy) messages.Post(MSG_ERROR, text::kCantCreateWorking, name.c_str());
  return copy;
}

File Coffer::LockBeforeReplacing(const char* copy) {
  // Other runs wait on the lock of the file being replaced, and see that it
  // was replaced once they get it: the new file is locked before it appears.
  // A packed archive's lock is on the packed file, which stays.
  File newLock;
  if (!working) {
    newLock = File::Open(copy, File::Mode::Read);
    newLock.TakeLock(File::Lock::Exclusive, false);
  }
  return newLock;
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

  std::string target, workingName;
  File out = CreateWorkingCopy(target, workingName);
  if (!out) return false;
  const char* working = workingName.c_str();
  auto abandon = [&]() {
    out.Close();
    platform::RemoveFile(working);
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

    std::int64_t total = 0, largest = 1;
    for (std::size_t k = 0; k < order.size(); ++k) {
      total += entries[k].size;
      largest = std::max<std::int64_t>(largest, entries[k].size);
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(largest, kCopyChunk)));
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
      if (!CopyRange(file, entry.offset, entry.size, out, aligned, buffer, readFailed)) {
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
  if (!out.Close()) {
    platform::RemoveFile(working);
    return IoFailure(false, working);
  }

  // The archive is never deleted first: the rebuilt copy replaces it in one
  // atomic rename, so a failure leaves it whole and still open. A
  // write-protected archive counts as one that cannot be deleted, as it
  // would on Windows.
  if (readOnly) {
    messages.Post(MSG_CRITICAL, text::kCantDeleteWorking, archivePath.c_str());
    messages.Post(MSG_INFO, text::kRebuiltCopyKept, archivePath.c_str(), working);
    Close();
    return false;
  }
  File newLock = LockBeforeReplacing(working);
  if (!platform::kReplacesOpenFiles) {
    file.Close();
    if (newLock) lock.Close();
  }
  if (!platform::ReplaceFile(working, target.c_str())) {
    if (!file) file = File::Open(archivePath.c_str(), File::Mode::ReadWrite);
    messages.Post(MSG_CRITICAL, text::kCantRenameWorking, working, archivePath.c_str());
    Close();
    return false;
  }
  if (newLock) lock = std::move(newLock);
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
