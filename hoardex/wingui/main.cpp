// hoardex-gui.exe: the archive window. "hoardex-gui game.big" opens it on an
// archive.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include "hoardex/wingui/automation.h"
#include "hoardex/wingui/main_window.h"
#include "hoardex/wingui/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  using namespace hoardex::wingui;
  // Registering drop targets and running drags need OLE on this thread, so nothing starts without
  // it.
  if (FAILED(::OleInitialize(nullptr))) return 1;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // arguments[0] is the program itself; the archive is the first word after it.
  std::string archive = arguments != nullptr && count > 1 ? Utf8Path(arguments[1]) : std::string();
  if (arguments != nullptr) ::LocalFree(arguments);

  int code = 1;
  {
    // The block ends before OleUninitialize, so that the window gives back its drop target while
    // OLE still runs. window is declared last and so destroyed first, because it holds a reference
    // to the answers of driver or dialogs.
    DialogQuestions dialogs;
    std::unique_ptr<automation::Driver> driver = automation::Attach();
    MainWindow window(driver ? driver->Answers() : dialogs,
                      driver ? driver->SettingsPath() : hoardex::browser::Settings::DefaultPath());
    if (window.Create(show)) {
      if (!archive.empty()) window.OpenArchive(archive);
      if (driver) driver->Start(window);
      code = window.Run();
      if (driver) code = driver->Finish(code);
    }
  }
  ::OleUninitialize();
  return code;
}
