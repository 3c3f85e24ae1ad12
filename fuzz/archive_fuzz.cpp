// Every command of the engine on an arbitrary file opened as an archive, in
// the file system in memory (platform_memory.h), so that no input waits for
// a disk: test, list, export, extract, export and import by list file,
// import one file, delete, rename, rebuild, add a folder to it and to a new
// archive.
//
// Input: a mode byte, then the file. Mode bit 0 stores the file as a packed
// archive (packed with the encoder), so packed archives with arbitrary
// content are reached; bit 1 packs what is imported, with the strong encoder
// when bit 4 is set too; bits 2 and 3 choose the imported data's length;
// bit 5 deletes by pattern instead of by name; bit 6 gives the disk only a
// little room, so that the changes meet a full disk.
//
// Whatever the file, nothing may crash, every entry must lie inside the file
// and no file may be left open. When the archive opens, every command must
// keep what it does not change: an entry exports what it did before unless a
// command replaced, deleted or renamed it; a failed change leaves every
// entry as it was; the archive opens after every command; a folder added to
// a new archive gives exactly the bytes of importing its files by list and
// rebuilding; nothing is left beside the archive but what the messages name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/archive/format/big_format.h"
#include "hoardex/archive/format/member_path.h"
#include "hoardex/codec/codec.h"
#include "hoardex/platform/platform.h"
#include "hoardex/platform/platform_memory.h"

namespace {

namespace memory = hoardex::platform::memory;
using hoardex::Coffer;
using hoardex::Packing;

constexpr const char* kBig = "/w/game.big";
constexpr const char* kSource = "/w/source";
constexpr const char* kList = "/w/list.txt";
constexpr const char* kAdded = "fuzz\\new entry";

bool Verbose() {
  static const bool verbose = std::getenv("HOARDEX_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

// With HOARDEX_FUZZ_VERBOSE set, a failure shows every change to the files.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "archive_fuzz: %s\n", what);
  if (Verbose()) {
    for (const memory::Operation& op : memory::Recorded()) std::fprintf(stderr, "  %s\n", memory::Describe(op).c_str());
  }
  std::abort();
}

void Require(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// A list-file batch on the open archive, as the console runs it: whether
// the list file was read.
bool RunList(Coffer& archive, const char* list, int mode) {
  hoardex::ListTally tally;
  return archive.RunList(list, mode, 1, [](const hoardex::ListLine&) {}, tally) && tally.opened && tally.read;
}

// Counts what went wrong, as the messages say it; HOARDEX_FUZZ_VERBOSE
// prints them too.
int errorsThisInput = 0;

class Tally : public hoardex::MsgNode {
 public:
  int errors = 0;
  void Output(const hoardex::Message& message) override {
    if (message.level >= hoardex::MSG_ERROR) ++errors, ++errorsThisInput;
    if (Verbose()) std::fprintf(stderr, "  [%d] %s\n", message.level, message.text);
  }
};

struct Member {
  std::string name;
  std::optional<std::string> data;  // none when its export fails
  bool operator<(const Member& o) const { return std::tie(name, data) < std::tie(o.name, o.data); }
  bool operator==(const Member&) const = default;
};
using Members = std::vector<Member>;

// An archive opened with the tally listening.
struct Opened {
  Tally tally;
  Coffer archive;
  Opened() { archive.messages.AddTarget(tally); }
  ~Opened() { archive.Close(); }
};

// What each entry holds, read from the archive's file as it is (unpacked
// when packed), checking that it lies inside the file.
Members Read(Coffer& archive) {
  Members out;
  const std::optional<std::string> file = memory::ReadFile(archive.ArchivePath());
  if (!file || static_cast<std::int64_t>(file->size()) < archive.FileSize()) Fail("the archive's file is gone");
  const std::int32_t count = archive.EntryCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const hoardex::Member e = archive.EntryAt(i);
    if (e.offset < 1 || e.size < 0 || std::int64_t{e.offset} + e.size > archive.FileSize()) Fail("entry outside");
    if (e.name.size() > 259) Fail("name too long");
    Member m{e.name, file->substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size))};
    if (e.unpackedSize > 0) {
      const hoardex::CodecBuffer unpacked =
          hoardex::UnpackBytes({reinterpret_cast<const std::uint8_t*>(m.data->data()), m.data->size()});
      m.data = unpacked ? std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(unpacked.data()),
                                                     static_cast<std::size_t>(unpacked.size()))
                        : std::nullopt;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// /e of every entry: what it exports to, which must be what it holds.
void ExportAll(Coffer& archive, const Members& held) {
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    std::optional<std::string> exported;
    if (archive.Export(i, "/w/out")) exported = memory::ReadFile("/w/out");
    hoardex::platform::RemoveFile("/w/out");
    if (exported != held[static_cast<std::size_t>(i)].data) Fail("an export differs from the member's data");
  }
}

// The members an archive file holds, read by the format's layout alone
// (the engine itself opens the file at the start of the next command): a
// packed archive unpacked, each packed entry unpacked. Nothing when the
// file is missing or its directory does not fit.
std::optional<Members> Contents(const char* path) {
  std::optional<std::string> file = memory::ReadFile(path);
  if (!file || file->size() < 5) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file->data());
  if (hoardex::IsPacked(bytes)) {
    const hoardex::CodecBuffer unpacked = hoardex::UnpackBytes({bytes, file->size()});
    if (!unpacked) return std::nullopt;
    file->assign(reinterpret_cast<const char*>(unpacked.data()), static_cast<std::size_t>(unpacked.size()));
    bytes = reinterpret_cast<const std::uint8_t*>(file->data());
  }
  const std::size_t length = file->size();
  if (length < hoardex::big::kHeaderSize || file->compare(0, 4, "BIGF") != 0) return std::nullopt;
  const std::int32_t count = hoardex::big::ReadBE32(bytes + hoardex::big::kEntryCountOffset);
  Members out;
  std::size_t at = hoardex::big::kHeaderSize;
  for (std::int32_t i = 0; i < count; ++i) {
    if (at + hoardex::big::kRecordOverhead > length) return std::nullopt;
    const std::int64_t offset = hoardex::big::ReadBE32(bytes + at), size = hoardex::big::ReadBE32(bytes + at + 4);
    const std::size_t end = file->find('\0', at + 8);
    if (end == std::string::npos || offset < 0 || size < 0 || offset + size > static_cast<std::int64_t>(length)) {
      return std::nullopt;
    }
    Member m{file->substr(at + 8, end - at - 8),
             file->substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size))};
    at = end + 1;
    if (size >= hoardex::big::kPackedProbeSize && hoardex::PackedSize(bytes + offset) > 0) {
      const hoardex::CodecBuffer unpacked = hoardex::UnpackBytes({bytes + offset, static_cast<std::size_t>(size)});
      m.data = unpacked ? std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(unpacked.data()),
                                                     static_cast<std::size_t>(unpacked.size()))
                        : std::nullopt;
    }
    out.push_back(std::move(m));
  }
  return out;
}

