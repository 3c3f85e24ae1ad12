// Coffer: one open BIG archive, changed in place.
//
// Every operation answers with a boolean (or an entry index, -1 for none) and
// reports each failure and main step as a levelled message on `messages`;
// nothing is thrown and nothing is printed. Link a sink to `messages` to see
// them.
//
// A packed archive (a file that is one packed block) is worked on through a
// working file that holds it unpacked (WorkingCopy): ArchivePath() is then
// the working file, PackedPath() the archive the user named.
#ifndef HOARDEX_ARCHIVE_COFFER_H
#define HOARDEX_ARCHIVE_COFFER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hoardex/archive/big_format.h"
#include "hoardex/archive/disk_directory.h"
#include "hoardex/archive/entry_table.h"
#include "hoardex/archive/progress.h"
#include "hoardex/archive/source_file.h"
#include "hoardex/archive/working_copy.h"
#include "hoardex/messages/msgnode.h"
#include "hoardex/platform/platform.h"
#include "hoardex/version.h"

namespace hoardex {

class Coffer {
 public:
  static constexpr double kVersion = version::kEngine;

  Coffer() = default;
  Coffer(const Coffer&) = delete;
  Coffer& operator=(const Coffer&) = delete;
  virtual ~Coffer();

  // What a run means to do with the archive. Runs that read it share it; a
  // run that may change it has it to itself, from Open to Close. Opening
  // waits (and says so once) while another run holds it the other way.
  // Inspect reads and leaves no file behind: a packed archive is unpacked
  // into memory instead of a working file.
  enum class Access { Read, Change, Inspect };

  // Opens and validates an archive (closing whatever was open first). Opened
  // for reading, it is read-only.
  bool Open(const char* path, Access access = Access::Change);
  // Makes a new archive without members at path and opens it; refuses a
  // path where anything exists.
  bool Create(const char* path);
  // Rewrites a changed directory, packs a changed packed archive back,
  // closes the file. Safe in any state.
  void Close();
  // Whether the last Close reported a failure (its messages say which).
  bool CloseFailed() const { return closeFailed; }

  // Where long operations tell how far they are; null for nowhere. Not
  // owned.
  void SetProgress(Progress* listener) { progress = listener; }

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
  bool Import(const char* internalName, const char* sourcePath, Packing packing);
  // The same with the source already read and packed (PrepareSource, maybe
  // on another thread): the same checks, messages and result.
  bool Import(const char* internalName, const char* sourcePath, Packing packing, PreparedSource&& source);
  // Places and writes an entry's data and brings the directory up to date.
  bool WriteEntryData(std::int32_t index, const std::uint8_t* data, std::int32_t length);

  // Rewrites header and directory, first moving blocks out of the way; after
  // a failure the archive is closed.
  bool UpdateHeader();
  // 16 + sum of (9 + name length) + 3.
  std::int32_t DirectorySize() const;

  // Replaces the archive by a sorted, compact, 16-byte aligned copy.
  bool Rebuild();

  // Deletes the members named (each name finds the member /e would give)
  // or matching a pattern (* and ?, the whole name, without regard to
  // case). Their records leave the directory; their data becomes free
  // space that later imports may reuse and a rebuild removes. A name or
  // pattern that matches nothing is reported. deleted hears of each member
  // deleted; false when anything failed.
  bool Delete(const std::vector<std::string>& namesOrPatterns, const std::function<void(const char* name)>& deleted);
  // Gives a member another name: not empty, at most 259 characters, and no
  // other member's (the same member in other letter case is fine). Its
  // data moves only when the longer directory needs the room.
  bool Rename(const char* name, const char* newName);

  struct AddedFile {
    std::string name;
    std::string source;
    bool ok;
  };
  // A file found below the folder.
  struct FolderFile {
    std::string name;    // below the folder, parts joined by '\\'
    std::string source;  // the path to read
    std::int64_t size;
  };
  // Adds every regular file under folder as prefix + its path below folder
  // (parts joined by '\'), in byte order of those names, packed as asked;
  // a member of the same name (without regard to case) is replaced. Links,
  // special files and names holding '\' are skipped with a warning. New
  // members go behind the last block and the directory is written once; an
  // archive that Create made just before gets the compact layout of a
  // rebuild. done hears of every file tried; false when anything failed.
  bool AddFolder(const char* folder, const char* prefix, Packing packing,
                 const std::function<void(const AddedFile&)>& done);

  // What an extraction did, member by member.
  struct ExtractTally {
    std::int64_t extracted = 0;
    std::int64_t failed = 0;
    std::int64_t skipped = 0;  // same name as an earlier member, without regard to case
  };
  // Writes every member whose name matches one of the patterns (every member
  // when there are none) below folder, making subfolders from the parts of
  // its name and replacing existing files only once a member is complete.
  // Nothing is written outside folder and no link inside it is followed.
  // Each refused name, damaged member or failed write is reported and the
  // rest goes on; a pattern that matches nothing is reported. True when
  // nothing failed.
  bool Extract(const char* folder, const std::vector<const char*>& patterns, ExtractTally& tally);

