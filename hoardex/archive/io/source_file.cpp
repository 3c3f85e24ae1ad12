#include "hoardex/archive/io/source_file.h"

#include "hoardex/archive/format/big_format.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

PreparedSource PackAsAsked(PreparedSource&& prepared, Packing packing, Packer* packer);

// The whole file when it still has knownSize bytes: one more is asked for,
// so a file that grew is told from one that did not.
bool ReadKnownSize(const platform::File& source, std::int64_t knownSize, PreparedSource& prepared) {
  if (knownSize < 0 || knownSize >= big::kMaxFileLength) return false;
  CodecBuffer buffer = CodecBuffer::Allocate(static_cast<std::int32_t>(knownSize + 1));
  if (!buffer) return false;
  const std::int64_t got = source.ReadSomeAt(0, buffer.data(), static_cast<std::size_t>(knownSize + 1));
  if (got != knownSize) return false;
  prepared.data = CodecBuffer(buffer.release(), static_cast<std::int32_t>(knownSize));
  prepared.read = PreparedSource::Read::Done;
  return true;
}

}  // namespace

PreparedSource PrepareSource(const char* path, Packing packing, Packer* packer, std::int64_t knownSize) {
  PreparedSource prepared;
  const platform::File source = platform::File::Open(path, platform::File::Mode::Read);
  if (!source) {
    prepared.why = platform::LastErrorText();
    return prepared;
  }
  if (ReadKnownSize(source, knownSize, prepared)) return PackAsAsked(std::move(prepared), packing, packer);
  const std::int64_t length = source.Length();
  if (length < 0) {
    prepared.read = PreparedSource::Read::Failed;
    return prepared;
  }
  if (length > big::kMaxFileLength) {
    prepared.read = PreparedSource::Read::TooLarge;
    return prepared;
  }
  prepared.data = CodecBuffer::Allocate(static_cast<std::int32_t>(length));
  if (!prepared.data) {
    prepared.read = PreparedSource::Read::NoMemory;
    return prepared;
  }
  if (!source.ReadAt(0, prepared.data.data(), static_cast<std::size_t>(length))) {
    prepared.read = PreparedSource::Read::Failed;
    prepared.data = {};
    return prepared;
  }
  prepared.read = PreparedSource::Read::Done;
  return PackAsAsked(std::move(prepared), packing, packer);
}

namespace {

// Packs the bytes read, as asked.
PreparedSource PackAsAsked(PreparedSource&& prepared, Packing packing, Packer* packer) {
  if (packing == Packing::None) return std::move(prepared);
  if (prepared.data.size() >= big::kPackingLimit) {
    prepared.pack = PreparedSource::Pack::TooLarge;
    return std::move(prepared);
  }
  const auto input = prepared.data.bytes();
  CodecBuffer packed = packing == Packing::Strong ? (packer ? packer->PackStrong(input) : PackBytesStrong(input))
                                                  : (packer ? packer->Pack(input) : PackBytes(input));
  if (!packed) {
    prepared.pack = PreparedSource::Pack::Failed;
    return std::move(prepared);
  }
  prepared.pack = PreparedSource::Pack::Done;
  // A block shorter than 8 bytes is never read as packed (a 1-byte file
  // packs to 7), so such data is stored as it is.
  if (packed.size() >= big::kPackedProbeSize) prepared.data = std::move(packed);
  return std::move(prepared);
}

}  // namespace

}  // namespace hoardex
