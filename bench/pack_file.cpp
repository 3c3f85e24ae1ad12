// Packs one file with either encoder and writes the block: the codec alone
// as a whole process (one read, pack, one write), for the game-data script.
//   pack_file /c|/c9 input output
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "hoardex/codec/codec.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "/c") != 0 && std::strcmp(argv[1], "/c9") != 0)) {
    std::fprintf(stderr, "usage: pack_file /c|/c9 input output\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[2], "rb");
  if (in == nullptr) return 1;
  std::fseek(in, 0, SEEK_END);
  const long size = std::ftell(in);
  std::fseek(in, 0, SEEK_SET);
  // Not zero-filled first: the read fills it.
  const std::size_t length = static_cast<std::size_t>(size > 0 ? size : 0);
  const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[length > 0 ? length : 1]);
  const bool read = std::fread(data.get(), 1, length, in) == length;
  std::fclose(in);
  if (!read) return 1;
  const std::span<const std::uint8_t> bytes(data.get(), length);
  const hoardex::CodecBuffer packed =
      std::strcmp(argv[1], "/c") == 0 ? hoardex::PackBytes(bytes) : hoardex::PackBytesStrong(bytes);
  if (!packed) return 1;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  const bool wrote = std::fwrite(packed.data(), 1, static_cast<std::size_t>(packed.size()), out) ==
                     static_cast<std::size_t>(packed.size());
  return std::fclose(out) == 0 && wrote ? 0 : 1;
}
