// Copy helpers shared by the decoder and the encoder. Internal to the codec.
#ifndef HOARDEX_CODEC_COPY_H
#define HOARDEX_CODEC_COPY_H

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

}  // namespace hoardex::codec_detail

#endif
