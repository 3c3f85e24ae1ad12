// Test: what is wrong or fragile in the open archive, told without changing
// anything.
#include <algorithm>
#include <new>
#include <vector>

#include "hoardex/archive/format/compact_layout.h"
#include "hoardex/archive/format/member_path.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

using platform::File;

namespace {

// Returns false when a read of the directory or header fails, when the user cancels, or when at
// least one member is damaged. Warnings raise tally.findings only, so an archive with overlaps or
// bad names can still pass. The tally is filled as the test goes and holds partial counts after an
// early return.
Outcome VerifyOrThrow(Session& s, VerifyTally& tally) {
  File& file = s.archive.file;
  EntryTable& entries = s.directory.entries;
  MsgNode& messages = s.messages;
  const std::int32_t fileSize = s.archive.length;
  const char* name = s.archive.Named();
  const std::size_t count = entries.Size();
  tally.members = static_cast<std::int64_t>(count);
  if (!s.directory.KnowPacking(file, 0, count)) return s.IoFailure(true, name);

  std::uint8_t header[big::kHeaderSize];
  if (!file.ReadAt(0, header, sizeof header)) {
    ++tally.findings;
    return s.IoFailure(true, name);
  }
  const std::int32_t archiveSize = big::DecodeArchiveSize(header + big::kArchiveSizeOffset, fileSize);
  if (archiveSize != fileSize) {
    // A wrong size in the header does not end the test: the checks below go by the real file
    // length.
    messages.Post(MSG_WARNING, text::kHeaderSizeDiffers, name, static_cast<long long>(archiveSize),
                  static_cast<long long>(fileSize));
    ++tally.findings;
  }

  // The blocks in file order: the packed ones read in one pass over the
  // file, and each overlap seen once, against the block reaching farthest
  // before it.
  std::vector<std::pair<std::int32_t, std::uint32_t>> byOffset(count);
  // Counts packed members only, by their size in the file, just as read does below, so progress
  // ends exactly at this total.
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    byOffset[i] = {entries[i].offset, static_cast<std::uint32_t>(i)};
    if (entries[i].unpackedSize > 0) bytes += entries[i].size;
  }
  // Blocks with the same offset are ordered by table index, so the messages come out in the same
  // order on every run.
  std::sort(byOffset.begin(), byOffset.end());
  const std::int64_t recordsEnd = big::kHeaderSize + entries.RecordBytes();
  MemberReader reader(file, fileSize);
  // Packed data is unpacked to check it, and the bytes are dropped.
  bool cancelled = false;
  // Returning false stops the reader in the middle of a block, so a large member need not be
  // unpacked to its end after a cancel.
  SinkOf dropped([&](const std::uint8_t*, std::size_t) {
    cancelled = s.CancelRequested();
    return !cancelled;
  });
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(count), bytes);
  std::int64_t done = 0, read = 0;
  const DirEntry* farthest = nullptr;
  for (const auto& block : byOffset) {
    const DirEntry& entry = entries[block.second];
    if (s.CancelRequested()) cancelled = true;
    // Plain data holds nothing to check; packed data must unpack.
    const MemberRead unpacking =
        cancelled ? MemberRead::Stopped : entry.unpackedSize > 0 ? reader.Read(entry, dropped) : MemberRead::Done;
    // Thrown so that a shortage inside the reader ends in the same message as one in the vectors
    // here.
    if (unpacking == MemberRead::NoMemory) throw std::bad_alloc();
    // Must come before the result is judged, or a block stopped by the user would be counted as
    // damaged.
    if (cancelled) {
      progress.End();
      return CancelledAt(s, name);
    }
    if (unpacking == MemberRead::ReadFailed) {
      messages.Post(MSG_ERROR, text::kUnreadableMember, entry.name, name);
    } else if (unpacking == MemberRead::Damaged) {
      messages.Post(MSG_ERROR, text::kDamagedMember, entry.name, entry.unpackedSize);
    }
    if (unpacking != MemberRead::Done) {
      ++tally.damaged;
      ++tally.findings;
    }
    // An empty block covers no bytes, so it can neither overlap nor be overlapped.
    if (entry.size > 0) {
      const std::int64_t end = std::int64_t{entry.offset} + entry.size;
      if (entry.offset < recordsEnd) {
        messages.Post(MSG_WARNING, text::kBlockOverDirectory, entry.name);
        ++tally.findings;
      }
      // With blocks at 100 to 200, 120 to 130 and 150 to 160, the third is held against the first,
      // since 200 > 150; its direct neighbour ends at 130 and would hide the overlap. Blocks that
      // merely touch are not reported.
      if (farthest != nullptr && std::int64_t{farthest->offset} + farthest->size > entry.offset) {
        messages.Post(MSG_WARNING, text::kBlocksOverlap, entry.name, farthest->name);
        ++tally.findings;
      }
      if (farthest == nullptr || end > std::int64_t{farthest->offset} + farthest->size) farthest = &entry;
    }
    if (entry.unpackedSize > 0) read += entry.size;
    progress.Advance(++done, read);
  }
  progress.End();

  std::vector<std::string_view> parts;
  FirstOfPath firsts(entries);
  for (std::size_t i = 0; i < count; ++i) {
    const DirEntry& entry = entries[i];
    if (entry.name[0] != '\0') {
      // An entry gets at most one of these two findings: the path comparison is reached only when
      // looking up the name leads back to this entry.
      if (const std::int32_t first = entries.Find(entry.name); first != static_cast<std::int32_t>(i)) {
        messages.Post(MSG_WARNING, text::kUnreachableByName, entry.name, entries[static_cast<std::size_t>(first)].name);
        ++tally.findings;
      } else if (const std::size_t same = firsts.Of(i); same != i) {
        messages.Post(MSG_WARNING, text::kSamePath, entry.name, entries[same].name);
        ++tally.findings;
      }
    }
    // Entries with an empty name are checked here too; parts is only scratch room, as the refusal
    // alone matters.
    if (const NameRefusal refusal = SplitMemberName(entry.name, parts); refusal != NameRefusal::None) {
      messages.Post(MSG_WARNING, text::kWouldRefuse, entry.name, RefusalText(refusal));
      ++tally.findings;
    }
  }

  // What /r would leave. A packed archive's rebuild is dropped with its
  // working copy, so it reclaims nothing.
  if (!s.archive.unpacked) {
    // If the compact layout ends at 4600 in a file of 5000 bytes, 400 are reported. Alignment can
    // make the layout longer than the file, and then nothing is.
    const std::int64_t position = LayOutCompactly(entries.All(), s.directory.Size());
    if (position < fileSize) {
      messages.Post(MSG_INFO, text::kReclaimable, static_cast<long long>(fileSize - position));
      ++tally.findings;
    }
  }
  return tally.damaged == 0;
}

}  // namespace

Outcome VerifyArchive(Session& s, VerifyTally& tally) {
  try {
    return VerifyOrThrow(s, tally);
  } catch (const std::bad_alloc&) {
    s.messages.Post(MSG_ERROR, text::kNoMemoryToTest, s.archive.Named());
    return false;
  }
}

}  // namespace hoardex
