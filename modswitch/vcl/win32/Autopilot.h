#pragma once
// Test hook of the Win32 backend, built only into the test program modswitch_autopilot.exe (Autopilot.cpp); the
// shipped modswitch.exe links NoAutopilot.cpp, where every call does nothing. In the test program, with
// MODSWITCH_AUTOPILOT set to button captions separated by commas (for example "Install,Reset"), the program
// presses those buttons in turn once its form is first activated, accepts every message box, logs what it sees
// to the file named by MODSWITCH_AUTOPILOT_LOG and closes its window. Without the variable every call does
// nothing.
#include <windows.h>

namespace vcl::autopilot {

void Start();
void Stop();
void FormActivated(HWND form);
bool HandleMessage(HWND form, UINT message, WPARAM wParam, LPARAM lParam);
void BeforeMessageBox();
void AfterMessageBox();

}  // namespace vcl::autopilot
