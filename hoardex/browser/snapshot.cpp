/*
 * Packs a directory listing into a table of rows and one string that holds the names.
 */
#include "hoardex/browser/snapshot.h"

namespace hoardex::browser {

void Snapshot::Assign(const std::vector<Member>& members) {
  rows_.clear();
  unpacked_.clear();
  names_.clear();
  storedBytes_ = 0;
  rows_.reserve(members.size());
  unpacked_.reserve(members.size());
  std::size_t total = 0;
  for (const Member& m : members) total += m.name.size() + 1;
  names_.reserve(total);
  for (const Member& m : members) Add(m);
}

void Snapshot::Add(const Member& member) {
  // The row must be made before the name is appended, because names_.size() is then the name's
  // start: after "a.txt" and its '\0' the next begins at 6.
  rows_.push_back(Row{member.offset, member.size, static_cast<std::uint32_t>(names_.size()),
                      static_cast<std::uint32_t>(member.name.size())});
  unpacked_.push_back(member.unpackedSize);
  names_ += member.name;
  names_ += '\0';
  storedBytes_ += member.size;
}

bool Snapshot::SameDirectory(const std::vector<Member>& members) const {
  // Equal counts keep the index in range below. Unpacked sizes are not compared.
  if (members.size() != rows_.size()) return false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (members[i].offset != Offset(index) || members[i].size != Stored(index) || members[i].name != Name(index)) {
      return false;
    }
  }
  return true;
}

}  // namespace hoardex::browser
