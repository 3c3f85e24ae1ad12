/*
 * Presses the main form's buttons by a script from the environment and logs the buttons and the
 * progress bar around a press. Start reads the script, the first FormActivated posts a private
 * message, and HandleMessage runs one step per such message and posts the next, closing the form
 * once the script is used up. A message box holds up the step that opened it, so a timer running
 * between BeforeMessageBox and AfterMessageBox accepts it meanwhile.
 */
#include "vcl/win32/Autopilot.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace vcl::autopilot {
namespace {

constexpr UINT kNextStep = WM_APP + 2;

bool active = false;
bool started = false;
std::deque<std::string> steps;
std::FILE* logFile = nullptr;
HWND mainForm = nullptr;
UINT_PTR boxTimer = 0;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, n counts no terminating
  // null; the empty text is handled above because the function fails on length 0.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string TextOf(HWND hwnd) {
  wchar_t buffer[1024] = {};
  ::GetWindowTextW(hwnd, buffer, 1024);
  return Utf8(buffer);
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Log(const std::string& line) {
  if (!logFile) return;
  std::fprintf(logFile, "%s\n", line.c_str());
  // Flushed line by line, so the log still shows the last step reached if the program ends
  // abruptly.
  std::fflush(logFile);
}

// The buttons with their states and the bar's position, e.g. "Install=on Reset=off bar=0".
std::string State() {
  std::string state;
  for (HWND child = ::GetWindow(mainForm, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const std::string kind = ClassOf(child);
    if (_stricmp(kind.c_str(), "Button") == 0) {
      state += Trimmed(TextOf(child)) + (::IsWindowEnabled(child) ? "=on " : "=off ");
    } else if (_stricmp(kind.c_str(), PROGRESS_CLASSA) == 0) {
      state += "bar=" + std::to_string(::SendMessageW(child, PBM_GETPOS, 0, 0)) + " ";
    }
  }
  return Trimmed(state);
}

HWND FindButton(const std::string& caption) {
  for (HWND child = ::GetWindow(mainForm, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (_stricmp(ClassOf(child).c_str(), "Button") == 0 && Trimmed(TextOf(child)) == caption) return child;
  }
  return nullptr;
}

BOOL CALLBACK AcceptBox(HWND hwnd, LPARAM) {
  // TRUE goes on to the thread's next window and FALSE below ends the search, so one timer tick
  // answers at most one box. #32770 is the window class of system dialogs.
  if (ClassOf(hwnd) != "#32770" || !::IsWindowVisible(hwnd)) return TRUE;
  std::string text;
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Statics without text, such as an icon, are passed over; of several with text the last one
    // counts.
    if (_stricmp(ClassOf(child).c_str(), "Static") == 0 && !TextOf(child).empty()) text = TextOf(child);
  }
  Log("box caption=\"" + TextOf(hwnd) + "\" text=\"" + text + "\" while " + State());
  ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return FALSE;
}

void CALLBACK BoxTimer(HWND, UINT, UINT_PTR, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), AcceptBox, 0);
}

}  // namespace

void Start() {
  const char* script = std::getenv("MODSWITCH_AUTOPILOT");
  if (!script || !*script) return;
  active = true;
  std::string step;
  for (const char* c = script;; ++c) {
    // The closing null ends a step just as a comma does, so the last one is stored too. Empty
    // steps are dropped: "Install,,Reset" gives two. Blanks are kept.
    if (*c == ',' || *c == '\0') {
      if (!step.empty()) steps.push_back(step);
      step.clear();
      if (*c == '\0') break;
    } else {
      step += *c;
    }
  }
  const char* log = std::getenv("MODSWITCH_AUTOPILOT_LOG");
  if (log && *log) logFile = std::fopen(log, "ab");
}

void Stop() {
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
  active = false;
}

void FormActivated(HWND form) {
  if (!active) return;
  mainForm = form;
  Log("activated " + State());
  // The form can be activated again later, for instance after a box. A second message posted then
  // would start a second run through the same steps.
  if (!started) {
    started = true;
    ::PostMessageW(form, kNextStep, 0, 0);
  }
}

// True means the message was used up here. The next step is posted only after the click has
// returned, so steps do not nest even when a handler runs a message loop of its own.
bool HandleMessage(HWND form, UINT message, WPARAM, LPARAM) {
  if (!active || message != kNextStep) return false;
  if (steps.empty()) {
    Log("done " + State());
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    return true;
  }
  const std::string caption = steps.front();
  steps.pop_front();
  HWND button = FindButton(caption);
  if (!button) {
    Log("no button " + caption);
  } else if (!::IsWindowEnabled(button)) {
    Log("cannot press " + caption + " while " + State());
  } else {
    Log("press " + caption + " while " + State());
    // A click as the user makes it: the button's own notification runs the handler to its end.
    ::SendMessageW(button, BM_CLICK, 0, 0);
    Log("after " + caption + " " + State());
  }
  ::PostMessageW(form, kNextStep, 0, 0);
  return true;
}

void BeforeMessageBox() {
  // Without a window the timer gets a new id, which must be kept for KillTimer. Its ticks are
  // delivered by the box's own message loop.
  if (active) boxTimer = ::SetTimer(nullptr, 0, 200, BoxTimer);
}

void AfterMessageBox() {
  // The id is 0 when no timer was set, so this may be called when the autopilot is off.
  if (boxTimer) ::KillTimer(nullptr, boxTimer);
  boxTimer = 0;
}

}  // namespace vcl::autopilot
