// Coffer: one open BIG archive, changed in place. The archive object of the
// engine's public interface, for the console, the window programs and the
// tests alike.
//
// Every operation answers with an Outcome (done, failed or cancelled), a
// boolean, or an entry index (-1 for none), and reports each failure and
// main step as a Message on `messages`; nothing is thrown and nothing is
// printed. Link a sink to `messages` to see them (ConsoleSink prints them as
// the console does). Long work tells a Progress how far it is and asks it
// whether to stop; opening an archive that another run holds asks a
// LockWait whether to wait.
//
// A packed archive (a file that is one packed block) is worked on through a
// working file that holds it unpacked: ArchivePath() is then the working
// file, PackedPath() the archive the user named.
//
// One thread at a time: a window runs an operation on a worker thread and
// touches the Coffer nowhere else until it returns. Progress, LockWait and
// the message sinks are called on that thread; a Cancel button sets a flag
// that CancelRequested reads.
#ifndef HOARDEX_ARCHIVE_API_COFFER_H
#define HOARDEX_ARCHIVE_API_COFFER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hoardex/archive/api/list_batch.h"
#include "hoardex/archive/api/lock_wait.h"
#include "hoardex/archive/api/member.h"
#include "hoardex/archive/api/options.h"
#include "hoardex/archive/api/outcome.h"
#include "hoardex/archive/api/progress.h"
#include "hoardex/archive/api/results.h"
#include "hoardex/messages/msgnode.h"
#include "hoardex/version.h"

namespace hoardex {

struct Session;

class Coffer {
 public:
  static constexpr double kVersion = version::kEngine;
  using Access = hoardex::Access;

  Coffer();
  Coffer(const Coffer&) = delete;
  Coffer& operator=(const Coffer&) = delete;
  virtual ~Coffer();

  // --- Opening and closing ---------------------------------------------------
  // Opens and validates an archive (closing whatever was open first): its
  // header and directory only; opened for reading, it is read-only. While
  // another run holds it the other way, the LockWait is told and asked.
  Outcome Open(const char* path, Access access = Access::Change);
  // Makes a new archive without members at path and opens it. Where
  // anything exists at path, or another run makes the archive first, it
  // refuses (IfTaken::Fail) or opens what is there for changes, as Open
  // does (IfTaken::Open), so that runs started together on an archive not
  // made yet each wait for the one that makes it.
  enum class IfTaken { Fail, Open };
  Outcome Create(const char* path, IfTaken ifTaken = IfTaken::Fail);
  // Closes and removes the archive when Create made it and it got no
  // member since, saying so; false (nothing done) for any other.
  bool RemoveIfNothingAdded();
  // Rewrites a changed directory, packs a changed packed archive back,
  // closes the file. Safe in any state.
  void Close();
  // Whether the last Close reported a failure (its messages say which).
  bool CloseFailed() const;

  // --- Letting other runs at it -------------------------------------------------
  // A window keeps an archive open while its user looks at it, but must not
  // keep other runs from changing it meanwhile. Park, on an archive opened
  // for reading and never changed, gives up its lock and its file and keeps
  // the directory; false (nothing done) otherwise. Resume takes them back
  // before the next call, waiting for other runs as Open does: Done when the
  // archive is still the file that was read, Failed when another run
  // changed, replaced or removed it meanwhile (closed then, the change
  // posted: open it again), Cancelled when the LockWait stopped the wait
  // (still parked). While parked, every other call finds nothing open.
  bool Park();
  Outcome Resume();
  bool IsParked() const;

  // Where long operations tell how far they are and ask whether to stop;
  // null for nowhere. Not owned.
  void SetProgress(Progress* listener);
  // Who hears that another run holds the archive and decides how long to
  // wait; null: the waiting message is posted on `messages` and the wait has
  // no end. Not owned.
  void SetLockWait(LockWait* wait);