  // What a test found.
  struct TestTally {
    std::int64_t members = 0;
    std::int64_t findings = 0;
    std::int64_t damaged = 0;  // members that cannot be read or unpacked
  };
  // Reports, without changing anything: a header size that is not the
  // length, damaged members, overlapping blocks, names that cannot be
  // reached or extracted, and what a rebuild would reclaim. True when no
  // member is damaged.
  bool Verify(TestTally& tally);

  MsgNode messages;

  bool IsOpen() const { return file.IsOpen(); }
  bool IsReadOnly() const { return readOnly; }
  bool IsDirty() const { return dirty; }
  std::int32_t FileSize() const { return fileSize; }
  // The file the engine works on, null while closed: for a packed archive,
  // the working file.
  const char* ArchivePath() const { return archivePath.empty() ? nullptr : archivePath.c_str(); }
  // The packed archive behind the working file, or null.
  const char* PackedPath() const { return working ? working->PackedPath().c_str() : nullptr; }

 private:
  // Open after the path was checked; posts why it fails and leaves cleaning
  // up to Open.
  bool OpenArchive(const char* path, Access access);
  // Takes the archive's lock between runs, waiting for other runs.
  void LockArchive(const char* path, Access access);
  bool ExportOrThrow(std::int32_t index, const char* destination);
  // An import's checks before its source is read, and the rest after.
  bool CanImport(const char* internalName, const char* sourcePath);
  bool CommitImport(const char* internalName, const char* sourcePath, Packing packing, PreparedSource&& source);
  bool RebuildOrThrow();
  bool ExtractOrThrow(const char* folder, const std::vector<const char*>& patterns, ExtractTally& tally);
  bool VerifyOrThrow(TestTally& tally);
  // Reads the records into entries; name is the file named in messages.
  // changing: entries may be added before Close.
  bool ReadDirectory(const platform::File& stream, std::int64_t length, std::int32_t entryCount, const char* name,
                     bool changing);
  // Back to closed. A packed archive's working file is deleted, or packed
  // back when the archive changed and its directory is whole on disk.
  void Shutdown(bool rewriteFailed);

  // A new file beside the archive (beside the file a link names) that a
  // rebuild or a change is written to; closed, with the reason posted, when
  // there is none. target gets the file the copy is to replace.
  platform::File CreateWorkingCopy(std::string& target, std::string& working);
  // The copy locked before it takes the archive's place; closed for a
  // packed archive's working file.
  platform::File LockBeforeReplacing(const char* copy);
  // Makes change in a copy of the archive and puts the copy in its place in
  // one step; on failure the archive and this object are as they were.
  bool ChangeInCopy(const std::function<void()>& change);
  bool AddFolderOrThrow(const char* folder, const char* prefix, Packing packing,
                        const std::function<void(const AddedFile&)>& done);
  // A folder added to an archive Create made, unpacked: every member is
  // written straight to where a rebuild would put it, and the directory
  // last. nullopt when the layout cannot be known before the files are read
  // (names equal without regard to case, names too long, a size too large).
  std::optional<bool> AddFolderInPlace(const std::vector<FolderFile>& files,
                                       const std::function<void(const AddedFile&)>& done);
  // The rewrite itself; after a failure it posts the critical message and
  // returns false, and the caller closes.
  bool RewriteDirectory();
  bool RewriteDirectoryOrThrow();
  bool FailRewrite();
  // Reports a failed read or write of path and returns false.
  bool IoFailure(bool reading, const char* path);
  // Called before the file grows: clears the header's size field once.
  bool PrepareToGrow();
  // After a failed write of entry data: cuts the file back to length, so
  // nothing half-written stays behind.
  void DropFailedWrite(std::int64_t length);
  // Moves an entry's block in memory, keeping the lookups and the on-disk
  // bookkeeping in step.
  void SetBlock(std::size_t index, std::int32_t offset, std::int32_t size);

  bool readOnly = true;
  platform::File file;
  // Held from Open to Close: the lock other runs wait for. On the file the
  // user named (for a packed archive, the packed file).
  platform::File lock;
  EntryTable entries;
  // The file `file` refers to; for a packed archive, the working file.
  std::string archivePath;
  // Set while a packed archive is open; it knows the packed archive's path.
  std::optional<WorkingCopy> working;
  std::int32_t fileSize = 0;
  bool dirty = false;
  DiskDirectory disk;
  bool closeFailed = false;
  Progress* progress = nullptr;
  // Set while a folder is added: new members go behind the last block from
  // appendFrom on, and their records wait for one rewrite at the end.
  struct Batch {
    bool active = false;
    std::int64_t appendFrom = 0;
  } batch;
  // The archive was made by Create and nothing was written to it since.
  bool fresh = false;
  // The listener, or one that ignores everything.
  Progress& Report();
};

}  // namespace hoardex

#endif
