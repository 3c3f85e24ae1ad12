// Makes the inputs of the archive scale benchmarks: a compact archive of many
// members, or many small source files with a list file importing them.
//
//   make_fixture archive OUT COUNT SIZE   members in shuffled name order
//   make_fixture sources DIR COUNT SIZE   DIR/src<n>.bin and DIR/list.txt
//   make_fixture records OUT COUNT NAMELEN  nothing but a directory: COUNT
//                                           records of empty members, with
//                                           names of NAMELEN characters (0:
//                                           every name empty)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Appends the highest byte first: 0x00000102 becomes 00 00 01 02.
void PutBE(std::vector<char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// Member bytes that compress somewhat, like game data.
void Fill(std::vector<char>& data, std::mt19937& random) {
  // Of each 64 bytes, the first 16 are random and the other 48 follow i * 7 modulo 256, a pattern
  // that repeats every 256 bytes. The generator carries on between calls, so successive members
  // differ.
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = (i % 64 < 16) ? static_cast<char>(random()) : static_cast<char>(i * 7);
  }
}

int MakeArchive(const char* out, std::size_t count, std::size_t size) {
  std::mt19937 random(1);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i) {
    char name[64];
    // The set number is the index modulo 997: member 1000 becomes data\set003\member001000.bin.
    std::snprintf(name, sizeof name, "data\\set%03zu\\member%06zu.bin", i % 997, i);
    names[i] = name;
  }
  // Only the names are shuffled. Offsets still rise with the record index, so data order and name
  // order differ.
  std::shuffle(names.begin(), names.end(), random);
  // A record takes two 4-byte numbers, the name and its terminator, hence 9 + n.size(). One
  // 28-character name gives 19 + 37 = 56, and rounding up to a multiple of 16 puts the first
  // member at 64.
  std::uint64_t directory = 16 + 3;
  for (const auto& n : names) directory += 9 + n.size();
  const std::uint64_t padded = (directory + 15) / 16 * 16;
  const std::uint64_t total = padded + count * size;
  if (total > 0x7FFFFFFFu) {
    std::fprintf(stderr, "archive would exceed 2 GiB\n");
    return 1;
  }
  std::vector<char> head;
  head.insert(head.end(), {'B', 'I', 'G', 'F'});
  // The total size is stored lowest byte first, unlike the other numbers in the header and the
  // records.
  for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>(total >> shift));
  PutBE(head, static_cast<std::uint32_t>(count));
  PutBE(head, static_cast<std::uint32_t>(directory));
  for (std::size_t i = 0; i < count; ++i) {
    PutBE(head, static_cast<std::uint32_t>(padded + i * size));
    PutBE(head, static_cast<std::uint32_t>(size));
    head.insert(head.end(), names[i].begin(), names[i].end());
    head.push_back('\0');
  }
  // Zeros fill the gap after the last record up to `padded`, where the offsets written above
  // expect the first member.
  head.resize(padded, '\0');
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr) return 1;
  std::fwrite(head.data(), 1, head.size(), f);
  // One buffer is refilled for each member, so memory use does not grow with the size of the
  // archive.
  std::vector<char> data(size);
  for (std::size_t i = 0; i < count; ++i) {
    Fill(data, random);
    std::fwrite(data.data(), 1, data.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// The directory must already exist, since fopen does not create it. Each list line pairs the name
// inside the archive with the path on disk, and the binary mode keeps its \r\n as written.
int MakeSources(const std::string& dir, std::size_t count, std::size_t size) {
  std::mt19937 random(2);
  std::FILE* list = std::fopen((dir + "/list.txt").c_str(), "wb");
  if (list == nullptr) return 1;
  std::vector<char> data(size);
  for (std::size_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "src%06zu.bin", i);
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    Fill(data, random);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    std::fprintf(list, "\"new\\%s\" \"%s\"\r\n", name, path.c_str());
  }
  return std::fclose(list) == 0 ? 0 : 1;
}

int MakeRecords(const char* out, std::size_t count, std::size_t nameLength) {
  // The same layout as in MakeArchive, with equal name lengths: 10 records with empty names give
  // 19 + 90 = 109, rounded up to 112.
  std::uint64_t directory = 16 + 3 + count * (9 + nameLength);
  const std::uint64_t total = (directory + 15) / 16 * 16;
  if (total > 0x7FFFFFFFu) {
    std::fprintf(stderr, "archive would exceed 2 GiB\n");
    return 1;
  }
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr) return 1;
  std::vector<char> head = {'B', 'I', 'G', 'F'};
  for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>(total >> shift));
  PutBE(head, static_cast<std::uint32_t>(count));
  PutBE(head, static_cast<std::uint32_t>(directory));
  std::fwrite(head.data(), 1, head.size(), f);
  std::vector<char> record;
  for (std::size_t i = 0; i < count; ++i) {
    record.clear();
    // Empty members at the end of the file: valid, and nothing to read.
    PutBE(record, static_cast<std::uint32_t>(total));
    PutBE(record, 0);
    // Writes the index in base 26, lowest digit first: 27 with three characters becomes "bba".
    // Names repeat once the count exceeds 26 to the power of nameLength.
    for (std::size_t k = 0, n = i; k < nameLength; ++k, n /= 26) record.push_back(static_cast<char>('a' + n % 26));
    record.push_back('\0');
    std::fwrite(record.data(), 1, record.size(), f);
  }
  // The header and records take directory - 3 bytes, so the 3 is added back to reach `total`: for
  // 109 and 112, 106 bytes are followed by 6 zeros.
  const std::vector<char> padding(total - directory + 3, '\0');
  std::fwrite(padding.data(), 1, padding.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_fixture archive|sources|records PATH COUNT SIZE\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[3], nullptr, 10);
  // For `records` this argument is the name length, not a member size.
  const std::size_t size = std::strtoull(argv[4], nullptr, 10);
  if (std::strcmp(argv[1], "archive") == 0) return MakeArchive(argv[2], count, size);
  if (std::strcmp(argv[1], "sources") == 0) return MakeSources(argv[2], count, size);
  if (std::strcmp(argv[1], "records") == 0) return MakeRecords(argv[2], count, size);
  return 2;
}
