// Decoder on arbitrary input: must agree with the plain decoder, never touch
// memory outside its blocks, and leave the caller's block alone on failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/reference_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const hoardex::reference::Bytes input(data, data + size);
  const auto expected = hoardex::reference::Unpack(input);

  // An exact-size block, so that any read past its end is caught.
  auto* block = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (block == nullptr) return 0;
  if (size > 0) std::memcpy(block, data, size);
  std::uint8_t* buffer = block;
  auto length = static_cast<std::int32_t>(size);

  const bool ok = hoardex::Unpack(buffer, length);
  if (ok != expected.has_value()) std::abort();
  if (ok) {
    if (static_cast<std::size_t>(length) != expected->size()) std::abort();
    if (std::memcmp(buffer, expected->data(), expected->size()) != 0) std::abort();
  } else {
    if (buffer != block || length != static_cast<std::int32_t>(size)) std::abort();
    if (size > 0 && std::memcmp(buffer, data, size) != 0) std::abort();
  }
  std::free(buffer);
  return 0;
}
