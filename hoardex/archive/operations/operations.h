// The engine's operations on an open archive, one source file each, and the
// steps they share. Each takes the session it works on; the Coffer passes a
// request on once its checks (RequireOpen, CheckIndex, FindEntry) hold.
#ifndef HOARDEX_ARCHIVE_OPERATIONS_OPERATIONS_H
#define HOARDEX_ARCHIVE_OPERATIONS_OPERATIONS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hoardex/archive/api/list_batch.h"
#include "hoardex/archive/api/options.h"
#include "hoardex/archive/api/outcome.h"
#include "hoardex/archive/api/results.h"
#include "hoardex/archive/core/session.h"
#include "hoardex/archive/io/replacement.h"
#include "hoardex/archive/io/source_file.h"

namespace hoardex {

// --- Room for what a run writes (free_space.cpp) -----------------------------
// Whether the bytes a run will write fit the free space where they go: needs
// gives each folder written to and the bytes it takes there, and folders on
// one file system are added up. Says which folder does not fit; where the
// free space cannot be told, refuses nothing.
bool FitsFreeSpace(Session& s, const std::vector<std::pair<std::string, std::int64_t>>& needs);

// --- The checks every request passes first (lookups.cpp) ----------------------
// Each says why it fails.
bool RequireOpen(Session& s);
bool CheckIndex(Session& s, std::int32_t index);
// First entry whose name matches without regard to ASCII case, or -1.
std::int32_t GetEntry(Session& s, const char* name);
// Like GetEntry, but says why when there is no such entry.
std::int32_t FindEntry(Session& s, const char* name, const char* operation);
// The member a name the user typed for the newer operations stands for: the
// one GetEntry gives, or else the first whose name is the same path ('/'
// read as '\\'); -1 for none, unsaid.
std::int32_t FindPath(EntryTable& entries, const char* name);

// For each member, the first of those that would land on its file when
// extracted: names equal without regard to case, '/' read as '\\'.
class FirstOfPath {
 public:
  // May throw std::bad_alloc.
  explicit FirstOfPath(EntryTable& entries);
  std::size_t Of(std::size_t index);

