// /lv and /lt: the listings with the unpacked sizes, one for people (a
// table with the ratio and a total) and one for programs (tab-separated).
#include <cstdio>
#include <string>

#include "hoardex/main/commands.h"
#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"

namespace hoardex {

namespace {

// Members a page, their packed flags read together.
constexpr std::int32_t kPage = 4096;

template <typename Print>
void EveryMember(Coffer& archive, Print print) {
  for (std::int32_t first = 0; first < archive.EntryCount(); first += kPage) {
    for (const Member& member : archive.Members(first, kPage)) print(member);
  }
}

}  // namespace

std::string TableName(const std::string& name) {
  // Every byte as it is but those that would break a line or a field, and
  // the escape itself, so that a program reads any name back exactly.
  std::string field;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      field += escaped;
    } else {
      field += c;
    }
  }
  return field;
}

Result LongListCommand(Coffer& archive, const Invocation&) {
  ConsolePrintf("%s", text::kLongHeader);
  EveryMember(archive, [](const Member& member) {
    ConsolePrintf(text::kLongLine, static_cast<long long>(member.Length()), static_cast<long long>(member.size),
                  SavedPercent(member.Length(), member.size), member.name.c_str());
  });
  const ListingTotals totals = archive.Totals();
  ConsolePrintf("%s", text::kLongRule);
  ConsolePrintf(text::kLongTotal, static_cast<long long>(totals.size), static_cast<long long>(totals.stored),
                SavedPercent(totals.size, totals.stored), static_cast<long long>(totals.members));
  return Result::Succeeded;
}

Result TableListCommand(Coffer& archive, const Invocation&) {
  EveryMember(archive, [](const Member& member) {
    ConsolePrintf(text::kTableLine, TableName(member.name).c_str(), static_cast<long long>(member.Length()),
                  static_cast<long long>(member.size), member.IsPacked() ? 1 : 0,
                  static_cast<long long>(static_cast<std::uint32_t>(member.offset)));
  });
  return Result::Succeeded;
}

}  // namespace hoardex
