// Copy helpers shared by the decoder and the encoder. Internal to the codec.
#ifndef HOARDEX_CODEC_COPY_H
#define HOARDEX_CODEC_COPY_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hoardex::codec_detail {

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Copy8(std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, 8); }

inline void Copy16(std::uint8_t* d, const std::uint8_t* s) {
  std::uint8_t t[16];
  std::memcpy(t, s, 16);
  std::memcpy(d, t, 16);
}

// Copies `count` bytes from `distance` bytes back in the same block, with the
// result of a forward byte-by-byte copy: when distance < count the last
// `distance` bytes repeat. The block must hold `distance` bytes before `dst`
// and `count` bytes from `dst` on; nothing outside that is touched.
inline void CopyBack(std::uint8_t* dst, std::size_t distance, std::size_t count) {
  const std::uint8_t* src = dst - distance;
  if (distance >= count) {
    std::memcpy(dst, src, count);
    return;
  }
  if (distance == 1) {
    std::memset(dst, *src, count);
    return;
  }
  if (count <= 32) {
    // Short overlapping copies are cheaper byte by byte than in pieces.
    for (std::size_t j = 0; j < count; ++j) dst[j] = src[j];
    return;
  }
  // The bytes from src on are periodic with period `distance`, so a copy of
  // any multiple of the period from src lands in step. Each copy doubles the
  // pattern that lies before the write position and never overlaps it.
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = distance + done;  // a multiple of distance
    if (chunk > count - done) chunk = count - done;
    std::memcpy(dst + done, src, chunk);
    done += chunk;
  }
}

// CopyBack for a block with at least 16 writable bytes past dst + count:
// whole words are written, the last one running up to 15 bytes beyond.
// Every word read lies before the word written or repeats the period, so
// the bytes up to dst + count are the forward byte-by-byte result.
inline void CopyBackWide(std::uint8_t* dst, std::size_t distance, std::size_t count) {
  const std::uint8_t* src = dst - distance;
  if (distance >= 16 || distance >= count) {
    // With distance >= count a single word holds the whole copy: its bytes
    // past count are read before they are written and land in the overshoot.
    for (std::size_t j = 0; j < count; j += 16) Copy16(dst + j, src + j);
  } else if (distance >= 8) {
    for (std::size_t j = 0; j < count; j += 8) Copy8(dst + j, src + j);
  } else {
    // Eight bytes of the period, stored at steps of a whole number of
    // periods. The tables spare the divisions by the distance.
    static constexpr std::uint8_t kStep[8] = {8, 8, 8, 6, 8, 5, 6, 7};
    static constexpr std::uint8_t kPhase[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 2, 0, 1, 2, 0, 1},
                                                  {0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 0, 1, 2},
                                                  {0, 1, 2, 3, 4, 5, 0, 1}, {0, 1, 2, 3, 4, 5, 6, 0}};
    const std::uint8_t* phase = kPhase[distance];
    std::uint64_t pattern = 0;
    for (int j = 0; j < 8; ++j) {
      const int shift = std::endian::native == std::endian::little ? 8 * j : 56 - 8 * j;
      pattern |= std::uint64_t{src[phase[j]]} << shift;
    }
    const std::size_t step = kStep[distance];
    for (std::size_t j = 0; j < count; j += step) std::memcpy(dst + j, &pattern, 8);
  }
}

}  // namespace hoardex::codec_detail

#endif
