/*
 * Runs an archive window without drawing it. The front calls in on the window's side, jobs carry
 * the slow work to a worker, and Later posts the results back, where Notify tells the front what
 * to show anew. The worker keeps one archive parked; jobs that read members resume it and park it
 * again, while changes go through a handle of their own and end in a new listing. Member numbers
 * mean something only together with the snapshot they came from, so jobs that use them capture it,
 * and results for a replaced snapshot are dropped.
 */
#include "hoardex/browser/browser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>
#include <unordered_set>
#include <utility>

#include "hoardex/archive/api/names.h"
#include "hoardex/browser/format.h"
#include "hoardex/messages/texts.h"

namespace hoardex::browser {

namespace {

using Clock = std::chrono::steady_clock;

// The window's own lines in the messages, besides the engine's.
constexpr char kAdded[] = "Added %lld files (%lld failed)";
constexpr char kNothingDone[] = "Nothing was done: the archive changed since it was listed";
constexpr char kPutBack[] = "Put %s back from %s";
constexpr char kFound[] = "%lld of %lld members hold \"%s\"";
constexpr char kCantMakeTemporary[] = "Can't make a temporary folder";

// Cuts off what does not fit the buffer, as snprintf does, and removes line ends at the end. The
// arguments must match the format exactly: long long for %lld and a char pointer for %s.
template <typename... Args>
std::string Printed(const char* format, Args... args) {
  char text[kMessageBufferSize];
  std::snprintf(text, sizeof text, format, args...);
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Folds the letters A to Z alone. Other bytes stay as they are, whatever the locale.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether text holds needle (already folded) without regard to case.
bool HoldsFolded(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && FoldChar(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Separators at the end go first, so that "maps/" gives "maps" and not an empty name. A path of
// just "/" does give an empty one, which PlanAdd passes over.
std::string BaseName(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == platform::kPathSeparator)) path.pop_back();
  const std::size_t cut = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder + platform::kPathSeparator + name;
}

// The files below a folder as /a names them, for telling which members an
// addition replaces.
void ListNames(const std::string& folder, const std::string& prefix, std::vector<std::string>& names, int depth = 0) {
  std::vector<platform::FolderEntry> entries;
  // The limit on the depth bounds the recursion. A folder that cannot be listed adds no names, and
  // the rest are still gathered.
  if (depth > 64 || !platform::ListFolder(folder.c_str(), entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    // Within a member name the backslash parts the folders, so a file with one in its own name
    // would look like a file in a subfolder.
    if (entry.name.find('\\') != std::string::npos) continue;
    if (entry.kind == platform::FolderEntry::Kind::File) {
      names.push_back(prefix + entry.name);
    } else if (entry.kind == platform::FolderEntry::Kind::Folder) {
      ListNames(Joined(folder, entry.name), prefix + entry.name + "\\", names, depth + 1);
    }
  }
}

// The members in the engine's order of names, those of the same name in
// the directory's order. An archive that a rebuild wrote is in that order
// already; otherwise the names are folded once and compared as bytes, which
// is the engine's comparison.
std::vector<std::int32_t> NameOrder(const Snapshot& snapshot) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(snapshot.Count()));
  std::iota(order.begin(), order.end(), 0);
  bool ordered = true;
  // Equal neighbours count as ordered, since the numbers already have them in the directory's
  // order.
  for (std::int32_t i = 1; ordered && i < snapshot.Count(); ++i) {
    ordered = CompareMemberNames(snapshot.NameData(i - 1), snapshot.NameData(i)) <= 0;
  }
  if (ordered) return order;
  const std::string folded = Folded(snapshot.AllNames());
  // Cuts the folded name out of the folded block at the place the plain name has in the plain
  // block. This holds only as long as folding keeps every byte at its position.
  const auto key = [&](std::int32_t m) {
    return std::string_view(folded).substr(static_cast<std::size_t>(snapshot.NameData(m) - snapshot.AllNames().data()),
                                           snapshot.Name(m).size());
  };
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const int compared = key(a).compare(key(b));
    // std::sort does not keep equal elements in order, so the number decides: members 3 and 7 with
    // the same name come out as 3, 7.
    return compared < 0 || (compared == 0 && a < b);
  });
  return order;
}

}  // namespace

// Goes by bytes when their total is above zero, else by members, and gives -1 when neither total
// is. 50 of 200 bytes give 25; more done than was announced stays at 100.
int ProgressState::Percent() const {
  if (bytesTotal > 0) return static_cast<int>(std::min<std::int64_t>(100, bytesDone * 100 / bytesTotal));
  if (total > 0) return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
  return -1;
}

// Everything a new reading of an archive gives the window.
struct Browser::Loaded {
  std::string path;
  std::shared_ptr<const Snapshot> snapshot;
  std::shared_ptr<const FolderTree> tree;
  // Member numbers in the order of names, from which Resort starts whatever the column.
  std::vector<std::int32_t> byName;
  // What Poll compares with the file's present stamp to notice a change from outside.
  std::optional<platform::FileStamp> stamp;
  bool readOnly = false;
  bool packed = false;
};

// How far the worker is, and whether to stop: the engine's Progress and
// LockWait for every job, read by the window through atomics.
class Browser::JobControl final : public hoardex::Progress, public LockWait {
 public:
  explicit JobControl(Browser& browser) : browser_(browser) {}

  void Reset() {
    cancel_ = false;
    done_ = 0;
    // -1 stands for a total not announced yet, for which Percent has no figure to give.
    total_ = -1;
    bytesDone_ = 0;
    bytesTotal_ = -1;
  }
  void Begin(std::int64_t members, std::int64_t bytes) override {
    total_ = members;
    bytesTotal_ = bytes;
    done_ = 0;
    bytesDone_ = 0;
    Tell(true);
  }
  void Advance(std::int64_t members, std::int64_t bytes) override {
    done_ = members;
    bytesDone_ = bytes;
    Tell(false);
  }
  void End() override { Tell(true); }
  // A preview is also given up once a newer serial exists, so that stepping through the list does
  // not wait for every member on the way. While previewFor_ is -1 no preview is being read, and
  // cancel_ alone counts.
  bool CancelRequested() override {
    const int preview = previewFor_;
    return cancel_ || (preview >= 0 && preview != browser_.previewSerial_);
  }

  void Waiting(const Message& said) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waitingText_ = said.text;
    }
    // The flag goes up after the text is stored, so a window that sees waiting_ set also finds the
    // text.
    waiting_ = true;
    Tell(true);
  }
  // Just a cancel ends a wait. A newer preview does not, unlike in CancelRequested.
  bool KeepWaiting() override { return !cancel_; }
  void StopWaiting() {
    // Callers use this whether or not there was a wait; the exchange makes sure that the window
    // hears of it only when one was on.
    if (waiting_.exchange(false)) Tell(true);
  }

  // Tells the window, at most twenty times a second unless it matters.
  void Tell(bool now) {
    const Clock::time_point at = Clock::now();
    // Begin, End and the changes of waiting pass true and get through at once. Advance passes
    // false, and a call dropped here loses nothing, because the counters are already stored and
    // the next one through shows them.
    if (!now && at - told_ < std::chrono::milliseconds(50)) return;
    told_ = at;
    // Messages travel along with the progress, so the lines of a long job appear while it still
    // runs.
    browser_.Flush();
    browser_.Later([b = &browser_] { b->Notify(kProgress | kState); });
  }

  std::string WaitingText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waitingText_;
  }

  Browser& browser_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> waiting_{false};
  // The serial of the preview being read, or -1 between previews.
  std::atomic<int> previewFor_{-1};
  std::atomic<std::int64_t> done_{0}, total_{-1}, bytesDone_{0}, bytesTotal_{-1};
  Clock::time_point told_{};
  mutable std::mutex mutex_;
  std::string waitingText_;
};

