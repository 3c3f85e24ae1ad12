// Packed blocks: the byte-oriented LZ77-style compression used for archive
// members and for whole archives.
//
// Layout of a block:
//   byte 0-1  0x10 0xFB
//   byte 2-4  declared (unpacked) size, unsigned 24-bit big-endian, 1..16,777,215
//   byte 5-   command stream (short, medium and long back-references, literal
//             runs of 4..112 bytes, and a stop command carrying 0..3 literals)
//
// Buffers that cross this interface are single blocks from std::malloc with
// their length as a signed 32-bit count. Whoever holds the pointer owns the
// block and releases it with std::free. The codec keeps no state between calls
// and never prints.
#ifndef HOARDEX_CODEC_CODEC_H
#define HOARDEX_CODEC_CODEC_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace hoardex {

// Largest unpacked length a block header can declare.
inline constexpr std::int32_t kMaxDeclaredSize = 0xFFFFFF;

// True when data is not null and begins with 0x10 0xFB. Reads at most two
// bytes; a non-null data must have two readable bytes.
bool IsPacked(const std::uint8_t* data);

// The declared size of a packed block, or 0 when IsPacked(data) is false.
// Reads at most five bytes; a packed data must have five readable bytes.
std::int32_t PackedSize(const std::uint8_t* data);

// Forward byte copy, lowest address first. With the source below the
// destination and overlapping it, each byte is read only after every earlier
// byte of the same copy was written, so a distance shorter than the count
// repeats the last `distance` bytes. memmove does not give this result.
void CopyBytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);

// Decodes the packed block in buffer[0, length).
// On success returns true, releases the old block and stores a new block of
// exactly the declared size and that size in buffer and length.
// On failure returns false and leaves buffer and length untouched: a null
// block, a length below 5, no 0x10 0xFB marker, a declared size of 0 or
// above MaxUnpackedLength(length), an allocation failure, or a damaged
// stream. Never reads outside the input
// block nor writes outside the output block, whatever the input.
bool Unpack(std::uint8_t*& buffer, std::int32_t& length);

// Encodes buffer[0, length) as one packed block with the greedy encoder; the
// output is fully determined by the input, byte for byte.
// Refuses, returning false with buffer and length untouched: a null block, a
// length of 0 or below, a length above kMaxDeclaredSize, a block that already
// begins with 0x10 0xFB (a one-byte block never counts as packed), or a
// failed allocation of the working copy.
// Past those checks the caller's block is taken over: on success buffer and
// length receive the packed block and its length and the old block is
// released; on a later failure the old block is released and buffer and
// length are left null and 0. Callers therefore free whatever buffer still
// holds afterwards.
// Memory per call besides the input: a copy of the input's last 130 KiB,
// 3.3 MiB of search tables (for an input of at most 16 KiB, tables sized to
// it: 50 to 80 bytes per input byte) and the output area of
// MaxPackedLength(length) bytes, which is shrunk in place to become the
// result.
bool Pack(std::uint8_t*& buffer, std::int32_t& length);

// The one deleter of codec blocks.
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

// A block from std::malloc with its length, owned: what the span forms of the
// codec hand back. Empty (null) means the operation failed.
class CodecBuffer {
 public:
  CodecBuffer() = default;
  // Takes over a block from std::malloc.
  CodecBuffer(std::uint8_t* data, std::int32_t size) noexcept : data_(data), size_(data ? size : 0) {}
  // A new block of size bytes (contents undefined); empty when out of memory.
  static CodecBuffer Allocate(std::int32_t size);

  explicit operator bool() const noexcept { return data_ != nullptr; }
  std::uint8_t* data() const noexcept { return data_.get(); }
  std::int32_t size() const noexcept { return size_; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_.get(), static_cast<std::size_t>(size_)}; }
  // Hands the block over to the caller, who frees it with std::free.
  std::uint8_t* release() noexcept {
    size_ = 0;
    return data_.release();
  }

 private:
  std::unique_ptr<std::uint8_t, FreeDeleter> data_;
  std::int32_t size_ = 0;
};

// Span forms: the input stays the caller's, the result is a new block.
// PackBytes refuses what Pack refuses; UnpackBytes what Unpack refuses.
CodecBuffer PackBytes(std::span<const std::uint8_t> input);
CodecBuffer UnpackBytes(std::span<const std::uint8_t> input);
// Decodes input straight into output, which must hold exactly the declared
// size (PackedSize of input). False for anything Unpack refuses; output may
// then hold partial data.
bool UnpackInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// The two ends of an unpacking that holds neither the whole block nor its
// whole output: the block is read, and what it unpacks to is written, in
// pieces, in order.
class UnpackStream {
 public:
  virtual ~UnpackStream() = default;
  // The next count bytes of the block.
  virtual bool Read(std::uint8_t* data, std::size_t count) = 0;
  // The next count unpacked bytes.
  virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
};

enum class StreamUnpack { Done, Damaged, ReadFailed, WriteFailed, NoMemory };

// Decodes the packed block of blockLength bytes that stream reads, writing
// exactly its declared size to stream. declared is the size its header
// declares as the caller knows it; a header that says otherwise, and
// anything UnpackBytes refuses, is Damaged. Memory: one block of at most
// kUnpackStreamMemory bytes, whatever the block. On any result but Done the
// bytes written so far are to be thrown away.
StreamUnpack UnpackStreamed(std::int64_t blockLength, std::int32_t declared, UnpackStream& stream);
inline constexpr std::size_t kUnpackStreamMemory = (std::size_t{256} << 10) + (std::size_t{1152} << 10);

// Encodes like PackBytes with a stronger search and parse: every earlier
// position within the window is kept in search trees, and the commands are
// chosen by their exact cost in bytes rather than greedily. The result is
// an ordinary packed block that Unpack reads, usually smaller than the one
// PackBytes gives, never longer than MaxPackedLength of the input; its bytes
// are its own, not those of PackBytes. Refuses what PackBytes refuses. Memory besides the input:
// a padded copy of it and the output area (about twice the input together)
// and at most 1.4 MiB of tables, sized down for small inputs.
CodecBuffer PackBytesStrong(std::span<const std::uint8_t> input);

// Encoder state kept between calls: the tables and work areas of both
// encoders, allocated on first use and reused by later calls, so that a
// thread packing many members does not allocate and clear them for each.
// Results are those of PackBytes and PackBytesStrong. One object per thread;
// it keeps the work areas of the largest input seen until it is destroyed.
class Packer {
 public:
  Packer();
  ~Packer();
  Packer(Packer&&) noexcept;
  Packer& operator=(Packer&&) noexcept;

  CodecBuffer Pack(std::span<const std::uint8_t> input);
  CodecBuffer PackStrong(std::span<const std::uint8_t> input);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Longest block Pack can produce for n input bytes: n + ceil(n / 112) + 6.
inline constexpr std::int64_t MaxPackedLength(std::int64_t n) { return n + (n + 111) / 112 + 6; }

// Most bytes a block of blockLength bytes can unpack to: each command byte
// after the header makes at most 257 (a four-byte back-reference of 1,028
// bytes). A block that declares more is damaged, and the decoders say so
// before they allocate its output.
inline constexpr std::int64_t MaxUnpackedLength(std::int64_t blockLength) {
  return blockLength > 5 ? (blockLength - 5) * 257 : 0;
}

}  // namespace hoardex

#endif
