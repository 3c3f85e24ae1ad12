// What operations tell their caller besides their outcome: each file a
// folder's addition tried, and the counts of an extraction and of a test.
#ifndef HOARDEX_ARCHIVE_API_RESULTS_H
#define HOARDEX_ARCHIVE_API_RESULTS_H

#include <cstdint>
#include <string>

#include "hoardex/archive/api/options.h"

namespace hoardex {

struct AddedFile {
  std::string name;    // the member's name
  std::string source;  // the file read
  bool ok;
};

struct ExtractTally {
  std::int64_t extracted = 0;
  std::int64_t failed = 0;
  std::int64_t skipped = 0;  // same name as an earlier member, without regard to case
};

// A file of a folder an update looked at, and what became of it (or, in a
// dry run, would).
struct UpdatedFile {
  enum class Change {
    Added,      // new in the archive
    Replaced,   // its member held other bytes
    Unchanged,  // its member holds the same bytes
    Failed,     // the messages say why
  };
  std::string name;    // the member's name
  std::string source;  // the file
  Change change;
  Packing packing;     // how it is (or would be) stored
};

struct UpdateTally {
  std::int64_t added = 0;
  std::int64_t replaced = 0;
  std::int64_t unchanged = 0;
  std::int64_t failed = 0;
};

// One difference a comparison found. The first side is the open archive,
// the second the other archive or the folder.
struct Difference {
  enum class Kind {
    OnlyInFirst,
    OnlyInSecond,
    Differ,  // both hold it, with other bytes (unpacked)
  };
  Kind kind;
  std::string name;  // the member's name, or for a file the name it stands for
};

struct CompareTally {
  std::int64_t same = 0;
  std::int64_t differ = 0;
  std::int64_t onlyInFirst = 0;
  std::int64_t onlyInSecond = 0;
  std::int64_t failed = 0;  // could not be read or unpacked on either side
};

// What a listing sums up: members, the bytes they unpack to, the bytes
// stored.
struct ListingTotals {
  std::int64_t members = 0;
  std::int64_t size = 0;
  std::int64_t stored = 0;
};

// The share of size that packing saves, in percent, as zip and gzip give
// it: 0 when there is nothing, below 0 when more is stored than it holds.
inline double SavedPercent(std::int64_t size, std::int64_t stored) {
  return size > 0 ? 100.0 * static_cast<double>(size - stored) / static_cast<double>(size) : 0.0;
}

struct VerifyTally {
  std::int64_t members = 0;
  std::int64_t findings = 0;
  std::int64_t damaged = 0;  // members that cannot be read or unpacked
};

}  // namespace hoardex

#endif