// Keeps the engine's messages on the worker until the window takes them.
class Browser::Collector final : public MsgNode {
 public:
  // For the browser's own lines, which come from the window's side too (BeginDragOut), not just
  // from the worker. They leave lastError_ alone, so a preview's caption does not quote them.
  void Add(std::int32_t level, const std::string& text) {
    MessageLine line;
    line.level = level;
    line.text = text;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(line));
  }
  std::vector<MessageLine> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands over the whole batch and leaves an empty list, so that each line is delivered once.
    return std::exchange(pending_, {});
  }
  // The text of the last error since Mark, for a preview's caption.
  void Mark() {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_.clear();
  }
  std::string LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
  }

 protected:
  void Output(const Message& message) override {
    MessageLine line;
    line.level = message.level;
    line.code = message.code;
    line.text = message.text;
    line.member = message.member;
    line.path = message.path;
    std::lock_guard<std::mutex> lock(mutex_);
    // With several errors since Mark the last one wins.
    if (message.level >= MSG_ERROR && message.level <= MSG_CRITICAL) lastError_ = message.text;
    pending_.push_back(std::move(line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<MessageLine> pending_;
  std::string lastError_;
};

Browser::Browser(Dispatcher& ui, Listener& listener, std::string settingsPath)
    : ui_(ui),
      listener_(listener),
      settingsPath_(std::move(settingsPath)),
      alive_(std::make_shared<bool>(true)),
      tree_(std::make_shared<FolderTree>()),
      control_(std::make_unique<JobControl>(*this)),
      collector_(std::make_unique<Collector>()),
      aliveWeak_(alive_),
      worker_(std::make_unique<Worker>()) {
  // An empty path means that settings are neither loaded here nor saved in SaveSettings.
  if (!settingsPath_.empty()) settings_.Load(settingsPath_);
}

// The order matters. alive_ goes first, so that tasks still queued find the browser gone; the
// cancel asks a running job to stop; and the worker is taken down before the archive and the
// temporary folder, which its jobs use.
Browser::~Browser() {
  alive_.reset();
  control_->cancel_ = true;
  worker_.reset();
  if (coffer_) coffer_->Close();
  if (!tempFolder_.empty()) platform::RemoveTree(tempFolder_.c_str());
}

void Browser::Notify(unsigned changes) { listener_.Changed(changes); }

// Runs task on the window's side unless the browser is gone by then, which is why tasks may
// capture this. It copies aliveWeak_ and not alive_, because the destructor resets alive_ while a
// job may still be posting.
void Browser::Later(std::function<void()> task) {
  ui_.Post([weak = aliveWeak_, task = std::move(task)] {
    if (weak.lock()) task();
  });
}

// Moves the collected lines over to the window in one task. messages_ is touched on the window's
// side alone, so it needs no lock.
void Browser::Flush() {
  std::vector<MessageLine> lines = collector_->Take();
  if (lines.empty()) return;
  Later([this, lines = std::move(lines)]() mutable {
    for (MessageLine& line : lines) {
      // Remembered until WorkDone, so that a warning or an error anywhere in a job raises
      // kAttention once, at its end.
      if (line.level == MSG_WARNING || line.level == MSG_ERROR || line.level == MSG_CRITICAL) attention_ = true;
      messages_.push_back(std::move(line));
    }
    constexpr std::size_t kKept = 10000;
    // The newest 10000 lines stay: with 10005 the first 5 go.
    if (messages_.size() > kKept) messages_.erase(messages_.begin(), messages_.end() - kKept);
    Notify(kMessages);
  });
}

// Called on the window's side. The count, the label and the heading change at once, so the window
// shows the work even while the job still stands in the queue.
void Browser::RunWork(const std::string& heading, std::function<void()> job) {
  ++workInFlight_;
  progressLabel_ = heading;
  MessageLine line;
  line.text = heading;
  line.heading = true;
  messages_.push_back(std::move(line));
  Notify(kState | kProgress | kMessages);
  worker_->Submit(Worker::Lane::Work, [this, job = std::move(job)] {
    control_->Reset();
    job();
    control_->StopWaiting();
    // The last lines are posted before WorkDone, so that attention_ is settled when it runs. This
    // relies on posted tasks running in the order they were posted.
    Flush();
    Later([this] { WorkDone(); });
  });
}

void Browser::WorkDone() {
  --workInFlight_;
  unsigned changes = kState | kProgress;
  if (attention_) changes |= kAttention;
  attention_ = false;
  Notify(changes);
}

// Goes before Open or Create, so that the messages of the opening itself and a wait for the
// archive's lock already reach the window.
void Browser::Attach(Coffer& coffer) {
  coffer.messages.AddTarget(*collector_);
  coffer.SetProgress(control_.get());
  coffer.SetLockWait(control_.get());
}

// --- The worker's side ---------------------------------------------------------

std::shared_ptr<Browser::Loaded> Browser::LoadOnWorker(const std::string& path) {
  // The new listing is made beside the archive in use, which is closed and replaced once
  // everything has been read. A failed opening returns null and leaves coffer_, openPath_ and
  // workerSnapshot_ as they were.
  auto fresh = std::make_unique<Coffer>();
  Attach(*fresh);
  const Outcome opened = fresh->Open(path.c_str(), Access::Inspect);
  control_->StopWaiting();
  if (!opened) return nullptr;
  auto loaded = std::make_shared<Loaded>();
  loaded->path = path;
  auto snapshot = std::make_shared<Snapshot>();
  const std::int32_t count = fresh->EntryCount();
  // In pieces, so that the names are never in memory twice over.
  constexpr std::int32_t kPiece = 4096;
  // 10000 members are asked for in three pieces, from 0, 4096 and 8192.
  for (std::int32_t first = 0; first < count; first += kPiece) {
    for (const Member& member : fresh->Listing(first, kPiece)) snapshot->Add(member);
  }
  loaded->stamp = platform::StampOf(path.c_str());
  loaded->readOnly = !platform::IsWritable(path.c_str());
  loaded->packed = fresh->PackedPath() != nullptr;
  // The tree and the order of names are worked out here, on the worker, so that Install has only
  // to take them over and the window does not stall on a large archive.
  loaded->tree = std::make_shared<FolderTree>(*snapshot);
  loaded->byName = NameOrder(*snapshot);
  // Left parked for the next job, which takes it up again through ResumeOnWorker.
  fresh->Park();
  if (coffer_) coffer_->Close();
  coffer_ = std::move(fresh);
  openPath_ = path;
  // Jobs compare the snapshot they captured with this one, to learn whether their member numbers
  // still fit coffer_.
  workerSnapshot_ = snapshot;
  loaded->snapshot = std::move(snapshot);
  return loaded;
}

// True means that coffer_ is open, and the caller parks it when done. False means that the caller
// must drop its job: there is no open archive, the wait was cancelled, or the archive was read
// anew and the caller's member numbers belong to the old listing.
bool Browser::ResumeOnWorker() {
  if (!coffer_) return false;
  if (!coffer_->IsParked()) return coffer_->IsOpen();
  const Outcome resumed = coffer_->Resume();
  control_->StopWaiting();
  if (resumed) return true;
  // A cancelled wait says nothing about the file, so the listing stays and a later job can try
  // again.
  if (resumed.IsCancelled()) return false;
  // Another run changed it: what the window shows no longer holds.
  coffer_.reset();
  // Dropped before the new reading, like coffer_, because LoadOnWorker keeps the old values when
  // it fails.
  workerSnapshot_.reset();
  std::shared_ptr<Loaded> loaded = LoadOnWorker(openPath_);
  Flush();
  // loaded may be null here, and then Install empties the window.
  Later([this, loaded] { Install(loaded); });
  return false;
}

// Opens the archive for a change, makes sure it is still the one listed, makes the change and
// reads the archive anew. Callers that point at members by number pass their snapshot as checked;
// those that go by name or take the whole archive pass null and skip the comparison.
void Browser::ChangeOnWorker(const std::string& path, std::shared_ptr<const Snapshot> checked,
                             const std::function<Outcome(Coffer&)>& change) {
  // From here on coffer_ is of no use to later jobs, so the reading at the end takes place even
  // when the change was not made.
  if (coffer_) coffer_->Close();
  {
    // The braces end the life of this handle before LoadOnWorker opens the same file.
    Coffer changing;
    Attach(changing);
    const Outcome opened = changing.Open(path.c_str(), Access::Change);
    control_->StopWaiting();
    if (opened) {
      bool same = true;
      // The count and the offset, stored size and name of every member must agree. One difference
      // is enough to do nothing, because a number might then stand for another member, and the
      // wrong one would be deleted or renamed.
      if (checked) {
        const std::int32_t count = changing.EntryCount();
        same = count == checked->Count();
        constexpr std::int32_t kPiece = 4096;
        for (std::int32_t first = 0; same && first < count; first += kPiece) {
          const std::vector<Member> piece = changing.Listing(first, kPiece);
          for (std::size_t k = 0; same && k < piece.size(); ++k) {
            const auto i = first + static_cast<std::int32_t>(k);
            same = piece[k].offset == checked->Offset(i) && piece[k].size == checked->Stored(i) &&
                   piece[k].name == checked->Name(i);
          }
        }
      }
      if (same) {
        change(changing);
      } else {
        collector_->Add(MSG_WARNING, kNothingDone);
      }
      changing.Close();
    }
  }
  // The list shows what the archive holds now.
  std::shared_ptr<Loaded> loaded = LoadOnWorker(path);
  Later([this, loaded] { Install(loaded); });
}

// --- Opening -------------------------------------------------------------------

void Browser::Open(const std::string& path) {
  // When another archive fails to open, the present one stays. The window is emptied only if the
  // failing path is the one it shows. That is decided in the posted task, since path_ belongs to
  // the window's side.
  RunWork("Opening " + BaseName(path), [this, path] {
    std::shared_ptr<Loaded> loaded = LoadOnWorker(path);
    Later([this, loaded, path] {
      if (loaded) {
        Install(loaded);
      } else if (path == path_) {
        Install(nullptr);  // it was the one shown, and it cannot be read any more
      }
    });
  });
}

// The new archive is written and closed before the listing opens it. If either step fails, the
// window keeps what it showed.
void Browser::CreateNew(const std::string& path) {
  RunWork("Making " + BaseName(path), [this, path] {
    bool made = false;
    {
      Coffer creating;
      Attach(creating);
      made = static_cast<bool>(creating.Create(path.c_str()));
      creating.Close();
    }
    std::shared_ptr<Loaded> loaded = made ? LoadOnWorker(path) : nullptr;
    Later([this, loaded] {
      if (loaded) Install(loaded);
    });
  });
}

void Browser::Reload() {
  if (!path_.empty()) Open(path_);
}

// Takes a new reading over into the window's state, or empties the window for null. Reading the
// same path again keeps the filter and, where possible, the folder and the sort order; another
// path starts at the root, unfiltered and sorted by name.
void Browser::Install(std::shared_ptr<Loaded> loaded) {
  const bool same = loaded && loaded->path == path_;
  // Taken before tree_ is replaced. Folder numbers hold for one tree only, so the folder is looked
  // up again by its prefix.
  const std::string folderShown = same ? tree_->At(folder_).prefix : std::string();
  selection_.clear();
  preview_ = Preview();
  // A preview still on its way carries an older serial and is dropped when it arrives.
  ++previewSerial_;
  found_.clear();
  searched_.clear();
  wanted_.clear();
  sortAfterFlags_.reset();
  if (!loaded) {
    path_.clear();
    snapshot_.reset();
    tree_ = std::make_shared<FolderTree>();
    unpacked_.clear();
    asked_.clear();
    byName_.clear();
    sorted_.clear();
    view_.clear();
    folder_ = FolderTree::kRoot;
    stamp_.reset();
    Notify(kListing | kList | kRows | kState | kPreview);
    return;
  }
  path_ = loaded->path;
  readOnly_ = loaded->readOnly;
  packedArchive_ = loaded->packed;
  stamp_ = loaded->stamp;
  snapshot_ = loaded->snapshot;
  tree_ = loaded->tree;
  // One entry for each member: -1 while not known, 0 for a stored member, otherwise the unpacked
  // length. asked_ runs beside it and marks the members already asked for.
  unpacked_ = snapshot_->KnownUnpacked();
  asked_.assign(unpacked_.size(), false);
  byName_ = std::move(loaded->byName);
  if (!same) filter_.clear();
  const int kept = same ? tree_->Find(folderShown) : -1;
  folder_ = kept >= 0 ? kept : FolderTree::kRoot;
  // These two columns need to know of every member whether it is packed, which a new snapshot may
  // not tell yet, so the order goes back to names.
  if (!same || sortColumn_ == Column::Size || sortColumn_ == Column::Packed) {
    sortColumn_ = Column::Name;
    ascending_ = true;
  }
  // Resort fills sorted_ and Refilter builds view_ from it, so they run in this order.
  Resort();
  Refilter();
  settings_.AddRecent(path_);
  SaveSettings();
  Notify(kListing | kList | kRows | kState | kPreview | kRecent);
}

std::string Browser::Title() const {
  if (!HasArchive()) return "hoardex";
  return BaseName(path_) + (readOnly_ ? " (read-only)" : "") + " - hoardex";
}

std::string Browser::StatusText() const {
  if (!HasArchive()) return "No archive open";
  std::string text = FormatCount(snapshot_->Count()) + (snapshot_->Count() == 1 ? " member, " : " members, ") +
                     FormatBytes(snapshot_->StoredBytes());
  if (static_cast<std::int32_t>(view_.size()) != snapshot_->Count()) text += " | " + FormatCount(RowCount()) + " listed";
  if (!selection_.empty()) {
    std::int64_t bytes = 0;
    // These are the sizes the members take up in the archive, not their unpacked lengths.
    for (const std::int32_t m : selection_) bytes += snapshot_->Stored(m);
    text += " | " + FormatCount(static_cast<std::int64_t>(selection_.size())) + " selected, " + FormatBytes(bytes);
  }
  if (packedArchive_) text += " | packed archive";
  if (readOnly_) text += " | read-only";
  return text;
}

// A single regular file ending in .big, in upper or lower case, is opened, unless it lands on the
// members of an open archive. The length is tested first, since substr would otherwise start
// before the text.
bool Browser::OpensOnDrop(const std::vector<std::string>& paths, bool onMembers) const {
  if (paths.size() != 1 || (HasArchive() && onMembers)) return false;
  const std::string& path = paths.front();
  return path.size() > 4 && Folded(path.substr(path.size() - 4)) == ".big" && platform::IsRegularFile(path.c_str());
}

// Notices what other programs do, by comparing file stamps: a changed archive is read again, and a
// member that was opened and then saved elsewhere is offered for putting back.
void Browser::Poll() {
  // A running job may be changing the file itself, so the stamps are compared only when nothing
  // runs.
  if (HasArchive() && !Busy() && platform::StampOf(path_.c_str()) != stamp_) {
    MessageLine line;
    line.code = MessageCode::ChangedOnDisk;
    line.text = Printed(text::kChangedOnDisk.format, path_.c_str());
    line.path = path_;
    messages_.push_back(std::move(line));
    Notify(kMessages);
    Reload();
  }
  // One edit is offered at a time. Until PutBack or KeepEdit clears it, other saved members wait
  // for a later call.
  if (pendingEdit_) return;
  for (EditedMember& edit : edits_) {
    const std::optional<platform::FileStamp> now = platform::StampOf(edit.file.c_str());
    // A file that is gone has no stamp and is passed over. Otherwise the new stamp is kept at
    // once, so that one save is offered once.
    if (now && now != edit.stamp) {
      edit.stamp = now;
      pendingEdit_ = edit;
      Notify(kEdited);
      return;
    }
  }
}

// --- Tree and list -------------------------------------------------------------

void Browser::ShowFolder(int id) {
  if (id < 0 || id >= tree_->Count() || id == folder_) return;
  folder_ = id;
  Refilter();
  Notify(kList | kState | kPreview);
}

const char* Browser::ColumnTitle(Column column) {
  switch (column) {
    case Column::Name: return "Name";
    case Column::Size: return "Size";
    case Column::Stored: return "Stored";
    case Column::Packed: return "Packed";
    case Column::Offset: return "Offset";
  }
  return "";
}

bool Browser::ColumnIsNumber(Column column) { return column != Column::Name && column != Column::Packed; }

std::int32_t Browser::MemberAt(int row) const {
  return row >= 0 && row < RowCount() ? view_[static_cast<std::size_t>(row)] : -1;
}

// Walks the view from the top, so the cost grows with the rows listed. A member that is not listed
// gives -1.
int Browser::RowOf(std::int32_t member) const {
  const auto at = std::find(view_.begin(), view_.end(), member);
  return at == view_.end() ? -1 : static_cast<int>(at - view_.begin());
}

// Answers at once and does not wait for the archive. Where it is not known yet whether a member is
// packed, the cell shows "..." and the answer is fetched in the background.
std::string Browser::Cell(int row, Column column) {
  const std::int32_t m = MemberAt(row);
  if (m < 0) return {};
  const std::int32_t unpacked = unpacked_[static_cast<std::size_t>(m)];
  if (unpacked < 0 && (column == Column::Size || column == Column::Packed) && !asked_[static_cast<std::size_t>(m)]) {
    // Marked, so that drawing the row again does not ask a second time.
    asked_[static_cast<std::size_t>(m)] = true;
    wanted_.push_back(m);
    if (!flagsScheduled_) {
      flagsScheduled_ = true;
      // Put off through Later, so that the cells drawn in one go gather in wanted_ and are asked
      // for together.
      Later([this] {
        flagsScheduled_ = false;
        RequestFlags();
      });
    }
  }
  switch (column) {
    case Column::Name: return std::string(snapshot_->Name(m).substr(tree_->At(folder_).prefix.size()));
    case Column::Size: return unpacked < 0 ? "..." : FormatCount(LengthOf(m));
    case Column::Stored: return FormatCount(snapshot_->Stored(m));
    case Column::Packed: return unpacked < 0 ? "..." : unpacked > 0 ? "yes" : "";
    case Column::Offset: return FormatOffset(snapshot_->Offset(m));
  }
  return {};
}

// A member not yet known to be packed gives its stored size, so a caller that needs the true
// length must see to the flags first, as SortBy does.
std::int64_t Browser::LengthOf(std::int32_t member) const {
  const std::int32_t unpacked = unpacked_[static_cast<std::size_t>(member)];
  return unpacked > 0 ? unpacked : snapshot_->Stored(member);
}

// Sends one batch at a time and calls itself when the answer is in: 2500 wanted members go as
// 1024, 1024 and 452.
void Browser::RequestFlags() {
  if (flagsInFlight_ || wanted_.empty() || !snapshot_) return;
  constexpr std::size_t kBatch = 1024;
  const std::size_t count = std::min(kBatch, wanted_.size());
  std::vector<std::int32_t> batch(wanted_.begin(), wanted_.begin() + static_cast<std::ptrdiff_t>(count));
  wanted_.erase(wanted_.begin(), wanted_.begin() + static_cast<std::ptrdiff_t>(count));
  flagsInFlight_ = true;
  worker_->Submit(Worker::Lane::Flags, [this, batch, snapshot = snapshot_] {
    std::vector<Member> members;
    if (snapshot == workerSnapshot_ && ResumeOnWorker()) {
      members = coffer_->MembersAt(batch);
      coffer_->Park();
    }
    Flush();
    Later([this, batch, members = std::move(members), snapshot] {
      flagsInFlight_ = false;
      // Another listing came in between, and these numbers would mark the wrong members in it.
      if (snapshot != snapshot_) return;
      if (members.size() == batch.size()) {
        for (std::size_t k = 0; k < batch.size(); ++k) {
          // A negative length becomes 0, so that the member counts as known and the cell does not
          // stay at "...".
          unpacked_[static_cast<std::size_t>(batch[k])] = std::max(members[k].unpackedSize, 0);
        }
        Notify(kRows);
      } else {
        // Not read (the wait was given up): asked again when shown again.
        for (const std::int32_t m : batch) asked_[static_cast<std::size_t>(m)] = false;
      }
      RequestFlags();
    });
  });
}

// Size and Packed can be sorted only when every flag is known. If one is missing, the choice waits
// in sortAfterFlags_ while a job reads them all; the posted task then calls SortBy again, which
// finds none missing and sorts.
void Browser::SortBy(Column column, bool ascending) {
  if (!HasArchive()) return;
  const bool needsFlags = column == Column::Size || column == Column::Packed;
  if (needsFlags && std::find(unpacked_.begin(), unpacked_.end(), -1) != unpacked_.end()) {
    // Every flag first, in one pass over the archive.
    sortAfterFlags_ = std::make_pair(column, ascending);
    RunWork("Reading which members are packed", [this, snapshot = snapshot_] {
      std::vector<std::int32_t> flags;
      if (snapshot == workerSnapshot_ && ResumeOnWorker()) {
        if (coffer_->ReadPackedFlags()) {
          const std::int32_t count = coffer_->EntryCount();
          flags.reserve(static_cast<std::size_t>(count));
          constexpr std::int32_t kPiece = 4096;
          for (std::int32_t first = 0; first < count; first += kPiece) {
            for (const Member& m : coffer_->Listing(first, kPiece)) flags.push_back(std::max(m.unpackedSize, 0));
          }
        }
        coffer_->Park();
      }
      Later([this, flags = std::move(flags), snapshot] {
        // Install clears sortAfterFlags_, so a choice made for an earlier listing is not carried
        // out on a new one.
        if (snapshot != snapshot_ || !sortAfterFlags_) return;
        const auto [column, ascending] = *sortAfterFlags_;
        sortAfterFlags_.reset();
        // Another number of flags than members means that they could not be read, and the present
        // order stays.
        if (flags.size() != unpacked_.size()) return;
        unpacked_ = flags;
        SortBy(column, ascending);
        Notify(kRows);
      });
    });
    return;
  }
  sortColumn_ = column;
  ascending_ = ascending;
  Resort();
  Refilter();
  Notify(kList | kState | kPreview);
}

// Starts from the order of names and sorts stably, so members with equal keys stay in that order.
// Descending turns the whole list round, so equal members then come in reverse order of names.
void Browser::Resort() {
  sorted_ = byName_;
  if (sortColumn_ != Column::Name) {
    auto key = [this](std::int32_t m) -> std::int64_t {
      switch (sortColumn_) {
        case Column::Size: return LengthOf(m);
        case Column::Stored: return snapshot_->Stored(m);
        case Column::Packed: return unpacked_[static_cast<std::size_t>(m)] > 0 ? 1 : 0;
        case Column::Offset: return snapshot_->Offset(m);
        case Column::Name: break;
      }
      return 0;
    };
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
  }
  if (!ascending_) std::reverse(sorted_.begin(), sorted_.end());
}

void Browser::SetFilter(const std::string& text) {
  if (text == filter_) return;
  filter_ = text;
  Refilter();
  Notify(kList | kState | kPreview);
}

// Builds view_ out of sorted_. A member is listed when it lies below the folder shown, was found
// by the last search if one is on, and passes the filter. It does not tell the front, so callers
// notify afterwards.
void Browser::Refilter() {
  view_.clear();
  // Other rows: nothing stays selected, so nothing is previewed.
  selection_.clear();
  ++previewSerial_;
  preview_ = Preview();
  if (!snapshot_) return;
  // Which members are listed, found in the directory's order, in which the
  // names lie in memory; then taken in the order chosen.
  const std::string& prefix = tree_->At(folder_).prefix;
  const bool pattern = IsNamePattern(filter_.c_str());
  const std::string folded = Folded(filter_);
  std::vector<bool> listed(static_cast<std::size_t>(snapshot_->Count()));
  for (std::int32_t m = 0; m < snapshot_->Count(); ++m) {
    const std::string_view name = snapshot_->Name(m);
    // An empty found_ means that no search is on. After a search it has one entry for each member,
    // even when nothing was found.
    bool keep = StartsWithFolded(name, prefix) && (found_.empty() || found_[static_cast<std::size_t>(m)]);
    if (keep && !filter_.empty()) {
      // The filter sees only the name below the folder shown: with "Data\" open, "Data\INI\a.ini"
      // is tested as "INI\a.ini".
      keep = pattern ? NameMatches(snapshot_->NameData(m) + prefix.size(), filter_.c_str())
                     : HoldsFolded(name.substr(prefix.size()), folded);
    }
    listed[static_cast<std::size_t>(m)] = keep;
  }
  view_.reserve(sorted_.size());
  for (const std::int32_t m : sorted_) {
    if (listed[static_cast<std::size_t>(m)]) view_.push_back(m);
  }
}

// An empty text ends the search and lists everything again that the folder and the filter allow.
// Since the rows in view are the candidates, a second search looks only through what the first one
// left.
void Browser::SearchText(const std::string& text) {
  if (!HasArchive()) return;
  if (text.empty()) {
    searched_.clear();
    found_.clear();
    Refilter();
    Notify(kList | kState | kPreview);
    return;
  }
  // What is listed now is searched.
  RunWork("Searching for \"" + text + "\"", [this, text, candidates = view_, snapshot = snapshot_] {
    std::vector<bool> found;
    bool complete = false;
    if (snapshot == workerSnapshot_ && ResumeOnWorker()) {
      found.assign(static_cast<std::size_t>(snapshot->Count()), false);
      const std::string needle = Folded(text);
      std::int64_t bytes = 0;
      for (const std::int32_t m : candidates) bytes += snapshot->Stored(m);
      control_->Begin(static_cast<std::int64_t>(candidates.size()), bytes);
      std::vector<std::uint8_t> piece;
      std::int64_t done = 0, hits = 0, read = 0;
      complete = true;
      for (const std::int32_t m : candidates) {
        if (control_->CancelRequested()) {
          complete = false;
          break;
        }
        const Member member = coffer_->EntryAt(m);
        // Packed members come whole (they unpack from their start); stored
        // ones in pieces that overlap by the text's length.
        const std::size_t step = member.IsPacked() ? static_cast<std::size_t>(member.Length()) : std::size_t{4} << 20;
        for (std::int64_t from = 0; from < member.Length();) {
          // The piece asked for is at least as long as the text, which could not be found in it
          // otherwise. A member that cannot be read counts as not holding the text, and the search
          // goes on with the next.
          if (!coffer_->Read(m, from, std::max<std::size_t>(step, needle.size()), piece) || piece.empty()) break;
          const std::string_view seen(reinterpret_cast<const char*>(piece.data()), piece.size());
          if (HoldsFolded(seen, needle)) {
            found[static_cast<std::size_t>(m)] = true;
            ++hits;
            break;
          }
          const auto advanced = static_cast<std::int64_t>(piece.size());
          // The member's end is reached; stepping back by the overlap would only read its tail
          // again.
          if (from + advanced >= member.Length()) break;
          // The next piece starts early enough to catch a text cut by the border: for a text of 5
          // bytes and a piece of 4194304, from moves on by 4194300. The minimum of 1 keeps the
          // loop moving when a piece comes shorter than the text.
          from += std::max<std::int64_t>(1, advanced - static_cast<std::int64_t>(needle.size()) + 1);
        }
        read += member.size;
        control_->Advance(++done, read);
      }
      control_->End();
      coffer_->Park();
      // A cancelled search still reports what it found so far, but the list stays as it was,
      // because complete is false.
      collector_->Add(MSG_INFO, Printed(kFound, static_cast<long long>(hits), static_cast<long long>(done), text.c_str()));
    }
    Later([this, text, found = std::move(found), complete, snapshot] {
      if (!complete || snapshot != snapshot_) return;
      searched_ = text;
      found_ = found;
      Refilter();
      Notify(kList | kState | kPreview);
    });
  });
}

// Keeps member numbers, not rows, since jobs and the snapshot go by them. Rows out of range are
// dropped.
void Browser::SetSelection(const std::vector<int>& rows) {
  selection_.clear();
  selection_.reserve(rows.size());
  for (const int row : rows) {
    const std::int32_t m = MemberAt(row);
    if (m >= 0) selection_.push_back(m);
  }
  if (selection_.size() == 1) {
    StartPreview();
  } else if (preview_.kind != PreviewKind::None) {
    ++previewSerial_;
    preview_ = Preview();
    Notify(kPreview);
  }
  Notify(kState);
}

// --- Actions ---------------------------------------------------------------------

bool Browser::Enabled(Action action) const {
  const bool open = HasArchive();
  const bool idle = !Busy();
  const bool writable = open && !readOnly_ && idle;
  const std::size_t selected = selection_.size();
  switch (action) {
    case Action::Open:
    case Action::New:
      return idle;
    case Action::Reload:
      return open && idle;
    case Action::Quit:
    case Action::PackNone:
    case Action::PackGreedy:
    case Action::PackStrong:
    case Action::ShowMessages:
    case Action::About:
      return true;
    case Action::AddFiles:
    case Action::AddFolder:
    case Action::Rebuild:
      return writable;
    case Action::Delete:
      return writable && selected > 0;
    case Action::Rename:
      return writable && selected == 1;
    case Action::SelectAll:
    case Action::Find:
      return open && RowCount() > 0;
    case Action::SearchText:
      return open && idle;
    case Action::ExtractSelected:
      return open && idle && selected > 0;
    case Action::OpenMember:
      return open && idle && selected == 1;
    case Action::ExtractAll:
    case Action::Test:
      return open && idle && snapshot_->Count() > 0;
    case Action::Cancel:
      // A preview or the reading of flags can also wait for the archive, and neither goes through
      // RunWork, so a wait alone is enough to offer Cancel.
      return Busy() || control_->waiting_;
  }
  return false;
}

bool Browser::Checked(Action action) const {
  switch (action) {
    case Action::PackNone: return settings_.packing == Packing::None;
    case Action::PackGreedy: return settings_.packing == Packing::Greedy;
    case Action::PackStrong: return settings_.packing == Packing::Strong;
    default: return false;
  }
}

void Browser::SetPacking(Packing packing) {
  settings_.packing = packing;
  SaveSettings();
  Notify(kState);
}

// The result tells whether the action is handled here, not whether it was carried out: a disabled
// one still gives true. For the actions not listed it gives false and does nothing, which leaves
// them to the front.
bool Browser::Run(Action action) {
  std::function<void()> run;
  switch (action) {
    case Action::Reload: run = [this] { Reload(); }; break;
    case Action::OpenMember: run = [this] { OpenMember(); }; break;
    case Action::Test: run = [this] { Test(); }; break;
    case Action::Rebuild: run = [this] { Rebuild(); }; break;
    case Action::Cancel: run = [this] { Cancel(); }; break;
    case Action::PackNone: run = [this] { SetPacking(Packing::None); }; break;
    case Action::PackGreedy: run = [this] { SetPacking(Packing::Greedy); }; break;
    case Action::PackStrong: run = [this] { SetPacking(Packing::Strong); }; break;
    default: return false;
  }
  if (Enabled(action)) run();
  return true;
}

void Browser::SaveSettings() {
  if (!settingsPath_.empty()) settings_.Save(settingsPath_);
}

// --- Operations --------------------------------------------------------------------

void Browser::ExtractSelected(const std::string& folder) {
  if (!Enabled(Action::ExtractSelected)) return;
  RunWork("Extracting into " + folder,
          [this, folder, chosen = selection_, below = tree_->At(folder_).prefix, snapshot = snapshot_] {
            // The selection was copied when the job was queued. If the archive was read anew since
            // then, its numbers would pick other members, so nothing is extracted.
            if (snapshot != workerSnapshot_ || !ResumeOnWorker()) return;
            Coffer::ExtractTally tally;
            coffer_->ExtractAt(folder.c_str(), chosen, below.c_str(), tally);
            coffer_->Park();
            collector_->Add(MSG_INFO, Printed(text::kExtractSummary, static_cast<long long>(tally.extracted),
                                              static_cast<long long>(tally.failed), static_cast<long long>(tally.skipped)));
          });
}

void Browser::ExtractAll(const std::string& folder) {
  if (!Enabled(Action::ExtractAll)) return;
  RunWork("Extracting everything into " + folder, [this, folder, snapshot = snapshot_] {
    if (snapshot != workerSnapshot_ || !ResumeOnWorker()) return;
    Coffer::ExtractTally tally;
    coffer_->Extract(folder.c_str(), {}, tally);
    coffer_->Park();
    collector_->Add(MSG_INFO, Printed(text::kExtractSummary, static_cast<long long>(tally.extracted),
                                      static_cast<long long>(tally.failed), static_cast<long long>(tally.skipped)));
  });
}

void Browser::DeleteSelected() {
  if (!Enabled(Action::Delete)) return;
  RunWork("Deleting " + FormatCount(static_cast<std::int64_t>(selection_.size())) + " members",
          [this, path = path_, chosen = selection_, snapshot = snapshot_] {
            ChangeOnWorker(path, snapshot, [&](Coffer& coffer) {
              // Counted one by one through the callback, so the summary has its number whatever
              // the outcome.
              long long deleted = 0;
              const Outcome done = coffer.DeleteAt(chosen, [&](const char*) { ++deleted; });
              collector_->Add(MSG_INFO, Printed(text::kDeleteSummary, deleted));
              return done;
            });
          });
}

std::string Browser::RenameText(int row) const {
  const std::int32_t m = MemberAt(row);
  if (m < 0) return {};
  return std::string(snapshot_->Name(m).substr(tree_->At(folder_).prefix.size()));
}

// The text replaces the part of the name below the folder shown, the same part that RenameText
// gives. True means that the job was started; whether the renaming worked appears in the messages.
bool Browser::Rename(int row, const std::string& text) {
  const std::int32_t m = MemberAt(row);
  if (m < 0 || text.empty() || readOnly_ || Busy()) return false;
  const std::string newName = tree_->At(folder_).prefix + text;
  const std::string oldName(snapshot_->Name(m));
  if (newName == oldName) return false;
  RunWork("Renaming " + oldName, [this, path = path_, m, oldName, newName, snapshot = snapshot_] {
    ChangeOnWorker(path, snapshot, [&](Coffer& coffer) {
      const Outcome done = coffer.RenameAt(m, newName.c_str());
      if (done) collector_->Add(MSG_INFO, Printed(text::kRenamed, oldName.c_str(), newName.c_str()));
      return done;
    });
  });
  return true;
}

// Works out what an addition would put where and which members it would replace, without changing
// anything. A folder gets a name ending in a backslash: "maps" added to "Data\" becomes
// "Data\maps\". A path that is neither a regular file nor a folder that opens is left out.
AddPlan Browser::PlanAdd(const std::vector<std::string>& paths, int folder) const {
  AddPlan plan;
  plan.packing = settings_.packing;
  // A number outside the tree, such as -1, means the folder shown.
  const int target = folder >= 0 && folder < tree_->Count() ? folder : folder_;
  const std::string prefix = tree_->At(target).prefix;
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    const std::string base = BaseName(path);
    if (base.empty()) continue;
    if (platform::IsRegularFile(path.c_str())) {
      plan.items.push_back(AddPlan::Item{path, prefix + base, false});
      names.push_back(prefix + base);
    } else if (platform::Folder::Open(path.c_str())) {
      plan.items.push_back(AddPlan::Item{path, prefix + base + "\\", true});
      ListNames(path, prefix + base + "\\", names);
    }
  }
  if (snapshot_) {
    // Both sides are folded, so adding "A.ini" is reported as replacing "a.ini". The set spares a
    // walk through all members for each new name.
    std::unordered_set<std::string> have;
    have.reserve(static_cast<std::size_t>(snapshot_->Count()));
    for (std::int32_t i = 0; i < snapshot_->Count(); ++i) have.insert(Folded(snapshot_->Name(i)));
    for (const std::string& name : names) {
      if (have.count(Folded(name)) != 0) plan.replaced.push_back(name);
    }
    std::sort(plan.replaced.begin(), plan.replaced.end(),
              [](const std::string& a, const std::string& b) { return CompareMemberNames(a.c_str(), b.c_str()) < 0; });
  }
  return plan;
}

void Browser::Add(const AddPlan& plan) {
  if (!Enabled(Action::AddFiles) || plan.items.empty()) return;
  // hardware_concurrency may give 0 when the number is not known, hence the minimum of 1.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  RunWork("Adding " + FormatCount(static_cast<std::int64_t>(plan.items.size())) + " files and folders",
          [this, path = path_, plan, threads] {
            // No snapshot is passed, because the items go in by name, which works even if the
            // archive changed since it was listed.
            ChangeOnWorker(path, nullptr, [&](Coffer& coffer) {
              long long added = 0, failed = 0;
              bool cancelled = false;
              for (const AddPlan::Item& item : plan.items) {
                // Looked at between items. A cancel within a folder comes back through the outcome
                // of AddFolder.
                if (control_->CancelRequested()) {
                  cancelled = true;
                  break;
                }
                if (item.folder) {
                  AddOptions options;
                  options.prefix = item.name;
                  options.packing = plan.packing;
                  options.threads = threads;
                  const Outcome outcome = coffer.AddFolder(item.path.c_str(), options, [&](const AddedFile& file) {
                    ++(file.ok ? added : failed);
                  });
                  cancelled = outcome.IsCancelled();
                } else {
                  // A file that fails is counted, and the rest still go in.
                  ++(coffer.Import(item.name.c_str(), item.path.c_str(), plan.packing) ? added : failed);
                }
                if (cancelled) break;
              }
              collector_->Add(failed > 0 ? MSG_WARNING : MSG_INFO, Printed(kAdded, added, failed));
              // A cancel takes precedence over failures in the outcome.
              return Outcome(cancelled ? Outcome::Cancelled : failed == 0 ? Outcome::Done : Outcome::Failed);
            });
          });
}

