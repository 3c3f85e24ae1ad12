// The journal on disk, all integers little-endian:
//   "BIGJRNL1", the archive's file name (u32 length, bytes), its old length
//   (i64), the number of ranges (u32), each range (i64 offset, i64 length,
//   its bytes), and a CRC-32 of everything before it (u32), which ends the
//   file.
#include "hoardex/archive/io/journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

#include "hoardex/archive/format/big_format.h"
#include "hoardex/archive/io/replacement.h"
#include "hoardex/paths/paths.h"

namespace hoardex {

namespace {

using platform::File;
using platform::Folder;

constexpr char kMagic[8] = {'B', 'I', 'G', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kChunk = std::size_t{1} << 20;

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t count) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < count; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetLE(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
  return value;
}

// Where the journal of the file at path lies: that file's folder (links
// resolved, as a replacement resolves them), its name there, and the
// journal's name there.
struct Place {
  std::string folder;
  std::string leaf;
  std::string journal;
  std::string journalPath;
};
Place PlaceOf(const std::string& path) {
  const std::string resolved = platform::ResolveLinks(path.c_str());
  const std::size_t start = FileNameStart(resolved);
  const std::string journal = JournalName(resolved);
  return {start == 0 ? std::string(".") : resolved.substr(0, start), resolved.substr(start),
          journal.substr(FileNameStart(journal)), journal};
}

// Reads the journal in file from the start, checking it as it goes; apply,
// when set, is handed each saved piece. False when the journal is not whole
// (or apply failed). leafMatches tells whether it names leaf.
bool Walk(const File& file, const std::string& leaf, bool& leafMatches, std::int64_t& oldLength,
          const std::function<bool(std::int64_t, const std::uint8_t*, std::size_t)>& apply) {
  leafMatches = false;
  const std::int64_t size = file.Length();
  std::int64_t at = 0;
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> buffer;
  auto read = [&](std::size_t count) {
    if (size < 0 || count > static_cast<std::uint64_t>(size - at)) return false;
    buffer.resize(count);
    if (!file.ReadAt(at, buffer.data(), count)) return false;
    crc = Crc32(crc, buffer.data(), count);
    at += static_cast<std::int64_t>(count);
    return true;
  };
  if (!read(sizeof kMagic + 4) || std::memcmp(buffer.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::uint64_t nameLength = GetLE(buffer.data() + sizeof kMagic, 4);
  if (nameLength > kMaxFileNameBytes || !read(static_cast<std::size_t>(nameLength))) return false;
  leafMatches = std::string(buffer.begin(), buffer.end()) == leaf;
  if (!leafMatches || !read(12)) return false;
  oldLength = static_cast<std::int64_t>(GetLE(buffer.data(), 8));
  const std::uint32_t ranges = static_cast<std::uint32_t>(GetLE(buffer.data() + 8, 4));
  if (oldLength < 0 || oldLength > big::kMaxFileLength) return false;
  for (std::uint32_t r = 0; r < ranges; ++r) {
    if (!read(16)) return false;
    const std::int64_t offset = static_cast<std::int64_t>(GetLE(buffer.data(), 8));
    std::int64_t left = static_cast<std::int64_t>(GetLE(buffer.data() + 8, 8));
    if (offset < 0 || left < 0 || left > oldLength || offset > oldLength - left) return false;
    for (std::int64_t done = 0; left > 0;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
      if (!read(count)) return false;
      if (apply && !apply(offset + done, buffer.data(), count)) return false;
      done += static_cast<std::int64_t>(count);
      left -= static_cast<std::int64_t>(count);
    }
  }
  const std::uint32_t expected = crc;
  return read(4) && GetLE(buffer.data(), 4) == expected && at == size;
}

// The journal is trusted when the archive's owner or this user wrote it: a
// stranger who can only add names to the folder must not write into the
// archive through it.
bool Trusted(const File& journal, const File& archive) {
  const auto mine = journal.Attributes();
  const auto theirs = archive.Attributes();
  return mine && theirs && (mine->owner == theirs->owner || mine->owner == platform::ProcessOwner());
}

}  // namespace

std::optional<Journal> Journal::Save(const std::string& path, const File& archive, std::int64_t length,
                                     std::vector<Range> ranges, Refusal& refusal) {
  refusal = Refusal::CantWrite;
  // Only bytes that exist are saved, each once.
  for (Range& r : ranges) {
    r.length = std::max<std::int64_t>(0, std::min(r.offset + r.length, length) - r.offset);
  }
  std::erase_if(ranges, [](const Range& r) { return r.length <= 0; });
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
      merged.back().length = std::max(merged.back().length, r.offset + r.length - merged.back().offset);
    } else {
      merged.push_back(r);
    }
  }

  const Place place = PlaceOf(path);
  Journal journal;
  journal.archive_ = path;
  journal.folder_ = Folder::Open(place.folder.c_str());
  if (!journal.folder_) return std::nullopt;
  journal.name_ = place.journal;
  journal.path_ = place.journalPath;
  if (journal.folder_.KindOf(place.journal.c_str()) != Folder::Kind::Missing) {
    refusal = Refusal::InTheWay;
    return std::nullopt;
  }
  std::optional<WorkingFile> working = WorkingFile::Beside(journal.folder_, place.leaf);
  if (!working) return std::nullopt;

