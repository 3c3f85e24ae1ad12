#include "hoardex/archive/coffer.h"
namespace hoardex {
bool Coffer::Export(std::int32_t, const char*) { return false; }
bool Coffer::Export(const char*, const char*) { return false; }
}
