// Decoder on arbitrary input: must agree with the plain decoder, never touch
// memory outside its blocks, and leave the caller's block alone on failure.
// The streamed decoder, reading the block in pieces of its own choosing,
// must agree as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hoardex/codec/codec.h"
#include "tests/codec/reference_codec.h"

namespace {

class Stream final : public hoardex::UnpackStream {
 public:
  Stream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Read(std::uint8_t* into, std::size_t count) override {
    if (count > size_ - at_) std::abort();  // never asks past the block
    std::memcpy(into, data_ + at_, count);
    at_ += count;
    return true;
  }
  bool Write(const std::uint8_t* from, std::size_t count) override {
    out.insert(out.end(), from, from + count);
    return true;
  }
  hoardex::reference::Bytes out;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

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

  if (size >= 5) {
    Stream stream(data, size);
    const hoardex::StreamUnpack streamed =
        hoardex::UnpackStreamed(static_cast<std::int64_t>(size), hoardex::PackedSize(data), stream);
    if ((streamed == hoardex::StreamUnpack::Done) != expected.has_value()) std::abort();
    if (streamed != hoardex::StreamUnpack::Done && streamed != hoardex::StreamUnpack::Damaged) std::abort();
    if (expected.has_value() && stream.out != *expected) std::abort();
  }
  return 0;
}
