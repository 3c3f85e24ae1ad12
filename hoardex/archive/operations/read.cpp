// Reading a member, or a range of it, into memory: what a preview shows.
#include <algorithm>
#include <new>

#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

Outcome ReadMember(Session& s, std::size_t index, std::int64_t from, std::size_t count,
                   std::vector<std::uint8_t>& out) {
  out.clear();
  ArchiveFile& archive = s.archive;
  if (!s.directory.KnowPacking(archive.file, index, 1)) return s.IoFailure(true, archive.path.c_str());
  const DirEntry entry = s.directory.entries[index];
  const std::int64_t length = entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
  if (from < 0 || from >= length || count == 0) return true;
  const std::int64_t until = from + std::min<std::int64_t>(static_cast<std::int64_t>(count), length - from);
  try {
    out.reserve(static_cast<std::size_t>(until - from));
    MemberReader reader(archive.file, archive.length, MemberReader::kPiece);
    // The bytes before from are passed over (a packed member can only be
    // unpacked from its start); once the range is whole the read stops.
    std::int64_t at = 0;
    bool cancelled = false;
    SinkOf sink([&](const std::uint8_t* data, std::size_t n) {
      const std::int64_t begin = std::max(at, from);
      const std::int64_t end = std::min(at + static_cast<std::int64_t>(n), until);
      if (begin < end) out.insert(out.end(), data + (begin - at), data + (end - at));
      at += static_cast<std::int64_t>(n);
      cancelled = at < until && s.CancelRequested();
      return at < until && !cancelled;
    });
    // Stored bytes are read from where the range starts.
    if (entry.unpackedSize <= 0) at = from;
    const MemberRead read =
        entry.unpackedSize > 0 ? reader.Read(entry, sink) : reader.Stream(entry.offset + from, until - from, sink);
    if (cancelled) {
      out.clear();
      return CancelledAt(s, archive.Named());
    }
    switch (read) {
      case MemberRead::Done:
      case MemberRead::Stopped:
        return true;
      case MemberRead::ReadFailed:
        out.clear();
        return s.IoFailure(true, archive.path.c_str());
      case MemberRead::Damaged:
        out.clear();
        s.messages.Post(MSG_ERROR, text::kCantUnpack, entry.name);
        return false;
      case MemberRead::NoMemory:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  out.clear();
  s.messages.Post(MSG_ERROR, text::kNoMemoryToExport, entry.name);
  return false;
}

}  // namespace hoardex
