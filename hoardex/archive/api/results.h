// What operations tell their caller besides their outcome: each file a
// folder's addition tried, and the counts of an extraction and of a test.
#ifndef HOARDEX_ARCHIVE_API_RESULTS_H
#define HOARDEX_ARCHIVE_API_RESULTS_H

#include <cstdint>
#include <string>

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

struct VerifyTally {
  std::int64_t members = 0;
  std::int64_t findings = 0;
  std::int64_t damaged = 0;  // members that cannot be read or unpacked
};

}  // namespace hoardex

#endif
