// The archive operations in their plainest form, on bytes in memory: linear
// lookups, the gap search over all pairs, a full directory rewrite, the
// selection sort. Test-only: the engine must give the same bytes.
#ifndef TESTS_ENGINE_REFERENCE_ARCHIVE_H
#define TESTS_ENGINE_REFERENCE_ARCHIVE_H

#include <cstdint>
#include <string>
#include <vector>

namespace hoardex::reference {

struct Entry {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::string name;
  std::int64_t dirPos = 0;
};

class Archive {
 public:
  // Reads a well-formed image.
  explicit Archive(std::string image);

  // Import without packing: replace the first entry of that name (ASCII
  // case folded) or append a new one; then the rewrite closing makes.
  void Import(const std::string& name, const std::string& data);
  // The rewrite that closing a changed archive performs (none after an
  // import, which leaves nothing to do).
  void Close();
  void Rebuild();

  const std::string& Bytes() const { return bytes_; }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void WriteEntryData(std::size_t index, const std::string& data);
  void UpdateHeader();
  std::int64_t DirectorySize() const;
  void WriteAt(std::int64_t position, const std::string& data);

  std::string bytes_;
  std::vector<Entry> entries_;
  std::int64_t fileSize_ = 0;
  bool dirty_ = false;
};

}  // namespace hoardex::reference

#endif
