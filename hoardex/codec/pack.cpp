// Placeholder until the encoder lands.
#include "hoardex/codec/codec.h"
namespace hoardex {
bool Pack(std::uint8_t*&, std::int32_t&) { return false; }
}  // namespace hoardex
