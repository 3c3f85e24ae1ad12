/*
 * Tells what kind of file a block of first bytes comes from. An empty file is settled by its
 * length alone; otherwise a fixed table of signatures is tried from top to bottom, each at its own
 * offset, and the first match gives the phrase.
 */
#include "hoardex/archive/format/file_kind.h"

#include <cstring>

#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

bool HasAt(const std::uint8_t* head, std::size_t count, std::size_t at, const char* magic, std::size_t size) {
  // The bound comes first so that memcmp stays inside head: "ustar" needs 257 + 5 = 262 bytes.
  return at + size <= count && std::memcmp(head + at, magic, size) == 0;
}

}  // namespace

const char* KindOfFile(const std::uint8_t* head, std::size_t count, std::int64_t length) {
  if (length == 0) return text::kIsEmpty;
  struct Kind {
    std::size_t at;
    const char* magic;
    std::size_t size;
    const char* phrase;
  };
  static const Kind kKinds[] = {
      {0, "IWAD", 4, text::kLooksLikeWad},
      {0, "PWAD", 4, text::kLooksLikeWad},
      {0, "PK\x03\x04", 4, text::kLooksLikeZip},
      {0, "PK\x05\x06", 4, text::kLooksLikeZip},  // an empty zip archive
      {0, "PK\x07\x08", 4, text::kLooksLikeZip},  // one split into parts
      {257, "ustar", 5, text::kLooksLikeTar},
      {0, "\x1F\x8B", 2, text::kLooksLikeGzip},
      {0, "7z\xBC\xAF\x27\x1C", 6, text::kLooksLike7z},
  };
  for (const Kind& kind : kKinds) {
    if (HasAt(head, count, kind.at, kind.magic, kind.size)) return kind.phrase;
  }
  return nullptr;
}

}  // namespace hoardex
