#include "hoardex/archive/io/replacement.h"

#include <utility>

#include "hoardex/paths/paths.h"

namespace hoardex {

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : ownFolder_(std::move(other.ownFolder_)),
      folder_(other.folder_ == &other.ownFolder_ ? &ownFolder_ : other.folder_),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      kept_(other.kept_) {
  other.kept_ = true;
}

WorkingFile& WorkingFile::operator=(WorkingFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    ownFolder_ = std::move(other.ownFolder_);
    folder_ = other.folder_ == &other.ownFolder_ ? &ownFolder_ : other.folder_;
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    file_ = std::move(other.file_);
    kept_ = other.kept_;
    other.kept_ = true;
  }
  return *this;
}

WorkingFile::~WorkingFile() { Abandon(); }

void WorkingFile::Abandon() {
  if (kept_) return;
  kept_ = true;
  file_.Close();
  if (folder_ != nullptr) folder_->Remove(name_.c_str());
}

std::optional<WorkingFile> WorkingFile::Create(WorkingFile made, const std::string& base, Refusal* refusal,
                                               std::string* tried) {
  const std::size_t start = FileNameStart(base);
  // Races with other runs are rare and short; a folder that takes no file
  // must not be asked many times.
  constexpr int kRetries = 8;
  int retries = 0;
  for (int n = 0;; ++n) {
    std::string path = WorkingName(base, n);
    if (path.empty()) {
      if (refusal != nullptr) *refusal = Refusal::NoFreeName;
      return std::nullopt;
    }
    std::string name = path.substr(start);
    if (tried != nullptr) *tried = path;
    made.file_ = made.folder_->CreateWorking(name.c_str());
    if (!made.file_ && made.folder_->RemoveAbandonedWork(name.c_str())) {
      made.file_ = made.folder_->CreateWorking(name.c_str());
    }
    // Another run that took it for one left behind, in the moment before it
    // was held, has taken the name away: the name is free again.
    if (made.file_ && !made.folder_->Names(name.c_str(), made.file_) && ++retries < kRetries) {
      made.file_ = platform::File();
      --n;
      continue;
    }
    if (made.file_) {
      made.path_ = std::move(path);
      made.name_ = std::move(name);
      made.kept_ = false;
      return made;
    }
    // Only a name that is taken is worth another try; anything else (a
    // folder that takes no new file) fails the same way for every name. A
    // name that was taken a moment ago may be free again: its run is done.
    if (made.folder_->KindOf(name.c_str()) == platform::Folder::Kind::Missing) {
      if (++retries < kRetries) {
        --n;
        continue;
      }
      if (refusal != nullptr) *refusal = Refusal::CantCreate;
      return std::nullopt;
    }
  }
}

std::optional<WorkingFile> WorkingFile::Beside(const std::string& path, WorkingNames names, Refusal* refusal,
                                               std::string* tried) {
  if (refusal != nullptr) *refusal = Refusal::CantCreate;
  std::string base = path;
  if (names == WorkingNames::Archive && !ArchiveWorkingBase(path.c_str(), base)) {
    if (refusal != nullptr) *refusal = Refusal::NoFreeName;
    return std::nullopt;
  }
  const std::size_t start = FileNameStart(base);
  WorkingFile made;
  made.kept_ = true;  // nothing to remove yet
  made.ownFolder_ = platform::Folder::Open(start == 0 ? "." : base.substr(0, start).c_str());
  made.folder_ = &made.ownFolder_;
  if (!made.ownFolder_) return std::nullopt;
  return Create(std::move(made), base, refusal, tried);
}

std::optional<WorkingFile> WorkingFile::Beside(const platform::Folder& folder, const std::string& name) {
  WorkingFile made;
  made.kept_ = true;
  made.folder_ = &folder;
  return Create(std::move(made), name, nullptr, nullptr);
}

