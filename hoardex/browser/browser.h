// The archive window's model, shared by every front (Qt on Linux, Win32 on
// Windows): one archive at a time, its folder tree and member list, the
// filter and the search, the selection, the preview, the actions and when
// they are enabled, the operations with their progress, Cancel and
// messages, the wait for another run, changes made on disk by others, the
// files handed to other programs, and what is remembered between runs.
//
// Threads. Every call is made on the window's thread, and the Listener is
// called there too. Archive work runs on one worker thread through the
// engine's interface; results come back through the Dispatcher, which the
// front gives: it runs a task on the window's thread later (a queued call,
// a posted message). Between operations the archive is parked: the window
// holds no lock and no file, so the console tool can run beside it.
//
// Changes. Each change is one engine operation with the engine's
// guarantees; afterwards the list is read anew from the archive.
#ifndef HOARDEX_BROWSER_BROWSER_H
#define HOARDEX_BROWSER_BROWSER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/browser/actions.h"
#include "hoardex/browser/folder_tree.h"
#include "hoardex/browser/preview.h"
#include "hoardex/browser/settings.h"
#include "hoardex/browser/snapshot.h"
#include "hoardex/browser/worker.h"
#include "hoardex/platform/platform.h"

namespace hoardex::browser {

// What changed since the front last looked, as a set of bits.
enum Change : unsigned {
  kListing = 1u << 0,   // another archive, or a new reading of it: tree and list anew
  kList = 1u << 1,      // which rows are listed, in which order (folder, filter, search, sort); none selected
  kRows = 1u << 2,      // the Size and Packed cells of the rows (packed flags read)
  kState = 1u << 3,     // title, status line, enabled actions, busy or waiting
  kProgress = 1u << 4,  // how far the operation is
  kPreview = 1u << 5,
  kMessages = 1u << 6,
  kEdited = 1u << 7,    // a member opened in another program was saved there: PendingEdit
  kLaunch = 1u << 8,    // a member is ready to open in its program: TakeLaunch
  kRecent = 1u << 9,    // the recent files
  kAttention = 1u << 10,  // an operation had warnings or errors: show the messages
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void Changed(unsigned changes) = 0;
};

enum class Column { Name, Size, Stored, Packed, Offset };
inline constexpr int kColumns = 5;

struct ProgressState {
  bool busy = false;     // an operation runs (or waits): Cancel is offered
  std::string label;     // what it does: "Extracting", "Opening game.big" ...
  std::int64_t done = 0, total = -1;  // members; total -1 when not known
  std::int64_t bytesDone = 0, bytesTotal = -1;
  bool waiting = false;  // for another run that holds the archive
  std::string waitingText;
  // 0 to 100, or -1 when there is no measure.
  int Percent() const;
};

struct MessageLine {
  std::int32_t level = MSG_INFO;
  MessageCode code = MessageCode::None;
  std::string text;
  std::string member;
  std::string path;
  bool heading = false;  // the operation that the lines below belong to
};

// Files and folders to put into the archive, and the members they replace.
struct AddPlan {
  struct Item {
    std::string path;  // the file or folder outside
    std::string name;  // a file's member name, or a folder's prefix ("data\maps\")
    bool folder = false;
  };
  std::vector<Item> items;
  std::vector<std::string> replaced;  // members of the same names (to ask once before)
  Packing packing = Packing::None;
};

// A member handed to another program, watched for saves.
struct EditedMember {
  std::string member;
  std::string file;
  Packing packing = Packing::None;  // the member's own: packed ones are packed again
  std::optional<platform::FileStamp> stamp;
};

class Browser {
 public:
  // settingsPath: where recent files and the packing are kept ("" keeps
  // nothing).
  Browser(Dispatcher& ui, Listener& listener, std::string settingsPath = Settings::DefaultPath());
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // --- The archive ------------------------------------------------------------
  void Open(const std::string& path);
  // Makes a new archive without members at path, then opens it.
  void CreateNew(const std::string& path);
  void Reload();
  bool HasArchive() const { return snapshot_ != nullptr; }
  const std::string& ArchivePath() const { return path_; }
  bool ReadOnly() const { return readOnly_; }
  bool PackedArchive() const { return packedArchive_; }
  // "game.big - hoardex", with "(read-only)" when it cannot be changed.
  std::string Title() const;
  // Counts and bytes of all members, those listed and those selected.
  std::string StatusText() const;
  // A single .big file dropped outside the members, or anywhere while no
  // archive is open, is opened rather than added.
  bool OpensOnDrop(const std::vector<std::string>& paths, bool onMembers) const;
  // To call about once a second: notices another program's change of the
  // archive (and reads it anew) and saves of members handed to programs.
  void Poll();

