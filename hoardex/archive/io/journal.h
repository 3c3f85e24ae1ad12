// The rollback journal that lets an archive be changed where it lies.
//
// Before a change overwrites any byte of the archive, the journal receives
// the bytes about to be overwritten and the archive's length, with a
// checksum; it is written under a working name, synced, and only then given
// its own name beside the archive (JournalName), so that name never holds a
// journal that is not whole. Bytes a change comes to overwrite later are
// appended to it, synced, before they are. Once the changed archive is
// synced the journal goes. Whoever opens the archive next and finds a whole journal puts the
// old bytes back and cuts the archive to its old length: the archive is old
// or new, whenever the change stopped. The archive's lock covers the
// journal: only a run holding it exclusively writes, applies or removes one.
#ifndef HOARDEX_ARCHIVE_IO_JOURNAL_H
#define HOARDEX_ARCHIVE_IO_JOURNAL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hoardex/platform/platform.h"

namespace hoardex {

class Journal {
 public:
  struct Range {
    std::int64_t offset = 0;
    std::int64_t length = 0;
  };
  enum class Refusal { None, InTheWay, CantWrite };

  // Saves the bytes of archive (at path, length bytes long) that ranges
  // cover, and the length, in a journal beside it. Ranges may overlap and
  // reach past length; only the bytes that exist are saved. None, with
  // refusal saying why, when the journal could not be made durable: the
  // archive is untouched then.
  static std::optional<Journal> Save(const std::string& path, const platform::File& archive, std::int64_t length,
                                     std::vector<Range> ranges, Refusal& refusal);

  // Where the journal of the archive at path lies (links resolved).
  static std::string PathFor(const std::string& path);

  Journal(Journal&&) noexcept = default;
  Journal& operator=(Journal&&) noexcept = default;

  // Saves, in a segment appended to the journal and synced, the bytes of
  // the archive that ranges cover and no earlier range did, below the saved
  // length. False when that could not be made durable: those bytes must not
  // change then.
  bool Add(const platform::File& archive, std::vector<Range> ranges);
  // Whether the bytes of offset and length are saved, or lie past the saved
  // length.
  bool Covers(std::int64_t offset, std::int64_t length) const;
  std::int64_t Length() const { return length_; }

  // The change stands: the journal goes (durably). False when it stays.
  bool Remove();
  // Puts the saved bytes back into archive, cuts it to the saved length and
  // syncs it, then removes the journal. False when any of it failed: the
  // journal then stays for the next open.
  bool RollBack(platform::File& archive);
  const std::string& Path() const { return path_; }

 private:
  Journal() = default;
  bool WriteSegment(platform::File& out, const platform::File& archive, const std::vector<Range>& ranges,
                    std::vector<std::uint8_t> bytes);
  platform::Folder folder_;
  std::string archive_;
  std::string path_;
  std::string name_;
  std::int64_t length_ = 0;  // the archive's, when saved
  std::vector<Range> covered_;  // saved so far, sorted and apart
  std::int64_t end_ = 0;        // of the journal
  std::uint32_t crc_ = 0;       // of all the journal holds
};

// Writes length bytes, which read gives piece by piece, over the whole file
// at path where it lies (target, open for writing), behind a journal of all
// its old bytes: the file keeps every name it has (hard links) and
// everything else about it, and a run that stops leaves it old or new.
// False, with the file as it was (or its journal there to put it back at
// the next open), on failure.
using PieceReader = std::function<bool(std::int64_t at, void* out, std::size_t count)>;
bool OverwriteInPlace(const std::string& path, platform::File& target, std::int64_t length, const PieceReader& read);

// What lies under the journal's name beside an archive.
enum class JournalState {
  None,       // nothing of this archive's: no file, or another file's journal or data
  Whole,      // a complete journal of this archive: the last change did not finish
  Torn,       // a journal of this archive cut short or damaged: nothing was changed yet
  Untrusted,  // a journal of this archive written by neither its owner nor this user
};
// archive is the open archive (for its owner).
JournalState FindJournal(const std::string& path, const platform::File& archive);
// Rolls a journal FindJournal found whole back into archive (open for
// writing) and removes it; removes one it found torn. False when that
// failed.
bool RecoverFromJournal(const std::string& path, platform::File& archive);

}  // namespace hoardex

#endif
