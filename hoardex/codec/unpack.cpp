// Placeholder until the decoder lands.
#include "hoardex/codec/codec.h"
namespace hoardex {
bool IsPacked(const std::uint8_t* data) { return data != nullptr && data[0] == 0x10 && data[1] == 0xFB; }
std::int32_t PackedSize(const std::uint8_t* data) {
  return IsPacked(data) ? (std::int32_t{data[2]} << 16) | (std::int32_t{data[3]} << 8) | data[4] : 0;
}
void CopyBytes(std::uint8_t* d, const std::uint8_t* s, std::int32_t n) { for (std::int32_t i = 0; i < n; ++i) d[i] = s[i]; }
bool Unpack(std::uint8_t*&, std::int32_t&) { return false; }
}  // namespace hoardex
