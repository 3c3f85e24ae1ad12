#include "hoardex/archive/coffer.h"
namespace hoardex {
bool Coffer::Import(const char*, const char*, bool) { return false; }
bool Coffer::WriteEntryData(std::int32_t, const std::uint8_t*, std::int32_t) { return false; }
}
