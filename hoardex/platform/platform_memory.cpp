// The platform over a file system in memory (see platform_memory.h). It
// keeps the Posix meanings the engine relies on: names are replaced by
// rename, removed names leave open files readable, links are followed only
// where the system follows them, locks belong to the open file.
#include "hoardex/platform/platform_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "hoardex/platform/platform.h"

namespace hoardex::platform {

namespace {

// One file, folder or link. Folders own their children through names and open handles own what
// they opened, so a node lives as long as a name or a handle leads to it, and a counted one's
// bytes stay in use until then.
struct Node {
  enum class Type { File, Folder, Link };
  Type type = Type::File;
  std::uint64_t id = 0;
  std::string data;                                          // a file's bytes
  std::map<std::string, std::shared_ptr<Node>, std::less<>> names;  // a folder's
  // A plain pointer, as the parent already owns the child through names; an owning pointer back
  // would make a cycle that is never freed. The root is its own parent.
  Node* parent = nullptr;                                    // a folder's
  std::string target;                                        // a link's
  // Looked at when a file is opened for writing; a handle already open keeps its right to write.
  bool writable = true;
  bool working = false;  // the mark of Folder::CreateWorking
  // The system's count of writes when it was last written: its stamp's time.
  std::uint64_t written = 0;
  // Owner, group and permission bits as a replacement takes them over; the
  // write bits follow writable.
  FileAttributes attributes{0, 0, 0644};
  // Whether its bytes count against the capacity: the system's files do,
  // the copies a snapshot keeps do not.
  bool counted = true;
  ~Node();
};

// One open file or folder: what File::fd_ and Folder::fd_ number.
struct Handle {
  std::shared_ptr<Node> node;
  bool read = false;
  bool write = false;
  // Kept per handle and not per node, so that closing the handle gives the lock up with it.
  int lock = 0;  // 0 none, 1 shared, 2 exclusive
  std::string path;  // a folder's, for the recording
};

// The one file system of the process. Its mutex guards the fields other than marked, and the
// helpers below expect the caller to hold it; they must not lock it themselves, as one thread
// cannot take a std::mutex twice.
struct System {
  std::mutex mutex;
  std::shared_ptr<Node> root;
  // A slot's index is the number a File or Folder holds; a slot with no node is free.
  std::vector<Handle> handles;
  std::uint64_t nextId = 1;
  // The sum of the sizes of the counted nodes alive. Resize, Copy and ~Node keep it, so data must
  // not change its size in another way.
  std::int64_t used = 0;
  // Negative means no limit.
  std::int64_t capacity = -1;
  unsigned nextTemp = 0;
  // Runs on through Reset and Restore, so no later write gets the number of an earlier one.
  std::uint64_t writes = 0;
  bool recording = false;
  std::vector<memory::Operation> log;
  // Nodes that carry the working mark: while there are none, no name is a
  // working file left behind, and the engine asks after a hundred names at
  // every open. Read without the lock.
  std::atomic<std::int64_t> marked = 0;
};

System& Sys() {
  static System* system = new System;  // never destroyed: files may close at exit
  return *system;
}

// Runs when the last owner lets go. A counted node changes used, so it must be dropped with the
// mutex held; an uncounted one touches at most the atomic marked.
Node::~Node() {
  if (counted) Sys().used -= static_cast<std::int64_t>(data.size());
  if (working) --Sys().marked;
}

// Counts only a real change, so marking a node twice adds one and clearing an unmarked one takes
// nothing away. Writing to the field directly would leave marked wrong once ~Node takes its share
// off.
void MarkWorking(Node& node, bool working) {
  if (node.working != working) Sys().marked += working ? 1 : -1;
  node.working = working;
}

using Guard = std::lock_guard<std::mutex>;
using NodePtr = std::shared_ptr<Node>;

NodePtr NewNode(Node::Type type) {
  auto node = std::make_shared<Node>();
  node->type = type;
  node->id = Sys().nextId++;
  return node;
}

// Makes the root and /tmp on first use, as numbers 1 and 2 after a Reset, so the next node is 3.
// TempFolder counts on /tmp being there.
void EnsureRoot() {
  System& s = Sys();
  if (s.root) return;
  s.root = NewNode(Node::Type::Folder);
  s.root->parent = s.root.get();
  auto tmp = NewNode(Node::Type::Folder);
  tmp->parent = s.root.get();
  s.root->names["tmp"] = tmp;
}

bool Recording() { return Sys().recording; }

void Note(memory::Operation op) { Sys().log.push_back(std::move(op)); }

// Whether the file system may grow to hold delta more bytes.
bool Fits(std::int64_t delta) {
  // With a capacity of 100 and 90 used, 10 more bytes fit and 11 do not. Shrinking fits even when
  // a lowered capacity already lies below what is used.
  const System& s = Sys();
  return delta <= 0 || s.capacity < 0 || s.used + delta <= s.capacity;
}
bool Fits(const Node& node, std::int64_t delta) { return !node.counted || Fits(delta); }

void Written(Node& node) { node.written = ++Sys().writes; }

// Checks no capacity; callers that must keep to it ask Fits first. New bytes are zero. used is
// adjusted before data, while data.size() still tells the old length.
void Resize(Node& node, std::size_t length) {
  if (node.counted) Sys().used += static_cast<std::int64_t>(length) - static_cast<std::int64_t>(node.data.size());
  node.data.resize(length, '\0');
  Written(node);
}

FileStamp StampOfNode(const Node& node) {
  return FileStamp{FileId{1, node.id}, static_cast<std::int64_t>(node.data.size()), static_cast<std::int64_t>(node.written)};
}

// A node does not know its name, so each step up searches the parent's names for the child: for b
// in a in the root, path grows from "/b" to "/a/b". The callers need it for the log alone, so the
// search costs nothing while recording is off.
std::string PathOf(const Node* folder) {
  std::string path;
  while (folder != Sys().root.get()) {
    const Node* parent = folder->parent;
    for (const auto& [name, child] : parent->names) {
      if (child.get() == folder) {
        path = "/" + name + path;
        break;
      }
    }
    folder = parent;
  }
  return path.empty() ? "/" : path;
}

std::string Join(const Node* folder, const std::string& name) {
  std::string path = PathOf(folder);
  if (path.back() != '/') path += '/';
  return path + name;
}

// Where a path leads: the folder holding the last name, that name, and what
// it names (null when missing). folder is null when the path cannot be
// followed that far (a missing or non-folder part, too many links).
struct Place {
  Node* folder = nullptr;
  std::string name;
  NodePtr node;
};

// The limit on links followed in one lookup. hops is shared by the nested walks, so two links that
// name each other end the walk as well.
constexpr int kMaxHops = 40;

Place Walk(Node* start, std::string_view path, bool followLast, int& hops);

// The folder a link's target leads to, or null.
Node* FolderThrough(Node* from, const NodePtr& node, int& hops) {
  if (node->type == Node::Type::Folder) return node.get();
  if (node->type != Node::Type::Link || ++hops > kMaxHops) return nullptr;
  // A relative target starts at the folder the link lies in, not where the whole walk began.
  const Place place = Walk(from, node->target, true, hops);
  return place.node && place.node->type == Node::Type::Folder ? place.node.get() : nullptr;
}

// Reads the path part by part. For "/tmp/a" it enters tmp and stops at a as the last part, which
// it looks up but need not find: folder and name are then set with node null, and that is what the
// functions that create something build on. A missing part before the last gives an empty Place.
Place Walk(Node* start, std::string_view path, bool followLast, int& hops) {
  Place place;
  if (path.empty()) return place;
  Node* folder = path.front() == '/' ? Sys().root.get() : start;
  // The parts one by one; a path of slashes alone names its start.
  std::size_t at = path.find_first_not_of('/');
  if (at == std::string_view::npos) path = ".", at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    const std::size_t next = path.find_first_not_of('/', end);
    const bool last = next == std::string_view::npos;
    at = last ? path.size() : next;
    if (part == "." || part == "..") {
      if (part == "..") folder = folder->parent;
      if (last) {
        // The folder itself: it has no name to make or remove here.
        place.folder = folder->parent;
        // The names are searched since a folder does not hold its own. The root is in no folder,
        // so its name stays empty, by which the callers refuse to create, rename or remove it.
        for (const auto& [name, child] : folder->parent->names) {
          if (child.get() == folder) place.name = name, place.node = child;
        }
        if (folder == Sys().root.get()) place.node = Sys().root;
        return place;
      }
      continue;
    }
    const auto found = folder->names.find(part);
    if (last) {
      place.folder = folder;
      place.name = std::string(part);
      if (found == folder->names.end()) return place;
      place.node = found->second;
      if (followLast && place.node->type == Node::Type::Link) {
        if (++hops > kMaxHops) return Place{};
        // The result is the place of the target, so opening a dangling link with a creating mode
        // makes the file the link names and leaves the link as it is.
        return Walk(folder, place.node->target, true, hops);
      }
      return place;
    }
    if (found == folder->names.end()) return Place{};
    folder = FolderThrough(folder, found->second, hops);
    if (folder == nullptr) return Place{};
  }
  return place;
}

// Where lookups by path begin. It makes the root when missing, and a relative path starts at the
// root too, as no working folder is kept.
Place Find(std::string_view path, bool followLast) {
  EnsureRoot();
  int hops = 0;
  return Walk(Sys().root.get(), path, followLast, hops);
}

Place FindIn(Node* folder, std::string_view name, bool followLast) {
  int hops = 0;
  return Walk(folder, name, followLast, hops);
}

// Takes the lowest free number, as open does on Posix: with 0 and 2 in use the next is 1. Adding
// may move the table, so a pointer from HandleOf must not be used after it.
int AddHandle(Handle handle) {
  auto& handles = Sys().handles;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (!handles[i].node) {
      handles[i] = std::move(handle);
      return static_cast<int>(i);
    }
  }
  handles.push_back(std::move(handle));
  return static_cast<int>(handles.size() - 1);
}