std::vector<std::string> RemoveAbandonedWork(const std::string& path, WorkingNames names) {
  std::vector<std::string> removed;
  std::string base = path;
  if (names == WorkingNames::Archive && !ArchiveWorkingBase(path.c_str(), base)) return removed;
  const std::size_t start = FileNameStart(base);
  const platform::Folder folder = platform::Folder::Open(start == 0 ? "." : base.substr(0, start).c_str());
  if (!folder) return removed;
  for (int n = 0;; ++n) {
    std::string name = WorkingName(base, n);
    if (name.empty()) return removed;
    if (folder.RemoveAbandonedWork(name.c_str() + start)) removed.push_back(std::move(name));
  }
}

std::optional<Replacement> Replacement::Begin(const std::string& target, WorkingNames names,
                                              WorkingFile::Refusal* refusal, std::string* tried) {
  // Through a link, the file it names is replaced and the link stays.
  std::string resolved = platform::ResolveLinks(target.c_str());
  std::optional<WorkingFile> working = WorkingFile::Beside(resolved, names, refusal, tried);
  if (!working) return std::nullopt;
  std::string leaf = resolved.substr(FileNameStart(resolved));
  return Replacement(std::move(*working), std::move(resolved), std::move(leaf), false);
}

std::optional<Replacement> Replacement::Begin(const platform::Folder& folder, const std::string& name,
                                              bool ownFolder) {
  std::optional<WorkingFile> working = WorkingFile::Beside(folder, name);
  if (!working) return std::nullopt;
  return Replacement(std::move(*working), name, name, ownFolder);
}

bool Replacement::Commit(bool durable, bool keepOpen, bool stillWorking) {
  const platform::Folder& folder = working_.Folder();
  platform::File& file = working_.File();
  // What is kept of the target is given on the descriptor, never by name:
  // the name may lead somewhere else by now. And the name must still be
  // this file when it takes the target's place.
  // The data is on disk before the name: a power cut must leave the old
  // file or the whole new one, never a new name over lost bytes.
  bool ok = file.Sync();
  if (!ownFolder_) {
    const std::optional<platform::FileAttributes> kept = folder.AttributesOf(leaf_.c_str());
    ok = (!kept || file.TakeAttributes(*kept)) && folder.Names(working_.Name().c_str(), file);
    // Extended attributes, access control lists among them, after the
    // permission bits, which a list's mask changes.
    const platform::File old = kept ? folder.OpenExisting(leaf_.c_str()) : platform::File();
    ok = ok && (!old || file.CopyExtendedAttributes(old));
  }
  // The working mark goes once the file has its name, so that no moment
  // leaves an unmarked file under a working name; where the file must be
  // closed first, there is no mark.
  const bool closeFirst = !keepOpen && !platform::kReplacesOpenFiles;
  if (closeFirst) ok = file.Close() && ok;
  ok = ok && folder.Rename(working_.Name().c_str(), leaf_.c_str(), durable);
  if (ok && !closeFirst && !stillWorking) file.ClearWorkingMark();
  // Kept, it is the user's now, as the messages say.
  if (!ok && working_.Kept()) file.ClearWorkingMark();
  if (!keepOpen && !closeFirst) ok = file.Close() && ok;
  if (ok) {
    working_.Keep();
  } else {
    working_.Abandon();
  }
  return ok;
}

Replacement::Outcome Replacement::CommitAsNew() {
  const platform::Folder& folder = working_.Folder();
  platform::File& file = working_.File();
  const bool ours = file.Sync() && folder.Names(working_.Name().c_str(), file);
  // The mark goes after the name, as in Commit.
  const bool closeFirst = !platform::kReplacesOpenFiles;
  bool closed = !closeFirst || file.Close();
  if (ours && closed && folder.MoveToNewName(working_.Name().c_str(), leaf_.c_str())) {
    if (!closeFirst) {
      file.ClearWorkingMark();
      closed = file.Close();
    }
    working_.Keep();
    return closed ? Outcome::Done : Outcome::Failed;
  }
  if (!closeFirst) closed = file.Close();
  working_.Abandon();
  return closed && folder.KindOf(leaf_.c_str()) != platform::Folder::Kind::Missing ? Outcome::Taken : Outcome::Failed;
}

}  // namespace hoardex
