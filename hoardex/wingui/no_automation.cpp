// The shipped program's side of the test hook (automation.h): nothing.
#include "hoardex/wingui/automation.h"

namespace hoardex::wingui::automation {

std::unique_ptr<Driver> Attach() { return nullptr; }

}  // namespace hoardex::wingui::automation
