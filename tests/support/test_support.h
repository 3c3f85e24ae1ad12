// Helpers shared by the tests: scratch folders, whole-file I/O, a builder
// for BIG archive images, and a runner for the built programs.
#ifndef HOARDEX_TESTS_SUPPORT_TEST_SUPPORT_H
#define HOARDEX_TESTS_SUPPORT_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder below the temporary folder, removed with its contents on
// destruction. Readable by everybody, so unprivileged runs can reach it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + kSeparator + name; }

#ifdef _WIN32
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// count distinct bytes that do not pack well (so sizes stay predictable),
// the same for the same seed.
std::string Noise(std::size_t count, std::uint32_t seed);

// Builds the bytes of a BIG archive. Records keep the order of the calls;
// blocks without an explicit offset follow one another from the padded
// directory end on, in call order, with no alignment.
class BigImage {
 public:
  // An entry whose data is stored at offset (or placed automatically).
  BigImage& Add(const std::string& name, const std::string& data, std::int64_t offset = -1);
  // A record that points at offset and size without supplying data, for
  // shared blocks and malformed directories.
  BigImage& AddRecord(const std::string& name, std::int32_t offset, std::int32_t size);
  // Forces the file to at least this length (zero bytes appended).
  BigImage& MinLength(std::int64_t length);
  // Overrides header fields; by default archiveSize is the length (LE).
  BigImage& ArchiveSizeField(std::uint32_t raw) { archiveSizeRaw_ = raw; haveArchiveSize_ = true; return *this; }
  BigImage& EntryCountField(std::int32_t count) { entryCount_ = count; haveEntryCount_ = true; return *this; }
  BigImage& DirectorySizeField(std::int32_t size) { directorySize_ = size; haveDirectorySize_ = true; return *this; }
  std::string Bytes() const;
  // 16 + sum(9 + name length) + 3.
  std::int64_t DirectorySize() const;

 private:
  struct Item {
    std::string name;
    std::string data;
    std::int64_t offset;
    std::int32_t size;
    bool hasData;
  };
  std::vector<Item> items_;
  std::int64_t minLength_ = 0;
  std::uint32_t archiveSizeRaw_ = 0;
  bool haveArchiveSize_ = false;
  std::int32_t entryCount_ = 0;
  bool haveEntryCount_ = false;
  std::int32_t directorySize_ = 0;
  bool haveDirectorySize_ = false;
};

// One directory record as read back from archive bytes.
struct ParsedEntry {
  std::string name;
  std::int32_t offset;
  std::int32_t size;
};
// Parses header and records of a well-formed archive image (test oracle).
struct ParsedBig {
  std::uint32_t archiveSizeLE;
  std::int32_t entryCount;
  std::int32_t directorySize;
  std::vector<ParsedEntry> entries;
};
ParsedBig ParseBig(const std::string& bytes);
// The data of an entry of a parsed image.
std::string EntryData(const std::string& bytes, const ParsedEntry& entry);

struct RunOptions {
  std::string cwd;              // empty: the current folder
  std::string input;            // fed to standard input
  bool unprivileged = false;    // run as nobody (needs root); Posix only
  long long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; Posix only
  long long addressSpaceLimit = -1; // RLIMIT_AS in bytes; Posix only
  std::vector<std::string> env; // extra NAME=value entries
  bool utf8 = false;            // Windows: the arguments are UTF-8, passed on as the UTF-16 command line
};
struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// The banner line and the usage text, as the tool prints them.
extern const char kBanner[];
extern const char kUsage[];  // the banner included

// The built hoardex binary, or the one named by HOARDEX_TEST_BINARY.
std::string HoardexPath();
// Runs hoardex with args; standard input is empty unless options say otherwise.
RunResult Hoardex(const std::vector<std::string>& args, const RunOptions& options = {});

// What the system says of a file that is not there, and of a folder on the
// way to one, as the tool quotes it.
const std::string& NoSuchFile();
const std::string& NoSuchPath();

// "BE" bytes of a 32-bit number, for expected-bytes tables.
std::string BE32(std::int32_t value);
std::string LE32(std::int32_t value);
std::string Zeros(std::size_t count);

// A valid packed block of data made of literal runs only, so tests can make
// packed members and archives without the encoder.
std::string StoredBlock(const std::string& data);

}  // namespace testsupport

#endif
