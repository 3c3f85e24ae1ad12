/*
 * Carries out a plan on the disk as one switch that is either finished or taken back. RunSwitch
 * checks the state file, expands the plan and lets PlanRun make the moves, noting each one.
 * Deleted files are only moved into a RecoveryFolder, which lets Undo bring them back. The new
 * state is saved after the last move; a failed move or save undoes the moves made and raises an
 * exception that tells the player what happened.
 */
#include "src/Switch.h"

#include "src/Texts.h"
#include "vcl/SysUtils.h"

using namespace vcl;

const char RecoveryRoot[] = ".\\zlmr-recovery";

namespace {

AnsiString WithoutLeadingDot(const AnsiString& name) { return name.rfind(".\\", 0) == 0 ? name.substr(2) : name; }

// A name without a backslash gives ".", which is also where the loop in Take ends.
AnsiString FolderOf(const AnsiString& name) {
  const size_t slash = name.rfind('\\');
  return slash == AnsiString::npos ? AnsiString(".") : name.substr(0, slash);
}

bool GuardsHold(const PlanStep& step) {
  for (const AnsiString& guard : step.guards) {
    if (!FileExists(guard)) return false;
  }
  return true;
}

// A folder of that name blocks a rename as much as a file does.
bool NameTaken(const AnsiString& name) { return FileExists(name) || DirectoryExists(name); }

bool StaysWhenTaken(const PlanStep& step) {
  switch (step.ifTaken) {
    case IfTaken::Stop:
      return false;
    case IfTaken::Stay:
      return true;
    case IfTaken::StayUnlessWaiting:
      return !FileExists(step.waiting);
  }
  return false;
}

// Must be called straight after the failed call, before another one replaces the error.
AnsiString LastReason() { return SysErrorMessage(GetLastOSError()); }

// Removes the folders below `folder` that hold no file, and the folder itself when it holds none. A switch cut off
// between making its recovery folder and moving a file in leaves such folders; RemoveDir never takes a folder that
// holds anything.
void RemoveEmptyFolders(const AnsiString& folder) {
  // Inner folders go first, so a folder that held only empty ones is empty when its turn comes.
  for (const AnsiString& inside : SubDirectories(folder)) RemoveEmptyFolders(inside);
  RemoveDir(folder);
}

// A name as the player finds it: written as the system writes paths, spelled as on disk.
AnsiString Shown(const AnsiString& name) { return ExpandFileNameCase(name); }

AnsiString Describe(const MoveFailure& failure) {
  return AnsiString(kCannotMoveFile) + "\n" + Shown(failure.from) + "\n" + kMoveTo + "\n" + Shown(failure.to) + ":\n" +
         failure.reason + ".";
}

AnsiString DescribeUndo(const std::vector<MoveFailure>& stayed) {
  if (stayed.empty()) return kNothingChanged;
  AnsiString text = kNotMovedBack;
  for (const MoveFailure& f : stayed) text += "\n" + Shown(f.from) + kNowAt + Shown(f.to) + "): " + f.reason;
  return text;
}

}  // namespace

// The folder is chosen at the first file, so a run that deletes nothing makes none. If the stamp
// is taken, -2, -3 and so on are tried. keptAs is set even when the move fails, for the failure
// message.
bool RecoveryFolder::Take(const AnsiString& fileName, AnsiString& keptAs) {
  if (folder_.empty()) {
    AnsiString candidate = AnsiString(RecoveryRoot) + "\\" + stamp_;
    for (int n = 2; NameTaken(candidate); ++n) candidate = AnsiString(RecoveryRoot) + "\\" + stamp_ + "-" + std::to_string(n);
    folder_ = candidate;
  }
  keptAs = folder_ + "\\" + WithoutLeadingDot(fileName);
  std::vector<AnsiString> missing;  // innermost first
  for (AnsiString folder = FolderOf(keptAs); folder != "." && !DirectoryExists(folder); folder = FolderOf(folder)) {
    missing.push_back(folder);
  }
  // Noted before they are made, outermost first, so Discard can also remove what a failed attempt
  // left.
  made_.insert(made_.end(), missing.rbegin(), missing.rend());
  return ForceDirectories(FolderOf(keptAs)) && RenameFile(fileName, keptAs);
}