void Browser::Test() {
  if (!Enabled(Action::Test)) return;
  RunWork("Testing " + BaseName(path_), [this, snapshot = snapshot_] {
    if (snapshot != workerSnapshot_ || !ResumeOnWorker()) return;
    Coffer::VerifyTally tally;
    coffer_->Verify(tally);
    coffer_->Park();
    // One finding or damaged member makes the summary a warning, which also raises kAttention when
    // the job ends.
    collector_->Add(tally.damaged > 0 || tally.findings > 0 ? MSG_WARNING : MSG_INFO,
                    Printed(text::kTestSummary, static_cast<long long>(tally.members),
                            static_cast<long long>(tally.findings), static_cast<long long>(tally.damaged)));
  });
}

void Browser::Rebuild() {
  if (!Enabled(Action::Rebuild)) return;
  RunWork("Rebuilding " + BaseName(path_), [this, path = path_] {
    // No member numbers are used, so there is no snapshot to compare.
    ChangeOnWorker(path, nullptr, [](Coffer& coffer) { return coffer.Rebuild(); });
  });
}

// Only sets a flag. The job sees it at its next CancelRequested or KeepWaiting, so it may run on
// for a while after this returns.
void Browser::Cancel() {
  control_->cancel_ = true;
  Notify(kState);
}

