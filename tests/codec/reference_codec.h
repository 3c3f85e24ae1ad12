// Plain forms of the greedy encoder and of the decoder, written step by step
// for clarity, not speed. Test-only: the fast codec must agree with them on
// every input.
#ifndef TESTS_CODEC_REFERENCE_CODEC_H
#define TESTS_CODEC_REFERENCE_CODEC_H

#include <cstdint>
#include <optional>
#include <vector>

namespace hoardex::reference {

using Bytes = std::vector<std::uint8_t>;

// The packed block of a non-empty input of at most 16,777,215 bytes.
Bytes Pack(const Bytes& input);

// The unpacked bytes of a block, or nothing when the block does not decode.
std::optional<Bytes> Unpack(const Bytes& block);

}  // namespace hoardex::reference

#endif
