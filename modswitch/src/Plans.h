#pragma once
// The Install and Reset plans: fixed lists of renames and deletions in the game's data folders.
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

// What a rename whose target name is taken does.
enum class IfTaken {
  Stop,  // the switch cannot be done
  Stay,  // the file stays where it is: the plan expects that name to be taken at times
  // The rename clears a name for the file waiting under `waiting`; with no such file nothing needs the room and
  // the file stays where it is.
  StayUnlessWaiting,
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
  IfTaken ifTaken;
  const char* waiting;
};

// One step with its full relative paths, such as ".\data\gui\stad\1.big".
struct PlanStep {
  StepKind kind;
  vcl::AnsiString from;
  vcl::AnsiString to;
  std::vector<vcl::AnsiString> guards;
  IfTaken ifTaken = IfTaken::Stop;
  vcl::AnsiString waiting;
};

extern const std::span<const PlanRow> InstallPlan;
extern const std::span<const PlanRow> ResetPlan;

std::vector<PlanStep> ExpandPlan(std::span<const PlanRow> plan);