  // --- The folder tree --------------------------------------------------------
  const FolderTree& Tree() const { return *tree_; }
  int CurrentFolder() const { return folder_; }
  void ShowFolder(int id);

  // --- The member list (the current folder and all below it) -------------------
  int RowCount() const { return static_cast<int>(view_.size()); }
  static const char* ColumnTitle(Column column);
  static bool ColumnIsNumber(Column column);
  // What a cell shows; the Name column is the name below the folder shown.
  // A size or packed flag not read yet shows as "..." and is asked for.
  std::string Cell(int row, Column column);
  std::int32_t MemberAt(int row) const;
  int RowOf(std::int32_t member) const;  // -1 when not listed
  // Sorting by Size or Packed reads every member's packed flag first.
  void SortBy(Column column, bool ascending);
  Column SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }
  // Names holding the text (without regard to case), or matching it as a
  // pattern of '*' and '?' when it holds one (as /x takes patterns),
  // compared with the name below the folder shown.
  void SetFilter(const std::string& text);
  const std::string& Filter() const { return filter_; }
  // Lists only the members whose contents hold text (without regard to the
  // case of A to Z); runs as an operation. "" ends the search.
  void SearchText(const std::string& text);
  const std::string& Searched() const { return searched_; }

  // --- Selection ------------------------------------------------------------
  void SetSelection(const std::vector<int>& rows);
  const std::vector<std::int32_t>& Selection() const { return selection_; }

  // --- Actions ----------------------------------------------------------------
  bool Enabled(Action action) const;
  // For the packing choices.
  bool Checked(Action action) const;
  Packing CurrentPacking() const { return settings_.packing; }
  void SetPacking(Packing packing);
  // Does what an action does when it needs nothing from the front (no file,
  // folder or answer): Reload, OpenMember, Test, Rebuild, Cancel and the
  // packing choices, when enabled. False for every other action, which the
  // front carries out.
  bool Run(Action action);
  const std::vector<std::string>& Recent() const { return settings_.Recent(); }

  // --- Operations (Enabled says when) -----------------------------------------
  // The selected members into folder, as the folder shown holds them.
  void ExtractSelected(const std::string& folder);
  // Every member into folder, at its whole name.
  void ExtractAll(const std::string& folder);
  void DeleteSelected();
  // What the name editor of a row starts with: the name below the folder shown.
  std::string RenameText(int row) const;
  // Gives the member of row the name text below the folder shown; false
  // (nothing done) when text is empty or the name it makes is the old one.
  bool Rename(int row, const std::string& text);
  // What putting paths in would do: files under the folder's name (folder:
  // a tree folder, -1 for the one shown), folders with everything below
  // them, and which members that replaces.
  AddPlan PlanAdd(const std::vector<std::string>& paths, int folder = -1) const;
  void Add(const AddPlan& plan);
  void Test();
  void Rebuild();
  void Cancel();

  // --- The preview (of the one member selected) --------------------------------
  const Preview& CurrentPreview() const { return preview_; }
  // The front could not draw the picture: show its bytes.
  void PictureFailed();