// Null for -1, for a number past the table and for a closed slot, so a File that failed to open is
// caught here too.
Handle* HandleOf(int fd) {
  auto& handles = Sys().handles;
  if (fd < 0 || static_cast<std::size_t>(fd) >= handles.size() || !handles[static_cast<std::size_t>(fd)].node) {
    return nullptr;
  }
  return &handles[static_cast<std::size_t>(fd)];
}

void CloseHandle(int fd) {
  // Clearing the slot drops the lock and the node; a file with no name left is freed here, which
  // gives its bytes back.
  if (Handle* h = HandleOf(fd)) *h = Handle{};
}

// A new file named place.name in place.folder.
NodePtr MakeFile(const Place& place) {
  NodePtr node = NewNode(Node::Type::File);
  place.folder->names[place.name] = node;
  // The log gets both the number and the path, so that Replay can match later writes, which carry
  // the number alone.
  if (Recording()) Note({memory::Operation::Kind::Create, node->id, Join(place.folder, place.name), {}, 0, {}});
  return node;
}

NodePtr MakeFolderAt(const Place& place) {
  NodePtr node = NewNode(Node::Type::Folder);
  node->parent = place.folder;
  place.folder->names[place.name] = node;
  if (Recording()) Note({memory::Operation::Kind::MakeFolder, 0, Join(place.folder, place.name), {}, 0, {}});
  return node;
}

bool IsInside(const Node* node, const Node* folder) {
  for (const Node* at = folder;; at = at->parent) {
    if (at == node) return true;
    if (at == Sys().root.get()) return false;
  }
}

