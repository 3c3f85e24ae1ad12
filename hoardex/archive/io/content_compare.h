// Whether two members, or a member and a file, hold the same bytes once
// unpacked: what an update and a comparison ask. Memory stays bounded: a
// packed side (which unpacks to less than 16 MiB) is held unpacked, a
// plain one is read in pieces.
#ifndef HOARDEX_ARCHIVE_IO_CONTENT_COMPARE_H
#define HOARDEX_ARCHIVE_IO_CONTENT_COMPARE_H

#include <cstdint>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/archive/io/member_reader.h"

namespace hoardex {

// A whole plain file of length bytes as an entry a MemberReader on it
// reads; false when it is too long to be the same as any member.
bool WholeFile(std::int64_t length, DirEntry& entry);

enum class Sameness {
  Same,
  Differ,
  FirstUnreadable,   // a read of the first side failed
  SecondUnreadable,
  FirstDamaged,      // the first side is packed and does not unpack
  SecondDamaged,
  NoMemory,
};
// The bytes first's entry a gives (unpacked when packed: its packed flag
// must be known) against those second's b gives. The readers may be kept
// for the next comparison.
Sameness CompareContents(MemberReader& first, const DirEntry& a, MemberReader& second, const DirEntry& b);

}  // namespace hoardex

#endif
