#pragma once
// The file routines over hoardex's platform seam, for the crash-state explorer only: linked with the file system
// in memory, every change the switcher makes is recorded there. Never part of a shipped program.
#include <string>

namespace vcl::fs {

// The folder that relative names start from (an absolute path of the platform), in place of the process's
// current directory.
void SetCurrentFolder(const std::string& folder);

}  // namespace vcl::fs