// rename(2) within the tree.
bool RenamePlaces(const Place& from, const Place& to) {
  if (from.folder == nullptr || to.folder == nullptr || !from.node || to.name.empty() || from.name.empty()) {
    return false;
  }
  // Two names of one file: nothing is done and both stay, as rename(2) has it.
  if (from.node == to.node) return true;
  const bool fromFolder = from.node->type == Node::Type::Folder;
  if (to.node) {
    const bool toFolder = to.node->type == Node::Type::Folder;
    if (fromFolder != toFolder) return false;
    if (toFolder && !to.node->names.empty()) return false;
  }
  // Moving /a to /a/b would cut the folder off from the root, and the climbs in PathOf and
  // IsInside would never end.
  if (fromFolder && IsInside(from.node.get(), to.folder)) return false;
  NodePtr moving = from.node;
  if (Recording()) {
    Note({memory::Operation::Kind::Rename, moving->id, Join(from.folder, from.name), Join(to.folder, to.name), 0, {}});
  }
  from.folder->names.erase(from.name);
  to.folder->names[to.name] = moving;
  if (fromFolder) moving->parent = to.folder;
  return true;
}

// Takes away the name of a file or a link; the bytes stay until the last handle is closed. Folders
// are refused here and go through RemoveFolder.
bool RemovePlace(const Place& place) {
  if (place.folder == nullptr || !place.node || place.node->type == Node::Type::Folder || place.name.empty()) {
    return false;
  }
  if (Recording()) Note({memory::Operation::Kind::Remove, place.node->id, Join(place.folder, place.name), {}, 0, {}});
  place.folder->names.erase(place.name);
  return true;
}

}  // namespace

// ---- File ----

File File::Open(const char* path, Mode mode) {
  // Declared before the guard and so destroyed after the mutex is released: the destructor of an
  // open File locks the same mutex.
  File file;
  if (path == nullptr) return file;
  Guard guard(Sys().mutex);
  Place place = Find(path, true);
  if (place.folder == nullptr) return file;
  const bool writing = mode != Mode::Read;
  if (mode == Mode::CreateNew && (place.node || place.name.empty())) return file;
  if (place.node && place.node->type == Node::Type::Link) return file;  // too many hops
  if (!place.node) {
    if (mode == Mode::Read || mode == Mode::ReadWrite || place.name.empty()) return file;
    place.node = MakeFile(place);
  } else if (place.node->type == Node::Type::Folder) {
    if (writing) return file;
  } else if (writing && !place.node->writable) {
    return file;
  } else if (mode == Mode::Create && !place.node->data.empty()) {
    // Only a file with bytes is emptied; one already empty gets neither a new stamp nor an entry
    // in the log.
    Resize(*place.node, 0);
    if (Recording()) Note({memory::Operation::Kind::Truncate, place.node->id, {}, {}, 0, {}});
  }
  Handle handle;
  handle.node = place.node;
  handle.read = mode != Mode::Create;
  handle.write = writing;
  file.fd_ = AddHandle(std::move(handle));
  return file;
}

// A file that never has a name: its handle alone keeps it, and closing that frees it.
File File::Anonymous() {
  File file;
  Guard guard(Sys().mutex);
  Handle handle;
  handle.node = NewNode(Node::Type::File);
  handle.node->counted = false;  // memory, not disk
  handle.read = handle.write = true;
  file.fd_ = AddHandle(std::move(handle));
  return file;
}

bool File::IsOpen() const { return fd_ >= 0; }

// Returns -1 for a failure, 0 at or past the end, and otherwise what there is: 4 bytes asked for
// at position 8 of a 10-byte file give 2.
std::int64_t File::ReadSomeAt(std::int64_t position, void* data, std::size_t count) const {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr || position < 0 || !h->read || h->node->type != Node::Type::File) return -1;
  const std::string& bytes = h->node->data;
  if (position >= static_cast<std::int64_t>(bytes.size())) return 0;
  const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(position));
  if (n > 0) std::memcpy(data, bytes.data() + position, n);
  return static_cast<std::int64_t>(n);
}

bool File::ReadAt(std::int64_t position, void* data, std::size_t count) const {
  return count == 0 || ReadSomeAt(position, data, count) == static_cast<std::int64_t>(count);
}

// A position past the end leaves a gap of zeros, and the gap needs room as well.
bool File::WriteAt(std::int64_t position, const void* data, std::size_t count) {
  Guard guard(Sys().mutex);
  Handle* h = HandleOf(fd_);
  if (h == nullptr || position < 0 || !h->write) return false;
  Node& node = *h->node;
  const auto end = static_cast<std::int64_t>(position + count);
  const auto length = static_cast<std::int64_t>(node.data.size());
  std::size_t fits = count;
  if (!Fits(node, end - length)) {
    // A full disk takes what it has room for, then refuses.
    const std::int64_t room = std::max<std::int64_t>(0, Sys().capacity - Sys().used);
    // With a capacity of 100, 90 used and a file of 40 bytes, 20 bytes written at 40 find room for
    // 10: those are written and the result is false. When position lies beyond what the room
    // reaches, nothing is written.
    fits = static_cast<std::size_t>(std::clamp<std::int64_t>(length + room - position, 0, static_cast<std::int64_t>(count)));
  }
  if (fits > 0) {
    if (position + static_cast<std::int64_t>(fits) > length) Resize(node, static_cast<std::size_t>(position) + fits);
    std::memcpy(node.data.data() + position, data, fits);
    Written(node);
    if (Recording()) {
      Note({memory::Operation::Kind::Write, node.id, {}, {}, position, std::string(static_cast<const char*>(data), fits)});
    }
  }
  return fits == count;
}

std::int64_t File::Length() const {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  return h == nullptr ? -1 : static_cast<std::int64_t>(h->node->data.size());
}

bool File::Truncate(std::int64_t length) {
  Guard guard(Sys().mutex);
  Handle* h = HandleOf(fd_);
  if (h == nullptr || length < 0 || !h->write) return false;
  if (!Fits(*h->node, length - static_cast<std::int64_t>(h->node->data.size()))) return false;
  Resize(*h->node, static_cast<std::size_t>(length));
  if (Recording()) Note({memory::Operation::Kind::Truncate, h->node->id, {}, {}, length, {}});
  return true;
}

