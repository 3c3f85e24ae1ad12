// The strong encoder on arbitrary input: its block must decode with the plain
// decoder to the input, stay within the longest block the format needs for
// it, and be refused exactly where the greedy encoder refuses. A reused
// Packer must give the same block as a fresh call.
//
// An input starting with 'X' is a recipe for a longer one, as for the
// round-trip target: the rest is repeated X[1] * 4 + 1 times, each copy
// followed by X[2] filler bytes that differ from copy to copy, up to 160,000
// bytes (past the window).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hoardex/codec/codec.h"
#include "tests/codec/reference_codec.h"

namespace {

using hoardex::reference::Bytes;

Bytes Expand(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 'X') return Bytes(data, data + size);
  const std::size_t copies = std::size_t{data[1]} * 4 + 1;
  const std::size_t gap = data[2];
  Bytes out;
  for (std::size_t r = 0; r < copies && out.size() < 160000; ++r) {
    out.insert(out.end(), data + 3, data + size);
    for (std::size_t j = 0; j < gap; ++j) out.push_back(static_cast<std::uint8_t>(r * 31 + j));
  }
  if (out.size() > 160000) out.resize(160000);
  return out;
}

hoardex::Packer& Reused() {
  static hoardex::Packer packer;
  return packer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFF) return 0;
  const Bytes input = Expand(data, size);

  const hoardex::CodecBuffer packed = hoardex::PackBytesStrong(input);
  const bool refused = input.empty() || (input.size() >= 2 && hoardex::IsPacked(input.data()));
  if (refused) {
    if (packed || hoardex::PackBytes(input)) std::abort();
    return 0;
  }
  if (!packed) std::abort();
  if (packed.size() > hoardex::MaxPackedLength(static_cast<std::int64_t>(input.size()))) std::abort();
  const Bytes block(packed.data(), packed.data() + packed.size());
  if (hoardex::reference::Unpack(block) != input) std::abort();

  const hoardex::CodecBuffer again = Reused().PackStrong(input);
  if (!again || again.size() != packed.size() || std::memcmp(again.data(), packed.data(), block.size()) != 0) {
    std::abort();
  }
  return 0;
}
