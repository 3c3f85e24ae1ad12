// Compare: the open archive against another archive or a folder, member by
// member, by the bytes an export gives: which are only on one side, and
// which differ. Nothing is changed, and no working file is made.
#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/io/content_compare.h"
#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;

// The members of an archive that take part: the first of each path (the
// one an extraction writes), below the prefix.
std::vector<std::size_t> Taking(EntryTable& entries, const std::string& prefixKey) {
  FirstOfPath firsts(entries);
  std::vector<std::size_t> taking;
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    // Both tests must hold: the entry is the first of its path, and its key starts with the prefix
    // key. compare looks at no more than prefixKey.size() characters, so an empty prefix takes in
    // each first entry, and a name shorter than the prefix fails.
    if (firsts.Of(i) == i && PathKey(entries[i].name).compare(0, prefixKey.size(), prefixKey) == 0) {
      taking.push_back(i);
    }
  }
  return taking;
}

// Carries what both kinds of comparison share: the counts, the caller's callback and one reader
// over the open archive. It holds references, so the session, the callback and the tally must
// outlive it.
class Comparison {
 public:
  Comparison(Session& s, const std::function<void(const Difference&)>& told, CompareTally& tally)
      : s_(s), told_(told), tally_(tally), reader_(s.archive.file, s.archive.length) {}

  void Tell(Difference::Kind kind, const std::string& name) {
    // The conditional picks the counter itself, not a copy of its value, so the increment lands in
    // the tally. It comes before the callback, which thus sees a tally that already includes this
    // difference.
    ++(kind == Difference::Kind::OnlyInFirst    ? tally_.onlyInFirst
       : kind == Difference::Kind::OnlyInSecond ? tally_.onlyInSecond
                                                : tally_.differ);
    told_({kind, name});
  }

  // A member of the open archive against the other side's bytes; theirs
  // names the other side in messages.
  void Compare(const DirEntry& mine, MemberReader& other, const DirEntry& entry, const char* theirs) {
    // Same and Differ return, having made their own count. The unreadable and damaged cases post a
    // message and break, to be counted as failed below the switch, so a member never lands in two
    // counts.
    switch (CompareContents(reader_, mine, other, entry)) {
      case Sameness::Same:
        ++tally_.same;
        return;
      case Sameness::Differ:
        Tell(Difference::Kind::Differ, mine.name);
        return;
      case Sameness::FirstUnreadable:
        s_.messages.Post(MSG_ERROR, text::kUnreadableMember, mine.name, s_.archive.Named());
        break;
      case Sameness::FirstDamaged:
        s_.messages.Post(MSG_ERROR, text::kDamagedMember, mine.name, mine.unpackedSize);
        break;
      case Sameness::SecondUnreadable:
        s_.messages.Post(MSG_ERROR, text::kUnreadableMember, entry.name[0] != '\0' ? entry.name : mine.name, theirs);
        break;
      case Sameness::SecondDamaged:
        s_.messages.Post(MSG_ERROR, text::kDamagedMember, entry.name, entry.unpackedSize);
        break;
      case Sameness::NoMemory:
        // Leaves through CompareWith, which ends the whole comparison, rather than counting one
        // failed member and going on.
        throw std::bad_alloc();
    }
    ++tally_.failed;
  }

  Session& s_;
  const std::function<void(const Difference&)>& told_;
  CompareTally& tally_;
  MemberReader reader_;
};

// Indexes the folder's files by path key, looks each member up there and marks the files it meets;
// what stays unmarked at the end is only in the folder.
Outcome WithFolder(Session& s, Comparison& comparison, const std::vector<std::size_t>& mine, const char* folder,
                   const std::string& prefix) {
  EntryTable& entries = s.directory.entries;
  std::vector<FolderFile> files;
  // The archive itself in the folder is a file like any other here.
  const bool walked = FilesBelow(s, folder, prefix, false, files, [&](const std::string&, const std::string&) {
    // A failure reported by the walk is counted and the comparison still runs over the files that
    // were found; the result at the end turns false.
    ++comparison.tally_.failed;
  });
  std::unordered_map<std::string, std::size_t> byPath;
  // emplace keeps the first file of a key. A second one with an equal key is never matched, and is
  // told at the end as only in the folder.
  for (std::size_t k = 0; k < files.size(); ++k) byPath.emplace(PathKey(files[k].name.c_str()), k);
  std::vector<bool> matched(files.size(), false);
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(mine.size()), -1);
  std::int64_t done = 0;
  for (const std::size_t i : mine) {
    if (s.CancelRequested()) {
      progress.End();
      // Returns before the unmatched files are told: those whose members were not reached yet
      // would wrongly show as only in the folder.
      return CancelledAt(s, s.archive.Named());
    }
    const DirEntry& entry = entries[i];
    const auto found = byPath.find(PathKey(entry.name));
    if (found == byPath.end()) {
      comparison.Tell(Difference::Kind::OnlyInFirst, entry.name);
    } else {
      const FolderFile& file = files[found->second];
      // Marked before the file is opened, so one that cannot be read counts as failed and is not
      // also told as only in the folder.
      matched[found->second] = true;
      const File source = File::Open(file.source.c_str(), File::Mode::Read);
      const std::int64_t length = source ? source.Length() : -1;
      DirEntry whole;
      if (!source || length < 0) {
        // Taken before anything is posted, since a later system call could replace the last error.
        const std::string why = platform::LastErrorText();
        s.messages.Post(MSG_ERROR, text::kCantOpenForReading, file.source.c_str());
        s.messages.Post(MSG_INFO, text::kSystemSaid, file.source.c_str(), why.c_str());
        ++comparison.tally_.failed;
      } else if (!WholeFile(length, whole)) {
        // When WholeFile returns false the member is told as differing without its bytes being
        // compared, and is not counted as a failure.
        comparison.Tell(Difference::Kind::Differ, entry.name);
      } else {
        // The last argument is the smaller of kPiece and one more than the length: 101 for a file
        // of 100 bytes, 1 for an empty one, so never zero. The minimum is taken in 64 bits, before
        // the cast to size_t.
        MemberReader reader(source, length, static_cast<std::size_t>(std::min<std::int64_t>(MemberReader::kPiece,
                                                                                              length + 1)));
        comparison.Compare(entry, reader, whole, file.source.c_str());
      }
    }
    progress.Advance(++done, -1);
  }
  progress.End();
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!matched[k]) comparison.Tell(Difference::Kind::OnlyInSecond, files[k].name);
  }
  // Differences alone leave the result true; an incomplete walk or a failed member makes it false.
  return walked && comparison.tally_.failed == 0;
}