// Never shortens the file. It is logged as a truncation to end, since the effect on the length is
// the same.
bool File::Reserve(std::int64_t end) {
  Guard guard(Sys().mutex);
  Handle* h = HandleOf(fd_);
  if (h == nullptr || !h->write) return false;
  const auto length = static_cast<std::int64_t>(h->node->data.size());
  if (end <= length) return true;
  if (!Fits(*h->node, end - length)) return false;
  Resize(*h->node, static_cast<std::size_t>(end));
  if (Recording()) Note({memory::Operation::Kind::Truncate, h->node->id, {}, {}, end, {}});
  return true;
}

bool File::Sync() {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return false;
  if (Recording()) Note({memory::Operation::Kind::Sync, h->node->id, {}, {}, 0, {}});
  return true;
}

bool File::Close() {
  if (fd_ < 0) return true;
  Guard guard(Sys().mutex);
  CloseHandle(std::exchange(fd_, -1));
  return true;
}

// The bytes are copied out under the lock, and WriteAt then locks by itself; a guard held across
// that call would lock twice. A source of 10 bytes with a length of 16 has its 10 written and
// returns false.
bool File::CopyFrom(const File& from, std::int64_t length) {
  if (length < 0) return false;
  std::string bytes;
  {
    Guard guard(Sys().mutex);
    const Handle* source = HandleOf(from.fd_);
    if (source == nullptr || !source->read || HandleOf(fd_) == nullptr) return false;
    bytes = source->node->data.substr(0, static_cast<std::size_t>(length));
  }
  return WriteAt(0, bytes.data(), bytes.size()) && static_cast<std::int64_t>(bytes.size()) == length;
}

bool File::TakeLock(Lock kind, bool wait) {
  Guard guard(Sys().mutex);
  Handle* h = HandleOf(fd_);
  if (h == nullptr) return false;
  const int want = kind == Lock::Shared ? 1 : 2;
  for (const Handle& other : Sys().handles) {
    // The handle's own lock is no obstacle, so a shared lock becomes exclusive, or the other way
    // round, in one step.
    if (&other == h || other.node != h->node || other.lock == 0) continue;
    if (want == 2 || other.lock == 2) {
      if (!wait) return false;
      // Nothing else runs in this process's file system: waiting would
      // never end. A run that waits for itself is a fault.
      std::fprintf(stderr, "platform_memory: a lock waits for another held in the same run\n");
      std::abort();
    }
  }
  h->lock = want;
  return true;
}

File::Try File::TryLock(Lock kind) {
  {
    // The block ends the guard before TakeLock, which locks the same mutex.
    Guard guard(Sys().mutex);
    if (HandleOf(fd_) == nullptr) return Try::Unsupported;
  }
  return TakeLock(kind, false) ? Try::Taken : Try::Held;
}

bool File::TakeAttributes(const FileAttributes& attributes) {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return false;
  h->node->attributes = attributes;
  // Only the owner's write bit decides: 0644 leaves the file writable, 0444 protects it.
  h->node->writable = (attributes.mode & 0200) != 0;
  return true;
}

bool File::ClearWorkingMark() {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return false;
  if (h->node->working && Recording()) Note({memory::Operation::Kind::ClearMark, h->node->id, {}, {}, 0, {}});
  MarkWorking(*h->node, false);
  return true;
}

bool File::IsWriteProtected() const {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  return h != nullptr && !h->node->writable;
}

std::optional<FileStamp> File::Stamp() const {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return std::nullopt;
  return StampOfNode(*h->node);
}

std::optional<FileAttributes> File::Attributes() const {
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return std::nullopt;
  FileAttributes attributes = h->node->attributes;
  // The write bits follow writable: 0644 on a protected file is given as 0444, and 0444 on a
  // writable one as 0644.
  attributes.mode = h->node->writable ? attributes.mode | 0200 : attributes.mode & ~0222u;
  return attributes;
}

// Every file here has the one name it was made under.
std::uint32_t File::LinkCount() const {
  Guard guard(Sys().mutex);
  return HandleOf(fd_) != nullptr ? 1 : 0;
}

// Files here keep no extended attributes.
bool File::CopyExtendedAttributes(const File&) {
  Guard guard(Sys().mutex);
  return HandleOf(fd_) != nullptr;
}

// Follows links, unlike Folder::Names, so a link to the open file counts as the file. A missing
// path has a null node and matches nothing.
bool File::Is(const char* path) const {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  const Handle* h = HandleOf(fd_);
  if (h == nullptr) return false;
  const Place place = Find(path, true);
  return place.node == h->node;
}

// ---- names ----

std::optional<FileId> IdentityOf(const char* path) {
  if (path == nullptr) return std::nullopt;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (!place.node) return std::nullopt;
  return FileId{1, place.node->id};
}

std::optional<FreeSpace> FreeSpaceIn(const char* folder) {
  if (folder == nullptr) return std::nullopt;
  Guard guard(Sys().mutex);
  const Place place = Find(folder, true);
  if (!place.node || place.node->type != Node::Type::Folder) return std::nullopt;
  const System& system = Sys();
  // No capacity gives the largest number. Restore and a lowered capacity can leave more used than
  // allowed, which counts as no space and not as less than none.
  const std::int64_t free = system.capacity < 0 ? INT64_MAX : std::max<std::int64_t>(system.capacity - system.used, 0);
  return FreeSpace{1, free};
}

std::optional<FileStamp> StampOf(const char* path) {
  if (path == nullptr) return std::nullopt;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (!place.node) return std::nullopt;
  return StampOfNode(*place.node);
}

