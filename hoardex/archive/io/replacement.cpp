#include "hoardex/archive/io/replacement.h"

#include "hoardex/paths/paths.h"

namespace hoardex {

std::optional<Replacement> Replacement::Begin(const std::string& target) {
  std::string resolved = platform::ResolveLinks(target.c_str());
  for (int n = 0;; ++n) {
    std::string name = ReplacementName(resolved, n);
    if (name.empty()) return std::nullopt;
    platform::File file = platform::File::Open(name.c_str(), platform::File::Mode::CreateNew);
    if (file) return Replacement(std::move(resolved), std::move(name), std::move(file));
    // Only a name that is taken is worth another try; anything else (a
    // folder that takes no new file) fails the same way for every name.
    if (!platform::Exists(name.c_str())) return std::nullopt;
  }
}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      done_(other.done_) {
  other.done_ = true;
}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Abandon();
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    done_ = other.done_;
    other.done_ = true;
  }
  return *this;
}

Replacement::~Replacement() { Abandon(); }

void Replacement::Abandon() {
  if (done_) return;
  done_ = true;
  file_.Close();
  platform::RemoveFile(path_.c_str());
}

bool Replacement::Commit(bool durable) {
  done_ = true;
  const bool closed = file_.Close();
  if (closed && platform::ReplaceFile(path_.c_str(), target_.c_str(), durable)) return true;
  platform::RemoveFile(path_.c_str());
  return false;
}

Replacement::Outcome Replacement::CommitAsNew() {
  done_ = true;
  const bool closed = file_.Close();
  if (closed && platform::MoveToNewName(path_.c_str(), target_.c_str())) return Outcome::Done;
  platform::RemoveFile(path_.c_str());
  return closed && platform::Exists(target_.c_str()) ? Outcome::Taken : Outcome::Failed;
}

}  // namespace hoardex
