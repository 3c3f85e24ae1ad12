// Decoder of packed blocks.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hoardex/codec/codec.h"
#include "hoardex/codec/codec_alloc.h"
#include "hoardex/codec/copy.h"

namespace hoardex {

namespace {

using codec_detail::Copy16;
using codec_detail::Copy8;
using codec_detail::CopyBack;

using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Appends `count` bytes from in + ip to out + op; both ranges were checked to
// lie inside their blocks. Where both blocks have room past the range, whole
// words are moved: the extra bytes read lie inside the input, and the extra
// bytes written lie in output that later commands overwrite before the block
// is complete.
inline void CopyLiterals(std::uint8_t* out, std::size_t op, std::size_t outLen, const std::uint8_t* in,
                         std::size_t ip, std::size_t inLen, std::size_t count) {
  if (count <= 4 && outLen - op >= 4 && inLen - ip >= 4) {
    std::memcpy(out + op, in + ip, 4);
  } else if (outLen - op >= count + 15 && inLen - ip >= count + 15) {
    for (std::size_t j = 0; j < count; j += 16) Copy16(out + op + j, in + ip + j);
  } else {
    std::memcpy(out + op, in + ip, count);
  }
}

// Back-reference copy; distance <= op and op + count <= outLen were checked.
inline void CopyMatch(std::uint8_t* out, std::size_t op, std::size_t outLen, std::size_t distance,
                      std::size_t count) {
  if (outLen - op >= count + 16) {
    codec_detail::CopyBackWide(out + op, distance, count);
  } else {
    CopyBack(out + op, distance, count);
  }
}

// Room that the fast loop keeps in both blocks: the largest command with its
// literals (1 + 112 bytes) plus a 16-byte word of overshoot, so that inside
// it neither the command bytes nor the literals need a bounds test.
constexpr std::size_t kFastRoom = 128;

// Runs the command stream of in[0, inLen) into out[0, outLen). True when the
// stream produced exactly outLen bytes without breaking a bound.
bool Decode(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outLen) {
  std::size_t ip = 5;
  std::size_t op = 0;

  // Fast loop, far from both ends. Only the back-reference bounds are tested
  // (they depend on the command, not on the room); the overshooting words
  // land in output that the following commands write again.
  if (inLen >= kFastRoom && outLen >= kFastRoom) {
    const std::size_t ipEnd = inLen - kFastRoom;
    const std::size_t opEnd = outLen - kFastRoom;
    while (ip <= ipEnd && op <= opEnd) {
      const unsigned c0 = in[ip];
      std::size_t literals;
      std::size_t copy;
      std::size_t distance;
      if (c0 < 0x80) [[likely]] {
        // Short back-reference, the most frequent command, done in place:
        // its copy of 3 to 10 bytes fits in one 16-byte word.
        literals = c0 & 0x03;
        copy = ((c0 >> 2) & 0x07) + 3;
        distance = ((c0 & 0x60) << 3) + in[ip + 1] + 1;
        ip += 2;
        std::memcpy(out + op, in + ip, 4);
        ip += literals;
        op += literals;
        if (distance > op) [[unlikely]] return false;
        std::uint8_t* dst = out + op;
        if (distance >= copy) {
          Copy16(dst, dst - distance);
        } else if (distance >= 8) {
          Copy8(dst, dst - distance);
          Copy8(dst + 8, dst + 8 - distance);
        } else {
          codec_detail::CopyBackWide(dst, distance, copy);
        }
        op += copy;
        continue;
      }
      if (c0 < 0xC0) {
        const unsigned c1 = in[ip + 1];
        literals = c1 >> 6;
        copy = (c0 & 0x3F) + 4;
        distance = ((c1 & 0x3F) << 8) + in[ip + 2] + 1;
        ip += 3;
      } else if (c0 < 0xE0) {
        literals = c0 & 0x03;
        copy = ((c0 & 0x0C) << 6) + in[ip + 3] + 5;
        distance = ((c0 & 0x10) << 12) + (std::size_t{in[ip + 1]} << 8) + in[ip + 2] + 1;
        ip += 4;
      } else if (c0 < 0xFC) {
        literals = ((c0 & 0x1F) << 2) + 4;
        ++ip;
        for (std::size_t j = 0; j < literals; j += 16) Copy16(out + op + j, in + ip + j);
        ip += literals;
        op += literals;
        continue;
      } else {
        break;  // the stop command is left to the careful loop
      }
      std::memcpy(out + op, in + ip, 4);
      ip += literals;
      op += literals;
      if (distance > op || copy > outLen - op) [[unlikely]] return false;
      CopyMatch(out, op, outLen, distance, copy);
      op += copy;
    }
  }

  // Careful loop near the ends: every bound is tested.
  while (ip < inLen) {
    const unsigned c0 = in[ip];
    const std::size_t left = inLen - ip;
    std::size_t literals;
    std::size_t copy;
    std::size_t distance;
    if (c0 < 0x80) {
      if (left < 2) return false;
      const unsigned c1 = in[ip + 1];
      literals = c0 & 0x03;
      copy = ((c0 >> 2) & 0x07) + 3;
      distance = ((c0 & 0x60) << 3) + c1 + 1;
      ip += 2;
    } else if (c0 < 0xC0) {
      if (left < 3) return false;
      const unsigned c1 = in[ip + 1];
      const unsigned c2 = in[ip + 2];
      literals = c1 >> 6;
      copy = (c0 & 0x3F) + 4;
      distance = ((c1 & 0x3F) << 8) + c2 + 1;
      ip += 3;
    } else if (c0 < 0xE0) {
      if (left < 4) return false;
      const unsigned c1 = in[ip + 1];
      const unsigned c2 = in[ip + 2];
      const unsigned c3 = in[ip + 3];
      literals = c0 & 0x03;
      copy = ((c0 & 0x0C) << 6) + c3 + 5;
      distance = ((c0 & 0x10) << 12) + (c1 << 8) + c2 + 1;
      ip += 4;
    } else if (c0 < 0xFC) {
      literals = ((c0 & 0x1F) << 2) + 4;
      ++ip;
      if (inLen - ip < literals || outLen - op < literals) return false;
      CopyLiterals(out, op, outLen, in, ip, inLen, literals);
      ip += literals;
      op += literals;
      continue;
    } else {
      // Once the output is complete the stop command's literals are not read.
      if (op < outLen) {
        literals = c0 & 0x03;
        ++ip;
        if (inLen - ip < literals || outLen - op < literals) return false;
        std::memcpy(out + op, in + ip, literals);
        op += literals;
      }
      break;
    }
    if (inLen - ip < literals || outLen - op < literals) return false;
    CopyLiterals(out, op, outLen, in, ip, inLen, literals);
    ip += literals;
    op += literals;
    if (distance > op || outLen - op < copy) return false;
    CopyMatch(out, op, outLen, distance, copy);
    op += copy;
  }
  return op == outLen;
}

}  // namespace

bool IsPacked(const std::uint8_t* data) { return data != nullptr && data[0] == 0x10 && data[1] == 0xFB; }

std::int32_t PackedSize(const std::uint8_t* data) {
  if (!IsPacked(data)) return 0;
  return static_cast<std::int32_t>((std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 8) | data[4]);
}

void CopyBytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
  if (count <= 0 || destination == source) return;
  const auto d = reinterpret_cast<std::uintptr_t>(destination);
  const auto s = reinterpret_cast<std::uintptr_t>(source);
  const auto n = static_cast<std::size_t>(count);
  if (s < d && d - s < n) {
    CopyBack(destination, d - s, n);
  } else {
    // Source above the destination, or no overlap: a forward copy reads every
    // byte before it is overwritten, exactly like a block move.
    std::memmove(destination, source, n);
  }
}

