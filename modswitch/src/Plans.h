#pragma once
// The Install and Reset plans: fixed lists of renames and deletions in the game's data folders.
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "vcl/System.h"

enum class StepKind { Rename, Delete, Tick };

// Names that must all exist, in the row's folder, for a step to act. A deletion is only there to clear a name
// for the file the next step moves in; the guards keep it from acting when that file is not waiting.
struct Guards {
  const char* first = nullptr;
  const char* second = nullptr;
};

// One row of a plan table. A '#' in a name stands for each of `numbers` in turn; a row without numbers is one
// step.
struct PlanRow {
  StepKind kind;
  const char* folder;
  const char* from;
  const char* to;
  std::span<const int> numbers;
  Guards guards;
};

// One step with its full relative paths, such as ".\data\gui\stad\1.big".
struct PlanStep {
  StepKind kind;
  vcl::AnsiString from;
  vcl::AnsiString to;
  std::vector<vcl::AnsiString> guards;
};

extern const std::span<const PlanRow> InstallPlan;
extern const std::span<const PlanRow> ResetPlan;

std::vector<PlanStep> ExpandPlan(std::span<const PlanRow> plan);

// Plan deletions never destroy a file: they move it to ".\zlmr-recovery\<stamp>\" under its own relative path.
// The folder is made only when a deletion finds something; a stamp already used gets "-2", "-3", ...
class RecoveryFolder {
public:
  explicit RecoveryFolder(vcl::AnsiString stamp) : stamp_(std::move(stamp)) {}
  bool Take(const vcl::AnsiString& fileName);  // false when there was no such file or it stayed where it was
  const vcl::AnsiString& Folder() const { return folder_; }  // empty until something was taken

private:
  vcl::AnsiString stamp_;
  vcl::AnsiString folder_;
};

extern const char RecoveryRoot[];  // ".\zlmr-recovery"

// Every step is tried in order and its result ignored; a tick row calls `tick`.
void RunSteps(std::span<const PlanStep> steps, const std::function<void()>& tick, RecoveryFolder& recovery);
void RunPlan(std::span<const PlanRow> plan, const std::function<void()>& tick);