// Entries come in the map's order, by name. Links are listed as links and not followed, and only
// files get a size and an id. A failure leaves entries empty.
bool ListFolder(const char* path, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (!place.node || place.node->type != Node::Type::Folder) return false;
  for (const auto& [name, node] : place.node->names) {
    FolderEntry entry;
    entry.name = name;
    switch (node->type) {
      case Node::Type::File:
        entry.kind = FolderEntry::Kind::File;
        entry.size = static_cast<std::int64_t>(node->data.size());
        entry.id = FileId{1, node->id};
        break;
      case Node::Type::Folder: entry.kind = FolderEntry::Kind::Folder; break;
      case Node::Type::Link: entry.kind = FolderEntry::Kind::Link; break;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

// ---- Folder ----

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      Guard guard(Sys().mutex);
      CloseHandle(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) {
    Guard guard(Sys().mutex);
    CloseHandle(fd_);
  }
}

namespace {

int OpenFolderHandle(const NodePtr& node) {
  Handle handle;
  handle.node = node;
  handle.read = true;
  return AddHandle(std::move(handle));
}

Node* FolderNode(int fd) {
  const Handle* h = HandleOf(fd);
  return h != nullptr && h->node->type == Node::Type::Folder ? h->node.get() : nullptr;
}

// Names inside a folder handle are resolved from it as the *at calls do.
bool PlainName(const char* name) { return name != nullptr && name[0] != '\0'; }

}  // namespace

// Makes the last folder of the path only; a missing parent leaves place.folder null and the result
// closed. created turns true only when the folder was made here.
Folder Folder::OpenOrCreate(const char* path, bool& created) {
  Folder folder;
  created = false;
  if (path == nullptr || path[0] == '\0') return folder;
  Guard guard(Sys().mutex);
  Place place = Find(path, true);
  if (place.folder == nullptr) return folder;
  if (!place.node) {
    if (place.name.empty()) return folder;
    place.node = MakeFolderAt(place);
    created = true;
  }
  if (place.node->type != Node::Type::Folder) return folder;
  folder.fd_ = OpenFolderHandle(place.node);
  return folder;
}

Folder Folder::Open(const char* path) {
  Folder folder;
  if (path == nullptr || path[0] == '\0') return folder;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (place.node && place.node->type == Node::Type::Folder) folder.fd_ = OpenFolderHandle(place.node);
  return folder;
}

bool Folder::IsOpen() const { return fd_ >= 0; }

std::optional<FileAttributes> Folder::AttributesOf(const char* name) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return std::nullopt;
  const Place place = FindIn(folder, name, false);
  if (!place.node || place.node->type != Node::Type::File) return std::nullopt;
  FileAttributes attributes = place.node->attributes;
  attributes.mode = place.node->writable ? attributes.mode | 0200 : attributes.mode & ~0222u;
  return attributes;
}

// Compares the node itself, so once another file has taken the name, the old open file no longer
// matches.
bool Folder::Names(const char* name, const File& file) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  const Handle* h = HandleOf(file.fd_);
  if (folder == nullptr || h == nullptr || !PlainName(name)) return false;
  return FindIn(folder, name, false).node == h->node;
}

Folder::Kind Folder::KindOf(const char* name) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || name == nullptr) return Kind::Missing;
  const Place place = FindIn(folder, name, false);
  if (!place.node) return Kind::Missing;
  switch (place.node->type) {
    case Node::Type::File: return Kind::File;
    case Node::Type::Folder: return Kind::Folder;
    case Node::Type::Link: return Kind::Other;
  }
  return Kind::Other;
}

Folder Folder::Child(const char* name, bool& created) const {
  Folder child;
  created = false;
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return child;
  Place place = FindIn(folder, name, false);
  if (!place.node) {
    place.node = MakeFolderAt(place);
    created = true;
  }
  if (place.node->type != Node::Type::Folder) return child;
  child.fd_ = OpenFolderHandle(place.node);
  return child;
}

File Folder::CreateNew(const char* name) const {
  File file;
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return file;
  const Place place = FindIn(folder, name, false);
  if (place.node) return file;
  Handle handle;
  handle.node = MakeFile(place);
  handle.read = handle.write = true;
  file.fd_ = AddHandle(std::move(handle));
  return file;
}

File Folder::CreateWorking(const char* name) const {
  // CreateNew locks for itself, so the guard comes after it.
  File file = CreateNew(name);
  Guard guard(Sys().mutex);
  Handle* h = HandleOf(file.fd_);
  if (h == nullptr) return file;
  MarkWorking(*h->node, true);
  // The shared lock tells RemoveAbandonedWork that the file is in use. Once the handle closes
  // without ClearWorkingMark, the mark is left without a lock, and the file may be removed.
  h->lock = 1;
  // Made and marked in one step, as the system does it.
  std::vector<memory::Operation>& log = Sys().log;
  // Searched from the end by number, as another thread may have logged something between CreateNew
  // and the guard.
  for (auto op = log.rbegin(); Recording() && op != log.rend(); ++op) {
    if (op->kind == memory::Operation::Kind::Create && op->file == h->node->id) {
      op->kind = memory::Operation::Kind::CreateWorking;
      break;
    }
  }
  return file;
}

// Needs both signs: the mark, and no handle with a lock of either kind. A file still in work has
// the lock, and one that went through ClearWorkingMark has no mark.
bool Folder::RemoveAbandonedWork(const char* name) const {
  if (Sys().marked == 0) return false;
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return false;
  const Place place = FindIn(folder, name, false);
  if (!place.node || place.node->type != Node::Type::File || !place.node->working) return false;
  for (const Handle& other : Sys().handles) {
    if (other.node == place.node && other.lock != 0) return false;
  }
  return RemovePlace(place);
}

File Folder::OpenExisting(const char* name) const {
  File file;
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return file;
  const Place place = FindIn(folder, name, false);
  if (!place.node || place.node->type != Node::Type::File) return file;
  Handle handle;
  handle.node = place.node;
  handle.read = true;
  file.fd_ = AddHandle(std::move(handle));
  return file;
}

bool Folder::IsWritable(const char* name) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || name == nullptr) return false;
  const Place place = FindIn(folder, name, false);
  return place.node && place.node->type == Node::Type::File && place.node->writable;
}

// Both names are looked up before anything moves. durable changes only the log here, where it adds
// the sync of the folder.
bool Folder::Rename(const char* from, const char* to, bool durable) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(from) || !PlainName(to)) return false;
  if (!RenamePlaces(FindIn(folder, from, false), FindIn(folder, to, false))) return false;
  if (durable && Recording()) Note({memory::Operation::Kind::SyncFolder, 0, PathOf(folder), {}, 0, {}});
  return true;
}

