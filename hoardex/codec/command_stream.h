// Writing the command stream of a packed block: shared by both encoders.
// Internal to the codec.
#ifndef HOARDEX_CODEC_COMMAND_STREAM_H
#define HOARDEX_CODEC_COMMAND_STREAM_H

#include <cstdint>
#include <cstring>

namespace hoardex::codec_detail {

inline constexpr std::int64_t kLongestLiteralRun = 112;
inline constexpr std::int64_t kLongestMatch = 1028;

inline std::uint8_t* WriteHeader(std::uint8_t* out, std::int64_t n) {
  *out++ = 0x10;
  *out++ = 0xFB;
  *out++ = static_cast<std::uint8_t>((n >> 16) & 0xFF);
  *out++ = static_cast<std::uint8_t>((n >> 8) & 0xFF);
  *out++ = static_cast<std::uint8_t>(n & 0xFF);
  return out;
}

// Writes literal runs of whole groups of 4 while at least 4 of the bytes
// src[off, end) are pending; returns the new off.
inline std::int64_t FlushLiteralRuns(std::uint8_t*& out, const std::uint8_t* src, std::int64_t off, std::int64_t end) {
  while (end - off >= 4) {
    std::int64_t m = (end - off) & ~std::int64_t{3};
    if (m > kLongestLiteralRun) m = kLongestLiteralRun;
    *out++ = static_cast<std::uint8_t>(0xE0 + (m / 4 - 1));
    std::memcpy(out, src + off, static_cast<std::size_t>(m));
    out += m;
    off += m;
  }
  return off;
}

// Writes a back-reference of `length` bytes from `distance` back, carrying
// the p (0 to 3) literals src[0, p), in the shortest form that holds it. The
// caller keeps length and distance inside the format's bounds: 3 to 10 bytes
// within 1,024, 4 to 67 within 16,384, 5 to 1,028 within 131,072.
inline void WriteMatch(std::uint8_t*& out, std::int64_t length, std::int64_t distance, const std::uint8_t* src,
                       std::int64_t p) {
  const std::int64_t d = distance - 1;
  if (length <= 10 && distance <= 1024) {
    *out++ = static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((length - 3) << 2) | p);
    *out++ = static_cast<std::uint8_t>(d & 0xFF);
  } else if (length <= 67 && distance <= 16384) {
    *out++ = static_cast<std::uint8_t>(0x80 | (length - 4));
    *out++ = static_cast<std::uint8_t>((p << 6) | (d >> 8));
    *out++ = static_cast<std::uint8_t>(d & 0xFF);
  } else {
    const std::int64_t l = length - 5;
    *out++ = static_cast<std::uint8_t>(0xC0 | ((d >> 12) & 0x10) | ((l >> 6) & 0x0C) | p);
    *out++ = static_cast<std::uint8_t>((d >> 8) & 0xFF);
    *out++ = static_cast<std::uint8_t>(d & 0xFF);
    *out++ = static_cast<std::uint8_t>(l & 0xFF);
  }
  for (std::int64_t j = 0; j < p; ++j) *out++ = src[j];
}

// Ends the stream: literal runs for what remains of src[off, n), then the
// stop command with the last 0 to 3 bytes.
inline std::uint8_t* WriteEnd(std::uint8_t* out, const std::uint8_t* src, std::int64_t off, std::int64_t n) {
  off = FlushLiteralRuns(out, src, off, n);
  *out++ = static_cast<std::uint8_t>(0xFC + (n - off));
  for (std::int64_t j = off; j < n; ++j) *out++ = src[j];
  return out;
}

}  // namespace hoardex::codec_detail

#endif
