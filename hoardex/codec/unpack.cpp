// Decoder of packed blocks.
#include <algorithm>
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
inline void CopyLiterals(std::uint8_t* out, std::size_t op, std::size_t outLen, const std::uint8_t* in, std::size_t ip,
                         std::size_t inLen, std::size_t count) {
  if (count <= 4 && outLen - op >= 4 && inLen - ip >= 4) {
    std::memcpy(out + op, in + ip, 4);
  } else if (outLen - op >= count + 15 && inLen - ip >= count + 15) {
    for (std::size_t j = 0; j < count; j += 16) Copy16(out + op + j, in + ip + j);
  } else {
    std::memcpy(out + op, in + ip, count);
  }
}

// Back-reference copy; distance <= op and op + count <= outLen were checked.
inline void CopyMatch(std::uint8_t* out, std::size_t op, std::size_t outLen, std::size_t distance, std::size_t count) {
  if (outLen - op >= count + 16) {
    codec_detail::CopyBackWide(out + op, distance, count);
  } else {
    CopyBack(out + op, distance, count);
  }
}

// What the first byte of a command says, so that the fast loop decodes every
// kind with the same few operations instead of branching on the kind.
// Reading c1 to c3 as one number x = c1 << 16 | c2 << 8 | c3:
//   literals = lit + ((c1 >> 6) & litMask)
//   copy     = copyBase + (c3 & copyMask)
//   distance = distBase + ((x >> shift) & distMask)
// A literal run copies nothing (its distance of 16 only passes the test);
// the stop command has size 0.
struct CommandShape {
  std::uint8_t size;
  std::uint8_t lit;
  std::uint8_t litMask;
  std::uint8_t shift;
  std::uint16_t copyBase;
  std::uint16_t copyMask;
  std::uint32_t distBase;
  std::uint32_t distMask;
};

constexpr CommandShape ShapeOf(unsigned c0) {
  if (c0 < 0x80) {
    return {2,
            static_cast<std::uint8_t>(c0 & 0x03),
            0,
            16,
            static_cast<std::uint16_t>(((c0 >> 2) & 0x07) + 3),
            0,
            ((c0 & 0x60) << 3) + 1,
            0xFF};
  }
  if (c0 < 0xC0) return {3, 0, 0x03, 8, static_cast<std::uint16_t>((c0 & 0x3F) + 4), 0, 1, 0x3FFF};
  if (c0 < 0xE0) {
    return {4,
            static_cast<std::uint8_t>(c0 & 0x03),
            0,
            8,
            static_cast<std::uint16_t>(((c0 & 0x0C) << 6) + 5),
            0xFF,
            ((c0 & 0x10) << 12) + 1,
            0xFFFF};
  }
  if (c0 < 0xFC) return {1, static_cast<std::uint8_t>(((c0 & 0x1F) << 2) + 4), 0, 0, 0, 0, 16, 0};
  return {0, 0, 0, 0, 0, 0, 0, 0};
}

struct ShapeTable {
  CommandShape shape[256];
  constexpr ShapeTable() : shape() {
    for (unsigned c = 0; c < 256; ++c) shape[c] = ShapeOf(c);
  }
};

constexpr ShapeTable kShapes;

// Room that the fast loop keeps: in the input the largest command with its
// literals (4 + 112 bytes) and the 16-byte words read past them; in the
// output 112 literals and a 32-byte copy with word overshoot. Inside it
// neither the command bytes nor the literals need a bounds test.
constexpr std::size_t kFastInRoom = 128;
constexpr std::size_t kFastOutRoom = 160;
// Output room before every command while more output follows the buffer:
// the longest a command makes (3 literals and a 1,028-byte copy) with the
// words written past it, so that no command ends beyond the buffer.
constexpr std::size_t kStreamOutRoom = 1031 + 64;

enum class Stop { Complete, Damaged, NeedInput, NeedRoom };

