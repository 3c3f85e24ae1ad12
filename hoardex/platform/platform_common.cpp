// What the platform builds on the system's calls alone, the same on every
// system.
#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "hoardex/platform/platform.h"
#include "hoardex/platform/large_pages.h"

namespace hoardex::platform {

#ifndef _WIN32
// The Posix source and the one in memory both number their open files.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The number held so far is closed first; overwriting it would leave that file open with
    // nothing left to close it.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { Close(); }

// Posix file names are bytes, as member names are.
bool FileNameOfMember(std::string_view member, std::string& name) {
  name.assign(member);
  return true;
}

bool MemberNameOfFile(std::string_view name, std::string& member) {
  member.assign(name);
  return true;
}

bool WriteText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
#endif

// Writes in chunks of at most 65536 bytes: a count of 150000 goes out as 65536, 65536 and 18928. A
// count of zero or less writes nothing and succeeds; after a failure the chunks already written
// stay.
bool File::WriteZerosAt(std::int64_t position, std::int64_t count) {
  static const char zeros[65536] = {};
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof zeros));
    if (!WriteAt(position, zeros, chunk)) return false;
    position += static_cast<std::int64_t>(chunk);
    count -= static_cast<std::int64_t>(chunk);
  }
  return true;
}

bool SameFile(const char* a, const char* b) {
  const std::optional<FileId> first = IdentityOf(a);
  // A missing first file settles the answer, and two missing names are never the same file.
  const std::optional<FileId> second = first ? IdentityOf(b) : std::nullopt;
  return first && second && *first == *second;
}

bool RemoveTree(const char* path) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(path, entries)) return false;
  bool ok = true;
  for (const FolderEntry& entry : entries) {
    const std::string inside = std::string(path) + kPathSeparator + entry.name;
    if (entry.kind == FolderEntry::Kind::Folder) {
      // The call stands before ok, so one entry that cannot be removed does not keep the rest from
      // being tried.
      ok = RemoveTree(inside.c_str()) && ok;
    } else {
      ok = RemoveFile(inside.c_str()) && ok;
    }
  }
  return RemoveFolder(path) && ok;
}

void* NewLarge(std::size_t size) {
  if (size < kLargePage) return ::operator new(size);
  void* block = MapLarge(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// size must be the one given to NewLarge, as it alone tells which of the two allocators the block
// came from.
void DeleteLarge(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size < kLargePage) {
    ::operator delete(block);
  } else {
    UnmapLarge(block, size);
  }
}

}  // namespace hoardex::platform