void Browser::ClearMessages() {
  messages_.clear();
  Notify(kMessages);
}

// The counters are read one after another while the worker may move them, so they can be a little
// out of step with each other. That is enough for a display.
ProgressState Browser::Progress() const {
  ProgressState state;
  state.busy = Busy();
  state.label = progressLabel_;
  state.done = control_->done_;
  state.total = control_->total_;
  state.bytesDone = control_->bytesDone_;
  state.bytesTotal = control_->bytesTotal_;
  state.waiting = control_->waiting_;
  if (state.waiting) state.waitingText = control_->WaitingText();
  return state;
}

// --- The preview ---------------------------------------------------------------------

void Browser::StartPreview() {
  // The new serial puts every earlier preview out of date, whether it is queued, being read or on
  // its way back.
  const int serial = ++previewSerial_;
  const std::int32_t m = selection_.front();
  worker_->Submit(Worker::Lane::Preview, [this, serial, m, snapshot = snapshot_] {
    if (serial != previewSerial_ || snapshot != workerSnapshot_ || !ResumeOnWorker()) return;
    // From here CancelRequested gives up the read as soon as a newer serial exists. It must go
    // back to -1 afterwards, or the next change of serial would stop other jobs too.
    control_->previewFor_ = serial;
    // Forgets earlier errors, so that the caption quotes only one from this read.
    collector_->Mark();
    const Member member = coffer_->EntryAt(m);
    // As much as a text or a hex dump shows, in one read: a packed member
    // is unpacked from its start each time. Only a picture wants more.
    std::vector<std::uint8_t> bytes;
    bool ok = static_cast<bool>(coffer_->Read(m, 0, std::max(kTextPreviewBytes, kHexPreviewBytes), bytes));
    const std::size_t wants =
        ok ? PreviewWants(bytes.data(), std::min(bytes.size(), kSniffBytes), member.name, member.Length()) : 0;
    // Reads again from the start with the larger size. If this fails, the whole preview counts as
    // failed, although the first part was there.
    if (ok && wants > bytes.size()) ok = static_cast<bool>(coffer_->Read(m, 0, wants, bytes));
    control_->previewFor_ = -1;
    coffer_->Park();
    if (serial != previewSerial_) return;
    Preview preview;
    if (ok) {
      preview = MakePreview(member.name, member.Length(), std::move(bytes));
    } else {
      preview.kind = PreviewKind::Failed;
      preview.name = member.name;
      preview.length = member.Length();
      preview.caption = "This member cannot be read";
      const std::string why = collector_->LastError();
      if (!why.empty()) preview.caption += ": " + why;
    }
    preview.member = m;
    Flush();
    Later([this, serial, preview = std::move(preview)]() mutable {
      // Tested once more on the window's side, since the selection may have moved on while this
      // task was queued.
      if (serial != previewSerial_) return;
      preview_ = std::move(preview);
      Notify(kPreview);
    });
  });
}

