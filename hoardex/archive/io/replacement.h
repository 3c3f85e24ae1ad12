// A file written beside a target and put in the target's place in one step,
// only once it is complete: until then, and whenever it is abandoned, the
// target stays exactly as it was, and nothing half-written is left behind.
// A symbolic link to the target stays a link: the file it points to is the
// one replaced, and the new file takes over its permissions.
#ifndef HOARDEX_ARCHIVE_IO_REPLACEMENT_H
#define HOARDEX_ARCHIVE_IO_REPLACEMENT_H

#include <optional>
#include <string>

#include "hoardex/platform/platform.h"

namespace hoardex {

class Replacement {
 public:
  // A new, empty file beside target (~name, ~name00 ...); nullopt when the
  // folder takes no new file.
  static std::optional<Replacement> Begin(const std::string& target);

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  ~Replacement();

  platform::File& File() { return file_; }
  const std::string& Path() const { return path_; }
  // Closes the new file and puts it in the target's place. False, with the
  // new file removed and the target untouched, on failure. durable: the
  // new folder entry is on disk when this returns; either way the target
  // is the old file or the new one, never a mix.
  bool Commit(bool durable = true);
  // Closes the new file and gives it the target's name, only when nothing
  // has that name (yet).
  enum class Outcome { Done, Taken, Failed };
  Outcome CommitAsNew();

 private:
  void Abandon();

  Replacement(std::string target, std::string path, platform::File file)
      : target_(std::move(target)), path_(std::move(path)), file_(std::move(file)) {}

  std::string target_;  // links resolved
  std::string path_;
  platform::File file_;
  bool done_ = false;
};

}  // namespace hoardex

#endif
