// Extract: members into files below a folder, and never anywhere else.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hoardex/archive/format/member_path.h"
#include "hoardex/archive/format/name_order.h"
#include "hoardex/archive/io/member_reader.h"
#include "hoardex/archive/io/replacement.h"
#include "hoardex/archive/operations/operations.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

using platform::File;
using platform::Folder;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The folders below the target met so far, by their parts joined with
// backslashes, each held open while the limit of open files allows (all of
// them, as a rule) and opened again when needed. Each knows whether it is
// new: everything in a folder this run made was put there by this run, so
// nothing can be in a member's way there and the check for it is saved.
class FolderTree {
 public:
  struct Node {
    Folder folder;
    bool fresh;
  };
  enum class Failure { None, InTheWay, CannotCreate };

  FolderTree(Folder root, bool fresh)
      // Room for the archive, its lock, the file being written and the
      // console besides.
      : root_{std::move(root), fresh}, capacity_(std::max<std::size_t>(platform::RaiseOpenFileLimit(), 64) - 32) {}

  // The folder of the first count parts, made as needed; null after a
  // failure, with failedAt the number of parts that lead to the one that
  // failed and why the system refused.
  const Node* Find(const std::vector<std::string_view>& parts, std::size_t count, std::size_t& failedAt,
                   Failure& failure, std::string& why) {
    if (count == 0) return &root_;
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) key += '\\';
      key += parts[i];
    }
    const auto known = folders_.find(key);
    if (known != folders_.end() && known->second.folder) return &known->second;
    const Node* parent = Find(parts, count - 1, failedAt, failure, why);
    if (parent == nullptr) return nullptr;
    const std::string name(parts[count - 1]);
    bool created = false;
    Folder child = parent->folder.Child(name.c_str(), created);
    if (!child) {
      why = platform::LastErrorText();
      failedAt = count;
      failure = parent->folder.KindOf(name.c_str()) == Folder::Kind::Missing ? Failure::CannotCreate
                                                                             : Failure::InTheWay;
      return nullptr;
    }
    // A folder opened again keeps what it was when first met.
    const bool fresh = known != folders_.end() ? known->second.fresh : created || parent->fresh;
    if (++open_ > capacity_) {
      // Closes the parent too; it is not used again.
      for (auto& [path, node] : folders_) node.folder = Folder();
      open_ = 1;
    }
    Node& node = folders_[std::move(key)];
    node = Node{std::move(child), fresh};
    return &node;
  }

 private:
  Node root_;
  std::size_t capacity_;
  std::size_t open_ = 0;
  std::unordered_map<std::string, Node> folders_;
};

// The path a user sees for the first count parts below folder.
std::string Shown(const char* folder, const std::vector<std::string_view>& parts, std::size_t count) {
  std::string path = folder;
  for (std::size_t i = 0; i < count; ++i) {
    if (!path.empty() && path.back() != '/' && path.back() != kSeparator) path += kSeparator;
    path += parts[i];
  }
  return path;
}

}  // namespace

