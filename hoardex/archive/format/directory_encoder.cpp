/*
 * Collects directory records in memory as they will stand in the file, with file positions derived
 * from the buffer's length. Records must be added before Finish, whose padding would otherwise lie
 * between them. The header can be filled at any point, since its 16 bytes are set aside at
 * construction.
 */
#include "hoardex/archive/format/directory_encoder.h"

#include <cstring>

namespace hoardex {

DirectoryEncoder::DirectoryEncoder(std::int64_t position, bool header) : position_(header ? 0 : position) {
  if (header) bytes_.resize(big::kHeaderSize, 0);
}

void DirectoryEncoder::Reserve(std::int64_t bytes) {
  if (bytes > 0) bytes_.reserve(static_cast<std::size_t>(bytes));
}

std::int64_t DirectoryEncoder::Add(std::int32_t offset, std::int32_t size, const char* name) {
  const std::int64_t at = End();
  // Counts the zero byte: "a.txt" added at 16 takes 8 + 6 bytes, so the next record stands at 30.
  const std::size_t length = std::strlen(name) + 1;
  const std::size_t start = bytes_.size();
  bytes_.resize(start + big::kRecordFixedSize + length);
  big::EncodeRecordNumbers(bytes_.data() + start, offset, size);
  std::memcpy(bytes_.data() + start + big::kRecordFixedSize, name, length);
  return at;
}

bool DirectoryEncoder::Fits(const char* name, std::int64_t limit) const {
  return End() + big::kRecordOverhead + static_cast<std::int64_t>(std::strlen(name)) <= limit;
}

void DirectoryEncoder::SetHeader(std::int32_t archiveSize, std::int32_t entryCount, std::int32_t directorySize) {
  big::EncodeHeader(bytes_.data(), archiveSize, entryCount, directorySize);
}

bool DirectoryEncoder::Finish(std::int64_t padded) {
  // Records ending at 45 just fit a padded end of 48.
  if (End() + big::kDirectoryTrailer > padded) return false;
  bytes_.resize(static_cast<std::size_t>(padded - position_), 0);
  return true;
}

}  // namespace hoardex
