// The directory rewrite: header and records from the in-memory list, after
// moving every block that lies in the way of the grown directory to the end
// of the file.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/coffer.h"
#include "hoardex/archive/file_io.h"

namespace hoardex {

namespace {

constexpr std::int64_t kMaxFileLength = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::int32_t Coffer::DirectorySize() const {
  const std::int64_t size = big::kHeaderSize + big::kDirectoryTrailer + (IsOpen() ? recordBytes : 0);
  return static_cast<std::int32_t>(std::min(size, kMaxFileLength));
}

bool Coffer::FailRewrite() {
  messages.Post(MSG_CRITICAL, "Fatal error while updating the fileheader of %s", archivePath.c_str());
  rewriteFailed = true;
  Close();
  return false;
}

bool Coffer::UpdateHeader() {
  if (file == nullptr || readOnly) return false;
  const char* path = archivePath.c_str();

  if (entries.empty()) {
    const std::int64_t end = io::Length(file);
    std::uint8_t header[big::kHeaderSize];
    big::EncodeHeader(header, static_cast<std::int32_t>(end), 0, big::kHeaderSize);
    if (end < 0 || !io::WriteAt(file, 0, header, sizeof header) || !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    MarkDirectoryOnDisk(big::kHeaderSize);
    return true;
  }

  const std::int64_t directorySize = DirectorySize();
  const std::int64_t padded = big::PadTo16(directorySize);

  // Moved blocks go to positions at or after fileSize; a file that does not
  // reach past the padded directory is first extended so they land beyond it.
  const std::int64_t actualEnd = io::Length(file);
  if (actualEnd < 0) {
    IoFailure(true, path);
    return FailRewrite();
  }
  if (actualEnd <= padded) {
    NoteWrite(actualEnd, padded + 1);
    if (!PrepareToGrow() || !io::SeekTo(file, actualEnd) || !io::WriteZeros(file, padded + 1 - actualEnd) ||
        !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    fileSize = static_cast<std::int32_t>(padded + 1);
  }

  // Lowest block first, while one starts at or before the padded end.
  std::int64_t lowest = fileSize;
  std::size_t found = 0;
  std::vector<std::size_t> group;
  std::vector<std::uint8_t> bytes;
  // Old places of moved blocks; cleared only once the directory points at
  // the copies, so a run killed at any moment leaves every record pointing
  // at whole data.
  std::vector<std::pair<std::int64_t, std::int64_t>> vacated;
  while (Blocks().Lowest(fileSize, found) && entries[found].offset <= padded) {
    const DirEntry block = entries[found];
    const std::int64_t newOffset = io::Length(file);
    if (newOffset < 0 || newOffset + block.size > kMaxFileLength) {
      messages.Post(MSG_ERROR, "%s can't grow beyond 2 GB", path);
      return FailRewrite();
    }
    if (block.size == 0) {
      SetBlock(found, static_cast<std::int32_t>(newOffset), 0);
      continue;
    }
    // Records that share this exact block move with it, so the copy is made
    // once and none of them is left pointing at zeroed bytes.
    group.clear();
    Blocks().ForEachAt(block.offset, [&](std::size_t j) {
      if (entries[j].size == block.size) group.push_back(j);
    });
    try {
      bytes.resize(static_cast<std::size_t>(block.size));
    } catch (const std::bad_alloc&) {
      messages.Post(MSG_ERROR, "Not enough memory to move %s in %s", block.name, path);
      return FailRewrite();
    }
    if (!io::ReadAt(file, block.offset, bytes.data(), bytes.size())) {
      IoFailure(true, path);
      return FailRewrite();
    }
    if (!PrepareToGrow()) {
      IoFailure(false, path);
      return FailRewrite();
    }
    // The copy must be on disk before its old place is cleared.
    if (!io::WriteAt(file, newOffset, bytes.data(), bytes.size()) || !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    for (const std::size_t j : group) SetBlock(j, static_cast<std::int32_t>(newOffset), block.size);
    vacated.emplace_back(block.offset, std::int64_t{block.offset} + block.size);
  }
  if (Blocks().Lowest(fileSize, found)) lowest = entries[found].offset;

  const std::int64_t end = io::Length(file);
  if (end < 0) {
    IoFailure(true, path);
    return FailRewrite();
  }
  fileSize = static_cast<std::int32_t>(end);

  // Only what differs from the records already on disk is written: the
  // header, the patched records, the records behind them, the closing zeros
  // and the padding. The result is the full rewrite, byte for byte.
  diskRecords = std::min(diskRecords, entries.size());
  std::int64_t position = diskRecordsEnd;
  std::vector<std::uint8_t> tail;
  try {
    tail.reserve(static_cast<std::size_t>(std::max<std::int64_t>(padded - position, 0)));
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, "Not enough memory to rewrite the directory of %s", path);
    return FailRewrite();
  }
  for (std::size_t i = diskRecords; i < entries.size(); ++i) {
    DirEntry& entry = entries[i];
    const std::size_t nameLength = std::strlen(entry.name) + 1;
    if (position + big::kRecordFixedSize + static_cast<std::int64_t>(nameLength) > padded) return FailRewrite();
    entry.dirPos = static_cast<std::int32_t>(position);
    std::uint8_t record[big::kRecordFixedSize];
    big::EncodeRecordNumbers(record, entry.offset, entry.size);
    tail.insert(tail.end(), record, record + sizeof record);
    tail.insert(tail.end(), entry.name, entry.name + nameLength);
    position += big::kRecordFixedSize + static_cast<std::int64_t>(nameLength);
  }
  const std::int64_t recordsEnd = position;
  position += big::kDirectoryTrailer;
  if (position > directorySize || padded > lowest) return FailRewrite();
  tail.resize(static_cast<std::size_t>(padded - diskRecordsEnd), 0);

  // Records first, the header that makes them count last.
  bool written = true;
  for (const std::size_t i : staleRecords) {
    if (i >= diskRecords) continue;
    std::uint8_t record[big::kRecordFixedSize];
    big::EncodeRecordNumbers(record, entries[i].offset, entries[i].size);
    written = written && io::WriteAt(file, entries[i].dirPos, record, sizeof record);
  }
  written = written && io::WriteAt(file, diskRecordsEnd, tail.data(), tail.size()) && io::Flush(file);
  std::uint8_t header[big::kHeaderSize];
  big::EncodeHeader(header, fileSize, EntryCount(), static_cast<std::int32_t>(directorySize));
  written = written && io::WriteAt(file, 0, header, sizeof header) && io::Flush(file);
  if (!written) {
    IoFailure(false, path);
    return FailRewrite();
  }

  // Zero what moved blocks left behind past the directory, except bytes that
  // blocks still in place hold. The directory has overwritten the rest.
  for (const auto& [from, to] : vacated) {
    const std::int64_t begin = std::max(from, padded), end = to;
    if (begin >= end) continue;
    std::vector<std::pair<std::int64_t, std::int64_t>> kept;
    Blocks().ForEachOverlap(begin, end, [&](std::int64_t lo, std::int64_t hi) { kept.emplace_back(lo, hi); });
    std::sort(kept.begin(), kept.end());
    std::int64_t cursor = begin;
    for (const auto& [lo, hi] : kept) {
      if (lo > cursor) written = written && io::SeekTo(file, cursor) && io::WriteZeros(file, lo - cursor);
      cursor = std::max(cursor, hi);
    }
    if (cursor < end) written = written && io::SeekTo(file, cursor) && io::WriteZeros(file, end - cursor);
  }
  if (!written || !io::Flush(file)) {
    IoFailure(false, path);
    return FailRewrite();
  }
  MarkDirectoryOnDisk(recordsEnd);
  return true;
}

}  // namespace hoardex
