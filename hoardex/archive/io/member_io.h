// A member's stored bytes into a file of its own: the one step that every
// command writing members out goes through. The bytes pass in pieces
// through a buffer of bounded size, a packed member unpacked on the way, so
// neither the stored bytes nor the unpacked ones are ever held whole, and
// the few buffers used are touched once each.
#ifndef HOARDEX_ARCHIVE_IO_MEMBER_IO_H
#define HOARDEX_ARCHIVE_IO_MEMBER_IO_H

#include <functional>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

enum class MemberCopy {
  Done,
  ReadFailed,   // the archive could not be read
  WriteFailed,  // out could not be written
  Damaged,      // a packed member that does not unpack
  NoMemory,
};

// Writes the member that entry describes (entry.size bytes at entry.offset
// of archive) to out from position 0: unpacked when entry.unpackedSize > 0,
// as stored otherwise. unpacking, when given, is called once for a packed
// member, after its first bytes were read and before it is decoded. On any
// result but Done, out holds part of the member and is to be thrown away.
// Never throws.
MemberCopy WriteMember(const platform::File& archive, const DirEntry& entry, platform::File& out,
                       const std::function<void()>& unpacking = {});

}  // namespace hoardex

#endif