// Runs the command stream of in[ip, inLen) into out[op, outLen), advancing
// ip and op. inFinal: the block ends at inLen; otherwise at least
// kFastInRoom bytes must be there before each command, and NeedInput asks
// for more. outFinal: the declared size ends at outLen; otherwise
// kStreamOutRoom bytes must be free before each command, and NeedRoom asks
// for the output to be taken away. Complete when the stream produced exactly
// the declared size without breaking a bound.
Stop Decode(const std::uint8_t* in, std::size_t inLen, bool inFinal, std::uint8_t* out, std::size_t outLen,
            bool outFinal, std::size_t& ipRef, std::size_t& opRef) {
  std::size_t ip = ipRef;
  std::size_t op = opRef;
  bool fast = false;
  const auto leave = [&](Stop stop) {
    ipRef = ip;
    opRef = op;
    return stop;
  };
  const std::size_t outRoom = outFinal ? kFastOutRoom : kStreamOutRoom;

  for (;;) {
    // Careful loop near the ends, and until 16 bytes are out (a literal
    // run's distance of 16 must pass the fast loop's test).
    while (ip < inLen) {
      if (!inFinal && inLen - ip < kFastInRoom) return leave(Stop::NeedInput);
      if (!outFinal && outLen - op < kStreamOutRoom) return leave(Stop::NeedRoom);
      if (!fast && op >= 16 && inLen - ip >= kFastInRoom && outLen - op >= outRoom) break;
      const unsigned c0 = in[ip];
      const std::size_t left = inLen - ip;
      std::size_t literals;
      std::size_t copy;
      std::size_t distance;
      if (c0 < 0x80) {
        if (left < 2) return Stop::Damaged;
        const unsigned c1 = in[ip + 1];
        literals = c0 & 0x03;
        copy = ((c0 >> 2) & 0x07) + 3;
        distance = ((c0 & 0x60) << 3) + c1 + 1;
        ip += 2;
      } else if (c0 < 0xC0) {
        if (left < 3) return Stop::Damaged;
        const unsigned c1 = in[ip + 1];
        const unsigned c2 = in[ip + 2];
        literals = c1 >> 6;
        copy = (c0 & 0x3F) + 4;
        distance = ((c1 & 0x3F) << 8) + c2 + 1;
        ip += 3;
      } else if (c0 < 0xE0) {
        if (left < 4) return Stop::Damaged;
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
        if (inLen - ip < literals || outLen - op < literals) return Stop::Damaged;
        CopyLiterals(out, op, outLen, in, ip, inLen, literals);
        ip += literals;
        op += literals;
        continue;
      } else {
        // Once the output is complete the stop command's literals are not read.
        if (op < outLen) {
          literals = c0 & 0x03;
          ++ip;
          if (inLen - ip < literals || outLen - op < literals) return Stop::Damaged;
          std::memcpy(out + op, in + ip, literals);
          op += literals;
        }
        return leave(outFinal && op == outLen ? Stop::Complete : Stop::Damaged);
      }
      if (inLen - ip < literals || outLen - op < literals) return Stop::Damaged;
      CopyLiterals(out, op, outLen, in, ip, inLen, literals);
      ip += literals;
      op += literals;
      if (distance > op || outLen - op < copy) return Stop::Damaged;
      CopyMatch(out, op, outLen, distance, copy);
      op += copy;
    }
    if (ip >= inLen) {
      if (!inFinal) return leave(Stop::NeedInput);
      return leave(outFinal && op == outLen ? Stop::Complete : Stop::Damaged);
    }
    if (fast) return leave(Stop::Damaged);  // not reached: the careful loop runs to the end
    fast = true;

    // Fast loop, far from both ends. Only the back-reference bounds are
    // tested (they depend on the command, not on the room); the overshooting
    // words land in output that the following commands write again.
    const std::size_t ipEnd = inLen - kFastInRoom;
    const std::size_t opEnd = outLen - outRoom;
    while (ip <= ipEnd && op <= opEnd) {
      const CommandShape& c = kShapes.shape[in[ip]];
      if (c.size == 0) break;  // the stop command is left to the careful loop
      const std::uint32_t x = (std::uint32_t{in[ip + 1]} << 16) | (std::uint32_t{in[ip + 2]} << 8) | in[ip + 3];
      const std::size_t literals = c.lit + ((x >> 22) & c.litMask);
      const std::size_t copy = c.copyBase + (x & c.copyMask);
      const std::size_t distance = c.distBase + ((x >> c.shift) & c.distMask);
      ip += c.size;
      Copy16(out + op, in + ip);
      if (literals > 16) [[unlikely]] {
        for (std::size_t j = 16; j < literals; j += 16) Copy16(out + op + j, in + ip + j);
      }
      ip += literals;
      op += literals;
      if (distance > op) [[unlikely]] {
        return Stop::Damaged;
      }
      std::uint8_t* const dst = out + op;
      if (copy <= 32 && distance >= 16) [[likely]] {
        // A literal run copies nothing: its words come from the start of
        // the output rather than from the bytes just stored, which the
        // processor could not hand on to the load without a stall.
        const std::uint8_t* const from = copy == 0 ? out : dst - distance;
        Copy16(dst, from);
        Copy16(dst + 16, from + 16);
      } else {
        if (copy > outLen - op) return Stop::Damaged;
        CopyMatch(out, op, outLen, distance, copy);
      }
      op += copy;
    }
  }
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
  return {static_cast<std::uint8_t*>(platform::AllocateLarge(static_cast<std::size_t>(size > 0 ? size : 1))), size};
}