void RecoveryFolder::Discard() {
  // Innermost first, as a folder must be empty to go. One that still holds a file stays.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveDir(*it);
  made_.clear();
  folder_.clear();
}

// Stops at the first failure and leaves the moves made so far in done_ for Undo. A missing source
// or guard is no failure: the step is skipped.
std::optional<MoveFailure> PlanRun::Do(std::span<const PlanStep> steps, const std::function<void()>& tick) {
  for (const PlanStep& step : steps) {
    if (step.kind == StepKind::Tick) {
      tick();
      continue;
    }
    if (!FileExists(step.from) || !GuardsHold(step)) continue;
    // The spelling on disk has to be read before the move, while the file is still there.
    const AnsiString onDisk = ExpandFileNameCase(step.from);
    if (step.kind == StepKind::Delete) {
      AnsiString keptAs;
      if (!recovery_.Take(step.from, keptAs)) return MoveFailure{step.from, keptAs, LastReason()};
      done_.push_back({step.from, onDisk, keptAs, ExpandFileNameCase(keptAs)});
      continue;
    }
    if (NameTaken(step.to)) {
      if (StaysWhenTaken(step)) continue;
      return MoveFailure{step.from, step.to, kNameTaken};
    }
    const AnsiString toOnDisk = ExpandFileNameCase(step.to);
    if (!RenameFile(step.from, step.to)) return MoveFailure{step.from, step.to, LastReason()};
    done_.push_back({step.from, onDisk, step.to, toOnDisk});
  }
  return std::nullopt;
}

std::vector<MoveFailure> PlanRun::Undo() {
  std::vector<MoveFailure> stayed;
  // Newest first, because later moves fill names that earlier ones cleared: dovo.db must go back
  // to zlmr.db before kop.db can become dovo.db. A move that fails is noted and the rest go on.
  for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
    if (!RenameFileExact(it->toOnDisk, it->onDisk)) stayed.push_back({it->from, it->to, LastReason()});
  }
  done_.clear();
  recovery_.Discard();
  return stayed;
}

void LoadState(TStringList& stateList) {
  // Cleared first, so after a failure the list is empty and StateInWords reports the state as
  // unknown.
  stateList.Clear();
  const AnsiString folder = "\n" + GetCurrentDir() + "\n";
  if (!FileExists(kStateFile) && !DirectoryExists(kStateFile)) {
    // Outside the game folder, most likely; inside it, the file was never made.
    throw Exception(kStateMissing + folder + (DirectoryExists(".\\data") ? kCreateStateFile : kStartInGameFolder));
  }
  try {
    stateList.LoadFromFile(kStateFile);
  } catch (const EFOpenError& error) {
    stateList.Clear();
    throw Exception(kStateUnreadable + folder + SysErrorMessage(error.ErrorCode) + ".");
  }
  if (stateList.Count == 0) throw Exception(kStateEmptyIn + folder + kStateEmpty);
}

const char* StateInWords(const TStringList& stateList) {
  if (stateList.Count == 0) return kModUnknown;
  const AnsiString state = stateList.Strings[0];
  return state == "1" ? kModOn : state == "0" ? kModOff : kModUnknown;
}

// Needs a list filled by LoadState. After a success the recovery folder is kept with the files
// deleted by the plan.
void RunSwitch(std::span<const PlanRow> plan, const char* state, TStringList& stateList,
               const std::function<void()>& tick) {
  // Both raise before anything moves.
  const AnsiString previous = stateList.Strings[0];
  CheckFileReplaceable(kStateFile);

  if (DirectoryExists(RecoveryRoot)) RemoveEmptyFolders(RecoveryRoot);
  RecoveryFolder recovery(FormatDateTime("yyyy-mm-dd_hh-nn-ss", Now()));
  PlanRun run(recovery);
  const std::vector<PlanStep> steps = ExpandPlan(plan);
  if (const std::optional<MoveFailure> failure = run.Do(steps, tick)) {
    const AnsiString what = Describe(*failure);  // named before the undo, as the player found them
    throw Exception(what + "\n" + DescribeUndo(run.Undo()));
  }
  stateList.Strings[0] = state;
  try {
    stateList.SaveToFile(kStateFile);
  } catch (const Exception& error) {
    // The list must match the files again once they are moved back.
    stateList.Strings[0] = previous;
    throw Exception(error.Message + ".\n" + DescribeUndo(run.Undo()));
  }
}
