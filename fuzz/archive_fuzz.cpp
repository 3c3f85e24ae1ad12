// An arbitrary file opened as an archive: list it, export every entry,
// import into it, close it, and open it again.
//
// Input: a mode byte, then the file. Mode bit 0 stores the file as a packed
// archive (packed with the encoder), so packed archives with arbitrary
// content are reached; bit 1 packs the imported data; bits 2 and 3 choose
// the imported data's length. Whatever the file, nothing may crash, every
// entry must lie inside the file, and when the archive opened, the imports
// must succeed, the closed archive must open again, and every entry that was
// not replaced must export exactly what it exported before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/codec/codec.h"

namespace {

namespace fs = std::filesystem;

// One folder per process, on a memory file system when there is one: the
// engine syncs what it replaces.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("hoardex-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Scratch(), ignored);
    });
    return d;
  }();
  return dir;
}

void Clear() {
  for (const auto& e : fs::directory_iterator(Scratch())) fs::remove_all(e.path());
}

void Write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What each entry exports to, or nothing when its export fails.
std::vector<std::optional<std::string>> ExportAll(hoardex::Coffer& archive) {
  std::vector<std::optional<std::string>> out;
  const fs::path destination = Scratch() / "out";
  const std::int32_t count = archive.EntryCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const hoardex::Member e = archive.EntryAt(i);
    if (e.offset < 1 || e.size < 0 || std::int64_t{e.offset} + e.size > archive.FileSize()) std::abort();
    if (e.name.size() > 259) std::abort();
    if (archive.Export(i, destination.c_str())) {
      out.emplace_back(Read(destination));
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  Clear();
  const fs::path big = Scratch() / "game.big";
  const fs::path source = Scratch() / "source";

  std::uint8_t* file = static_cast<std::uint8_t*>(std::malloc(size + 1));
  if (file == nullptr) return 0;
  if (size > 0) std::memcpy(file, data, size);
  std::int32_t length = static_cast<std::int32_t>(size);
  if ((mode & 1) != 0 && !hoardex::Pack(file, length)) length = static_cast<std::int32_t>(size);
  Write(big, file, static_cast<std::size_t>(length));
  std::free(file);

  // Imported data: a slice of the input that neither is empty nor looks
  // packed, so packing it cannot be refused. One byte is a case of its own:
  // packed, it would make a block too short to be read as packed.
  const std::size_t want = 1 + static_cast<std::size_t>((mode >> 2) & 3) * 97;
  std::string imported = "#";
  for (std::size_t i = 0; imported.size() < want; ++i) {
    imported.push_back(size > 0 ? static_cast<char>(data[(i * 7) % size]) : 'x');
  }
  Write(source, reinterpret_cast<const std::uint8_t*>(imported.data()), imported.size());
  const bool pack = (mode & 2) != 0;

  const char* const added = "fuzz\\new entry";
  std::vector<std::optional<std::string>> before;
  bool replacedFirst = false;
  bool addedOne = false;
  {
    hoardex::Coffer archive;
    if (!archive.Open(big.c_str())) {
      if (archive.IsOpen() || archive.EntryCount() != 0) std::abort();
      return 0;
    }
    before = ExportAll(archive);
    if (archive.IsReadOnly()) std::abort();
    // Replace the first entry, then add one whose name is not taken.
    if (!before.empty() && !archive.EntryAt(0).name.empty()) {
      const std::string name = archive.EntryAt(0).name;
      if (!archive.Import(name.c_str(), source.c_str(), pack)) std::abort();
      replacedFirst = true;
    }
    if (archive.GetEntry(added) < 0) {
      if (!archive.Import(added, source.c_str(), pack)) std::abort();
      addedOne = true;
    }
    archive.Close();
    if (archive.IsOpen()) std::abort();
  }

  hoardex::Coffer again;
  if (!again.Open(big.c_str())) std::abort();
  const auto after = ExportAll(again);
  if (after.size() != before.size() + (addedOne ? 1 : 0)) std::abort();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if ((i == 0 && replacedFirst) || i == before.size()) {
      if (!after[i] || *after[i] != imported) std::abort();
      if (i == before.size() && again.EntryAt(static_cast<std::int32_t>(i)).name != added) std::abort();
    } else if (before[i] && after[i] != before[i]) {
      // Untouched entries export what they did before.
      std::abort();
    }
  }
  return 0;
}