bool UnpackInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // The header is five bytes; nothing shorter is read at all.
  if (input.size() < 5) return false;
  const std::int32_t declared = PackedSize(input.data());
  if (declared <= 0 || output.size() != static_cast<std::size_t>(declared)) return false;
  std::size_t ip = 5;
  std::size_t op = 0;
  return Decode(input.data(), input.size(), true, output.data(), output.size(), true, ip, op) == Stop::Complete;
}

namespace codec_detail {

bool UnpackWith(std::uint8_t*& buffer, std::int32_t& length, const Allocator& alloc) {
  if (buffer == nullptr || length < 5) return false;
  const std::int32_t declared = PackedSize(buffer);
  if (declared <= 0 || declared > MaxUnpackedLength(length)) return false;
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

StreamUnpack UnpackStreamedWith(std::int64_t blockLength, std::int32_t declared, UnpackStream& stream,
                                const Allocator& alloc) {
  // Input in pieces of kInChunk; output in a buffer of the window that
  // back-references reach and kOutChunk new bytes, which go out whenever it
  // fills, the window moving to its start. Both in one block, which the
  // first read and the first output touch as far as they need.
  constexpr std::size_t kWindow = 0x20000;
  constexpr std::size_t kInChunk = std::size_t{256} << 10;
  constexpr std::size_t kOutChunk = std::size_t{1024} << 10;
  static_assert(kInChunk + kWindow + kOutChunk <= kUnpackStreamMemory);
  if (blockLength < 5 || declared <= 0 || declared > MaxUnpackedLength(blockLength)) return StreamUnpack::Damaged;
  const std::size_t inCap = std::min(static_cast<std::size_t>(blockLength), kInChunk);
  const auto total = static_cast<std::size_t>(declared);
  const std::size_t outCap = std::min(total, kWindow + kOutChunk);
  Block buffer(static_cast<std::uint8_t*>(alloc.allocate(inCap + outCap, alloc.context)));
  if (!buffer) return StreamUnpack::NoMemory;
  std::uint8_t* const in = buffer.get();
  std::uint8_t* const out = buffer.get() + inCap;
  // A block that fits is read at once.
  std::size_t inLen = inCap;
  if (!stream.Read(in, inLen)) return StreamUnpack::ReadFailed;
  if (PackedSize(in) != declared) return StreamUnpack::Damaged;

  std::int64_t read = static_cast<std::int64_t>(inLen);
  std::size_t ip = 5;
  std::size_t op = 0;
  std::size_t base = 0;  // output position of out[0]
  std::size_t flushed = 0;
  for (;;) {
    const bool outFinal = total - base <= outCap;
    const std::size_t outLen = outFinal ? total - base : outCap;
    switch (Decode(in, inLen, read == blockLength, out, outLen, outFinal, ip, op)) {
      case Stop::Complete:
        return stream.Write(out + flushed, op - flushed) ? StreamUnpack::Done : StreamUnpack::WriteFailed;
      case Stop::Damaged:
        return StreamUnpack::Damaged;
      case Stop::NeedInput: {
        std::memmove(in, in + ip, inLen - ip);
        inLen -= ip;
        ip = 0;
        const auto more = static_cast<std::size_t>(std::min<std::int64_t>(inCap - inLen, blockLength - read));
        if (!stream.Read(in + inLen, more)) return StreamUnpack::ReadFailed;
        inLen += more;
        read += static_cast<std::int64_t>(more);
        break;
      }
      case Stop::NeedRoom:
        if (!stream.Write(out + flushed, op - flushed)) return StreamUnpack::WriteFailed;
        std::memmove(out, out + op - kWindow, kWindow);
        base += op - kWindow;
        op = kWindow;
        flushed = kWindow;
        break;
    }
  }
}

}  // namespace codec_detail

StreamUnpack UnpackStreamed(std::int64_t blockLength, std::int32_t declared, UnpackStream& stream) {
  return codec_detail::UnpackStreamedWith(blockLength, declared, stream, codec_detail::kMallocAllocator);
}

bool Unpack(std::uint8_t*& buffer, std::int32_t& length) {
  return codec_detail::UnpackWith(buffer, length, codec_detail::kMallocAllocator);
}

CodecBuffer UnpackBytes(std::span<const std::uint8_t> input) {
  if (input.size() < 5 || PackedSize(input.data()) > MaxUnpackedLength(static_cast<std::int64_t>(input.size()))) {
    return {};
  }
  CodecBuffer out = CodecBuffer::Allocate(PackedSize(input.data()));
  if (!out || out.size() <= 0 || !UnpackInto(input, {out.data(), static_cast<std::size_t>(out.size())})) return {};
  return out;
}

}  // namespace hoardex
