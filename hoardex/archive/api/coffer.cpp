// The archive object: checks what the caller asks for, then hands it to
// the operation that does it.
#include "hoardex/archive/api/coffer.h"

#include <algorithm>

#include "hoardex/archive/io/source_file.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

// A negative unpackedSize is raised to 0, so -1 in the directory comes out as 0 here. A caller
// that must tell an unknown packing from a member stored as it is has to look at the DirEntry
// itself, as Listing does.
Member AsMember(const DirEntry& entry) {
  return Member{entry.name, entry.offset, entry.size, std::max(entry.unpackedSize, 0), entry.dirPos};
}

}  // namespace

Coffer::Coffer() : session_(std::make_unique<Session>(messages)) {}

// Nobody can ask CloseFailed once the object is gone, so a caller that cares whether closing
// worked calls Close itself first.
Coffer::~Coffer() { Close(); }

// The archive held so far is closed before the new path is tried, so a failed Open does not bring
// the former one back.
Outcome Coffer::Open(const char* path, Access access) {
  Close();
  return OpenArchive(*session_, path, access);
}

Outcome Coffer::Create(const char* path, IfTaken ifTaken) {
  Close();
  return CreateArchive(*session_, path, ifTaken == IfTaken::Open);
}

bool Coffer::RemoveIfNothingAdded() { return hoardex::RemoveIfNothingAdded(*session_); }

void Coffer::Close() { CloseArchive(*session_); }

bool Coffer::CloseFailed() const { return session_->closeFailed; }

bool Coffer::Park() { return ParkArchive(*session_); }

Outcome Coffer::Resume() { return ResumeArchive(*session_); }

bool Coffer::IsParked() const { return session_->archive.parked.has_value(); }

// Only the pointer is kept: the listener stays the caller's and must live as long as operations
// may report to it, or be replaced first.
void Coffer::SetProgress(Progress* listener) { session_->progress = listener; }

void Coffer::SetLockWait(LockWait* wait) { session_->lockWait = wait; }

// Gives 0 when nothing is open, which also makes the range checks in Members and Listing turn down
// every first index.
std::int32_t Coffer::EntryCount() const {
  return IsOpen() ? static_cast<std::int32_t>(session_->directory.entries.Size()) : 0;
}

Member Coffer::EntryAt(std::int32_t index) {
  if (!CheckIndex(index)) return Member{};
  Session& s = *session_;
  const auto at = static_cast<std::size_t>(index);
  // The packing of this one entry is looked up before the copy is made. A failed lookup is
  // reported, yet the member is still returned with what the directory holds.
  if (!s.directory.KnowPacking(s.archive.file, at, 1)) s.IoFailure(true, s.archive.Named());
  return AsMember(s.directory.entries[at]);
}

// Gives the members from first on, cut at the end of the directory: with 10 entries, first 8 and
// count 5 give entries 8 and 9. A range that starts outside the directory gives an empty result
// rather than an error.
std::vector<Member> Coffer::Members(std::int32_t first, std::int32_t count) {
  std::vector<Member> members;
  if (!RequireOpen() || first < 0 || count <= 0 || first >= EntryCount()) return members;
  Session& s = *session_;
  const auto from = static_cast<std::size_t>(first);
  // Both numbers are widened before they are added, so a huge count, such as the largest int32,
  // cannot overflow the sum.
  const std::size_t to = std::min(s.directory.entries.Size(), from + static_cast<std::size_t>(count));
  if (!s.directory.KnowPacking(s.archive.file, from, to - from)) s.IoFailure(true, s.archive.Named());
  members.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) members.push_back(AsMember(s.directory.entries[i]));
  return members;
}

// The result follows the order of the indexes, and an index given twice gives its member twice.
// Every index is checked before the first member is copied, so one wrong index gives an empty
// result, not a partial one.
std::vector<Member> Coffer::MembersAt(const std::vector<std::int32_t>& indexes) {
  std::vector<Member> members;
  if (!RequireOpen()) return members;
  Session& s = *session_;
  std::vector<std::uint32_t> at;
  at.reserve(indexes.size());
  for (const std::int32_t index : indexes) {
    if (!CheckIndex(index)) return members;
    at.push_back(static_cast<std::uint32_t>(index));
  }
  if (!s.directory.KnowPacking(s.archive.file, at)) s.IoFailure(true, s.archive.Named());
  members.reserve(at.size());
  for (const std::uint32_t i : at) members.push_back(AsMember(s.directory.entries[i]));
  return members;
}

