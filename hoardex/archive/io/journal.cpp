// The journal on disk, all integers little-endian:
//   "BIGJRNL1", the archive's file name (u32 length, bytes), its old length
//   (i64), then one segment or more: the number of ranges (u32), each range
//   (i64 offset, i64 length, its bytes), and a CRC-32 of everything in the
//   file before it (u32). The first segment is there before the journal
//   takes its name; each later one is appended and synced before a byte it
//   holds is overwritten, so one cut short held nothing that changed.
#include "hoardex/archive/io/journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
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

// CRC-32 (the polynomial of zip and PNG), eight bytes a step: a change
// journals megabytes of directory, which a byte a step would spend most of
// its time on.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t count) {
  using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
  static const Tables kTables = [] {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    }
    return t;
  }();
  crc = ~crc;
  for (; count >= 8; data += 8, count -= 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                     std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^
          kTables[0][data[7]];
  }
  for (; count > 0; ++data, --count) crc = kTables[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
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

// Reads the journal in file from the start, checking it as it goes: the
// number of whole segments it holds (0: it is not whole). apply, when set,
// is handed each saved piece of the first applying segments. leafMatches
// tells whether it names leaf.
std::size_t Walk(const File& file, const std::string& leaf, bool& leafMatches, std::int64_t& oldLength,
                 const std::function<bool(std::int64_t, const std::uint8_t*, std::size_t)>& apply,
                 std::size_t applying) {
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
  if (!read(sizeof kMagic + 4) || std::memcmp(buffer.data(), kMagic, sizeof kMagic) != 0) return 0;
  const std::uint64_t nameLength = GetLE(buffer.data() + sizeof kMagic, 4);
  if (nameLength > kMaxFileNameBytes || !read(static_cast<std::size_t>(nameLength))) return 0;
  leafMatches = std::string(buffer.begin(), buffer.end()) == leaf;
  if (!leafMatches || !read(8)) return 0;
  oldLength = static_cast<std::int64_t>(GetLE(buffer.data(), 8));
  if (oldLength < 0 || oldLength > big::kMaxFileLength) return 0;
  std::size_t whole = 0;
  for (; at < size; ++whole) {
    const bool applies = apply && whole < applying;
    if (!read(4)) break;
    const std::uint32_t ranges = static_cast<std::uint32_t>(GetLE(buffer.data(), 4));
    bool ok = true;
    for (std::uint32_t r = 0; ok && r < ranges; ++r) {
      ok = read(16);
      if (!ok) break;
      const std::int64_t offset = static_cast<std::int64_t>(GetLE(buffer.data(), 8));
      std::int64_t left = static_cast<std::int64_t>(GetLE(buffer.data() + 8, 8));
      ok = offset >= 0 && left >= 0 && left <= oldLength && offset <= oldLength - left;
      for (std::int64_t done = 0; ok && left > 0;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
        ok = read(count) && (!applies || apply(offset + done, buffer.data(), count));
        done += static_cast<std::int64_t>(count);
        left -= static_cast<std::int64_t>(count);
      }
    }
    const std::uint32_t expected = crc;
    if (!ok || !read(4) || GetLE(buffer.data(), 4) != expected) break;
  }
  // A later segment cut short was written before anything it holds was
  // overwritten: only the whole ones before it count.
  return whole;
}

// The journal is trusted when the archive's owner or this user wrote it: a
// stranger who can only add names to the folder must not write into the
// archive through it.
bool Trusted(const File& journal, const File& archive) {
  const auto mine = journal.Attributes();
  const auto theirs = archive.Attributes();
  return mine && theirs && (mine->owner == theirs->owner || mine->owner == platform::ProcessOwner());
}

// The parts of ranges below length that covered (sorted, apart) leaves
// out, sorted and apart.
std::vector<Journal::Range> Uncovered(std::vector<Journal::Range> ranges, std::int64_t length,
                                      const std::vector<Journal::Range>& covered) {
  for (Journal::Range& r : ranges) {
    r.length = std::max<std::int64_t>(0, std::min(r.offset + r.length, length) - r.offset);
  }
  std::erase_if(ranges, [](const Journal::Range& r) { return r.length <= 0; });
  std::sort(ranges.begin(), ranges.end(),
            [](const Journal::Range& a, const Journal::Range& b) { return a.offset < b.offset; });
  std::vector<Journal::Range> merged;
  for (const Journal::Range& r : ranges) {
    if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
      merged.back().length = std::max(merged.back().length, r.offset + r.length - merged.back().offset);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<Journal::Range> out;
  for (const Journal::Range& r : merged) {
    std::int64_t from = r.offset;
    const std::int64_t to = r.offset + r.length;
    for (const Journal::Range& c : covered) {
      if (c.offset + c.length <= from) continue;
      if (c.offset >= to) break;
      if (c.offset > from) out.push_back({from, c.offset - from});
      from = std::max(from, c.offset + c.length);
    }
    if (from < to) out.push_back({from, to - from});
  }
  return out;
}

}  // namespace

bool Journal::WriteSegment(File& out, const File& archive, const std::vector<Range>& ranges,
                           std::vector<std::uint8_t> bytes) {
  auto flush = [&] {
    crc_ = Crc32(crc_, bytes.data(), bytes.size());
    const bool ok = out.WriteAt(end_, bytes.data(), bytes.size());
    end_ += static_cast<std::int64_t>(bytes.size());
    bytes.clear();
    return ok;
  };
  PutLE(bytes, ranges.size(), 4);
  bool ok = true;
  for (const Range& r : ranges) {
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
  PutLE(bytes, crc_, 4);
  ok = ok && out.WriteAt(end_, bytes.data(), bytes.size()) && out.Sync();
  end_ += static_cast<std::int64_t>(bytes.size());
  crc_ = Crc32(crc_, bytes.data(), bytes.size());
  if (!ok) return false;
  // Saved: from now on these bytes may change.
  covered_.insert(covered_.end(), ranges.begin(), ranges.end());
  std::sort(covered_.begin(), covered_.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  return true;
}

std::optional<Journal> Journal::Save(const std::string& path, const File& archive, std::int64_t length,
                                     std::vector<Range> ranges, Refusal& refusal) {
  refusal = Refusal::CantWrite;
  const Place place = PlaceOf(path);
  Journal journal;
  journal.archive_ = path;
  journal.length_ = length;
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
  std::vector<std::uint8_t> head(kMagic, kMagic + sizeof kMagic);
  PutLE(head, place.leaf.size(), 4);
  head.insert(head.end(), place.leaf.begin(), place.leaf.end());
  PutLE(head, static_cast<std::uint64_t>(length), 8);
  bool ok = journal.WriteSegment(out, archive, Uncovered(std::move(ranges), length, {}), std::move(head));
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

bool Journal::Add(const File& archive, std::vector<Range> ranges) {
  const std::vector<Range> missing = Uncovered(std::move(ranges), length_, covered_);
  if (missing.empty()) return true;
  File out = File::Open(path_.c_str(), File::Mode::ReadWrite);
  // A segment that fails half way is cut off again, so that a later one
  // follows the last whole one.
  const std::int64_t end = end_;
  const std::uint32_t crc = crc_;
  auto cut = [&] {
    if (out && out.Truncate(end)) out.Sync();
    end_ = end;
    crc_ = crc;
  };
  try {
    if (out && WriteSegment(out, archive, missing, {}) && out.Close()) return true;
  } catch (const std::bad_alloc&) {
    cut();
    throw;
  }
  cut();
  return false;
}

bool Journal::Covers(std::int64_t offset, std::int64_t length) const {
  return Uncovered({{offset, length}}, length_, covered_).empty();
}

std::string Journal::PathFor(const std::string& path) { return PlaceOf(path).journalPath; }

bool Journal::Remove() { return folder_.Remove(name_.c_str(), true); }

bool Journal::RollBack(File& archive) {
  try {
    return RecoverFromJournal(archive_, archive);
  } catch (const std::bad_alloc&) {
    return false;  // the journal stays for the next open
  }
}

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
  const bool whole = Walk(journal, place.leaf, named, oldLength, nullptr, 0) > 0;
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
    if (const std::size_t whole = Walk(journal, place.leaf, named, oldLength, nullptr, 0); whole > 0) {
      const bool applied =
          Walk(journal, place.leaf, named, oldLength,
               [&](std::int64_t offset, const std::uint8_t* data, std::size_t count) {
                 return archive.WriteAt(offset, data, count);
               },
               whole) >= whole &&
          archive.Truncate(oldLength) && archive.Sync();
      if (!applied) return false;
    }
  }
  return folder.Remove(place.journal.c_str(), true);
}

}  // namespace hoardex
