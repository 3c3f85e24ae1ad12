// The platform of test and fuzzing builds: a file system held in this
// process's memory, behind the same interface as the Posix and Win32
// sources (platform.h), chosen at link time by linking platform_memory.cpp
// instead of them. No call reaches the operating system, so a fuzzer can run
// every command of the engine on each input at memory speed, and a test can
// make the disk full, a file write-protected or a link where a folder
// should be.
//
// Paths are Posix paths; a relative path starts at the root folder. The
// temporary folder /tmp/ exists after each Reset. Every call takes one
// lock, so the engine's worker threads may use it as they use the system.
//
// What changes the files can be recorded: each operation in the order done,
// with its bytes and the file it changed, so that a test can rebuild the
// states a crash would leave (a prefix of the operations, unsynced writes
// dropped) on a Snapshot taken before the run.
#ifndef HOARDEX_PLATFORM_PLATFORM_MEMORY_H
#define HOARDEX_PLATFORM_PLATFORM_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex::platform::memory {

// Empties the file system (the root and /tmp/ stay), drops the recording,
// lifts the capacity limit. Every file and folder of the platform must be
// closed by then; false when some were still open (they are closed now).
bool Reset();

// Helpers for tests and fuzzers, outside the platform interface. Paths as
// above; parent folders are made as needed.
bool WriteFile(std::string_view path, std::string_view bytes);
std::optional<std::string> ReadFile(std::string_view path);
bool MakeFolder(std::string_view path);
bool MakeLink(std::string_view path, std::string_view target);
// A write-protected file refuses to be opened for writing and IsWritable
// says so; it may still be renamed or removed, as its folder allows.
bool SetWritable(std::string_view path, bool writable);
// Every file, folder and link below path (itself excluded), links not
// followed, as paths in byte order; folders end in '/'.
std::vector<std::string> ListTree(std::string_view path = "/");

// Bytes of file data the whole file system may hold; a write or a
// reservation past it fails as on a full disk (a write stores what fits
// first). Negative: no limit. Returns the limit before. Files made by
// File::Anonymous are memory, not disk: they do not count.
std::int64_t SetCapacity(std::int64_t bytes);
// Bytes of file data held now.
std::int64_t Used();
// Number of files and folders of the platform open now.
std::size_t OpenCount();

// What a recording holds, one entry per change.
struct Operation {
  enum class Kind {
    Create,      // file made (empty) at path
    MakeFolder,  // folder made at path
    Write,       // bytes written at position
    Truncate,    // file cut or extended to position
    Rename,      // path put in other's place (other replaced)
    Link,        // other made a new name of path's file
    Remove,      // path's name removed
    Sync,        // file's data made durable
    SyncFolder,  // folder's names made durable
    CreateWorking,  // file made (empty, marked as working) at path
    ClearMark,      // file's working mark taken off
  };
  Kind kind;
  std::uint64_t file = 0;  // the file changed (Create, Write, Truncate, Sync, ClearMark)
  std::string path;        // absolute, links resolved as the call resolved them
  std::string other;
  std::int64_t position = 0;
  std::string bytes;
};
// One line telling what op did, for a failure's report.
std::string Describe(const Operation& op);
// Starts a new recording (true) or stops recording (false).
void Record(bool on);
std::vector<Operation> Recorded();
// The file id of path (links followed), as Operation::file names it; 0 when
// there is none.
std::uint64_t FileOf(std::string_view path);

// Does the operations again, in order, on the file system as it is now
// (usually a Snapshot restored): a crash state is the recording of a run cut
// short, with writes left out or cut. A write or truncation of a file that
// is gone by then changes nothing. False when a change of names could not be
// made.
bool Replay(const std::vector<Operation>& operations);

// The whole file system as it is now, and putting it back later (open files
// and locks are not part of it).
class Snapshot {
 public:
  Snapshot();
  ~Snapshot();
  Snapshot(Snapshot&&) noexcept;
  Snapshot& operator=(Snapshot&&) noexcept;
  struct State;

 private:
  friend Snapshot Take();
  friend void Restore(const Snapshot&);
  std::unique_ptr<State> state_;
};
Snapshot Take();
void Restore(const Snapshot& snapshot);

}  // namespace hoardex::platform::memory

#endif