// Like Members, but without the KnowPacking call: the entries are taken as they stand, and one
// whose packing has not been found out yet is marked by an unpackedSize of -1.
std::vector<Member> Coffer::Listing(std::int32_t first, std::int32_t count) {
  std::vector<Member> members;
  if (!RequireOpen() || first < 0 || count <= 0 || first >= EntryCount()) return members;
  const EntryTable& entries = session_->directory.entries;
  const auto from = static_cast<std::size_t>(first);
  const std::size_t to = std::min(entries.Size(), from + static_cast<std::size_t>(count));
  members.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    Member member = AsMember(entries[i]);
    // Has to come after AsMember, whose clamp never lets a negative size through.
    if (entries[i].unpackedSize == kPackingUnknown) member.unpackedSize = -1;
    members.push_back(std::move(member));
  }
  return members;
}

bool Coffer::ReadPackedFlags() {
  if (!RequireOpen()) return false;
  Session& s = *session_;
  return s.directory.KnowPacking(s.archive.file, 0, s.directory.entries.Size()) ||
         s.IoFailure(true, s.archive.Named());
}

// The hoardex:: is needed here and in the like-named forwards: inside the class the plain name
// would find the member function, which hides the free one.
std::int32_t Coffer::GetEntry(const char* name) { return hoardex::GetEntry(*session_, name); }

std::int32_t Coffer::FindEntry(const char* name, const char* operation) {
  return hoardex::FindEntry(*session_, name, operation);
}

bool Coffer::CheckIndex(std::int32_t index) { return hoardex::CheckIndex(*session_, index); }

bool Coffer::RequireOpen() { return hoardex::RequireOpen(*session_); }

Outcome Coffer::Read(std::int32_t index, std::int64_t from, std::size_t count, std::vector<std::uint8_t>& out) {
  // Emptied before the index check, so a refused read does not leave bytes of an earlier one in
  // out.
  out.clear();
  if (!CheckIndex(index)) return false;
  return ReadMember(*session_, static_cast<std::size_t>(index), from, count, out);
}

