#include "hoardex/archive/coffer.h"
namespace hoardex {
bool Coffer::OpenPacked(const char*, std::FILE*&, std::string&, std::int64_t&, std::uint8_t*) { return false; }
void Coffer::ClosePacked() {}
}
