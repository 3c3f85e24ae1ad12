// Running hoardex under ptrace, for fault injection: every system call that
// changes a file is counted, and the run can be killed just before the n-th
// one; reads of one file can be made to fail with EIO from the n-th one on,
// as a failing disk would. Linux only.
#ifndef HOARDEX_TESTS_SUPPORT_FAULT_TRACE_H
#define HOARDEX_TESTS_SUPPORT_FAULT_TRACE_H

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct TraceOptions {
  std::vector<std::string> args;
  std::string outputPath;     // standard output and error go here
  long long fileSizeLimit = -1;
  int killBefore = 0;         // kill before the n-th file-changing call; 0: never
  std::string failReadsOf;    // reads of this file fail with EIO ...
  int readsBeforeFailure = 0; // ... after this many of them succeeded
  std::string failWritesOf;   // writes to this file fail with EIO ...
  int writesBeforeFailure = 0; // ... after this many of them succeeded ...
  int writesFailing = -1;      // ... this many of them (-1: all the rest)
  std::vector<std::string> env;  // extra NAME=value entries
  // Called once, with the run stopped, just before its first write to this
  // file: what another process does at that moment.
  std::string pauseAtWriteOf;
  std::function<void()> whilePaused;
};

struct TraceResult {
  bool killed = false;
  int status = -1;    // exit status when not killed
  int changes = 0;    // file-changing calls seen (up to the kill)
  int fileReads = 0;  // reads of failReadsOf seen
  int failedReads = 0;
  int fileWrites = 0;  // writes to failWritesOf seen
  int failedWrites = 0;
  std::string out;
};

// True where reads and writes can be made to fail (the injection sets x86-64
// registers).
#if defined(__x86_64__)
inline constexpr bool kCanInjectFailures = true;
#else
inline constexpr bool kCanInjectFailures = false;
#endif

// Runs the built hoardex with options.args under ptrace.
TraceResult Trace(const TraceOptions& options);

}  // namespace testsupport

#endif
