/*
 * Holds a whole archive image in one string and applies imports, closes and rebuilds to it with
 * simple scans over the entries, giving the bytes a real archive file is compared with. An import
 * finds or adds the entry, chooses an offset, writes the data and then rewrites the directory
 * through Close. The rewrite first moves blocks out of the directory's way and then records where
 * each record now lies. The image, the entries and the file size must agree after each operation,
 * because the next one finds blocks and records through them.
 */
#include "tests/engine/reference_archive.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace hoardex::reference {

namespace {

std::string BE(std::int64_t value) { return testsupport::BE32(static_cast<std::int32_t>(value)); }
std::string LE(std::int64_t value) { return testsupport::LE32(static_cast<std::int32_t>(value)); }

// Folds A to Z and leaves other bytes alone; going through unsigned char makes bytes from 128 up
// sort after the letters.
int Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}

// The end of a name counts as 0, so a prefix sorts first: "a" against "ab" gives 0 - 98.
int Compare(const std::string& a, const std::string& b) {
  for (std::size_t i = 0;; ++i) {
    const int ca = i < a.size() ? Fold(a[i]) : 0;
    const int cb = i < b.size() ? Fold(b[i]) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

std::int64_t Pad16(std::int64_t v) { return (v + 15) / 16 * 16; }

std::int64_t End(const Entry& e) { return e.offset + e.size; }

}  // namespace

Archive::Archive(std::string image) : bytes_(std::move(image)) {
  // Record positions are worked out here: the first is at 16, and a record named "a.txt" takes 14
  // bytes, so the next is at 30.
  std::int64_t at = 16;
  for (const auto& parsed : testsupport::ParseBig(bytes_).entries) {
    entries_.push_back({parsed.offset, parsed.size, parsed.name, at});
    at += 9 + static_cast<std::int64_t>(parsed.name.size());
  }
  fileSize_ = static_cast<std::int64_t>(bytes_.size());
}

void Archive::WriteAt(std::int64_t position, const std::string& data) {
  const auto end = static_cast<std::size_t>(position) + data.size();
  // Growing first fills any space before position with zeros and keeps replace within the string.
  if (bytes_.size() < end) bytes_.resize(end, '\0');
  bytes_.replace(static_cast<std::size_t>(position), data.size(), data);
}

std::int64_t Archive::DirectorySize() const {
  std::int64_t size = 19;
  for (const auto& e : entries_) size += 9 + static_cast<std::int64_t>(e.name.size());
  return size;
}

void Archive::Import(const std::string& name, const std::string& data) {
  std::size_t index = entries_.size();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (Compare(entries_[i].name, name) == 0) {
      index = i;
      break;
    }
  }
  if (index == entries_.size()) {
    Entry e;
    e.name = name.substr(0, 259);
    entries_.push_back(e);
  }
  WriteEntryData(index, data);
  // Each import stands when it returns: the rewrite closing made follows.
  Close();
}

void Archive::WriteEntryData(std::size_t self, const std::string& data) {
  const auto length = static_cast<std::int64_t>(data.size());
  // An added entry has neither an offset nor a record yet, while one read from an image has a
  // dirPos of at least 16.
  const bool isNew = entries_[self].offset == 0 && entries_[self].dirPos == 0;
  std::size_t last = 0;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    // On equal offsets the earlier record counts as last, which decides who may be rewritten in
    // place.
    if (entries_[i].offset > entries_[last].offset) last = i;
  }
  auto othersUse = [&](std::int64_t begin) {
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      const Entry& o = entries_[j];
      if (j != self && o.size > 0 && o.offset < begin + length && begin < End(o)) return true;
    }
    return false;
  };
  // Data never goes below the directory on disk; an existing entry's data
  // never below the padded directory end.
  const std::int64_t floor =
      isNew ? Pad16(DirectorySize() - 9 - static_cast<std::int64_t>(entries_[self].name.size()))
            : Pad16(DirectorySize());
  std::int64_t offset = entries_[self].offset;
  if (entries_[last].offset <= 0) {
    // The first member: at the end of the file, at least one byte past the
    // padded directory, so the rewrite leaves it there.
    offset = std::max(Pad16(DirectorySize()) + 1, static_cast<std::int64_t>(bytes_.size()));
  } else if (!(last == self && offset >= floor && (length == 0 || !othersUse(offset)))) {
    // The end of the file is the fallback; the first gap in directory order that fits replaces it,
    // even if a later one fits more closely.
    offset = static_cast<std::int64_t>(bytes_.size());
    fileSize_ = offset;
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (i == self || (e.offset == 0 && e.dirPos == 0) || End(e) < floor) continue;
      // -1 means that no other block starts at or after this end, so even empty data finds no gap
      // here.
      std::int64_t gap = -1;
      bool straddled = false;
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (j == i || j == self) continue;
        const std::int64_t d = entries_[j].offset - End(e);
        if (d >= 0 && (gap < 0 || d < gap)) gap = d;
        // An end inside another block has no free space behind it. With a at 90 to 100 inside b at
        // 85 to 115 and c at 150, a is passed over and the gap of 35 behind b is used.
        if (entries_[j].offset < End(e) && End(e) < End(entries_[j])) straddled = true;
      }
      if (!straddled && gap >= length) {
        offset = End(e);
        break;
      }
    }
  }
  entries_[self].offset = offset;
  entries_[self].size = length;
  // A file that grows gets a size field of 0 until the directory rewrite.
  if (offset + length > static_cast<std::int64_t>(bytes_.size())) WriteAt(4, std::string(4, '\0'));
  WriteAt(offset, data);
  fileSize_ = static_cast<std::int64_t>(bytes_.size());
  if (isNew) {
    UpdateHeader();
  } else {
    // An existing record keeps its length, so its 8 bytes of offset and size can be patched where
    // they are.
    WriteAt(entries_[self].dirPos, BE(offset) + BE(length));
  }
  dirty_ = true;
}

