// Makes the archive of the workflow benchmarks: COUNT members of game data
// taken in turn from the lumps of the given WAD files, of varied sizes
// around TOTAL / COUNT bytes, in subfolders, listed in shuffled name order
// with their data in that order and no holes (as imports into a new archive
// leave them).
//
//   make_game_archive OUT COUNT TOTAL WAD...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint32_t LE(const std::vector<char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The non-empty lumps of a WAD: a 12-byte header ("IWAD" or "PWAD", lump
// count, directory offset) and 16-byte directory entries (offset, size, name).
bool AddLumps(const char* path, std::vector<std::string>& lumps) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (wad.size() < 12 || (std::string(wad.data(), 4) != "IWAD" && std::string(wad.data(), 4) != "PWAD")) return false;
  const std::uint32_t count = LE(wad, 4), directory = LE(wad, 8);
  for (std::uint32_t i = 0; i < count && directory + 16ull * (i + 1) <= wad.size(); ++i) {
    const std::uint32_t offset = LE(wad, directory + 16 * i), size = LE(wad, directory + 16 * i + 4);
    if (size > 0 && std::uint64_t{offset} + size <= wad.size()) lumps.emplace_back(wad.data() + offset, size);
  }
  return true;
}

void PutBE(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_game_archive OUT COUNT TOTAL WAD...\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t total = std::strtoull(argv[3], nullptr, 10);
  std::vector<std::string> lumps;
  for (int i = 4; i < argc; ++i) {
    if (!AddLumps(argv[i], lumps)) {
      std::fprintf(stderr, "%s is no WAD file\n", argv[i]);
      return 1;
    }
  }
  if (lumps.empty() || count == 0) return 1;

  std::mt19937 random(7);
  std::vector<std::string> names(count);
  const char* kinds[] = {"art\\textures", "art\\sprites", "audio\\sounds", "data\\maps", "gui\\menu"};
  for (std::size_t i = 0; i < count; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "%s\\set%03zu\\lump%06zu.bin", kinds[i % 5], (i / 5) % 200, i);
    names[i] = name;
  }
  std::shuffle(names.begin(), names.end(), random);
  // Sizes spread evenly around the mean, so the total comes out near TOTAL.
  const std::uint64_t mean = total / count;
  std::uniform_int_distribution<std::uint64_t> spread(mean / 20, 2 * mean - mean / 20);
  std::vector<std::uint32_t> sizes(count);
  for (auto& size : sizes) size = static_cast<std::uint32_t>(spread(random));

  std::uint64_t directory = 16 + 3;
  for (const auto& n : names) directory += 9 + n.size();
  const std::uint64_t padded = (directory + 15) / 16 * 16;
  std::uint64_t length = padded;
  for (const auto size : sizes) length += size;
  if (length > 0x7FFFFFFFu) {
    std::fprintf(stderr, "archive would reach 2 GiB\n");
    return 1;
  }
  std::string head = "BIGF";
  for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>(length >> shift));
  PutBE(head, static_cast<std::uint32_t>(count));
  PutBE(head, static_cast<std::uint32_t>(directory));
  std::uint64_t at = padded;
  for (std::size_t i = 0; i < count; ++i) {
    PutBE(head, static_cast<std::uint32_t>(at));
    PutBE(head, sizes[i]);
    head += names[i];
    head.push_back('\0');
    at += sizes[i];
  }
  head.resize(padded, '\0');
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(head.data(), 1, head.size(), out);
  // Member data: the lumps one after another, cut to each member's size.
  std::size_t lump = 0, within = 0;
  std::string member;
  for (std::size_t i = 0; i < count; ++i) {
    member.clear();
    while (member.size() < sizes[i]) {
      const std::string& source = lumps[lump];
      const std::size_t take = std::min<std::size_t>(sizes[i] - member.size(), source.size() - within);
      member.append(source, within, take);
      within += take;
      if (within == source.size()) {
        lump = (lump + 1) % lumps.size();
        within = 0;
      }
    }
    // A member that begins like a packed block would be read as one.
    if (member.size() >= 2 && member[0] == '\x10' && member[1] == '\xFB') member[0] = '\x11';
    std::fwrite(member.data(), 1, member.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
