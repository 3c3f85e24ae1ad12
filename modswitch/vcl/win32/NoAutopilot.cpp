// The shipped program's side of the test hook (Autopilot.h): it presses
// nothing, whatever the environment says. Only the test program
// modswitch_autopilot.exe links Autopilot.cpp instead.
#include "vcl/win32/Autopilot.h"

namespace vcl::autopilot {

void Start() {}
void Stop() {}
void FormActivated(HWND) {}
bool HandleMessage(HWND, UINT, WPARAM, LPARAM) { return false; }
void BeforeMessageBox() {}
void AfterMessageBox() {}

}  // namespace vcl::autopilot