 private:
  EntryTable& entries_;
  // Only when some name holds a slash; lookups by name do otherwise.
  std::unordered_map<std::string, std::size_t> firsts_;
  bool slashes_ = false;
};

// --- Opening and closing (open_close.cpp) -------------------------------------
// Opens the archive at path; on failure nothing stays open or behind.
Outcome OpenArchive(Session& s, const char* path, Access access);
// Makes a new archive without members at path and opens it.
// openIfTaken: where the name is taken, opens what is there for changes.
Outcome CreateArchive(Session& s, const char* path, bool openIfTaken = false);
// Rewrites a changed directory, packs a changed packed archive back,
// closes; true when something of it failed (the messages say what).
bool CloseArchive(Session& s);
// Closes and removes the archive when Create made it and it got no member
// since, saying so; false (nothing done) for any other.
bool RemoveIfNothingAdded(Session& s);
// Gives up the lock and the file of an archive opened for reading, keeping
// the directory; false when it is not open so.
bool ParkArchive(Session& s);
// Takes them back: Done when the archive is still the file that was read,
// Failed (closed, the change posted) when it changed or went, Cancelled
// (still parked) when the wait for another run was stopped.
Outcome ResumeArchive(Session& s);
// Back to closed without rewriting. A packed archive's working file is
// deleted, or packed back when the archive changed and its directory is
// whole on disk; true when that failed.
bool Shutdown(Session& s, bool rewriteFailed);

// --- Changes in place behind a journal (in_place.cpp) ---------------------------
// Called before the bytes of ranges may be overwritten: saves them in the
// journal of the change under way (begun by the first call, which every
// write of a change in place follows). True at once for a packed archive's
// working file, a copy. False, said, when they could not be saved: nothing
// of them may be written then.
bool SaveBeforeWriting(Session& s, std::vector<Journal::Range> ranges);
// Makes the change under way stand: its directory written when it is not
// yet, the archive synced, the journal removed. False, said, when that
// failed: the change is then undone (or, when even that fails, the journal
// stays for the next open and the archive is closed).
bool FinishChange(Session& s);
// Puts the archive back as it was before the change under way (when it
// wrote anything) and reads its directory again; false (said, and the archive closed) when that failed.
bool UndoChange(Session& s);

// --- Placing data and the directory (import.cpp, rewrite.cpp) -----------------
// Where new members of a batch go: behind the last block, from appendFrom
// on, with their records left for one rewrite at the end.
struct Appending {
  std::int64_t from = 0;
};
// Places and writes an entry's data and brings the directory up to date.
bool WriteEntryData(Session& s, std::size_t index, const std::uint8_t* data, std::int32_t length,
                    const Appending* batch = nullptr);
// Called before the file grows: clears the header's size field once.
bool PrepareToGrow(Session& s);
// Rewrites header and directory, first moving blocks out of the way; after
// a failure it posts the critical message and returns false, and the
// caller closes.
bool RewriteDirectory(Session& s);
// Where blocks stand in the way of a directory that ends at the padded end:
// from the padded end on (as the format's tools have it, so a block that
// starts right there moves too), or only before it (nothing moves that the
// directory does not need the room of).
enum class InTheWay { FromPaddedEnd, BeforePaddedEnd };
bool RewriteDirectoryOrThrow(Session& s, InTheWay inTheWay = InTheWay::FromPaddedEnd);
// RewriteDirectory, closing the archive after a failure.
bool UpdateHeader(Session& s);

// An import's checks before its source is read, and the rest after.
bool CanImport(Session& s, const char* internalName, const char* sourcePath);
// Says what became of a source whose bytes begin as a packed block does
// (asked: packing was asked for, and is told of as usual); false when it
// cannot be stored.
bool TellPackedLookalike(MsgNode& messages, const PreparedSource& source, const char* sourcePath, bool asked);
bool CommitImport(Session& s, const char* internalName, const char* sourcePath, Packing packing,
                  PreparedSource&& source, const Appending* batch = nullptr);

// --- Files below a folder (add_folder.cpp) -------------------------------------
struct FolderFile {
  std::string name;    // the member's name: the prefix, then the path below the folder, parts joined by '\\'
  std::string source;  // the path to read
  std::int64_t size;
  Packing packing;
};
// Told of a file or folder below the folder that fails: the name it would
// have had, and its path.
using FolderFailure = std::function<void(const std::string& name, const std::string& path)>;
// Every regular file below folder, named prefix + its path below it, in
// byte order of the names (the packing left None). What cannot be stored is
// said and left out (with skipArchive, the archive itself too); a folder
// that cannot be read, and a name the system gives only approximately,
// fail: failed hears of them, and the result is false.
bool FilesBelow(Session& s, const char* folder, const std::string& prefix, bool skipArchive,
                std::vector<FolderFile>& files, const FolderFailure& failed);
// Imports the files in their order, each packed as it says, as one batch:
// new members go behind the last block and the directory is written once.
// done hears of every file tried; done only when nothing failed.
Outcome ImportFiles(Session& s, const std::vector<FolderFile>& files, int threads,
                    const std::function<void(const AddedFile&)>& done);

// --- A whole new copy of the archive (archive_copy.cpp) -----------------------
// A new file beside the archive (beside the file a link names) that a
// rebuild or a change is written to; none, with the reason posted, when
// there is none. shown, when set, names the failure instead of the working
// file.
std::optional<Replacement> BeginArchiveCopy(Session& s, const char* shown = nullptr);
// Puts the finished copy in the archive's place. Other runs waiting for the
// archive find the copy locked when it appears. An archive of several names
// (hard links) gets the copy's bytes where it lies instead, behind a
// journal, and the copy goes. False (the archive as it was, its file maybe
// closed) when it cannot take the place.
bool PutCopyInPlace(Session& s, Replacement& copy);

// --- The operations ------------------------------------------------------------
Outcome ExportMember(Session& s, std::size_t index, const char* destination);
// The member's bytes, unpacked, handed to write in pieces, in order; a
// write that returns false fails the export (shown names where they went).
Outcome ExportMemberTo(Session& s, std::size_t index,
                       const std::function<bool(const std::uint8_t*, std::size_t)>& write, const char* shown);
Outcome ReadMember(Session& s, std::size_t index, std::int64_t from, std::size_t count,
                   std::vector<std::uint8_t>& out);
// shown, when set, names the archive in the messages of a failed copy
// instead of the working file: for a rebuild the user did not ask for.
Outcome RebuildArchive(Session& s, const char* shown = nullptr);
Outcome DeleteMembers(Session& s, const std::vector<std::string>& namesOrPatterns,
                      const std::function<void(const char* name)>& deleted);
// The entries marked in drop (one flag per entry) leave the directory.
Outcome DeleteChosen(Session& s, const std::vector<bool>& drop, const std::function<void(const char* name)>& deleted);
Outcome RenameMember(Session& s, std::size_t index, const char* name, const char* newName);
Outcome AddFolderFiles(Session& s, const char* folder, const AddOptions& options,
                       const std::function<void(const AddedFile&)>& done);
Outcome RunListFile(Session& s, const char* listPath, int mode, int threads,
                    const std::function<void(const ListLine&)>& told, ListTally& tally);
Outcome ExtractMembers(Session& s, const char* folder, const std::vector<std::string>& patterns,
                       ExtractTally& tally);
// The entries at indexes, each at its name with below taken off its front
// when it starts with it (without regard to case).
Outcome ExtractChosen(Session& s, const char* folder, const std::vector<std::size_t>& indexes, const char* below,
                      ExtractTally& tally);
Outcome VerifyArchive(Session& s, VerifyTally& tally);
Outcome UpdateFromFolder(Session& s, const char* folder, const UpdateOptions& options,
                         const std::function<void(const UpdatedFile&)>& told, UpdateTally& tally);
Outcome CompareWith(Session& s, const char* other, const CompareOptions& options,
                    const std::function<void(const Difference&)>& told, CompareTally& tally);

// Reports that the caller stopped the work, leaving path as it was, and
// answers Cancelled.
Outcome CancelledAt(Session& s, const char* path);
// The same when members done before stay done.
Outcome CancelledAfter(Session& s, std::int64_t done, std::int64_t total, const char* path);

}  // namespace hoardex

#endif
