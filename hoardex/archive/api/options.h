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

// The folder in the archive a prefix names: '/' read as '\\' (as
// TypedMemberName reads it), and a '\\' added at its end when missing, so
// that "data", "data/" and "data\\" all give "data\\teams.csv".
inline std::string FolderPrefix(std::string_view prefix) {
  std::string folder(prefix);
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

struct AddOptions {
  // The folder in the archive the files go to, read by FolderPrefix; empty
  // for the top.
  std::string prefix;
  Packing packing = Packing::None;
  // Worker threads that read and pack the files ahead; below 2, none.
  int threads = 1;
};

struct UpdateOptions {
  // As AddOptions': the folder in the archive the files stand for.
  std::string prefix;
  // For new members only: a replaced member keeps the packing it had.
  Packing packing = Packing::None;
  int threads = 1;
  // Tell what would change, and change nothing.
  bool dryRun = false;
};

struct CompareOptions {
  // With a folder: the folder in the archive it stands for, as AddOptions'
  // prefix; only the members in it are compared.
  std::string prefix;
};

}  // namespace hoardex

#endif
