// The directory rewrite: header and records from the in-memory list, after
// moving every block that lies in the way of the grown directory to the end
// of the file.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

using platform::File;

namespace {

bool FailRewrite(Session& s) {
  s.messages.Post(MSG_CRITICAL, text::kRewriteFailed, s.archive.path.c_str());
  return false;
}

}  // namespace

bool UpdateHeader(Session& s) {
  if (!s.IsOpen() || s.archive.readOnly) return false;
  if (RewriteDirectory(s)) return true;
  Shutdown(s, true);
  return false;
}

bool RewriteDirectory(Session& s) {
  try {
    return RewriteDirectoryOrThrow(s);
  } catch (const std::bad_alloc&) {
    // Nothing on disk points at a place that is not whole yet: the old
    // directory stays until the new one is written, old places are cleared
    // last.
    s.messages.Post(MSG_ERROR, text::kNoMemoryForRewrite, s.archive.path.c_str());
    return FailRewrite(s);
  }
}

bool RewriteDirectoryOrThrow(Session& s, InTheWay inTheWay) {
  ArchiveFile& archive = s.archive;
  File& file = archive.file;
  EntryTable& entries = s.directory.entries;
  DiskDirectory& disk = s.directory.disk;
  std::int32_t& fileSize = archive.length;
  const char* path = archive.path.c_str();

  // The header, which every rewrite writes, is saved before anything else
  // of the archive changes.
  if (!SaveBeforeWriting(s, {{0, big::kHeaderSize}})) return FailRewrite(s);
  if (entries.Empty()) {
    const std::int64_t end = file.Length();
    std::uint8_t header[big::kHeaderSize];
    big::EncodeHeader(header, static_cast<std::int32_t>(end), 0, big::kHeaderSize);
    if (end < 0 || !file.WriteAt(0, header, sizeof header)) {
      s.IoFailure(false, path);
      return FailRewrite(s);
    }
    disk.Trust(0, big::kHeaderSize);
    return true;
  }

  const std::int64_t directorySize = s.directory.Size();
  const std::int64_t padded = big::PadTo16(directorySize);

  // Moved blocks go to positions at or after fileSize; a file that does not
  // reach past the padded directory is first extended so they land beyond it.
  const std::int64_t actualEnd = file.Length();
  if (actualEnd < 0) {
    s.IoFailure(true, path);
    return FailRewrite(s);
  }
  if (actualEnd <= padded) {
    disk.NoteWrite(actualEnd, padded + 1);
    if (!PrepareToGrow(s) || !file.WriteZerosAt(actualEnd, padded + 1 - actualEnd)) {
      s.IoFailure(false, path);
      return FailRewrite(s);
    }
    fileSize = static_cast<std::int32_t>(padded + 1);
  }

  // Lowest block first, while one starts at or before the padded end. The
  // block index is asked afresh each time: moving a block may drop it when
  // memory runs short, and asking builds it again (or throws, before
  // anything on disk points at a new place).
  std::int64_t lowest = fileSize;
  std::size_t found = 0;
  std::vector<std::size_t> group;
  std::vector<std::uint8_t> bytes;
  // Old places of moved blocks; cleared only once the directory points at
  // the copies, so a run killed at any moment leaves every record pointing
  // at whole data.
  std::vector<std::pair<std::int64_t, std::int64_t>> vacated;
  const std::int64_t wayEnd = inTheWay == InTheWay::FromPaddedEnd ? padded + 1 : padded;
  while (entries.LowestBlock(fileSize, found) && entries[found].offset < wayEnd) {
    const DirEntry block = entries[found];
    const std::int64_t newOffset = file.Length();
    if (newOffset < 0 || newOffset + block.size > big::kMaxFileLength) {
      s.messages.Post(MSG_ERROR, text::kCantGrow, path);
      return FailRewrite(s);
    }
    if (block.size == 0) {
      s.directory.SetBlock(found, static_cast<std::int32_t>(newOffset), 0);
      continue;
    }
    // Records that share this exact block move with it, so the copy is made
    // once and none of them is left pointing at zeroed bytes.
    group.clear();
    entries.ForEachBlockAt(block.offset, [&](std::size_t j) {
      if (entries[j].size == block.size) group.push_back(j);
    });
    try {
      bytes.resize(static_cast<std::size_t>(block.size));
    } catch (const std::bad_alloc&) {
      s.messages.Post(MSG_ERROR, text::kNoMemoryToMove, block.name, path);
      return FailRewrite(s);
    }
    if (!file.ReadAt(block.offset, bytes.data(), bytes.size())) {
      s.IoFailure(true, path);
      return FailRewrite(s);
    }
    // The copy must be on disk before its old place is cleared.
    if (!PrepareToGrow(s) || !file.WriteAt(newOffset, bytes.data(), bytes.size())) {
      s.IoFailure(false, path);
      return FailRewrite(s);
    }
    for (const std::size_t j : group) s.directory.SetBlock(j, static_cast<std::int32_t>(newOffset), block.size);
    vacated.emplace_back(block.offset, std::int64_t{block.offset} + block.size);
  }
  if (entries.LowestBlock(fileSize, found)) lowest = entries[found].offset;

  const std::int64_t end = file.Length();
  if (end < 0) {
    s.IoFailure(true, path);
    return FailRewrite(s);
  }
  fileSize = static_cast<std::int32_t>(end);

  // Only what differs from the records already on disk is written: the
  // header, the patched records, the records behind them, the closing zeros
  // and the padding. The result is the full rewrite, byte for byte.
  const std::optional<DiskDirectory::Plan> plan = disk.PlanRewrite(entries, padded);
  if (!plan || plan->recordsEnd + big::kDirectoryTrailer > directorySize || padded > lowest) return FailRewrite(s);

  // What the directory and the clearing of moved blocks' old places
  // overwrite is saved first.
  std::vector<Journal::Range> overwritten;
  for (const DiskDirectory::Write& write : plan->writes) {
    overwritten.push_back({write.position, static_cast<std::int64_t>(write.bytes.size())});
  }
  for (const auto& [from, to] : vacated) overwritten.push_back({from, to - from});
  if (!SaveBeforeWriting(s, std::move(overwritten))) return FailRewrite(s);

  // Records first, the header that makes them count last.
  bool written = true;
  for (const DiskDirectory::Write& write : plan->writes) {
    written = written && file.WriteAt(write.position, write.bytes.data(), write.bytes.size());
  }
  std::uint8_t header[big::kHeaderSize];
  big::EncodeHeader(header, fileSize, static_cast<std::int32_t>(entries.Size()), static_cast<std::int32_t>(directorySize));
  written = written && file.WriteAt(0, header, sizeof header);
  if (!written) {
    s.IoFailure(false, path);
    return FailRewrite(s);
  }

  // The new directory is in place: the change is made. Zero what moved
  // blocks left behind past the directory, except bytes that blocks still in
  // place hold (the directory has overwritten the rest); those bytes are
  // free space, so failing to clear them only deserves a warning.
  try {
    for (const auto& [from, to] : vacated) {
      const std::int64_t begin = std::max(from, padded);
      if (begin >= to) continue;
      std::vector<std::pair<std::int64_t, std::int64_t>> kept;
      entries.ForEachBlockOverlap(begin, to, [&](std::int64_t lo, std::int64_t hi) { kept.emplace_back(lo, hi); });
      std::sort(kept.begin(), kept.end());
      std::int64_t cursor = begin;
      for (const auto& [lo, hi] : kept) {
        if (lo > cursor) written = written && file.WriteZerosAt(cursor, lo - cursor);
        cursor = std::max(cursor, hi);
      }
      if (cursor < to) written = written && file.WriteZerosAt(cursor, to - cursor);
    }
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (!written) s.messages.Post(MSG_WARNING, text::kCantClearFreeSpace, path);
  disk.Trust(entries.Size(), plan->recordsEnd);
  return true;
}

}  // namespace hoardex
