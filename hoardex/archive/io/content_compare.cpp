/*
 * Decides whether two entries hold the same bytes once unpacked. Unequal lengths settle it before
 * anything is read. If a side is packed, it is unpacked whole into memory and the other is
 * streamed against it; two plain sides are compared piece by piece.
 */
#include "hoardex/archive/io/content_compare.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace hoardex {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::int64_t LengthOf(const DirEntry& entry) { return entry.unpackedSize > 0 ? entry.unpackedSize : entry.size; }

// A packed side against anything: it is unpacked into memory, and the other
// compared with it as it is read.
Sameness PackedAgainst(MemberReader& packedReader, const DirEntry& packed, MemberReader& otherReader,
                       const DirEntry& other, bool swapped) {
  // Indexed by swapped for the packed side and by !swapped for the other, so results name the
  // sides in the caller's order: with swapped true, a damaged packed side gives SecondDamaged.
  const Sameness unreadable[2] = {Sameness::FirstUnreadable, Sameness::SecondUnreadable};
  const Sameness damaged[2] = {Sameness::FirstDamaged, Sameness::SecondDamaged};
  std::vector<std::uint8_t> unpacked;
  try {
    // Reserved up front so that the inserts in keep never reallocate, and so never throw from
    // inside the reader.
    unpacked.reserve(static_cast<std::size_t>(LengthOf(packed)));
  } catch (const std::bad_alloc&) {
    return Sameness::NoMemory;
  }
  SinkOf keep([&](const std::uint8_t* data, std::size_t count) {
    // Never more than reserved: the reader hands out exactly the declared size.
    if (count > unpacked.capacity() - unpacked.size()) return false;
    unpacked.insert(unpacked.end(), data, data + count);
    return true;
  });
  switch (packedReader.Read(packed, keep)) {
    case MemberRead::Done: break;
    case MemberRead::Damaged: return damaged[swapped];
    case MemberRead::NoMemory: return Sameness::NoMemory;
    // Stopped means keep refused a piece that would overrun the declared length, which counts as
    // damage.
    case MemberRead::Stopped: return damaged[swapped];
    case MemberRead::ReadFailed: return unreadable[swapped];
  }
  std::size_t at = 0;
  bool differ = false;
  SinkOf check([&](const std::uint8_t* data, std::size_t count) {
    // The length test comes first, so memcmp stays inside unpacked: with 100 bytes held and at 60,
    // a piece of 50 exceeds the 40 left and differs unread.
    differ = count > unpacked.size() - at || std::memcmp(unpacked.data() + at, data, count) != 0;
    at += count;
    return !differ;
  });
  switch (otherReader.Read(other, check)) {
    case MemberRead::Done: return at == unpacked.size() ? Sameness::Same : Sameness::Differ;
    case MemberRead::Stopped: return Sameness::Differ;
    case MemberRead::Damaged: return damaged[!swapped];
    case MemberRead::NoMemory: return Sameness::NoMemory;
    case MemberRead::ReadFailed: return unreadable[!swapped];
  }
  return Sameness::Differ;
}

}  // namespace

bool WholeFile(std::int64_t length, DirEntry& entry) {
  entry = DirEntry();
  // Checked before the narrowing cast below; a refused length leaves entry freshly reset.
  if (length < 0 || length > big::kMaxFileLength) return false;
  entry.size = static_cast<std::int32_t>(length);
  return true;
}

Sameness CompareContents(MemberReader& first, const DirEntry& a, MemberReader& second, const DirEntry& b) {
  if (LengthOf(a) != LengthOf(b)) return Sameness::Differ;
  if (a.unpackedSize > 0) return PackedAgainst(first, a, second, b, false);
  // Reached only when a is plain; two packed sides take the line above, with a held in memory.
  if (b.unpackedSize > 0) return PackedAgainst(second, b, first, a, true);
  // Both plain: the stored bytes, piece by piece. Each piece stays valid
  // while the other reader reads: they are two readers.
  try {
    // Both sizes are equal here, so a.size bounds both sides; two empty entries are Same without a
    // read.
    for (std::int64_t done = 0; done < a.size;) {
      const auto count = static_cast<std::size_t>(std::min<std::int64_t>(a.size - done, kPiece));
      const std::uint8_t* x = first.Get(std::int64_t{a.offset} + done, count);
      if (x == nullptr) return Sameness::FirstUnreadable;
      const std::uint8_t* y = second.Get(std::int64_t{b.offset} + done, count);
      if (y == nullptr) return Sameness::SecondUnreadable;
      if (std::memcmp(x, y, count) != 0) return Sameness::Differ;
      done += static_cast<std::int64_t>(count);
    }
  } catch (const std::bad_alloc&) {
    return Sameness::NoMemory;
  }
  return Sameness::Same;
}

}  // namespace hoardex
