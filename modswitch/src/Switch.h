#pragma once
// A plan run as one switch: every step is done and the new state recorded, or the folder is put back as it was.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "src/Plans.h"
#include "vcl/Classes.h"

extern const char RecoveryRoot[];  // ".\zlmr-recovery"

// Plan deletions never destroy a file: they move it to ".\zlmr-recovery\<stamp>\" under its own relative path.
// The folder is made only when a deletion finds something; a stamp already used gets "-2", "-3", ...
class RecoveryFolder {
public:
  explicit RecoveryFolder(vcl::AnsiString stamp) : stamp_(std::move(stamp)) {}
  // Moves the file in under `keptAs`; false when it stayed where it was (GetLastOSError says why).
  bool Take(const vcl::AnsiString& fileName, vcl::AnsiString& keptAs);
  // Removes the folders that Take made, as far as they are empty again.
  void Discard();
  const vcl::AnsiString& Folder() const { return folder_; }  // empty until something was taken

private:
  vcl::AnsiString stamp_;
  vcl::AnsiString folder_;
  std::vector<vcl::AnsiString> made_;  // by each Take, outermost first
};

// A file that could not be moved: its name, where it was to go, and why.
struct MoveFailure {
  vcl::AnsiString from;
  vcl::AnsiString to;
  vcl::AnsiString reason;
};

// Plan steps run so that they can be taken back. A step acts when its source file and its guards exist; a step
// without its source is skipped. A step that acts but cannot be done stops the run.
class PlanRun {
public:
  explicit PlanRun(RecoveryFolder& recovery) : recovery_(recovery) {}
  // Runs the steps in order, calling `tick` for each tick, up to the first that cannot be done, which it returns.
  std::optional<MoveFailure> Do(std::span<const PlanStep> steps, const std::function<void()>& tick);
  // Moves every file back, the last moved first, and removes the recovery folders made; returns the files that
  // could not be moved back, where they are now.
  std::vector<MoveFailure> Undo();

private:
  // The names as the plan gives them, and exactly as they were spelled on disk: a folder may hold a name that
  // differs from `onDisk` in letter case only, and the file goes back beside it.
  struct Move {
    vcl::AnsiString from;
    vcl::AnsiString onDisk;
    vcl::AnsiString to;
    vcl::AnsiString toOnDisk;
  };
  RecoveryFolder& recovery_;
  std::vector<Move> done_;
};

// Loads "Value.dat" from the current directory into `stateList`. When there is no state to read (no such file, one
// that cannot be read, or one without any line) it raises an Exception that says so in the player's words,
// names the folder it looked in and what to do, and leaves the list empty.
void LoadState(vcl::TStringList& stateList);

// The state of line 1 in words: on, off, or unknown (any other line, or none).
const char* StateInWords(const vcl::TStringList& stateList);

// What either button does with its plan: first makes sure the new state can be recorded (line 1 of `stateList`
// exists, "Value.dat" may be replaced), runs the plan with a fresh recovery folder, then sets line 1 to `state`
// and saves the list. When any of that fails, everything the plan moved is put back, the list keeps its line,
// and an Exception says what failed and whether the folder is as before.
void RunSwitch(std::span<const PlanRow> plan, const char* state, vcl::TStringList& stateList,
               const std::function<void()>& tick);