Outcome Coffer::Export(std::int32_t index, const char* destination) {
  // A missing destination is said before a wrong index.
  if (destination == nullptr || destination[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  if (!CheckIndex(index)) return false;
  return ExportMember(*session_, static_cast<std::size_t>(index), destination);
}

// The name is looked up first, so an unknown name is refused before a missing destination is
// noticed by the overload that takes an index.
Outcome Coffer::Export(const char* name, const char* destination) {
  const std::int32_t index = FindEntry(name, "export");
  if (index < 0) return false;
  return Export(index, destination);
}

Outcome Coffer::Export(const char* name, const Writer& write, const char* shown) {
  const std::int32_t index = FindEntry(name, "export");
  if (index < 0) return false;
  return ExportMemberTo(*session_, static_cast<std::size_t>(index), write, shown != nullptr ? shown : "");
}

bool Coffer::Import(const char* internalName, const char* sourcePath, bool pack) {
  return Import(internalName, sourcePath, pack ? Packing::Greedy : Packing::None);
}

bool Coffer::Import(const char* internalName, const char* sourcePath, Packing packing) {
  // The checks come first: a refused import does not even open its source.
  if (!RequireOpen() || !CanImport(*session_, internalName, sourcePath)) return false;
  const bool imported = CommitImport(*session_, internalName, sourcePath, packing, PrepareSource(sourcePath, packing));
  // FinishChange stands on the left so that it runs after a failed import too; with the operands
  // swapped, && would skip it.
  return FinishChange(*session_) && imported;
}

bool Coffer::UpdateHeader() { return hoardex::UpdateHeader(*session_) && FinishChange(*session_); }

Outcome Coffer::Rebuild() {
  // A change still pending is finished first, and if that fails the rebuild is not started.
  if (!RequireOpen() || !FinishChange(*session_)) return false;
  return RebuildArchive(*session_);
}

Outcome Coffer::Delete(const std::vector<std::string>& namesOrPatterns,
                       const std::function<void(const char* name)>& deleted) {
  if (!RequireOpen()) return false;
  return DeleteMembers(*session_, namesOrPatterns, deleted);
}

Outcome Coffer::Rename(const char* name, const char* newName) {
  if (!RequireOpen()) return false;
  if (name == nullptr || name[0] == '\0') {
    messages.Post(MSG_ERROR, text::kOperationNoName, "rename");
    return false;
  }
  const std::int32_t index = FindPath(session_->directory.entries, name);
  if (index < 0) {
    messages.Post(MSG_ERROR, text::kNotInArchive, "rename", name, session_->archive.path.c_str());
    return false;
  }
  return RenameMember(*session_, static_cast<std::size_t>(index), name, newName);
}

Outcome Coffer::DeleteAt(const std::vector<std::int32_t>& indexes,
                         const std::function<void(const char* name)>& deleted) {
  if (!RequireOpen()) return false;
  // One flag per entry: with 5 entries, the indexes 3, 1, 3 set flags 1 and 3, so order and
  // duplicates do not matter. Nothing is deleted until all indexes have passed the check.
  std::vector<bool> drop(static_cast<std::size_t>(EntryCount()), false);
  for (const std::int32_t index : indexes) {
    if (!CheckIndex(index)) return false;
    drop[static_cast<std::size_t>(index)] = true;
  }
  return DeleteChosen(*session_, drop, deleted);
}

Outcome Coffer::RenameAt(std::int32_t index, const char* newName) {
  if (!CheckIndex(index)) return false;
  // A copy, not a reference into the table, so the old name stays readable while its entry is
  // being changed.
  const std::string name = session_->directory.entries[static_cast<std::size_t>(index)].name;
  return RenameMember(*session_, static_cast<std::size_t>(index), name.c_str(), newName);
}

Outcome Coffer::AddFolder(const char* folder, const AddOptions& options,
                          const std::function<void(const AddedFile&)>& done) {
  if (!RequireOpen()) return false;
  return AddFolderFiles(*session_, folder, options, done);
}

Outcome Coffer::RunList(const char* listPath, int mode, int threads, const std::function<void(const ListLine&)>& told,
                        ListTally& tally) {
  const Outcome ran = RunListFile(*session_, listPath, mode, threads, told, tally);
  // Run whatever the list's outcome was, since lines before a failing one may have changed the
  // archive. If finishing fails, that replaces the outcome of the run.
  return FinishChange(*session_) ? ran : Outcome(false);
}

Outcome Coffer::Extract(const char* folder, const std::vector<std::string>& patterns, ExtractTally& tally) {
  if (!RequireOpen()) return false;
  if (folder == nullptr || folder[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  return ExtractMembers(*session_, folder, patterns, tally);
}

Outcome Coffer::ExtractAt(const char* folder, const std::vector<std::int32_t>& indexes, const char* below,
                          ExtractTally& tally) {
  if (!RequireOpen()) return false;
  if (folder == nullptr || folder[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  // Unlike the flags in DeleteAt, this list keeps the caller's order and duplicates. A wrong index
  // ends the call before anything is extracted.
  std::vector<std::size_t> at;
  at.reserve(indexes.size());
  for (const std::int32_t index : indexes) {
    if (!CheckIndex(index)) return false;
    at.push_back(static_cast<std::size_t>(index));
  }
  return ExtractChosen(*session_, folder, at, below, tally);
}

Outcome Coffer::Update(const char* folder, const UpdateOptions& options,
                       const std::function<void(const UpdatedFile&)>& told, UpdateTally& tally) {
  if (!RequireOpen()) return false;
  const Outcome updated = UpdateFromFolder(*session_, folder, options, told, tally);
  // As in RunList, the change is finished even when the update failed part way.
  return FinishChange(*session_) ? updated : Outcome(false);
}

Outcome Coffer::Compare(const char* other, const CompareOptions& options,
                        const std::function<void(const Difference&)>& told, CompareTally& tally) {
  if (!RequireOpen()) return false;
  return CompareWith(*session_, other, options, told, tally);
}

ListingTotals Coffer::Totals() {
  ListingTotals totals;
  // Needed before adding up, because AsMember would turn a packing not yet known into 0. When it
  // fails, the totals are returned without any member counted.
  if (!ReadPackedFlags()) return totals;
  for (const DirEntry& entry : session_->directory.entries.All()) {
    const Member member = AsMember(entry);
    ++totals.members;
    totals.size += member.Length();
    totals.stored += member.size;
  }
  return totals;
}

Outcome Coffer::Verify(VerifyTally& tally) {
  if (!RequireOpen()) return false;
  return VerifyArchive(*session_, tally);
}

bool Coffer::IsOpen() const { return session_->IsOpen(); }

bool Coffer::IsReadOnly() const { return session_->archive.readOnly; }

bool Coffer::IsDirty() const { return session_->archive.changed; }

std::int32_t Coffer::FileSize() const { return session_->archive.length; }

// Null, not an empty string, when there is no path. The pointer leads into the session's own path,
// so it must not be kept past a call that changes or closes the archive.
const char* Coffer::ArchivePath() const {
  return session_->archive.path.empty() ? nullptr : session_->archive.path.c_str();
}

// Null unless the session holds an unpacked archive, so test the result before using it as a
// string.
const char* Coffer::PackedPath() const {
  return session_->archive.unpacked ? session_->archive.unpacked->PackedPath().c_str() : nullptr;
}

}  // namespace hoardex
