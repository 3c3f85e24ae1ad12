// The test hook: built only into hoardex-gui_automation.exe (automation.cpp);
// the shipped hoardex-gui.exe links no_automation.cpp, which attaches
// nothing. The test build answers the window's questions itself and works
// its commands, drops and drags in turn, taking screenshots, as the script
// that runs it says.
#ifndef HOARDEX_WINGUI_AUTOMATION_H
#define HOARDEX_WINGUI_AUTOMATION_H

#include <memory>
#include <string>

#include "hoardex/wingui/dialogs.h"

namespace hoardex::wingui {

class MainWindow;

namespace automation {

class Driver {
 public:
  virtual ~Driver() = default;
  virtual Questions& Answers() = 0;
  virtual std::string SettingsPath() = 0;
  // The window shows, with the archive of the command line being opened.
  virtual void Start(MainWindow& window) = 0;
  // The window closed: the exit code.
  virtual int Finish(int code) = 0;
};

// Nothing in the shipped program.
std::unique_ptr<Driver> Attach();

}  // namespace automation
}  // namespace hoardex::wingui

#endif
