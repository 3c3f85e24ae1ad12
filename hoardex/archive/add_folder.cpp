// Adding a folder: every regular file below it becomes a member, in one
// batch with one directory rewrite.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hoardex/archive/coffer.h"
#include "hoardex/archive/name_order.h"
#include "hoardex/archive/source_pipeline.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

struct FolderFile {
  std::string name;    // below the folder, parts joined by '\'
  std::string source;  // the path to read
  std::int64_t size;
};

// Every regular file below folder. What cannot be stored is said and left
// out; false when a folder could not be read.
bool Walk(const std::string& folder, MsgNode& messages, std::vector<FolderFile>& files) {
  struct Pending {
    std::string path, name;
  };
  std::vector<Pending> folders{{folder, ""}};
  bool ok = true;
  std::vector<platform::FolderEntry> found;
  while (!folders.empty()) {
    const Pending here = std::move(folders.back());
    folders.pop_back();
    if (!platform::ListFolder(here.path.c_str(), found)) {
      messages.Post(MSG_ERROR, text::kCantReadFolder, here.path.c_str());
      ok = false;
      continue;
    }
    for (const platform::FolderEntry& entry : found) {
      const std::string path = here.path + platform::kPathSeparator + entry.name;
      const std::string name = here.name.empty() ? entry.name : here.name + '\\' + entry.name;
      if (entry.name.find('\\') != std::string::npos) {
        // The separator of names inside archives cannot be part of a name.
        messages.Post(MSG_WARNING, text::kSkippedBackslash, path.c_str());
      } else if (entry.kind == platform::FolderEntry::Kind::Link) {
        messages.Post(MSG_WARNING, text::kSkippedLink, path.c_str());
      } else if (entry.kind == platform::FolderEntry::Kind::Folder) {
        folders.push_back({path, name});
      } else if (entry.kind == platform::FolderEntry::Kind::File) {
        files.push_back({name, path, entry.size});
      } else {
        messages.Post(MSG_WARNING, text::kSkippedSpecial, path.c_str());
      }
    }
  }
  return ok;
}

}  // namespace

bool Coffer::AddFolder(const char* folder, const char* prefix, Packing packing,
                       const std::function<void(const AddedFile&)>& done) {
  if (!RequireOpen()) return false;
  if (readOnly) {
    messages.Post(MSG_ERROR, text::kReadOnly, archivePath.c_str());
    return false;
  }
  if (folder == nullptr || folder[0] == '\0') {
    messages.Post(MSG_ERROR, text::kNoName);
    return false;
  }
  if (prefix == nullptr) prefix = "";
  const bool compact = fresh && entries.Empty();

  std::vector<FolderFile> files;
  bool ok = true;
  try {
    ok = Walk(folder, messages, files);
    // A stable order, the same on every system: byte order of the names.
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    for (FolderFile& file : files) file.name = prefix + file.name;
  } catch (const std::bad_alloc&) {
    messages.Post(MSG_ERROR, text::kNoMemoryToAdd, folder);
    return false;
  }

  // New members go past where the directory will end once they are all in
  // it, so the one rewrite at the end moves none of them.
  std::int64_t directorySize = DirectorySize();
  for (const FolderFile& file : files) {
    if (entries.Find(file.name.c_str()) < 0) directorySize += big::kRecordOverhead + static_cast<std::int64_t>(file.name.size());
  }
  batch.active = true;
  batch.appendFrom = big::PadTo16(directorySize) + 1;

  std::int64_t bytes = 0, total = 0;
  for (const FolderFile& file : files) total += file.size;
  Report().Begin(static_cast<std::int64_t>(files.size()), total);
  std::vector<SourcePipeline::Job> jobs;
  // An empty file is stored as it is: there is nothing to pack, and a batch
  // of a folder should not fail for it.
  auto packingOf = [&](const FolderFile& file) { return file.size == 0 ? Packing::None : packing; };
  for (const FolderFile& file : files) jobs.push_back({file.source, packingOf(file), false});
  {
    SourcePipeline sources(std::move(jobs), DefaultThreads());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const FolderFile& file = files[i];
      // Refused before the source is read: the name does not fit the format.
      const bool allowed = CanImport(file.name.c_str(), file.source.c_str());
      PreparedSource source = sources.Take(i);
      const bool added =
          allowed && IsOpen() && CommitImport(file.name.c_str(), file.source.c_str(), packingOf(file), std::move(source));
      ok = ok && added;
      done({file.name, file.source, added});
      bytes += file.size;
      Report().Advance(static_cast<std::int64_t>(i + 1), bytes);
      if (!IsOpen()) break;  // a failed rewrite closed it; the rest cannot go in
    }
  }
  Report().End();
  batch = Batch();
  if (!IsOpen()) return false;

  if (compact) {
    // The archive was made for this folder: it gets the layout a rebuild
    // gives, which is already complete on disk once it is in place.
    if (!Rebuild()) return false;
    dirty = false;
    return ok;
  }
  // The records of the new members, with every block in their way moved.
  if (dirty && !UpdateHeader()) return false;
  return ok;
}

}  // namespace hoardex
