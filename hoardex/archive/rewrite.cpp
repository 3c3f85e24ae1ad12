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

// Zeroes [begin, end) except the bytes inside any block of `keep`'s records.
bool ZeroUnshared(std::FILE* file, std::int64_t begin, std::int64_t end, const std::vector<DirEntry>& entries,
                  const std::vector<char>& moved) {
  std::vector<std::pair<std::int64_t, std::int64_t>> kept;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const DirEntry& other = entries[j];
    if (moved[j] || other.size <= 0) continue;
    const std::int64_t lo = std::max<std::int64_t>(begin, other.offset);
    const std::int64_t hi = std::min<std::int64_t>(end, std::int64_t{other.offset} + other.size);
    if (lo < hi) kept.emplace_back(lo, hi);
  }
  std::sort(kept.begin(), kept.end());
  std::int64_t cursor = begin;
  for (const auto& [lo, hi] : kept) {
    if (lo > cursor && !(io::SeekTo(file, cursor) && io::WriteZeros(file, lo - cursor))) return false;
    cursor = std::max(cursor, hi);
  }
  if (cursor < end && !(io::SeekTo(file, cursor) && io::WriteZeros(file, end - cursor))) return false;
  return true;
}

}  // namespace

std::int32_t Coffer::DirectorySize() const {
  std::int64_t size = big::kHeaderSize + big::kDirectoryTrailer;
  for (std::int32_t i = 0; i < EntryCount(); ++i) {
    size += big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(entries[static_cast<std::size_t>(i)].name));
  }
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
    const std::int64_t end = io::SeekEnd(file);
    std::uint8_t header[big::kHeaderSize];
    big::EncodeHeader(header, static_cast<std::int32_t>(end), 0, big::kHeaderSize);
    if (end < 0 || !io::WriteAt(file, 0, header, sizeof header) || !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    return true;
  }

  const std::int64_t directorySize = DirectorySize();
  const std::int64_t padded = big::PadTo16(directorySize);

  // Moved blocks go to positions at or after fileSize; a file that does not
  // reach past the padded directory is first extended so they land beyond it.
  const std::int64_t actualEnd = io::SeekEnd(file);
  if (actualEnd < 0) {
    IoFailure(true, path);
    return FailRewrite();
  }
  if (actualEnd <= padded) {
    if (!io::WriteZeros(file, padded + 1 - actualEnd) || !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    fileSize = static_cast<std::int32_t>(padded + 1);
  }

  std::int64_t lowest;
  std::vector<char> moved(entries.size(), 0);
  for (;;) {
    lowest = fileSize;
    std::size_t found = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].offset < lowest) {
        lowest = entries[i].offset;
        found = i;
      }
    }
    if (lowest > padded) break;

    const DirEntry block = entries[found];
    const std::int64_t newOffset = io::SeekEnd(file);
    if (newOffset < 0 || newOffset + block.size > kMaxFileLength) {
      messages.Post(MSG_ERROR, "%s can't grow beyond 2 GB", path);
      return FailRewrite();
    }
    if (block.size == 0) {
      entries[found].offset = static_cast<std::int32_t>(newOffset);
      continue;
    }
    // Records that share this exact block move with it, so the copy is made
    // once and none of them is left pointing at zeroed bytes.
    std::fill(moved.begin(), moved.end(), 0);
    for (std::size_t j = 0; j < entries.size(); ++j) {
      moved[j] = entries[j].offset == block.offset && entries[j].size == block.size;
    }
    std::vector<std::uint8_t> bytes;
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
    // The copy must be on disk before its old place is cleared.
    if (!io::WriteAt(file, newOffset, bytes.data(), bytes.size()) || !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (moved[j]) entries[j].offset = static_cast<std::int32_t>(newOffset);
    }
    if (!ZeroUnshared(file, block.offset, std::int64_t{block.offset} + block.size, entries, moved) ||
        !io::Flush(file)) {
      IoFailure(false, path);
      return FailRewrite();
    }
  }

  const std::int64_t end = io::SeekEnd(file);
  if (end < 0) {
    IoFailure(true, path);
    return FailRewrite();
  }
  fileSize = static_cast<std::int32_t>(end);

  std::vector<std::uint8_t> directory;
  try {
    directory.resize(static_cast<std::size_t>(padded), 0);
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, "Not enough memory to rewrite the directory of %s", path);
    return FailRewrite();
  }
  big::EncodeHeader(directory.data(), fileSize, EntryCount(), static_cast<std::int32_t>(directorySize));
  std::size_t position = big::kHeaderSize;
  for (DirEntry& entry : entries) {
    const std::size_t nameLength = std::strlen(entry.name) + 1;
    if (position + big::kRecordFixedSize + nameLength > directory.size()) return FailRewrite();
    entry.dirPos = static_cast<std::int32_t>(position);
    big::WriteBE32(&directory[position], entry.offset);
    big::WriteBE32(&directory[position + 4], entry.size);
    std::memcpy(&directory[position + big::kRecordFixedSize], entry.name, nameLength);
    position += big::kRecordFixedSize + nameLength;
  }
  position += big::kDirectoryTrailer;
  if (static_cast<std::int64_t>(position) > directorySize || padded > lowest) return FailRewrite();
  if (!io::WriteAt(file, 0, directory.data(), directory.size()) || !io::Flush(file)) {
    IoFailure(false, path);
    return FailRewrite();
  }
  return true;
}

}  // namespace hoardex