  // --- Members taken out to the desktop -----------------------------------------
  // Starts writing the selection into a new temporary folder, as the folder
  // shown holds it; paths are what lands there at the top (files and
  // folders), for a drag's list of files.
  struct DragOut {
    int ticket = 0;
    std::vector<std::string> paths;
  };
  DragOut BeginDragOut();
  // Waits until that writing is over: true when everything was written.
  bool FinishDragOut(int ticket);
  // Writes the selected member into a temporary folder; kLaunch tells when
  // it is there to open, and kEdited when its program saved it.
  void OpenMember();
  std::string TakeLaunch();
  std::optional<EditedMember> PendingEdit() const { return pendingEdit_; }
  // Puts the saved file back as its member, with the member's packing.
  void PutBack();
  void KeepEdit();

  // --- Progress and messages ---------------------------------------------------
  ProgressState Progress() const;
  bool Busy() const { return workInFlight_ > 0; }
  const std::vector<MessageLine>& Messages() const { return messages_; }
  void ClearMessages();

 private:
  struct Loaded;
  class JobControl;
  class Collector;

  void Notify(unsigned changes);
  // Runs on the window's thread later, unless the browser is gone by then.
  void Later(std::function<void()> task);
  // A foreground operation: label for the progress, heading for the messages.
  void RunWork(const std::string& heading, std::function<void()> job);
  void WorkDone();
  void Install(std::shared_ptr<Loaded> loaded);
  void Refilter();
  void Resort();
  void RequestFlags();
  void StartPreview();
  std::int64_t LengthOf(std::int32_t member) const;
  void SaveSettings();

  // On the worker.
  std::shared_ptr<Loaded> LoadOnWorker(const std::string& path);
  bool ResumeOnWorker();
  void ChangeOnWorker(const std::string& path, std::shared_ptr<const Snapshot> checked,
                      const std::function<Outcome(Coffer&)>& change);
  void Attach(Coffer& coffer);
  void Flush();

  Dispatcher& ui_;
  Listener& listener_;
  std::string settingsPath_;
  Settings settings_;
  std::shared_ptr<bool> alive_;

  // The window's side.
  std::string path_;
  bool readOnly_ = false;
  bool packedArchive_ = false;
  std::optional<platform::FileStamp> stamp_;
  std::shared_ptr<const Snapshot> snapshot_;
  std::shared_ptr<const FolderTree> tree_;
  std::vector<std::int32_t> unpacked_;  // per member: -1 not read yet, 0 plain, > 0 packed
  std::vector<std::int32_t> byName_;    // every member, in name order
  std::vector<std::int32_t> sorted_;    // every member, in the order chosen
  std::vector<std::int32_t> view_;      // those listed
  std::vector<bool> found_;             // the search's hits (empty: no search)
  int folder_ = FolderTree::kRoot;
  Column sortColumn_ = Column::Name;
  bool ascending_ = true;
  std::string filter_;
  std::string searched_;
  std::vector<std::int32_t> selection_;
  std::vector<std::int32_t> wanted_;  // packed flags to read
  std::vector<bool> asked_;
  bool flagsInFlight_ = false;
  std::optional<std::pair<Column, bool>> sortAfterFlags_;
  Preview preview_;
  std::atomic<int> previewSerial_{0};
  int workInFlight_ = 0;
  std::vector<MessageLine> messages_;
  std::string launch_;
  std::vector<EditedMember> edits_;
  std::optional<EditedMember> pendingEdit_;
  std::string tempFolder_;
  int tickets_ = 0;

  // Shared with the worker.
  std::unique_ptr<JobControl> control_;
  std::unique_ptr<Collector> collector_;
  std::mutex dragMutex_;
  std::condition_variable dragDone_;
  std::vector<std::pair<int, bool>> dragsFinished_;

  // The worker's side: the archive, parked between jobs.
  std::unique_ptr<Coffer> coffer_;
  std::string openPath_;
  std::shared_ptr<const Snapshot> workerSnapshot_;

  std::weak_ptr<bool> aliveWeak_;
  bool flagsScheduled_ = false;
  bool attention_ = false;
  std::string progressLabel_;
  // Last: its thread stops before the rest goes.
  std::unique_ptr<Worker> worker_;
};

}  // namespace hoardex::browser

#endif