bool Folder::MoveToNewName(const char* from, const char* to) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(from) || !PlainName(to)) return false;
  const Place source = FindIn(folder, from, false);
  const Place target = FindIn(folder, to, false);
  // As a hard link made and the old name removed: a taken name fails.
  if (source.folder == nullptr || target.folder == nullptr || !source.node || target.node || target.name.empty() ||
      source.node->type == Node::Type::Folder) {
    return false;
  }
  // The new name is added before the old one goes, so the file is never without one. The log keeps
  // that order: cut after the Link it replays to both names, cut after the Remove to the new one
  // alone.
  target.folder->names[target.name] = source.node;
  if (Recording()) {
    Note({memory::Operation::Kind::Link, source.node->id, Join(source.folder, source.name),
          Join(target.folder, target.name), 0, {}});
  }
  RemovePlace(source);
  if (Recording()) Note({memory::Operation::Kind::SyncFolder, 0, PathOf(target.folder), {}, 0, {}});
  return true;
}

bool Folder::Remove(const char* name, bool durable) const {
  Guard guard(Sys().mutex);
  Node* folder = FolderNode(fd_);
  if (folder == nullptr || !PlainName(name)) return false;
  if (!RemovePlace(FindIn(folder, name, false))) return false;
  if (durable && Recording()) Note({memory::Operation::Kind::SyncFolder, 0, PathOf(folder), {}, 0, {}});
  return true;
}

std::uint32_t ProcessOwner() { return 0; }

// ---- the rest of the interface ----

std::size_t RaiseOpenFileLimit() { return 1024; }

// malloc(0) may return null, which a caller could take for a failure, so at least one byte is
// asked for.
void* AllocateLarge(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

void* MapLarge(std::size_t size) { return ::operator new(size, std::nothrow); }

void UnmapLarge(void* block, std::size_t) { ::operator delete(block); }

bool StandardErrorIsTerminal() { return false; }

bool StandardInputIsTerminal() { return false; }

bool StandardOutputSharesTerminal() { return false; }

// The file system in memory keeps no error numbers.
std::string LastErrorText() { return "no reason given"; }

std::string TempFolder() { return "/tmp/"; }

// The file system in memory keeps no settings.
std::string SettingsFolder() { return {}; }

std::string MakeTempFolder(const char* prefix) {
  Guard guard(Sys().mutex);
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    char number[16];
    // The first name after a Reset ends in 000001. nextTemp is shared with CreateTempFile, so
    // numbers may be skipped, and a taken name moves on to the next.
    std::snprintf(number, sizeof number, "%06X", ++Sys().nextTemp & 0xFFFFFF);
    const std::string path = TempFolder() + (prefix != nullptr ? prefix : "") + number;
    const Place place = Find(path, false);
    if (place.folder == nullptr || place.name.empty()) return {};
    if (place.node) continue;
    MakeFolderAt(place);
    return path;
  }
  return {};
}

// Not recorded: no operation replays a folder's removal, and the engine
// removes none.
bool RemoveFolder(const char* path) {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  const Place place = Find(path, false);
  if (place.folder == nullptr || place.name.empty() || !place.node || place.node->type != Node::Type::Folder ||
      !place.node->names.empty()) {
    return false;
  }
  place.folder->names.erase(place.name);
  return true;
}

bool CreateTempFile(const std::string& folder, const char* prefix, std::string& result) {
  if (prefix == nullptr) prefix = "tmp";
  // folder is used as it stands, so it must end in a slash. "/tmp/" with a null prefix and the
  // number 1 gives "/tmp/tmp1.TMP".
  const std::string stem = folder + std::string(prefix).substr(0, 3);
  Guard guard(Sys().mutex);
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    const unsigned number = ++Sys().nextTemp & 0xFFFF;
    if (number == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string name = stem + hex + ".TMP";
    const Place place = Find(name, false);
    if (place.folder == nullptr) return false;
    if (place.node) continue;
    MakeFile(place);
    result = name;
    return true;
  }
  return false;
}

bool Exists(const char* path) {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  return Find(path, true).node != nullptr;
}

bool IsWritable(const char* path) {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  return place.node && (place.node->type != Node::Type::File || place.node->writable);
}

bool IsRegularFile(const char* path) {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  return place.node && place.node->type == Node::Type::File;
}