  File& out = working->File();
  std::int64_t at = 0;
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> bytes;
  auto flush = [&] {
    crc = Crc32(crc, bytes.data(), bytes.size());
    const bool ok = out.WriteAt(at, bytes.data(), bytes.size());
    at += static_cast<std::int64_t>(bytes.size());
    bytes.clear();
    return ok;
  };
  bytes.insert(bytes.end(), kMagic, kMagic + sizeof kMagic);
  PutLE(bytes, place.leaf.size(), 4);
  bytes.insert(bytes.end(), place.leaf.begin(), place.leaf.end());
  PutLE(bytes, static_cast<std::uint64_t>(length), 8);
  PutLE(bytes, merged.size(), 4);
  bool ok = true;
  for (const Range& r : merged) {
    PutLE(bytes, static_cast<std::uint64_t>(r.offset), 8);
    PutLE(bytes, static_cast<std::uint64_t>(r.length), 8);
    for (std::int64_t done = 0; ok && done < r.length;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(r.length - done, kChunk));
      const std::size_t start = bytes.size();
      bytes.resize(start + count);
      ok = archive.ReadAt(r.offset + done, bytes.data() + start, count) && flush();
      done += static_cast<std::int64_t>(count);
    }
  }
  ok = ok && flush();
  PutLE(bytes, crc, 4);
  ok = ok && out.WriteAt(at, bytes.data(), bytes.size()) && out.Sync();
  // Whoever owns the archive can roll it back.
  if (const auto attributes = archive.Attributes(); ok && attributes) out.TakeAttributes(*attributes);
  ok = ok && journal.folder_.Names(working->Name().c_str(), out) && (platform::kReplacesOpenFiles || out.Close());
  if (!ok) return std::nullopt;
  // Whole and on disk before it takes its name, which is made durable.
  if (!journal.folder_.MoveToNewName(working->Name().c_str(), place.journal.c_str())) {
    if (journal.folder_.KindOf(place.journal.c_str()) != Folder::Kind::Missing) refusal = Refusal::InTheWay;
    return std::nullopt;
  }
  // No longer a working file, once it has its name (see Folder::CreateWorking).
  out.ClearWorkingMark();
  out.Close();
  working->Keep();
  refusal = Refusal::None;
  return journal;
}

std::string Journal::PathFor(const std::string& path) { return PlaceOf(path).journalPath; }

bool Journal::Remove() { return folder_.Remove(name_.c_str(), true); }

bool Journal::RollBack(File& archive) { return RecoverFromJournal(archive_, archive); }

bool OverwriteInPlace(const std::string& path, File& target, std::int64_t length, const PieceReader& read) {
  const std::int64_t old = target.Length();
  if (old < 0 || length < 0) return false;
  Journal::Refusal refusal = Journal::Refusal::None;
  std::optional<Journal> journal = Journal::Save(path, target, old, {{0, old}}, refusal);
  if (!journal) return false;
  bool ok = true;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, kChunk)));
  for (std::int64_t at = 0; ok && at < length;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(length - at, kChunk));
    ok = read(at, buffer.data(), count) && target.WriteAt(at, buffer.data(), count);
    at += static_cast<std::int64_t>(count);
  }
  ok = ok && target.Truncate(length) && target.Sync();
  if (!ok) {
    journal->RollBack(target);
    return false;
  }
  return journal->Remove();
}

JournalState FindJournal(const std::string& path, const File& archive) {
  const Place place = PlaceOf(path);
  const Folder folder = Folder::Open(place.folder.c_str());
  if (!folder) return JournalState::None;
  const File journal = folder.OpenExisting(place.journal.c_str());
  if (!journal) return JournalState::None;
  // Ours when it starts as this archive's journal does, as far as it goes.
  std::vector<std::uint8_t> expected(kMagic, kMagic + sizeof kMagic);
  PutLE(expected, place.leaf.size(), 4);
  expected.insert(expected.end(), place.leaf.begin(), place.leaf.end());
  const std::int64_t size = journal.Length();
  if (size < 0) return JournalState::None;
  std::vector<std::uint8_t> start(static_cast<std::size_t>(std::min<std::int64_t>(size, expected.size())));
  if (!journal.ReadAt(0, start.data(), start.size()) ||
      !std::equal(start.begin(), start.end(), expected.begin())) {
    return JournalState::None;
  }
  bool named = false;
  std::int64_t oldLength = 0;
  const bool whole = Walk(journal, place.leaf, named, oldLength, nullptr);
  if (!Trusted(journal, archive)) return JournalState::Untrusted;
  return whole ? JournalState::Whole : JournalState::Torn;
}

bool RecoverFromJournal(const std::string& path, File& archive) {
  const Place place = PlaceOf(path);
  const Folder folder = Folder::Open(place.folder.c_str());
  if (!folder) return false;
  {
    const File journal = folder.OpenExisting(place.journal.c_str());
    if (!journal) return false;
    bool named = false;
    std::int64_t oldLength = 0;
    // A first pass checks everything before the second applies anything.
    if (Walk(journal, place.leaf, named, oldLength, nullptr)) {
      const bool applied =
          Walk(journal, place.leaf, named, oldLength,
               [&](std::int64_t offset, const std::uint8_t* data, std::size_t count) {
                 return archive.WriteAt(offset, data, count);
               }) &&
          archive.Truncate(oldLength) && archive.Sync();
      if (!applied) return false;
    }
  }
  return folder.Remove(place.journal.c_str(), true);
}

}  // namespace hoardex
