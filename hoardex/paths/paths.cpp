// Placeholder until path templates land.
#include "hoardex/paths/paths.h"
namespace hoardex {
bool ExpandPathTemplate(const char*, const char*, char*, PathStyle) { return false; }
bool MakeTempFileName(char*, const char*) { return false; }
bool MakeWorkingName(char*, PathStyle) { return false; }
}  // namespace hoardex