namespace {

// The members at indexes, in that order, each at its name less below.
Outcome ExtractOrThrow(Session& s, const char* folder, const std::vector<std::size_t>& indexes, const char* below,
                       bool succeeded, ExtractTally& tally) {
  EntryTable& entries = s.directory.entries;
  MsgNode& messages = s.messages;
  const char* archiveName = s.archive.Named();
  const std::size_t belowLength = std::strlen(below);

  // The reader wants its indexes narrow, as the directory stores them.
  const std::vector<std::uint32_t> narrow(indexes.begin(), indexes.end());
  if (!s.directory.KnowPacking(s.archive.file, narrow)) return s.IoFailure(true, archiveName);
  const auto members = static_cast<std::int64_t>(indexes.size());
  std::int64_t bytes = 0;
  for (const std::size_t i : indexes) bytes += entries[i].unpackedSize > 0 ? entries[i].unpackedSize : entries[i].size;
  if (members == 0) return succeeded;

  bool fresh = false;
  Folder root = Folder::OpenOrCreate(folder, fresh);
  if (!root) {
    messages.Post(MSG_ERROR, text::kCantCreateFolder, folder, platform::LastErrorText().c_str());
    tally.failed += members;
    return false;
  }
  // The sizes come from the directory and the packed blocks' headers, so a
  // small archive that unpacks to far more than the disk holds writes nothing.
  if (!FitsFreeSpace(s, {{folder, bytes}})) {
    tally.failed += members;
    return false;
  }
  FolderTree tree(std::move(root), fresh);
  FirstOfPath firsts(entries);
  MemberReader reader(s.archive.file, s.archive.length);
  std::vector<std::string_view> parts;
  std::vector<std::string> spelled;
  Progress& progress = s.Report();
  bool cancelled = false;
  progress.Begin(members, bytes);
  std::int64_t done = 0, written = 0;

  for (const std::uint32_t i : indexes) {
    const DirEntry& entry = entries[i];
    if (s.CancelRequested()) {
      cancelled = true;
      break;
    }
    const bool ok = [&] {
      const bool isBelow = belowLength > 0 && std::strlen(entry.name) > belowLength &&
                           std::equal(below, below + belowLength, entry.name, [](char a, char b) {
                             return FoldAscii(static_cast<unsigned char>(a)) == FoldAscii(static_cast<unsigned char>(b));
                           });
      const NameRefusal refusal = SplitMemberName(entry.name + (isBelow ? belowLength : 0), parts);
      if (refusal != NameRefusal::None) {
        messages.Post(MSG_ERROR, text::kRefusedName, entry.name, RefusalText(refusal));
        return false;
      }
      // Each part becomes a file name as the system's code page spells it.
      spelled.resize(parts.size());
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!platform::FileNameOfMember(parts[k], spelled[k])) {
          messages.Post(MSG_ERROR, text::kMemberOutsideCodePage, entry.name);
          return false;
        }
        parts[k] = spelled[k];
      }
      // What a lookup by this name gives is extracted; the others would land
      // on the same file wherever case does not count, and so would a name
      // a slash apart.
      if (const std::size_t first = firsts.Of(i); first != i) {
        const char* firstName = entries[first].name;
        messages.Post(MSG_WARNING, NamesEqualIgnoringCase(firstName, entry.name) ? text::kSameNameSkipped
                                                                                 : text::kSamePathSkipped,
                      entry.name, firstName);
        ++tally.skipped;
        return true;
      }
      std::size_t failedAt = 0;
      FolderTree::Failure failure = FolderTree::Failure::None;
      std::string why;
      const FolderTree::Node* node = tree.Find(parts, parts.size() - 1, failedAt, failure, why);
      if (node == nullptr) {
        const std::string path = Shown(folder, parts, failedAt);
        if (failure == FolderTree::Failure::InTheWay) {
          messages.Post(MSG_ERROR, text::kNotAFolder, entry.name, path.c_str());
        } else {
          messages.Post(MSG_ERROR, text::kCantCreateFolder, path.c_str(), why.c_str());
        }
        return false;
      }
      const Folder& at = node->folder;
      const std::string leaf(parts.back());
      const std::string shown = Shown(folder, parts, parts.size());
      // A folder is no file to replace, and a write-protected file stays
      // protected, as for an export.
      if (!node->fresh) {
        // Nor is the archive being read, under any of its names: the file
        // the user named or, for a packed one, its working file.
        if (at.Names(leaf.c_str(), s.archive.file) || at.Names(leaf.c_str(), s.archive.lock)) {
          messages.Post(MSG_ERROR, text::kExtractOntoArchive, entry.name, shown.c_str());
          return false;
        }
        const Folder::Kind kind = at.KindOf(leaf.c_str());
        if (kind == Folder::Kind::Folder || (kind == Folder::Kind::File && !at.IsWritable(leaf.c_str()))) {
          messages.Post(MSG_ERROR, text::kCantOpenForWriting, shown.c_str());
          return false;
        }
      }
      // Written beside the file it replaces, which stays as it was until the
      // member is complete.
      std::optional<Replacement> staged = Replacement::Begin(at, leaf, node->fresh);
      if (!staged) {
        const std::string why = platform::LastErrorText();
        messages.Post(MSG_ERROR, text::kCantOpenForWriting, shown.c_str());
        messages.Post(MSG_INFO, text::kSystemSaid, shown.c_str(), why.c_str());
        return false;
      }

      std::int64_t position = 0;
      SinkOf sink([&](const std::uint8_t* data, std::size_t count) {
        const bool ok = staged->File().WriteAt(position, data, count);
        position += static_cast<std::int64_t>(count);
        cancelled = ok && s.CancelRequested();
        return ok && !cancelled;
      });
      const MemberRead read = reader.Read(entry, sink);
      if (read == MemberRead::ReadFailed) {
        messages.Post(MSG_ERROR, text::kUnreadableMember, entry.name, archiveName);
        return false;
      }
      if (read == MemberRead::Damaged) {
        messages.Post(MSG_ERROR, text::kCantUnpack, entry.name);
        return false;
      }
      if (read == MemberRead::NoMemory) throw std::bad_alloc();
      if (cancelled) return true;
      const bool wrote = read == MemberRead::Done;
      if (!wrote) {
        messages.Post(MSG_ERROR, text::kWriteError, shown.c_str());
        return false;
      }
      if (!staged->Commit(false)) {
        messages.Post(MSG_ERROR, text::kCantOpenForWriting, shown.c_str());
        return false;
      }
      ++tally.extracted;
      return true;
    }();
    if (cancelled) break;
    if (!ok) {
      ++tally.failed;
      succeeded = false;
    }
    written += entry.unpackedSize > 0 ? entry.unpackedSize : entry.size;
    progress.Advance(++done, written);
  }
  progress.End();
  if (cancelled) return CancelledAfter(s, done, members, folder);
  return succeeded;
}

}  // namespace

Outcome ExtractMembers(Session& s, const char* folder, const std::vector<std::string>& patterns,
                       ExtractTally& tally) {
  try {
    // Which members: those a pattern matches, every one without patterns.
    EntryTable& entries = s.directory.entries;
    std::vector<bool> matched(patterns.size(), false);
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < entries.Size(); ++i) {
      bool chosen = patterns.empty();
      for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (MatchesPattern(entries[i].name, patterns[p].c_str())) chosen = matched[p] = true;
      }
      if (chosen) indexes.push_back(i);
    }
    bool succeeded = true;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      if (matched[p]) continue;
      s.messages.Post(MSG_ERROR, text::kNoMemberMatches, s.archive.Named(), patterns[p].c_str());
      succeeded = false;
    }
    return ExtractOrThrow(s, folder, indexes, "", succeeded, tally);
  } catch (const std::bad_alloc&) {
    // The member being written went with the unwinding; those written stay.
    s.messages.Post(MSG_ERROR, text::kNoMemoryToExtract, s.archive.path.c_str());
    return false;
  }
}

Outcome ExtractChosen(Session& s, const char* folder, const std::vector<std::size_t>& indexes, const char* below,
                      ExtractTally& tally) {
  try {
    return ExtractOrThrow(s, folder, indexes, below == nullptr ? "" : below, true, tally);
  } catch (const std::bad_alloc&) {
    // The member being written went with the unwinding; those written stay.
    s.messages.Post(MSG_ERROR, text::kNoMemoryToExtract, s.archive.path.c_str());
    return false;
  }
}

}  // namespace hoardex