std::string ResolveLinks(const char* path) {
  if (path == nullptr) return {};
  Guard guard(Sys().mutex);
  std::string current = path;
  for (int hops = 0; hops < kMaxHops; ++hops) {
    const Place place = Find(current, false);
    if (!place.node || place.node->type != Node::Type::Link) return current;
    std::string target = place.node->target;
    if (target.empty()) return current;
    if (target[0] != '/') {
      const std::size_t slash = current.rfind('/');
      // A relative target takes the place of the link's name: "/tmp/a" with the target "b" becomes
      // "/tmp/b".
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

bool RemoveFile(const char* path) {
  if (path == nullptr) return false;
  Guard guard(Sys().mutex);
  return RemovePlace(Find(path, false));
}

// A link at to is itself replaced, and not what it leads to; ResolveLinks gives the path to use
// when the target is meant.
bool ReplaceFile(const char* from, const char* to, bool durable) {
  if (from == nullptr || to == nullptr) return false;
  Guard guard(Sys().mutex);
  const Place source = Find(from, false);
  const Place target = Find(to, false);
  if (!RenamePlaces(source, target)) return false;
  if (durable && Recording()) Note({memory::Operation::Kind::SyncFolder, 0, PathOf(target.folder), {}, 0, {}});
  return true;
}

// ---- helpers for tests and fuzzers ----

namespace memory {

namespace {

// The folder that is to hold path, made with its parents when missing.
Place MakeParents(std::string_view path) {
  // For "/x/y/f" it makes sure of /x and /x/y in turn, then returns where f is or would be. A file
  // in the way of a folder makes the next lookup fail, so the caller gets a null folder.
  std::string at;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) break;
    at = std::string(path.substr(0, slash));
    from = slash + 1;
    if (at.empty()) continue;
    Place place = Find(at, true);
    if (place.folder == nullptr) return Place{};
    if (!place.node) MakeFolderAt(place);
  }
  return Find(path, false);
}

void Collect(const Node& folder, const std::string& prefix, std::vector<std::string>& out) {
  for (const auto& [name, node] : folder.names) {
    const std::string path = prefix + name;
    if (node->type == Node::Type::Folder) {
      out.push_back(path + "/");
      Collect(*node, path + "/", out);
    } else {
      out.push_back(path);
    }
  }
}

}  // namespace

bool Reset() {
  System& s = Sys();
  Guard guard(s.mutex);
  bool closed = true;
  for (Handle& h : s.handles) {
    if (h.node) closed = false;
    h = Handle{};
  }
  s.handles.clear();
  if (s.root) s.root->names.clear();
  s.root.reset();
  s.nextId = 1;
  // Set after the nodes are gone, since each counted one takes its size off used in ~Node.
  s.used = 0;
  s.capacity = -1;
  s.nextTemp = 0;
  s.recording = false;
  s.log.clear();
  EnsureRoot();
  return closed;
}

// Puts a whole file in place together with its folders, whatever its writable flag says. Folders
// made on the way stay even when the file is refused.
bool WriteFile(std::string_view path, std::string_view bytes) {
  Guard guard(Sys().mutex);
  EnsureRoot();
  Place place = MakeParents(path);
  if (place.folder == nullptr || place.name.empty()) return false;
  if (place.node && place.node->type != Node::Type::File) return false;
  const std::size_t had = place.node ? place.node->data.size() : 0;
  // Asked before MakeFile, so a full file system leaves no empty file behind. Only the growth
  // counts: 30 bytes over a file of 20 need room for 10.
  if (!Fits(static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(had))) return false;
  if (!place.node) place.node = MakeFile(place);
  Resize(*place.node, bytes.size());
  if (!bytes.empty()) std::memcpy(place.node->data.data(), bytes.data(), bytes.size());
  Written(*place.node);
  return true;
}

std::optional<std::string> ReadFile(std::string_view path) {
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (!place.node || place.node->type != Node::Type::File) return std::nullopt;
  return place.node->data;
}

bool MakeFolder(std::string_view path) {
  Guard guard(Sys().mutex);
  EnsureRoot();
  Place place = MakeParents(path);
  if (place.folder == nullptr || place.name.empty()) return false;
  if (!place.node) place.node = MakeFolderAt(place);
  return place.node->type == Node::Type::Folder;
}

bool MakeLink(std::string_view path, std::string_view target) {
  Guard guard(Sys().mutex);
  EnsureRoot();
  const Place place = MakeParents(path);
  if (place.folder == nullptr || place.node || place.name.empty()) return false;
  NodePtr link = NewNode(Node::Type::Link);
  link->target = std::string(target);
  place.folder->names[place.name] = link;
  return true;
}

bool SetWritable(std::string_view path, bool writable) {
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  if (!place.node || place.node->type != Node::Type::File) return false;
  place.node->writable = writable;
  return true;
}

std::vector<std::string> ListTree(std::string_view path) {
  Guard guard(Sys().mutex);
  std::vector<std::string> out;
  const Place place = Find(path, true);
  if (!place.node || place.node->type != Node::Type::Folder) return out;
  std::string prefix(path);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  Collect(*place.node, prefix, out);
  // The walk goes by single names and not by whole paths: with folders a and a-b it gives "a/x"
  // before "a-b/", but '-' sorts before '/'.
  std::sort(out.begin(), out.end());
  return out;
}

std::int64_t SetCapacity(std::int64_t bytes) {
  Guard guard(Sys().mutex);
  return std::exchange(Sys().capacity, bytes);
}

std::int64_t Used() {
  Guard guard(Sys().mutex);
  return Sys().used;
}

std::size_t OpenCount() {
  Guard guard(Sys().mutex);
  return static_cast<std::size_t>(
      std::count_if(Sys().handles.begin(), Sys().handles.end(), [](const Handle& h) { return h.node != nullptr; }));
}

void Record(bool on) {
  Guard guard(Sys().mutex);
  Sys().recording = on;
  // Turning recording off keeps the log for Recorded; turning it on starts a new one.
  if (on) Sys().log.clear();
}

std::vector<Operation> Recorded() {
  Guard guard(Sys().mutex);
  return Sys().log;
}

std::uint64_t FileOf(std::string_view path) {
  Guard guard(Sys().mutex);
  const Place place = Find(path, true);
  // Numbers start at 1, so 0 is free to mean that nothing is there.
  return place.node ? place.node->id : 0;
}

namespace {

void FilesBelow(const NodePtr& folder, std::map<std::uint64_t, NodePtr>& files) {
  for (const auto& [name, node] : folder->names) {
    if (node->type == Node::Type::File) files[node->id] = node;
    if (node->type == Node::Type::Folder) FilesBelow(node, files);
  }
}

}  // namespace

std::string Describe(const Operation& op) {
  static const char* const kinds[] = {"create", "mkdir", "write",   "truncate",  "rename", "link",
                                      "remove", "sync",  "syncdir", "mkworking", "unmark"};
  // kinds is indexed by Operation::Kind and must follow its order; the check catches a missing
  // name, not two that changed places.
  static_assert(std::size(kinds) == static_cast<std::size_t>(Operation::Kind::ClearMark) + 1);
  char line[64];
  std::snprintf(line, sizeof line, "%-9s file %llu ", kinds[static_cast<int>(op.kind)],
                static_cast<unsigned long long>(op.file));
  return line + op.path + " " + op.other + " at " + std::to_string(op.position) + ", " +
         std::to_string(op.bytes.size()) + " bytes";
}

// Applies the operations to the tree as it stands, which should be the one the recording began
// with. A step that fails makes the result false and the rest still run. Neither the writable flag
// nor the capacity is checked.
bool Replay(const std::vector<Operation>& operations) {
  Guard guard(Sys().mutex);
  EnsureRoot();
  System& s = Sys();
  // Off while replaying, as MakeFile, RenamePlaces and the others would log the steps a second
  // time.
  const bool recording = std::exchange(s.recording, false);
  // Files by the number the recording gave them: those of the snapshot keep
  // theirs, those made now are given theirs.
  std::map<std::uint64_t, NodePtr> files;
  FilesBelow(s.root, files);
  const auto file = [&](std::uint64_t id) -> Node* {
    const auto found = files.find(id);
    return found == files.end() ? nullptr : found->second.get();
  };
  bool applied = true;
  for (const Operation& op : operations) {
    switch (op.kind) {
      case Operation::Kind::Create:
      case Operation::Kind::CreateWorking: {
        const Place place = Find(op.path, false);
        if (place.folder == nullptr || place.name.empty()) {
          applied = false;
          break;
        }
        NodePtr node = MakeFile(place);
        MarkWorking(*node, op.kind == Operation::Kind::CreateWorking);
        // MakeFile has used up a number by now: with nextId 3 and op.file 7 the node gets 3, then
        // 7, and nextId goes from 4 to 8, so no later file is given 7.
        node->id = op.file;
        s.nextId = std::max(s.nextId, op.file + 1);
        files[op.file] = node;
        break;
      }
      case Operation::Kind::ClearMark:
        // A number not in files is passed over without a failure, here and for writes and
        // truncations. Files from File::Anonymous are such a case, as their making is not logged.
        if (Node* node = file(op.file)) MarkWorking(*node, false);
        break;
      case Operation::Kind::MakeFolder: {
        const Place place = Find(op.path, false);
        if (place.folder == nullptr || place.name.empty()) applied = false;
        else if (!place.node) MakeFolderAt(place);
        break;
      }
      case Operation::Kind::Write:
        if (Node* node = file(op.file)) {
          const std::size_t end = static_cast<std::size_t>(op.position) + op.bytes.size();
          if (node->data.size() < end) Resize(*node, end);
          std::memcpy(node->data.data() + op.position, op.bytes.data(), op.bytes.size());
          Written(*node);
        }
        break;
      case Operation::Kind::Truncate:
        if (Node* node = file(op.file)) Resize(*node, static_cast<std::size_t>(op.position));
        break;
      case Operation::Kind::Rename:
        // The rename stands before applied, so that it runs even after an earlier failure.
        applied = RenamePlaces(Find(op.path, false), Find(op.other, false)) && applied;
        break;
      case Operation::Kind::Link: {
        const Place place = Find(op.other, false);
        const auto found = files.find(op.file);
        if (place.folder == nullptr || place.name.empty() || found == files.end()) applied = false;
        else place.folder->names[place.name] = found->second;
        break;
      }
      case Operation::Kind::Remove:
        applied = RemovePlace(Find(op.path, false)) && applied;
        break;
      case Operation::Kind::Sync:
      case Operation::Kind::SyncFolder:
        break;
    }
  }
  s.recording = recording;
  return applied;
}

// A deep copy of the tree; hard links stay one file.
struct Snapshot::State {
  NodePtr root;
  std::uint64_t nextId = 1;
};

namespace {

// Copies a node with all below it. copies leads from each node to its copy, so a file with two
// names is copied once and its bytes are counted once. Restore asks for counted copies, Take for
// uncounted ones.
NodePtr Copy(const NodePtr& node, Node* parent, bool counted, std::map<const Node*, NodePtr>& copies) {
  if (const auto found = copies.find(node.get()); found != copies.end()) return found->second;
  auto copy = std::make_shared<Node>();
  copy->counted = counted;
  if (counted) Sys().used += static_cast<std::int64_t>(node->data.size());
  copy->type = node->type;
  copy->id = node->id;
  copy->data = node->data;
  copy->target = node->target;
  copy->writable = node->writable;
  // Goes through MarkWorking, as ~Node of the copy will take the mark off the count again.
  MarkWorking(*copy, node->working);
  copy->attributes = node->attributes;
  copy->parent = parent != nullptr ? parent : copy.get();
  copies[node.get()] = copy;
  for (const auto& [name, child] : node->names) copy->names[name] = Copy(child, copy.get(), counted, copies);
  return copy;
}

}  // namespace

Snapshot::Snapshot() = default;
// Needs no lock: the nodes it frees are not counted, so used is not touched, and marked is atomic.
Snapshot::~Snapshot() = default;
Snapshot::Snapshot(Snapshot&&) noexcept = default;
Snapshot& Snapshot::operator=(Snapshot&&) noexcept = default;

Snapshot Take() {
  Guard guard(Sys().mutex);
  EnsureRoot();
  Snapshot snapshot;
  snapshot.state_ = std::make_unique<Snapshot::State>();
  std::map<const Node*, NodePtr> copies;
  // Uncounted, so a snapshot takes up no capacity. Only what the root leads to is copied; open
  // files without a name, handles and locks are left out.
  snapshot.state_->root = Copy(Sys().root, nullptr, false, copies);
  // Kept so that the first file made after a Restore gets the number that the first one made after
  // this Take got.
  snapshot.state_->nextId = Sys().nextId;
  return snapshot;
}

// The snapshot is copied once more and not handed over, so it can be restored again. Handles
// opened before keep their old nodes: they do not see the restored files, and the bytes they hold
// stay counted until they close.
void Restore(const Snapshot& snapshot) {
  Guard guard(Sys().mutex);
  if (!snapshot.state_) return;
  if (Sys().root) Sys().root->names.clear();
  Sys().root.reset();
  std::map<const Node*, NodePtr> copies;
  Sys().root = Copy(snapshot.state_->root, nullptr, true, copies);
  Sys().nextId = snapshot.state_->nextId;
}

}  // namespace memory

}  // namespace hoardex::platform
