// Coffer: one open BIG archive, changed in place.
//
// Every operation answers with a boolean (or an entry index, -1 for none) and
// reports each failure and main step as a levelled message on `messages`;
// nothing is thrown and nothing is printed. Link a sink to `messages` to see
// them. A packed archive (a file that is one packed block) is worked on
// through an unpacked working file beside it and packed back at Close when
// it was changed.
#ifndef HOARDEX_ARCHIVE_COFFER_H
#define HOARDEX_ARCHIVE_COFFER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hoardex/archive/block_index.h"
#include "hoardex/archive/name_index.h"

#include "hoardex/messages/msgnode.h"

namespace hoardex {

// One directory entry, copied by value.
struct DirEntry {
  std::int32_t offset = 0;        // first data byte; 0 = new, not yet placed
  std::int32_t size = 0;          // bytes stored (the packed length when packed)
  char name[260] = {};            // zero-terminated, at most 259 characters
  std::int32_t unpackedSize = 0;  // > 0 when the stored data is a packed block
  std::int32_t dirPos = 0;        // file position of the directory record; 0 = not on disk
};

class Coffer {
 public:
  static constexpr double kVersion = 0.62;

  Coffer() = default;
  Coffer(const Coffer&) = delete;
  Coffer& operator=(const Coffer&) = delete;
  virtual ~Coffer();

  // Opens and validates an archive (closing whatever was open first).
  bool Open(const char* path);
  // Rewrites a changed directory, packs a changed packed archive back,
  // closes the file. Safe in any state.
  void Close();

  std::int32_t EntryCount() const;
  // The entry, or an all-zero entry after CheckIndex has said why not.
  const DirEntry& EntryAt(std::int32_t index);
  // First entry whose name matches without regard to ASCII case, or -1.
  std::int32_t GetEntry(const char* name);
  // Like GetEntry, but says why when there is no such entry.
  std::int32_t FindEntry(const char* name, const char* operation);
  bool CheckIndex(std::int32_t index);
  bool RequireOpen();

  // Writes an entry's data to destination, unpacking a packed entry.
  bool Export(std::int32_t index, const char* destination);
  bool Export(const char* name, const char* destination);

  // Stores sourcePath's bytes under internalName, replacing an entry of that
  // name or adding one; packs them first when pack is set.
  bool Import(const char* internalName, const char* sourcePath, bool pack);
  // Places and writes an entry's data and brings the directory up to date.
  bool WriteEntryData(std::int32_t index, const std::uint8_t* data, std::int32_t length);

  // Rewrites header and directory, first moving blocks out of the way.
  bool UpdateHeader();
  // 16 + sum of (9 + name length) + 3.
  std::int32_t DirectorySize() const;

  // Replaces the archive by a sorted, compact, 16-byte aligned copy.
  bool Rebuild();

  MsgNode messages;

  bool IsOpen() const { return file != nullptr; }
  bool IsReadOnly() const { return readOnly; }
  bool IsDirty() const { return dirty; }
  std::int32_t FileSize() const { return fileSize; }
  // Null while closed; for a packed archive, the working file.
  const char* ArchivePath() const { return archivePath.empty() ? nullptr : archivePath.c_str(); }
  // The packed archive behind the working file, or null.
  const char* PackedPath() const { return packedPath.empty() ? nullptr : packedPath.c_str(); }

 private:
  // Open, for a file that is one packed block: unpacks it into a working file
  // and hands back that file's stream, path, length and header bytes.
  bool OpenPacked(const char* path, std::FILE*& stream, std::string& workingPath, std::int64_t& length,
                  std::uint8_t* header);
  // Close, for a packed archive: deletes the working file or packs it back.
  void ClosePacked();
  // Reports a failed read or write of path and returns false.
  bool IoFailure(bool reading, const char* path);
  // After a failed write of entry data: drops the bytes still buffered in
  // the stream and cuts the file back to length, so nothing half-written
  // stays behind and no later flush retries it.
  void DropFailedWrite(std::int64_t length);
  // Called before the file grows: clears the header's size field once.
  bool PrepareToGrow();
  // Records 0 to EntryCount() - 1 are now on disk as a full rewrite would
  // write them, ending at recordsEnd, under a header that states the length.
  void MarkDirectoryOnDisk(std::int64_t recordsEnd);
  // Abandons a rewrite that failed: posts the critical message and closes.
  bool FailRewrite();

  // Keeping the lookups in step with `entries`. They are built on first
  // use, so listing and exporting never pay for them.
  void IndexEntries(std::int64_t recordsEnd);
  NameIndex& Names();
  BlockIndex& Blocks();
  void AppendEntry(const DirEntry& entry);
  void PopEntry();
  void SetBlock(std::size_t index, std::int32_t offset, std::int32_t size);
  // Called before bytes in [begin, end) are written: bytes of records that
  // are trusted to be on disk already make the next rewrite a full one.
  void NoteWrite(std::int64_t begin, std::int64_t end);

  bool readOnly = true;
  std::FILE* file = nullptr;
  std::vector<DirEntry> entries;
  std::string archivePath;
  std::string packedPath;
  std::int32_t fileSize = 0;
  bool dirty = false;
  // Set while a failed rewrite closes the archive: that close must neither
  // rewrite again nor pack the half-written working file back.
  bool rewriteFailed = false;

  // Lookups: names give the first index; blocks answer the placement
  // questions.
  NameIndex names;
  BlockIndex blocks;
  bool namesReady = false;
  bool blocksReady = false;
  std::int64_t recordBytes = 0;  // sum of 9 + name length
  // Records 0 to diskRecords - 1 are on disk, ending at diskRecordsEnd, as
  // a full rewrite would write them, except the offset and size of
  // staleRecords; a rewrite only writes what differs.
  std::size_t diskRecords = 0;
  std::int64_t diskRecordsEnd = 16;
  std::vector<std::size_t> staleRecords;
  // The header's size field holds 0 while the file may be longer than the
  // size it stated; sizeField is what it held at sizeFieldLength bytes.
  bool sizeFieldCleared = false;
  std::uint8_t sizeField[4] = {};
  std::int64_t sizeFieldLength = 0;
};

}  // namespace hoardex

#endif