// Turns the preview into a hex dump in place. A call that comes after the preview has become
// something other than a picture is ignored.
void Browser::PictureFailed() {
  if (preview_.kind != PreviewKind::Image) return;
  FallBackToHex(preview_);
  preview_.caption = std::string("A picture that cannot be shown; ") + preview_.caption;
  Notify(kPreview);
}

// --- Out to the desktop ----------------------------------------------------------------

Browser::DragOut Browser::BeginDragOut() {
  // The paths are returned before the files exist; the job writes them, and FinishDragOut waits
  // for it by the ticket. Without a selection to extract or a temporary folder the result holds no
  // paths.
  DragOut out;
  if (!Enabled(Action::ExtractSelected)) return out;
  if (tempFolder_.empty()) tempFolder_ = platform::MakeTempFolder("hoardex-browser-");
  if (tempFolder_.empty()) {
    collector_->Add(MSG_ERROR, kCantMakeTemporary);
    Flush();
    return out;
  }
  out.ticket = ++tickets_;
  // Each drag writes into a folder of its own, so that equal names from two drags do not meet.
  const std::string folder = Joined(tempFolder_, "drag" + std::to_string(out.ticket));
  const std::string below = tree_->At(folder_).prefix;
  std::vector<std::string> tops;
  for (const std::int32_t m : selection_) {
    std::string_view name = snapshot_->Name(m);
    if (StartsWithFolded(name, below)) name.remove_prefix(below.size());
    // Only the first part of the name below the folder shown is dragged: "INI\a.ini" and
    // "INI\b.ini" together give the one path "INI".
    const std::string top(name.substr(0, name.find('\\')));
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  }
  for (const std::string& top : tops) out.paths.push_back(Joined(folder, top));
  const int ticket = out.ticket;
  RunWork("Writing " + FormatCount(static_cast<std::int64_t>(selection_.size())) + " members for the desktop",
          [this, ticket, folder, below, chosen = selection_, snapshot = snapshot_] {
            bool ok = false;
            if (snapshot == workerSnapshot_ && ResumeOnWorker()) {
              Coffer::ExtractTally tally;
              ok = static_cast<bool>(coffer_->ExtractAt(folder.c_str(), chosen, below.c_str(), tally));
              coffer_->Park();
            }
            {
              // Every way through the job must come past here, also when nothing was written, or
              // FinishDragOut would wait for ever.
              std::lock_guard<std::mutex> lock(dragMutex_);
              dragsFinished_.emplace_back(ticket, ok);
            }
            dragDone_.notify_all();
          });
  return out;
}

