// What the caller chooses for an operation. The engine reads nothing from
// the environment: every choice is passed in.
#ifndef HOARDEX_ARCHIVE_API_OPTIONS_H
#define HOARDEX_ARCHIVE_API_OPTIONS_H

#include <optional>
#include <string>
#include <string_view>

namespace hoardex {

// What a run means to do with the archive. Runs that read it share it; a
// run that may change it has it to itself, from Open to Close. Inspect reads
// and leaves no file behind: a packed archive is unpacked into memory
// instead of a working file.
enum class Access { Read, Change, Inspect };

// How an imported file is stored: as it is, packed by the greedy encoder
// (/c), or packed by the strong one (/c9).
enum class Packing { None, Greedy, Strong };

// The packing a flag word asks for, on the command line and in list files:
// "/c" the greedy encoder, "/c9" the strong one, exactly (an upper-case /C
// too is no flag); none for any other word.
inline std::optional<Packing> PackingFlag(std::string_view word) {
  if (word == "/c") return Packing::Greedy;
  if (word == "/c9") return Packing::Strong;
  return std::nullopt;
}

struct AddOptions {
  // Put in front of every name, as it is (give "data\\" for a folder).
  std::string prefix;
  Packing packing = Packing::None;
  // Worker threads that read and pack the files ahead; below 2, none.
  int threads = 1;
};

}  // namespace hoardex

#endif
