#include "hoardex/archive/coffer.h"
namespace hoardex {
bool Coffer::Rebuild() { return false; }
}
