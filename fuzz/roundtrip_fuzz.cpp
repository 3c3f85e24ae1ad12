// Pack then Unpack on arbitrary input: the block must be the one the plain
// greedy encoder writes, also when a reused Packer writes it, and must
// decode to the input.
//
// An input starting with 'X' is a recipe for a longer one, so that the
// search also meets distances and repeats beyond the fuzzer's input sizes:
// the rest of the input is repeated X[1] * 4 + 1 times, each copy followed by
// X[2] filler bytes that differ from copy to copy, up to 160,000 bytes (past the window).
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFF) return 0;
  const Bytes input = Expand(data, size);
  const auto n = static_cast<std::int32_t>(input.size());

  auto* block = static_cast<std::uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
  if (block == nullptr) return 0;
  if (!input.empty()) std::memcpy(block, input.data(), input.size());
  std::uint8_t* buffer = block;
  std::int32_t length = n;

  if (n == 0 || (n >= 2 && hoardex::IsPacked(block))) {
    // Refused: the caller's block stays as it was.
    if (hoardex::Pack(buffer, length)) std::abort();
    if (buffer != block || length != n) std::abort();
    if (n > 0 && std::memcmp(buffer, input.data(), input.size()) != 0) std::abort();
    std::free(buffer);
    return 0;
  }

  if (!hoardex::Pack(buffer, length)) std::abort();
  const Bytes expected = hoardex::reference::Pack(input);
  if (static_cast<std::size_t>(length) != expected.size()) std::abort();
  if (std::memcmp(buffer, expected.data(), expected.size()) != 0) std::abort();
  if (length > hoardex::MaxPackedLength(n)) std::abort();

  // A Packer kept across inputs, as a worker thread keeps one: tables left
  // by earlier inputs must not change the block.
  static hoardex::Packer reused;
  const hoardex::CodecBuffer again = reused.Pack(input);
  if (!again || static_cast<std::size_t>(again.size()) != expected.size() ||
      std::memcmp(again.data(), expected.data(), expected.size()) != 0) {
    std::abort();
  }

  if (!hoardex::Unpack(buffer, length)) std::abort();
  if (length != n || std::memcmp(buffer, input.data(), input.size()) != 0) std::abort();
  std::free(buffer);
  return 0;
}
