// Rebuild: a compact, name-sorted, 16-byte aligned copy of the open archive
// that takes the archive's place in one atomic step.
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/coffer.h"
#include "hoardex/archive/file_io.h"
#include "hoardex/archive/name_order.h"
#include "hoardex/paths/paths.h"
#include "hoardex/paths/platform.h"

namespace hoardex {

namespace {

// Blocks are streamed through this much memory, whatever their size.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

bool CopyRange(std::FILE* from, std::int64_t offset, std::int64_t size, std::FILE* to, std::uint8_t* buffer,
               bool& readFailed) {
  readFailed = true;
  if (!io::SeekTo(from, offset)) return false;
  while (size > 0) {
    const std::size_t count = size < static_cast<std::int64_t>(kCopyChunk) ? static_cast<std::size_t>(size) : kCopyChunk;
    readFailed = true;
    if (!io::ReadExact(from, buffer, count)) return false;
    readFailed = false;
    if (!io::WriteExact(to, buffer, count)) return false;
    size -= static_cast<std::int64_t>(count);
  }
  readFailed = false;
  return true;
}

}  // namespace

std::vector<std::size_t> SelectionSortOrder(const std::vector<DirEntry>& entries) {
  // Simulates the selection sort exactly: at each step the smallest name
  // among the positions not yet fixed, the earliest such position on ties,
  // is exchanged with the current position. The set yields that minimum in
  // O(log n), so equal names end up in the order the exchanges leave them.
  struct Slot {
    const char* name;
    std::size_t position;
  };
  struct Before {
    bool operator()(const Slot& a, const Slot& b) const {
      const int order = CompareNames(a.name, b.name);
      return order != 0 ? order < 0 : a.position < b.position;
    }
  };
  const std::size_t n = entries.size();
  std::vector<std::size_t> at(n);  // at[position] = index of the entry there
  std::set<Slot, Before> pending;
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = i;
    pending.insert({entries[i].name, i});
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Slot smallest = *pending.begin();
    pending.erase(pending.begin());
    if (smallest.position != i) {
      // The entry at i moves to where the smallest one was.
      pending.erase({entries[at[i]].name, i});
      pending.insert({entries[at[i]].name, smallest.position});
      std::swap(at[i], at[smallest.position]);
    }
  }
  return at;
}

bool Coffer::Rebuild() {
  if (!RequireOpen()) return false;
  const std::int32_t directorySize = DirectorySize();
  const std::int64_t reserved = big::PadTo16(directorySize);
  const std::int32_t count = EntryCount();

  char working[kPathBufferSize] = {};
  if (archivePath.size() > static_cast<std::size_t>(kMaxPathLength) ||
      (std::memcpy(working, archivePath.c_str(), archivePath.size() + 1), !MakeWorkingName(working))) {
    messages.Post(MSG_ERROR, "Error while creating a temporary filename");
    return false;
  }
  // Exclusive: a name probed free a moment ago may have been taken since.
  std::FILE* out = platform::CreateExclusive(working, "wb");
  if (out == nullptr) {
    messages.Post(MSG_ERROR, "Error while opening temporary file %s", working);
    return false;
  }
  auto abandon = [&]() {
    std::fclose(out);
    std::remove(working);
    return false;
  };

  if (!io::WriteZeros(out, reserved)) {
    abandon();
    return IoFailure(false, working);
  }

  // The new table order as indexes: the entries themselves are only put in
  // that order once the new file has taken the archive's place.
  const std::vector<std::size_t> order = SelectionSortOrder(entries);
  std::vector<std::int32_t> newOffsets(order.size());
  std::vector<std::int32_t> newDirPos(order.size());

  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kCopyChunk]);
  std::int64_t position = reserved;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const DirEntry& entry = entries[order[k]];
    const std::int64_t aligned = big::PadTo16(position);
    // Alignment can make a compact archive a little longer than before.
    if (aligned + std::int64_t{entry.size} > INT32_MAX) {
      abandon();
      messages.Post(MSG_ERROR, "%s can't grow beyond 2 GB", archivePath.c_str());
      return false;
    }
    bool readFailed = false;
    if (!io::WriteZeros(out, aligned - position) ||
        !CopyRange(file, entry.offset, entry.size, out, buffer.get(), readFailed)) {
      abandon();
      return IoFailure(readFailed, readFailed ? archivePath.c_str() : working);
    }
    newOffsets[k] = static_cast<std::int32_t>(aligned);
    position = aligned + entry.size;
  }
  buffer.reset();

  std::vector<std::uint8_t> directory(static_cast<std::size_t>(reserved), 0);
  big::EncodeHeader(directory.data(), static_cast<std::int32_t>(position), count, directorySize);
  std::size_t at = big::kHeaderSize;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const DirEntry& entry = entries[order[k]];
    const std::size_t nameLength = std::strlen(entry.name);
    // Step 10's check: the records must fit the reserved space.
    if (at + big::kRecordOverhead + nameLength > directory.size()) {
      messages.Post(MSG_ERROR, "Something when wrong while writing new header");
      return abandon();
    }
    newDirPos[k] = static_cast<std::int32_t>(at);
    big::EncodeRecordNumbers(directory.data() + at, newOffsets[k], entry.size);
    std::memcpy(directory.data() + at + big::kRecordFixedSize, entry.name, nameLength + 1);
    at += big::kRecordOverhead + nameLength;
  }
  if (!io::WriteAt(out, 0, directory.data(), directory.size()) || !platform::SyncFile(out)) {
    abandon();
    return IoFailure(false, working);
  }
  if (std::fclose(out) != 0) {
    std::remove(working);
    return IoFailure(false, working);
  }

  // The archive is never deleted first: the rebuilt copy replaces it in one
  // atomic rename, so a failure leaves it whole and still open. A
  // write-protected archive counts as one that cannot be deleted, as it
  // would on Windows.
  if (readOnly) {
    messages.Post(MSG_CRITICAL, "Can't delete working file %s", archivePath.c_str());
    Close();
    return false;
  }
#ifdef _WIN32
  // Windows replaces no file that is still open.
  std::fclose(file);
  file = nullptr;
#endif
  if (!platform::ReplaceFile(working, archivePath.c_str())) {
#ifdef _WIN32
    file = io::OpenStream(archivePath.c_str(), "r+b");
#endif
    messages.Post(MSG_CRITICAL, "Can't rename temporary file %s to %s", working, archivePath.c_str());
    Close();
    return false;
  }
  if (file != nullptr) std::fclose(file);
  file = io::OpenStream(archivePath.c_str(), "r+b");
  readOnly = false;
  if (file == nullptr) {
    file = io::OpenStream(archivePath.c_str(), "rb");
    readOnly = true;
  }
  if (file == nullptr) {
    messages.Post(MSG_CRITICAL, "Can't reopen %s for working", archivePath.c_str());
    Close();
    return false;
  }
  fileSize = static_cast<std::int32_t>(position);
  // Put the entries in the new order in place: position k takes the entry
  // that was at order[k], one cycle of the permutation at a time.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    const DirEntry first = entries[start];
    std::size_t k = start;
    while (order[k] != start) {
      entries[k] = entries[order[k]];
      placed[k] = true;
      k = order[k];
    }
    entries[k] = first;
    placed[k] = true;
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    entries[k].offset = newOffsets[k];
    entries[k].dirPos = newDirPos[k];
  }
  IndexEntries(static_cast<std::int64_t>(at));
  return true;
}

}  // namespace hoardex