void Archive::UpdateHeader() {
  if (entries_.empty()) {
    WriteAt(0, "BIGF" + LE(static_cast<std::int64_t>(bytes_.size())) + BE(0) + BE(16));
    return;
  }
  const std::int64_t d = DirectorySize();
  const std::int64_t p = Pad16(d);
  // Blocks move to the end of the file, which must therefore lie past p. If the file were just p
  // bytes long, an empty block would be put back at p and the loop would not end.
  if (static_cast<std::int64_t>(bytes_.size()) <= p) {
    bytes_.resize(static_cast<std::size_t>(p + 1), '\0');
    fileSize_ = p + 1;
  }
  std::int64_t lowest;
  for (;;) {
    // fileSize_ stays fixed during the loop, so moved blocks, which land at or after it, are not
    // picked again and the loop ends.
    lowest = fileSize_;
    std::size_t found = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].offset < lowest) {
        lowest = entries_[i].offset;
        found = i;
      }
    }
    if (lowest > p) break;
    const Entry block = entries_[found];
    const auto newOffset = static_cast<std::int64_t>(bytes_.size());
    if (block.size == 0) {
      entries_[found].offset = newOffset;
      continue;
    }
    std::vector<bool> moved(entries_.size());
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      // Records with the same offset and size share one copy and move together. This is noted
      // before any offset changes, as the zeroing below needs it too.
      moved[j] = entries_[j].offset == block.offset && entries_[j].size == block.size;
    }
    WriteAt(newOffset, bytes_.substr(static_cast<std::size_t>(block.offset), static_cast<std::size_t>(block.size)));
    for (std::size_t j = 0; j < entries_.size(); ++j) {
      if (moved[j]) entries_[j].offset = newOffset;
    }
    // Clears the old place byte by byte, sparing bytes that a record not moved in this pass still
    // uses.
    for (std::int64_t pos = block.offset; pos < End(block); ++pos) {
      bool kept = false;
      for (std::size_t j = 0; j < entries_.size(); ++j) {
        if (!moved[j] && entries_[j].size > 0 && entries_[j].offset <= pos && pos < End(entries_[j])) kept = true;
      }
      if (!kept) bytes_[static_cast<std::size_t>(pos)] = '\0';
    }
  }
  fileSize_ = static_cast<std::int64_t>(bytes_.size());
  std::string dir = "BIGF" + LE(fileSize_) + BE(static_cast<std::int64_t>(entries_.size())) + BE(d);
  for (auto& e : entries_) {
    e.dirPos = static_cast<std::int64_t>(dir.size());
    dir += BE(e.offset) + BE(e.size) + e.name + '\0';
  }
  dir += std::string(3, '\0');
  // The directory is padded to p, so a block starting below p would be overwritten.
  if (static_cast<std::int64_t>(dir.size()) > d || p > lowest) throw std::logic_error("rewrite check failed");
  dir.resize(static_cast<std::size_t>(p), '\0');
  WriteAt(0, dir);
}

void Archive::Close() {
  if (dirty_) UpdateHeader();
  dirty_ = false;
}

void Archive::Rebuild() {
  std::vector<Entry> sorted = entries_;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Equal names can change order in the swap: b, B, a becomes a, B, b. A stable sort would give
    // a, b, B and so a different file.
    std::size_t best = i;
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      if (Compare(sorted[j].name, sorted[best].name) < 0) best = j;
    }
    if (best != i) std::swap(sorted[i], sorted[best]);
  }
  const std::int64_t d = DirectorySize();
  std::string out(static_cast<std::size_t>(Pad16(d)), '\0');
  for (auto& e : sorted) {
    // Padding goes before each block and not after the last, so the file ends where the last block
    // does.
    out.resize(static_cast<std::size_t>(Pad16(static_cast<std::int64_t>(out.size()))), '\0');
    const auto at = static_cast<std::int64_t>(out.size());
    // The bytes are read through the old offset, so e.offset may change only after this. Records
    // sharing a block each get their own copy.
    out += bytes_.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size));
    e.offset = at;
  }
  std::string dir = "BIGF" + LE(static_cast<std::int64_t>(out.size())) + BE(static_cast<std::int64_t>(sorted.size())) + BE(d);
  for (auto& e : sorted) {
    e.dirPos = static_cast<std::int64_t>(dir.size());
    dir += BE(e.offset) + BE(e.size) + e.name + '\0';
  }
  // The records take d - 3 bytes; the closing bytes and the padding behind them are already zero.
  out.replace(0, dir.size(), dir);
  bytes_ = out;
  entries_ = sorted;
  fileSize_ = static_cast<std::int64_t>(bytes_.size());
}

}  // namespace hoardex::reference