  // --- The directory, as values ------------------------------------------------
  std::int32_t EntryCount() const;
  // The member, or an empty one after CheckIndex has said why not. Its
  // packed flag is read from its first bytes when not known yet.
  Member EntryAt(std::int32_t index);
  // count members from first on (fewer at the end), their packed flags read
  // together: what a listing, or a window's visible rows, ask for.
  std::vector<Member> Members(std::int32_t first, std::int32_t count);
  // The same for the members at indexes, in that order.
  std::vector<Member> MembersAt(const std::vector<std::int32_t>& indexes);
  // count members from first on as the directory holds them, reading
  // nothing more: packed flags not known yet have unpackedSize -1. What a
  // window lists at once, before it asks for the flags of the rows it shows.
  std::vector<Member> Listing(std::int32_t first, std::int32_t count);
  // Reads every member's packed flag now (a listing, an extraction and a
  // test need them all); false, after saying why, when they cannot be read.
  bool ReadPackedFlags();
  // First entry whose name matches without regard to ASCII case, or -1.
  std::int32_t GetEntry(const char* name);
  // Like GetEntry, but says why when there is no such entry.
  std::int32_t FindEntry(const char* name, const char* operation);
  bool CheckIndex(std::int32_t index);
  bool RequireOpen();

  // --- Reading members -------------------------------------------------------
  // The member's bytes [from, from + count) (unpacked when packed; fewer at
  // its end) into out, in bounded memory whatever the member: for a preview.
  Outcome Read(std::int32_t index, std::int64_t from, std::size_t count, std::vector<std::uint8_t>& out);
  // Writes a member's data to destination, unpacking a packed member.
  Outcome Export(std::int32_t index, const char* destination);
  Outcome Export(const char* name, const char* destination);
  // The same into write, piece by piece, in order (a pipe, a clipboard):
  // false from write stops the export, which then fails, saying it could
  // not write to shown.
  using Writer = std::function<bool(const std::uint8_t* data, std::size_t count)>;
  Outcome Export(const char* name, const Writer& write, const char* shown);

  // --- Changing the archive --------------------------------------------------
  // Stores sourcePath's bytes under internalName, replacing an entry of that
  // name or adding one; packs them first as asked (pack: the greedy packer).
  bool Import(const char* internalName, const char* sourcePath, bool pack);
  bool Import(const char* internalName, const char* sourcePath, Packing packing);
  // Rewrites header and directory, first moving blocks out of the way, and
  // makes the change stand; after a failure the archive is closed.
  bool UpdateHeader();
  // Replaces the archive by a sorted, compact, 16-byte aligned copy.
  Outcome Rebuild();
  // Deletes the members named (each name finds the member /e would give, or
  // else the first of the same path, '/' read as '\\') or matching a pattern
  // (* and ?, the whole name, without regard to case, '/' and '\\' alike).
  // Their records leave the directory; their data becomes free space that
  // later imports may reuse and a rebuild removes. A name or pattern that
  // matches nothing is reported. deleted hears of each member deleted; done
  // only when nothing failed.
  Outcome Delete(const std::vector<std::string>& namesOrPatterns, const std::function<void(const char* name)>& deleted);
  // Gives a member another name: not empty, at most 259 characters, and no
  // other member's (the same member in other letter case is fine). Both
  // names are read as TypedMemberName reads them: name finds the member as
  // Delete does, and a '/' in newName is stored as '\\'. Its data moves only
  // when the longer directory needs the room.
  Outcome Rename(const char* name, const char* newName);
  // The same for the members at indexes (as EntryAt counts them), whatever
  // their names hold: what a window's selection names. Indexes out of range
  // are refused, and nothing is done.
  Outcome DeleteAt(const std::vector<std::int32_t>& indexes, const std::function<void(const char* name)>& deleted);
  Outcome RenameAt(std::int32_t index, const char* newName);

