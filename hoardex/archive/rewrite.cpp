#include "hoardex/archive/coffer.h"
namespace hoardex {
bool Coffer::UpdateHeader() { return false; }
std::int32_t Coffer::DirectorySize() const { return 19; }
bool Coffer::FailRewrite() { return false; }
}