// Blocks the window's side until the job of this ticket is done. The result comes straight from
// the worker under dragMutex_, because a task posted through Later could not run while the window
// waits here.
bool Browser::FinishDragOut(int ticket) {
  if (ticket <= 0) return false;
  std::unique_lock<std::mutex> lock(dragMutex_);
  for (;;) {
    const auto at = std::find_if(dragsFinished_.begin(), dragsFinished_.end(),
                                 [ticket](const std::pair<int, bool>& d) { return d.first == ticket; });
    if (at != dragsFinished_.end()) return at->second;
    // The window waits here, so a wait for another run is given up at once.
    if (control_->waiting_) control_->cancel_ = true;
    // Wakes every 50 milliseconds even without a word from the job, because waiting_ can change
    // without dragDone_ being told.
    dragDone_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void Browser::OpenMember() {
  if (!Enabled(Action::OpenMember)) return;
  if (tempFolder_.empty()) tempFolder_ = platform::MakeTempFolder("hoardex-browser-");
  if (tempFolder_.empty()) return;
  const std::int32_t m = selection_.front();
  const std::string name(snapshot_->Name(m));
  // A folder for each opening keeps apart members that have the same last part of the name.
  const std::string folder = Joined(tempFolder_, "open" + std::to_string(++tickets_));
  // "Data\INI\a.ini" gives "a.ini". A name that ends in a backslash leaves nothing here, and the
  // file is then called "member".
  const std::string leaf = name.substr(name.rfind('\\') == std::string::npos ? 0 : name.rfind('\\') + 1);
  RunWork("Opening " + name, [this, m, name, folder, leaf, snapshot = snapshot_] {
    if (snapshot != workerSnapshot_ || !ResumeOnWorker()) return;
    bool created = false;
    const std::string file = Joined(folder, leaf.empty() ? "member" : leaf);
    const bool packed = coffer_->EntryAt(m).IsPacked();
    const bool ok = platform::Folder::OpenOrCreate(folder.c_str(), created) &&
                    static_cast<bool>(coffer_->Export(m, file.c_str()));
    coffer_->Park();
    if (!ok) return;
    // The stamp is taken after the export, so that Poll takes only later writes for an edit. A
    // packed member goes back with Greedy packing, whatever the setting, and a stored one goes
    // back unpacked.
    EditedMember edit{name, file, packed ? Packing::Greedy : Packing::None, platform::StampOf(file.c_str())};
    Later([this, edit] {
      edits_.push_back(edit);
      launch_ = edit.file;
      Notify(kLaunch);
    });
  });
}

// Hands the file over once; a second call gives an empty text, so nothing is started twice.
std::string Browser::TakeLaunch() { return std::exchange(launch_, {}); }

void Browser::PutBack() {
  if (!pendingEdit_) return;
  const EditedMember edit = *pendingEdit_;
  // Cleared before the checks below, so that Poll can offer the next edit even when this one
  // cannot go back.
  pendingEdit_.reset();
  if (!HasArchive() || readOnly_) return;
  RunWork("Putting back " + edit.member, [this, path = path_, edit] {
    ChangeOnWorker(path, nullptr, [&](Coffer& coffer) {
      const bool done = coffer.Import(edit.member.c_str(), edit.file.c_str(), edit.packing);
      if (done) collector_->Add(MSG_INFO, Printed(kPutBack, edit.member.c_str(), edit.file.c_str()));
      return Outcome(done);
    });
  });
}

// Leaves the archive alone. Poll has already taken the new stamp, so this save is not offered
// again, but a later one is.
void Browser::KeepEdit() { pendingEdit_.reset(); }

}  // namespace hoardex::browser