Members Sorted(Members m) {
  std::sort(m.begin(), m.end());
  return m;
}

Members MustOpen(const char* path, const char* what) {
  std::optional<Members> m = Contents(path);
  if (!m) Fail(what);
  return *m;
}

// On a full disk a change that reported a failure may have stopped
// anywhere: the archive must still be readable, and is what it is.
bool Settled(Members& members, bool full, int errorsBefore) {
  if (!full || errorsThisInput == errorsBefore) return false;
  if (Verbose() && !Contents(kBig)) {
    const std::string bytes = memory::ReadFile(kBig).value_or("");
    std::fprintf(stderr, "%s:", kBig);
    for (unsigned char c : bytes) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    Opened o;
    std::fprintf(stderr, "the engine %s it\n", static_cast<bool>(o.archive.Open(kBig, Coffer::Access::Read)) ? "opens" : "refuses");
  }
  members = MustOpen(kBig, "archive unreadable after a failure on a full disk");
  return true;
}

// What exporting name gives: the first entry of that name without regard
// to case.
std::string Slashed(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// slashed: each member's name as /x reads it (see Slashed).
const Member* Lookup(const Members& members, const std::string& name, bool slashed = false) {
  for (const Member& m : members) {
    if (m.name.size() != name.size()) continue;
    const std::string own = slashed ? Slashed(m.name) : m.name;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const auto a = static_cast<unsigned char>(own[i]), b = static_cast<unsigned char>(name[i]);
      same = (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    if (same) return &m;
  }
  return nullptr;
}

const Member& Must(const Members& members, const std::string& name) {
  const Member* m = Lookup(members, name);
  if (m == nullptr) Fail("a member is missing");
  return *m;
}

// A name a list-file line can carry in quotes.
bool Listable(const std::string& name) {
  return !name.empty() && name.size() <= 259 && name.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

// The run's own files, which the disk's limit does not hold back.
void Write(const char* path, const std::string& bytes) {
  const std::int64_t limit = memory::SetCapacity(-1);
  if (!memory::WriteFile(path, bytes)) Fail("cannot write a file of the run");
  memory::SetCapacity(limit);
}

// /t, then /l, /e, /x and /el on the archive as it is. Returns its members,
// or nothing when it does not open.
std::optional<Members> ReadCommands(const std::string& input) {
  bool inspected = false;
  {
    Opened o;
    inspected = static_cast<bool>(o.archive.Open(kBig, Coffer::Access::Inspect));
    if (inspected) {
      Coffer::VerifyTally tally;
      o.archive.Verify(tally);
      Require(tally.members == o.archive.EntryCount() && tally.damaged <= tally.members, "test tally");
    }
  }
  Opened o;
  if (!o.archive.Open(kBig, Coffer::Access::Read)) {
    Require(!inspected && !o.archive.IsOpen() && o.archive.EntryCount() == 0, "open refused half-way");
    return std::nullopt;
  }
  Require(inspected, "/t refused what /l opens");
  const Members before = Read(o.archive);
  ExportAll(o.archive, before);

  // /x: every member that is reached by its name and not refused lands in
  // its file.
  Coffer::ExtractTally tally;
  const bool extracted = static_cast<bool>(o.archive.Extract("/w/x", {}, tally));
  Require(tally.extracted + tally.failed + tally.skipped == static_cast<std::int64_t>(before.size()), "extract tally");
  if (extracted) {
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (hoardex::SplitMemberName(before[i].name, parts) != hoardex::NameRefusal::None) continue;
      // /x reads '/' in a stored name as '\\': the first of the names that
      // are then the same is the one extracted.
      if (Lookup(before, Slashed(before[i].name), true) != &before[i]) continue;
      std::string path = "/w/x";
      for (std::string_view part : parts) path.append("/").append(part);
      Require(before[i].data && memory::ReadFile(path) == before[i].data, "extracted file differs");
    }
  }

  // /el: the first members, by name, each to its own file.
  std::string list;
  std::vector<std::string> names;
  for (const Member& m : before) {
    if (names.size() == 4) break;
    if (!Listable(m.name)) continue;
    list += "\"" + m.name + "\" /w/el" + std::to_string(names.size()) + (input.size() % 2 ? "\n" : "\r\n");
    names.push_back(m.name);
  }
  if (!names.empty()) {
    Write(kList, list);
    Require(RunList(o.archive, kList, hoardex::kListExport), "list file");
    for (std::size_t k = 0; k < names.size(); ++k) {
      const Member* m = Lookup(before, names[k]);
      if (m->data) Require(memory::ReadFile("/w/el" + std::to_string(k)) == m->data, "list export differs");
    }
  }
  return before;
}

// Imports source under the first entry's name and under a new one.
void ImportCommands(Members& members, const std::string& imported, Packing packing, bool full) {
  bool replacedFirst = false, addedOne = false, failed = false;
  const std::string first = members.empty() ? std::string() : members[0].name;
  const int errors = errorsThisInput;
  {
    Opened o;
    if (!o.archive.Open(kBig, Coffer::Access::Change)) {
      Require(full, "a change cannot open what a read opens");
      return;
    }
    Require(!o.archive.IsReadOnly(), "read only");
    if (!first.empty()) {
      replacedFirst = o.archive.Import(first.c_str(), kSource, packing);
      failed |= !replacedFirst;
    }
    if (o.archive.GetEntry(kAdded) < 0) {
      addedOne = o.archive.Import(kAdded, kSource, packing);
      failed |= !addedOne;
    }
    Require(!failed || full, "import failed");
  }
  if (Settled(members, full, errors)) return;
  const Members after = MustOpen(kBig, "archive does not open after an import");
  Require(after.size() == members.size() + (addedOne ? 1 : 0), "entry count after import");
  for (std::size_t i = 0; i < after.size(); ++i) {
    if ((i == 0 && replacedFirst) || i == members.size()) {
      Require(after[i].data == imported, "imported entry differs");
      if (i == members.size()) Require(after[i].name == kAdded, "added name");
    } else if (members[i].data) {
      Require(after[i] == members[i], "untouched entry changed by import");
    }
  }
  members = after;
}

// /il: the source under the first name and under a new one, as lines of a
// list file.
void ImportListCommand(Members& members, const std::string& imported, const char* flag, bool full) {
  std::vector<std::string> names;
  if (!members.empty() && Listable(members[0].name)) names.push_back(members[0].name);
  names.push_back("fuzz\\listed");
  std::string list = "\n";  // an empty line is skipped
  for (const std::string& name : names) list += "\"" + name + "\" " + kSource + flag + "\n";
  list += "only-one-field\n";
  Write(kList, list);
  const int errors = errorsThisInput;
  {
    Opened o;
    if (!o.archive.Open(kBig, Coffer::Access::Change)) {
      Require(full, "a change cannot open what a read opens");
      return;
    }
    Require(RunList(o.archive, kList, hoardex::kListImport), "list file");
    Require(o.tally.errors == 0 || full, "list import failed");
  }
  if (Settled(members, full, errors)) return;
  const Members after = MustOpen(kBig, "archive does not open after a list import");
  if (full) {
    members = after;
    return;
  }
  for (const std::string& name : names) Require(Must(after, name).data == imported, "list import differs");
  Require(after.size() == members.size() + (Lookup(members, "fuzz\\listed") ? 0 : 1), "entry count after list");
  members = after;
}

// /d of one name or a pattern, then /rn of the first member.
void ChangeCommands(Members& members, bool byPattern, bool full) {
  const std::string wanted = byPattern ? "FUZZ\\*" : members.empty() ? std::string() : members[members.size() / 2].name;
  if (wanted.empty()) return;
  std::vector<std::string> deleted;
  bool ok = false;
  int errors = errorsThisInput;
  {
    Opened o;
    if (!o.archive.Open(kBig, Coffer::Access::Change)) return Require(full, "change open");
    ok = static_cast<bool>(o.archive.Delete({wanted}, [&](const char* name) { deleted.emplace_back(name); }));
  }
  if (Settled(members, full, errors)) return;
  Members after = MustOpen(kBig, "archive does not open after a delete");
  if (ok) {
    Require(after.size() + deleted.size() == members.size(), "entry count after delete");
    for (const Member& m : after) {
      Require(std::find(members.begin(), members.end(), m) != members.end(), "delete changed a member");
    }
  } else {
    Require(full && after == members, "a failed delete changed the archive");
  }
  members = after;
  if (members.empty()) return;

  const std::string newName = "renamed\\" + members[0].name.substr(0, 200);
  // A new name's '/' is a folder separator, stored as '\\'.
  std::string stored = newName;
  std::replace(stored.begin(), stored.end(), '/', '\\');
  errors = errorsThisInput;
  {
    Opened o;
    if (!o.archive.Open(kBig, Coffer::Access::Change)) return Require(full, "change open");
    ok = static_cast<bool>(o.archive.Rename(members[0].name.c_str(), newName.c_str()));
  }
  if (ok && Settled(members, full, errors)) return;
  after = MustOpen(kBig, "archive does not open after a rename");
  if (ok) {
    Require(after.size() == members.size(), "entry count after rename");
    Require(Must(after, stored).data == members[0].data, "renamed data");
  } else {
    // A name that is another member's path, with '/' read as a backslash, is taken.
    Require((full || Lookup(members, stored, true) != nullptr || members[0].name.empty()) && after == members,
            "a failed rename changed the archive");
  }
  members = after;
}

// /r: the same members, sorted and packed together.
void RebuildCommand(Members& members, bool full) {
  const int errors = errorsThisInput;
  {
    Opened o;
    if (!o.archive.Open(kBig, Coffer::Access::Change)) return Require(full, "change open");
    Require(o.archive.Rebuild() || full, "rebuild failed");
  }
  if (Settled(members, full, errors)) return;
  const Members after = MustOpen(kBig, "archive does not open after a rebuild");
  Require(Sorted(after) == Sorted(members), "rebuild changed the members");
  members = after;
}

// The folder /a adds: two files below it, one in a subfolder.
std::vector<std::pair<std::string, std::string>> MakeFolder(const std::string& imported) {
  std::vector<std::pair<std::string, std::string>> files = {{"sub\\b.bin", imported}, {"a.txt", imported.substr(1)}};
  for (const auto& [name, bytes] : files) {
    std::string path = "/w/add/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    Write(path.c_str(), bytes);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// /a into the archive, then /n and /a into a new one, which must be what /n,
// /il and /r give.
void AddCommands(Members& members, const std::string& imported, Packing packing, const char* flag, bool full) {
  const auto files = MakeFolder(imported);
  const auto add = [&](const char* path, bool create) {
    Opened o;
    const bool opened = static_cast<bool>(create ? o.archive.Create(path) : o.archive.Open(path, Coffer::Access::Change));
    if (!opened) return Require(full, "add open");
    const hoardex::AddOptions options{"fuzz\\", packing, 1};
    Require(o.archive.AddFolder("/w/add", options, [](const Coffer::AddedFile&) {}) || full, "add folder failed");
  };
  const int errors = errorsThisInput;
  add(kBig, false);
  if (Settled(members, full, errors)) return;
  const Members after = MustOpen(kBig, "archive does not open after /a");
  if (!full) {
    for (const auto& [name, bytes] : files) Require(Must(after, "fuzz\\" + name).data == bytes, "added differs");
  }
  members = after;

  add("/w/new.big", true);
  if (full) return;
  std::string list;
  for (const auto& [name, bytes] : files) {
    std::string path = "/w/add/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    list += "\"fuzz\\" + name + "\" " + path + flag + "\n";
  }
  Write(kList, list);
  // Three runs, as the tool makes them: a rebuild leaves its first block at
  // the padded directory end, which a later rewrite in the same run moves.
  {
    Opened o;
    Require(static_cast<bool>(o.archive.Create("/w/ref.big")), "create");
  }
  {
    // /il refuses to pack an empty file, which /a stores as it is.
    Opened o;
    Require(o.archive.Open("/w/ref.big") && RunList(o.archive, kList, hoardex::kListImport), "/il");
    if (o.tally.errors > 0) return;
  }
  {
    Opened o;
    Require(o.archive.Open("/w/ref.big") && o.archive.Rebuild(), "/r");
  }
  if (memory::ReadFile("/w/new.big") != memory::ReadFile("/w/ref.big")) {
    if (Verbose()) {
      for (const char* path : {"/w/new.big", "/w/ref.big"}) {
        const std::string bytes = memory::ReadFile(path).value_or("(none)");
        std::fprintf(stderr, "%s:", path);
        for (unsigned char c : bytes) std::fprintf(stderr, " %02x", c);
        std::fprintf(stderr, "\n");
      }
    }
    Fail("/a into a new archive is not /il + /r");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  if (!memory::Reset()) Fail("a file was left open");
  errorsThisInput = 0;
  memory::MakeFolder("/w");
  memory::Record(Verbose());

  std::string file(reinterpret_cast<const char*>(data), size);
  if ((mode & 1) != 0) {
    if (hoardex::CodecBuffer packed = hoardex::PackBytes({data, size})) {
      file.assign(reinterpret_cast<const char*>(packed.data()), static_cast<std::size_t>(packed.size()));
    }
  }
  Write(kBig, file);

  // Imported data: a slice of the input that neither is empty nor looks
  // packed, so packing it cannot be refused. One byte is a case of its own:
  // packed, it would make a block too short to be read as packed.
  const std::size_t want = 1 + static_cast<std::size_t>((mode >> 2) & 3) * 97;
  std::string imported = "#";
  for (std::size_t i = 0; imported.size() < want; ++i) {
    imported.push_back(size > 0 ? static_cast<char>(data[(i * 7) % size]) : 'x');
  }
  Write(kSource, imported);
  const bool pack = (mode & 2) != 0;
  const bool strong = pack && (mode & 16) != 0;
  const Packing packing = !pack ? Packing::None : strong ? Packing::Strong : Packing::Greedy;
  const char* const flag = !pack ? "" : strong ? " /c9" : " /c";
  const bool full = (mode & 64) != 0;
  std::optional<Members> members = ReadCommands(file);
  // The changes get room for a few hundred bytes more than the files hold.
  if (full) memory::SetCapacity(memory::Used() + 64 + static_cast<std::int64_t>(size % 512));
  if (members) {
    ImportCommands(*members, imported, packing, full);
    ImportListCommand(*members, imported, flag, full);
    ChangeCommands(*members, (mode & 32) != 0, full);
    RebuildCommand(*members, full);
    AddCommands(*members, imported, packing, flag, full);
  } else {
    // What does not open is left as it was.
    Require(memory::ReadFile(kBig) == file, "a refused archive was changed");
  }
  if (members) {
    // The last command's archive, opened by the engine.
    Opened o;
    Require(o.archive.Open(kBig, Coffer::Access::Read) || full, "archive does not open after the last command");
  }
  if (memory::OpenCount() != 0) Fail("a file was left open");
  if (!full) {
    for (const std::string& path : memory::ListTree("/w")) {
      if (path.rfind("/w/~", 0) == 0) {
        std::fprintf(stderr, "archive_fuzz: %s\n", path.c_str());
        Fail("a working file was left behind");
      }
    }
  }
  return 0;
}