CodecBuffer CodecBuffer::Allocate(std::int32_t size) {
  if (size < 0) return {};
  return {static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size > 0 ? size : 1))), size};
}

bool UnpackInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // The header is five bytes; nothing shorter is read at all.
  if (input.size() < 5) return false;
  const std::int32_t declared = PackedSize(input.data());
  if (declared <= 0 || output.size() != static_cast<std::size_t>(declared)) return false;
  return Decode(input.data(), input.size(), output.data(), output.size());
}

namespace codec_detail {

bool UnpackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc) {
  if (buffer == nullptr || length < 5) return false;
  const std::int32_t declared = PackedSize(buffer);
  if (declared <= 0) return false;
  Block out(static_cast<std::uint8_t*>(alloc.allocate(static_cast<std::size_t>(declared), alloc.context)));
  if (!out) return false;
  if (!UnpackInto({buffer, static_cast<std::size_t>(length)}, {out.get(), static_cast<std::size_t>(declared)})) {
    return false;
  }
  std::free(buffer);
  buffer = out.release();
  length = declared;
  return true;
}

}  // namespace codec_detail

bool Unpack(std::uint8_t*& buffer, std::int32_t& length) {
  return codec_detail::UnpackWith(buffer, length, codec_detail::kMallocAllocator);
}

CodecBuffer UnpackBytes(std::span<const std::uint8_t> input) {
  if (input.size() < 5) return {};
  CodecBuffer out = CodecBuffer::Allocate(PackedSize(input.data()));
  if (!out || out.size() <= 0 || !UnpackInto(input, {out.data(), static_cast<std::size_t>(out.size())})) return {};
  return out;
}

}  // namespace hoardex
