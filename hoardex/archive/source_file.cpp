/*
 * Reads a whole source file into one buffer and packs it when asked, telling in the result how the
 * read and the packing each went. The read is settled first. The packed bytes then replace the raw
 * ones only where that worked out, so a source whose read is Done has data to store whatever
 * became of the packing.
 */
#include "hoardex/archive/source_file.h"

#include "hoardex/archive/big_format.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

PreparedSource PrepareSource(const char* path, Packing packing, Packer* packer) {
  PreparedSource prepared;
  const platform::File source = platform::File::Open(path, platform::File::Mode::Read);
  if (!source) return prepared;
  const std::int64_t length = source.Length();
  if (length < 0) {
    prepared.read = PreparedSource::Read::Failed;
    return prepared;
  }
  // This comes before the narrowing to 32 bits below, which has no check of its own.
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
  if (packing == Packing::None) return prepared;
  if (prepared.data.size() >= big::kPackingLimit) {
    prepared.pack = PreparedSource::Pack::TooLarge;
    return prepared;
  }
  const auto input = prepared.data.bytes();
  CodecBuffer packed = packing == Packing::Strong ? (packer ? packer->PackStrong(input) : PackBytesStrong(input))
                                                  : (packer ? packer->Pack(input) : PackBytes(input));
  if (!packed) {
    prepared.pack = PreparedSource::Pack::Failed;
    return prepared;
  }
  // Done is set even when the packed form is then dropped for being short, so it does not tell
  // that data holds packed bytes.
  prepared.pack = PreparedSource::Pack::Done;
  // A block shorter than 8 bytes is never read as packed (a 1-byte file
  // packs to 7), so such data is stored as it is.
  if (packed.size() >= big::kPackedProbeSize) prepared.data = std::move(packed);
  return prepared;
}

}  // namespace hoardex