Outcome WithArchive(Session& s, Comparison& comparison, const std::vector<std::size_t>& mine, const char* other,
                    const std::string& prefixKey) {
  EntryTable& entries = s.directory.entries;
  // Opened as a test opens it: read only, a packed one unpacked where no
  // file is left behind.
  Session theirs(s.messages);
  // The second session posts to the same messages and waits for a lock as long as the first would.
  theirs.lockWait = s.lockWait;
  const Outcome opened = OpenArchive(theirs, other, Access::Inspect);
  // Handed on as it came, so a cancelled opening stays distinct from a failed one.
  if (!opened) return opened;
  EntryTable& their = theirs.directory.entries;
  if (!theirs.directory.KnowPacking(theirs.archive.file, 0, their.Size())) {
    theirs.IoFailure(true, theirs.archive.Named());
    CloseArchive(theirs);
    return false;
  }
  const std::vector<std::size_t> taking = Taking(their, prefixKey);
  std::unordered_map<std::string, std::size_t> byPath;
  for (const std::size_t j : taking) byPath.emplace(PathKey(their[j].name), j);
  // Keyed by the entry's index in the other directory, not by its place in taking.
  std::unordered_map<std::size_t, bool> matched;
  MemberReader reader(theirs.archive.file, theirs.archive.length);
  Progress& progress = s.Report();
  progress.Begin(static_cast<std::int64_t>(mine.size()), -1);
  std::int64_t done = 0;
  Outcome result = true;
  for (const std::size_t i : mine) {
    if (s.CancelRequested()) {
      result = CancelledAt(s, s.archive.Named());
      // Leaves the loop instead of returning, so that the progress is ended and the other archive
      // closed below.
      break;
    }
    const DirEntry& entry = entries[i];
    const auto found = byPath.find(PathKey(entry.name));
    if (found == byPath.end()) {
      comparison.Tell(Difference::Kind::OnlyInFirst, entry.name);
    } else {
      matched[found->second] = true;
      comparison.Compare(entry, reader, their[found->second], theirs.archive.Named());
    }
    progress.Advance(++done, -1);
  }
  progress.End();
  // After a cancel, entries not reached yet would look unmatched, so none is told.
  if (!result.IsCancelled()) {
    for (const std::size_t j : taking) {
      if (matched.count(j) == 0) comparison.Tell(Difference::Kind::OnlyInSecond, their[j].name);
    }
    result = comparison.tally_.failed == 0;
  }
  CloseArchive(theirs);
  return result;
}

Outcome CompareOrThrow(Session& s, const char* other, const CompareOptions& options,
                       const std::function<void(const Difference&)>& told, CompareTally& tally) {
  if (other == nullptr || other[0] == '\0') {
    s.messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  EntryTable& entries = s.directory.entries;
  if (!s.directory.KnowPacking(s.archive.file, 0, entries.Size())) return s.IoFailure(true, s.archive.Named());
  const std::string prefix = FolderPrefix(options.prefix);
  // The prefix goes through PathKey as the names do, so that key is compared with key.
  const std::vector<std::size_t> mine = Taking(entries, PathKey(prefix.c_str()));
  Comparison comparison(s, told, tally);
  if (platform::Folder::Open(other)) return WithFolder(s, comparison, mine, other, prefix);
  // The archive itself: the same, member for member. Opened a second time
  // it could wait for this very run's lock.
  if (platform::SameFile(other, s.archive.Named()) || platform::SameFile(other, s.archive.path.c_str())) {
    // Counts the members below the prefix as the same without reading them; the callback is not
    // called.
    tally.same = static_cast<std::int64_t>(mine.size());
    return true;
  }
  return WithArchive(s, comparison, mine, other, PathKey(prefix.c_str()));
}

}  // namespace

Outcome CompareWith(Session& s, const char* other, const CompareOptions& options,
                    const std::function<void(const Difference&)>& told, CompareTally& tally) {
  tally = CompareTally();
  try {
    return CompareOrThrow(s, other, options, told, tally);
  } catch (const std::bad_alloc&) {
    // The exception may have left a loop between Begin and End, so the progress is ended here.
    s.Report().End();
    s.messages.Post(MSG_ERROR, text::kNoMemoryToCompare, s.archive.Named(), other != nullptr ? other : "");
    return false;
  }
}

}  // namespace hoardex