  using AddedFile = hoardex::AddedFile;
  // Adds every regular file under folder as the prefix + its path below
  // folder (parts joined by '\'), in byte order of those names, packed as
  // asked; a member of the same name (without regard to case) is replaced.
  // Links, special files and names holding '\' are skipped with a warning.
  // New members go behind the last block and the directory is written once;
  // an archive that Create made just before gets the compact layout of a
  // rebuild. done hears of every file tried, at the end: ok only when the
  // directory on disk holds it. Done only when nothing failed.
  Outcome AddFolder(const char* folder, const AddOptions& options, const std::function<void(const AddedFile&)>& done);

  using UpdatedFile = hoardex::UpdatedFile;
  using UpdateTally = hoardex::UpdateTally;
  // Brings the archive up to date with the files below folder, named as
  // AddFolder names them: a file whose member is missing is added (packed
  // as options ask), one whose member holds other bytes once unpacked
  // replaces it, keeping its name and its packing (/c or /c9, told by
  // packing its old bytes again; another packer's block is packed as /c
  // packs, saying so), and the others are left alone. told hears of every
  // file (unchanged ones too), tally counts them; a dry run tells and
  // changes nothing. Done only when nothing failed.
  Outcome Update(const char* folder, const UpdateOptions& options, const std::function<void(const UpdatedFile&)>& told,
                 UpdateTally& tally);

  using Difference = hoardex::Difference;
  using CompareTally = hoardex::CompareTally;
  // Compares the archive with another archive or a folder (its files named
  // as AddFolder names them), by the bytes an export gives: told hears of
  // each member only on one side and each that differs, in this archive's
  // order, then those only on the other side. Names are equal without
  // regard to case, '/' and '\\' alike; of names equal so in one archive
  // the first counts. With a prefix, only the members below it take part.
  // Done when everything could be read, whether or not they differ.
  Outcome Compare(const char* other, const CompareOptions& options, const std::function<void(const Difference&)>& told,
                  CompareTally& tally);

  // The sums a listing ends with, every member's packed flag read.
  ListingTotals Totals();

  // Runs a list file's lines on the archive (see list_batch.h), reading and
  // packing an import batch's sources ahead on threads workers. told hears
  // of every line that is not empty; tally says whether the list file opened
  // and how many lines succeeded. Done also when lines failed.
  Outcome RunList(const char* listPath, int mode, int threads, const std::function<void(const ListLine&)>& told,
                  ListTally& tally);

  // --- Extracting and testing ----------------------------------------------------
  using ExtractTally = hoardex::ExtractTally;
  // Writes every member whose name matches one of the patterns (every member
  // when there are none; patterns match as Delete's do) below folder, making
  // subfolders from the parts of its name ('\\' or '/' between them) and
  // replacing existing files only once a member is complete.
  // Nothing is written outside folder and no link inside it is followed.
  // Each refused name, damaged member or failed write is reported and the
  // rest goes on; a pattern that matches nothing is reported. Done when
  // nothing failed.
  Outcome Extract(const char* folder, const std::vector<std::string>& patterns, ExtractTally& tally);

  // The same for the members at indexes, in that order: each is written at
  // its name with below (a folder's name with its '\\', or "") taken off its
  // front when it starts with it without regard to case, so that a window
  // gives the files of the folder it shows; other members keep their whole
  // name. Done when nothing failed.
  Outcome ExtractAt(const char* folder, const std::vector<std::int32_t>& indexes, const char* below,
                    ExtractTally& tally);

  using VerifyTally = hoardex::VerifyTally;
  // Reports, without changing anything: a header size that is not the
  // length, damaged members, overlapping blocks, names that cannot be
  // reached or extracted, and what a rebuild would reclaim. Done when no
  // member is damaged.
  Outcome Verify(VerifyTally& tally);

  MsgNode messages;

  bool IsOpen() const;
  bool IsReadOnly() const;
  bool IsDirty() const;
  std::int32_t FileSize() const;
  // The file the engine works on, null while closed: for a packed archive,
  // the working file (or "" when it is unpacked in memory).
  const char* ArchivePath() const;
  // The packed archive behind the working file, or null.
  const char* PackedPath() const;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace hoardex

#endif
