// Placeholder until list-file batches land.
#include "hoardex/main/listfile.h"
namespace hoardex {
bool ReadListLine(std::FILE*, std::string&) { return false; }
std::vector<std::string> SplitListFields(std::string_view) { return {}; }
bool RunListFile(Coffer&, const char*, int) { return false; }
}  // namespace hoardex
