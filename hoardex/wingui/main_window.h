// The archive window on Win32: binds the common controls to the browser
// model and shows what it says. Every decision is the model's.
#ifndef HOARDEX_WINGUI_MAIN_WINDOW_H
#define HOARDEX_WINGUI_MAIN_WINDOW_H

#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hoardex/browser/browser.h"
#include "hoardex/wingui/dialogs.h"

struct IDataObject;
struct IDropTarget;

namespace hoardex::wingui {

class FileDropTarget;

// Tasks from the worker arrive as a posted message; none runs once the
// window is gone.
class WindowDispatcher final : public browser::Dispatcher {
 public:
  static constexpr UINT kRun = WM_APP + 1;
  void Attach(HWND window);
  void Post(std::function<void()> task) override;
  void RunPending();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  HWND window_ = nullptr;
};

class MainWindow final : private browser::Listener {
 public:
  // settingsPath: where the model keeps what it remembers ("" nowhere).
  MainWindow(Questions& questions, const std::string& settingsPath = browser::Settings::DefaultPath());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes and shows the window; false when it could not be made.
  bool Create(int show);
  HWND Handle() const { return window_; }
  void OpenArchive(const std::string& path);
  // Runs the window's messages until it closes; the exit code.
  int Run();

  // What the menus send for an action (WM_COMMAND).
  static int CommandId(browser::Action action);

  // For the test build, which works the window through its own paths.
  browser::Browser& Model() { return *browser_; }
  HWND MemberList() const { return members_; }
  HWND FolderTree() const { return folders_; }
  HWND Messages() const { return messages_; }
  IDropTarget* DropTarget() const;
  // What a drag of the selected members offers (nullptr: nothing to drag).
  IDataObject* DragOutData();
  // The tree item of a folder, for a drop aimed at it.
  void* TreeItemOf(int folder) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Notified(NMHDR* header);
  void Changed(unsigned changes) override;
  void BuildMenus();
  void BuildControls();
  void Layout();
  void FitColumns();
  void Trigger(browser::Action action);
  void SelectionChanged();
  void ShowState();
  void ShowProgress();
  void ShowMessages();
  void ShowRecent();
  void ShowTree();
  void ShowFolderShown();
  void ShowSortArrow();
  void ShowPreview();
  void AskAboutEdit();
  void RowsChanged();
  bool DropAllowed(const std::vector<std::string>& paths, POINT screen, int* folder, bool* onMembers);
  void Dropped(const std::vector<std::string>& paths, int folder, bool onMembers);
  void AddPaths(const std::vector<std::string>& paths, int folder);
  void StartDrag();
  void BeginRename(NMLVDISPINFOW* info);
  bool EndRename(NMLVDISPINFOW* info);
  std::string Here() const;

  Questions& questions_;
  WindowDispatcher dispatcher_;
  std::unique_ptr<browser::Browser> browser_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU recentMenu_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HFONT font_ = nullptr;
  HFONT fixedFont_ = nullptr;
  HWND toolbar_ = nullptr;
  HWND filter_ = nullptr;
  HWND folders_ = nullptr;
  HWND members_ = nullptr;
  HWND caption_ = nullptr;
  HWND previewText_ = nullptr;
  HWND picture_ = nullptr;
  HWND messages_ = nullptr;
  HWND status_ = nullptr;
  HWND progress_ = nullptr;
  HWND cancel_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  SIZE bitmapSize_{};
  bool messagesShown_ = false;
  std::size_t messageLines_ = 0;
  std::vector<void*> treeItems_;  // by folder
  int boldFolder_ = -1;
  std::wstring cell_;             // the text a list cell was last asked for
  std::vector<std::string> recent_;
  FileDropTarget* dropTarget_ = nullptr;
  std::vector<HWND> dropWindows_;
  bool syncing_ = false;
  bool asking_ = false;
  bool selectionPosted_ = false;
  int renameRow_ = -1;
};

}  // namespace hoardex::wingui

#endif
