// "Write beside, then replace", the one step every crash guarantee rests on,
// for every file the engine replaces or works on beside another.
//
// A WorkingFile is a new file beside another, under the first free working
// name (WorkingName), created exclusively and never through a link (a link
// under the name counts as taken), and removed again when the object goes
// unless it is kept. A Replacement is a working file that takes the place of
// its target in one step once it is complete: it is given the target's
// owner, group and permission bits on its own descriptor, and renamed over
// the target only while its name still names it. Until then, and whenever it
// is abandoned, the target stays exactly as it was. Both work by name inside
// one open folder, so nothing but that folder is looked up by path.
#ifndef HOARDEX_ARCHIVE_IO_REPLACEMENT_H
#define HOARDEX_ARCHIVE_IO_REPLACEMENT_H

#include <optional>
#include <string>
#include <vector>

#include "hoardex/platform/platform.h"

namespace hoardex {

// How working files are named after the file they stand for: plainly
// (~out.bin, ~out00.bin ...), or as an archive's working files are, after
// ArchiveWorkingBase (./~game.big beside game.big, ~archive. beside archive).
enum class WorkingNames { Plain, Archive };

class WorkingFile {
 public:
  // Why there is no working file.
  enum class Refusal { None, NoFreeName, CantCreate };

  // A new, empty file beside the file at path. refusal and tried, when
  // given, say why there is none and the name last tried.
  static std::optional<WorkingFile> Beside(const std::string& path, WorkingNames names,
                                           Refusal* refusal = nullptr, std::string* tried = nullptr);
  // The same beside the entry name of folder, which must outlive it.
  static std::optional<WorkingFile> Beside(const platform::Folder& folder, const std::string& name);

  WorkingFile(WorkingFile&& other) noexcept;
  WorkingFile& operator=(WorkingFile&& other) noexcept;
  ~WorkingFile();

  platform::File& File() { return file_; }
  // The working file as messages name it: the folder as given and its name.
  const std::string& Path() const { return path_; }
  const std::string& Name() const { return name_; }
  const platform::Folder& Folder() const { return *folder_; }
  // From now on the file stays when this object goes.
  void Keep() { kept_ = true; }
  bool Kept() const { return kept_; }
  // Removes the file now (closing it first), unless it is kept.
  void Abandon();
  // Removes the file now, kept or not.
  void Discard() {
    kept_ = false;
    Abandon();
  }

 private:
  WorkingFile() = default;
  static std::optional<WorkingFile> Create(WorkingFile made, const std::string& base, Refusal* refusal,
                                           std::string* tried);

  platform::Folder ownFolder_;
  const platform::Folder* folder_ = nullptr;  // ownFolder_ or the caller's
  std::string path_;
  std::string name_;
  platform::File file_;
  bool kept_ = false;
};

// Removes the working files beside path that stopped runs left (see
// platform::Folder::CreateWorking); a live run's are held and stay. Returns
// the paths removed.
std::vector<std::string> RemoveAbandonedWork(const std::string& path, WorkingNames names);

class Replacement {
 public:
  // A working file beside target. A link is followed to the file it names,
  // which is the one replaced; the link stays.
  static std::optional<Replacement> Begin(const std::string& target, WorkingNames names = WorkingNames::Plain,
                                          WorkingFile::Refusal* refusal = nullptr, std::string* tried = nullptr);
  // The same for the entry name of folder (no link followed: a link there is
  // replaced as a name of its own). folder must outlive it. ownFolder: this
  // run made the folder, so nothing was there before it and no one else has
  // put anything in it since: there is nothing to keep of a target, and the
  // working name is this file's still.
  static std::optional<Replacement> Begin(const platform::Folder& folder, const std::string& name,
                                          bool ownFolder = false);

  platform::File& File() { return working_.File(); }
  const std::string& Path() const { return working_.Path(); }
  // The file replaced, links resolved.
  const std::string& Target() const { return target_; }

  // Puts the new file in the target's place: its data made durable and the
  // target's owner, group, permission bits and extended attributes (access
  // control lists among them) given first (a new target gets the system's
  // defaults), then one rename. durable: the new name is on disk when this
  // returns. The new file is closed first unless keepOpen (its descriptor
  // then stays in File(), for a lock on it, say). False, with the new file
  // removed and the target as it was, on failure. stillWorking: the target
  // is a working file itself and the new file takes its part, working mark
  // included (see platform::Folder::CreateWorking).
  bool Commit(bool durable = true, bool keepOpen = false, bool stillWorking = false);
  // Gives the new file the target's name only when nothing has that name
  // (yet); the new file is closed first.
  enum class Outcome { Done, Taken, Failed };
  Outcome CommitAsNew();
  // The working file stays where it is, not committed.
  void Keep() { working_.Keep(); }
  // The working file goes, kept or not.
  void Discard() { working_.Discard(); }

 private:
  Replacement(WorkingFile working, std::string target, std::string leaf, bool ownFolder)
      : working_(std::move(working)), target_(std::move(target)), leaf_(std::move(leaf)), ownFolder_(ownFolder) {}

  WorkingFile working_;
  std::string target_;
  std::string leaf_;  // the target's name in the working file's folder
  bool ownFolder_;
};

}  // namespace hoardex

#endif
