/*
 * Runs the archive window on Win32: builds its controls and menus, shows what the browser model
 * holds, and turns commands, typing and drops into calls on the model. Control runs in a circle:
 * Message and Notified call the model, the model reports through Changed with flags for what
 * differs, and the Show methods read the model again. Tasks queued in WindowDispatcher run on the
 * window's thread after a posted message. While the code itself fills a control, syncing_ keeps
 * the resulting notifications from being taken for the user's. Questions go through questions_, so
 * a test driver can answer them.
 */
#include "hoardex/wingui/main_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "hoardex/browser/format.h"
#include "hoardex/browser/wording.h"
#include "hoardex/wingui/data_objects.h"
#include "hoardex/wingui/picture.h"
#include "hoardex/wingui/text.h"

namespace hoardex::wingui {

namespace {

using browser::Action;
using browser::Browser;
using browser::Column;

constexpr wchar_t kWindowClass[] = L"HoardexArchiveWindow";
constexpr wchar_t kPictureClass[] = L"HoardexPicture";
// Private messages to the main window. WindowDispatcher::kRun goes through the same switch in
// Message, so a new number here must differ from it as well.
constexpr UINT kSelectionChanged = WM_APP + 2;
constexpr UINT kAskAboutEdit = WM_APP + 3;
constexpr UINT kTakeDrop = WM_APP + 4;
constexpr UINT_PTR kPollTimer = 1;
// How often the window looks whether others changed the archive.
constexpr UINT kPollMilliseconds = 1000;
// Message tells commands apart by range: action 5 is command 1005, and the first recent archive is
// 2000. Each range must stay below the next base, or a command would be read as something else.
constexpr int kActionBase = 1000;
constexpr int kRecentBase = 2000;
constexpr int kCancelButton = 3000;
constexpr int kFilterBox = 3001;
constexpr int kGap = 4;
constexpr int kMessagesHeight = 130;
constexpr int kCaptionHeight = 20;


// The tab character makes the menu set the shortcut in a column of its own. A shortcut such as
// "Alt+Return" is shown as "Alt+Enter", while the accelerator keeps the model's spelling.
std::wstring MenuText(const browser::ActionInfo& info) {
  std::wstring text = Wide(info.label);
  if (*info.shortcut != '\0') {
    std::string shortcut = info.shortcut;
    if (shortcut.size() > 6 && shortcut.compare(shortcut.size() - 6, 6, "Return") == 0) {
      shortcut.replace(shortcut.size() - 6, 6, "Enter");
    }
    text += L"\t" + Wide(shortcut);
  }
  return text;
}

// Turns a key name of the model into a virtual key code: "F5" gives VK_F1 + 5 - 1, which is VK_F5.
// Letters and digits have their upper-case character as code, so a single-letter name must be
// upper case. The name must not be empty, and what follows an F in a longer name must be a number,
// since std::stoi throws otherwise.
WORD KeyOf(const std::string& key) {
  if (key == "Del") return VK_DELETE;
  if (key == "Esc") return VK_ESCAPE;
  if (key == "Return") return VK_RETURN;
  if (key.size() > 1 && key[0] == 'F') return static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
  return static_cast<WORD>(key[0]);
}

// Line ends as an edit control shows them.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a line feed without a carriage return before it gets one, so "a\nb" becomes "a\r\nb"
    // and text that already has both stays as it is.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

// Without its closing slash: "C:\games\a.big" gives "C:\games", and a bare file name gives an
// empty string.
std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A drop on its way from the drag callback to Message. It travels as a raw pointer in a posted
// message, and the kTakeDrop case takes ownership and frees it. folder is -1 when the drop was not
// on the folder tree.
struct PendingDrop {
  std::vector<std::string> paths;
  int folder;
  bool onMembers;
};

}  // namespace

// --- The window's thread ------------------------------------------------------

void WindowDispatcher::Attach(HWND window) {
  const std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
  // Tasks may have been queued before there was a window to wake. One message is enough for all of
  // them, since RunPending empties the queue.
  if (!tasks_.empty()) ::PostMessageW(window_, kRun, 0, 0);
}

// Callable from other threads: the lock covers both the queue and window_. Without a window the
// task waits for Attach.
void WindowDispatcher::Post(std::function<void()> task) {
  const std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (window_ != nullptr) ::PostMessageW(window_, kRun, 0, 0);
}

void WindowDispatcher::RunPending() {
  std::deque<std::function<void()>> tasks;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Takes the whole queue under the lock and runs it after letting go. A task can therefore call
    // Post without blocking on itself, and what it posts waits for a message of its own. A later
    // kRun message may find the queue empty, which does no harm.
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

// --- The window -------------------------------------------------------------------

MainWindow::MainWindow(Questions& questions, const std::string& settingsPath)
    : questions_(questions),
      browser_(std::make_unique<Browser>(dispatcher_, static_cast<browser::Listener&>(*this), settingsPath)) {}

MainWindow::~MainWindow() {
  // The model's worker stops before the window's parts go.
  browser_.reset();
  // After a normal close WM_NCDESTROY has already cleared window_. Otherwise this call still sends
  // WM_DESTROY, whose handler revokes the drop targets before the last reference is released
  // below.
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (fixedFont_ != nullptr) ::DeleteObject(fixedFont_);
  // Gives back the reference that the object was created with; OLE held its own for each
  // registered window.
  if (dropTarget_ != nullptr) dropTarget_->Release();
}

bool MainWindow::Create(int show) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  auto declare = [instance](const wchar_t* name, WNDPROC procedure, int background, HICON icon) {
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = procedure;
    kind.hInstance = instance;
    kind.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A window class takes a system colour as its index plus one, so that index 0 is not mistaken
    // for no brush.
    kind.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    kind.hIcon = icon;
    kind.lpszClassName = name;
    ::RegisterClassExW(&kind);
  };
  HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  declare(kWindowClass, Procedure, COLOR_BTNFACE, icon != nullptr ? icon : ::LoadIconW(nullptr, IDI_APPLICATION));
  declare(kPictureClass, PictureProcedure, COLOR_WINDOW, nullptr);

  // The last argument hands this object to Procedure. WM_CREATE runs inside this call, so the
  // controls and menus are there when it returns.
  window_ = ::CreateWindowExW(0, kWindowClass, L"hoardex", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CW_USEDEFAULT, CW_USEDEFAULT, 1000, 660, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;
  ::ShowWindow(window_, show);
  ::UpdateWindow(window_);
  return true;
}

void MainWindow::OpenArchive(const std::string& path) {
  std::wstring full(MAX_PATH, L'\0');
  const std::wstring given = Wide(path);
  // On success the result is the length without the closing zero; when the buffer is too small it
  // is the size needed with the zero. Hence the test with >=: a path of 300 characters returns 301
  // against the 260 of MAX_PATH, and the second call gets 302.
  DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(length);
  // A length of 0 means that Windows could not resolve the path, so the model gets it as it was
  // given.
  browser_->Open(length == 0 ? path : Utf8Path(full));
}

int MainWindow::Run() {
  MSG message;
  // Stops on WM_QUIT, which returns 0, and on an error, which returns -1.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Keys typed into a line of text are its own (Del, Esc, Ctrl+A ...).
    wchar_t kind[16] = {};
    ::GetClassNameW(::GetFocus(), kind, 16);
    // Covers the filter, the preview and the box that opens over a name being renamed, for all are
    // of the Edit class. Compared without case because the class name may be written either way.
    const bool typing = _wcsicmp(kind, L"Edit") == 0;
    if (!typing && ::TranslateAcceleratorW(window_, accelerators_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // For WM_QUIT this is the code given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first message that carries the object. window_ is set here and not from the result of
  // CreateWindowExW, because the WM_CREATE handler already needs it.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when no object is
  // attached yet.
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Message(message, wParam, lParam);
}

LRESULT MainWindow::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The order matters: the controls and menus must exist before Changed fills them.
      dispatcher_.Attach(window_);
      BuildControls();
      BuildMenus();
      ::SetTimer(window_, kPollTimer, kPollMilliseconds, nullptr);
      // Fills the window from the model once. Launch, edit and attention report events and not a
      // state to show, so they are left out.
      Changed(~0u & ~(browser::kLaunch | browser::kEdited | browser::kAttention));
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {520, 360};
      return 0;
    }
    case WM_TIMER:
      // browser_ is empty once the destructor has begun, while the window can still receive
      // messages.
      if (wParam == kPollTimer && browser_) browser_->Poll();
      return 0;
    case WindowDispatcher::kRun:
      dispatcher_.RunPending();
      return 0;
    case kSelectionChanged:
      // Cleared before the selection is read, so that a change arriving from here on posts a new
      // message and is not lost.
      selectionPosted_ = false;
      SelectionChanged();
      return 0;
    case kAskAboutEdit:
      AskAboutEdit();
      return 0;
    case kTakeDrop: {
      // Takes over the drop allocated by the drop callback, and frees it on either path below.
      std::unique_ptr<PendingDrop> drop(reinterpret_cast<PendingDrop*>(lParam));
      // The model decides whether the drop is an archive to open; then the first path alone is
      // used. Otherwise the paths are added to the folder they were dropped on.
      if (browser_->OpensOnDrop(drop->paths, drop->onMembers)) {
        OpenArchive(drop->paths.front());
      } else {
        AddPaths(drop->paths, drop->folder);
      }
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kCancelButton) {
        browser_->Cancel();
      } else if (id == kFilterBox) {
        // The box also reports focus and other events through the same id; EN_CHANGE alone means
        // new text. syncing_ is set while Changed writes the model's own filter into the box,
        // which must not go back to the model.
        if (HIWORD(wParam) == EN_CHANGE && !syncing_) browser_->SetFilter(WindowText(filter_));
      } else if (id >= kRecentBase && id < kRecentBase + static_cast<int>(recent_.size())) {
        // The position in the menu is the index in recent_, which ShowRecent fills together with
        // the menu.
        browser_->Open(recent_[static_cast<std::size_t>(id - kRecentBase)]);
      } else if (id >= kActionBase && id < kActionBase + static_cast<int>(browser::Actions().size())) {
        Trigger(static_cast<Action>(id - kActionBase));
      }
      return 0;
    }
    case WM_NOTIFY:
      return Notified(reinterpret_cast<NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
      // The preview reads as a page, though nobody types into it.
      if (reinterpret_cast<HWND>(lParam) == previewText_) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_CLOSE:
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::KillTimer(window_, kPollTimer);
      // WM_DESTROY reaches the parent before its children are destroyed, so the registered windows
      // are all still valid here.
      for (HWND target : dropWindows_) ::RevokeDragDrop(target);
      dropWindows_.clear();
      dispatcher_.Attach(nullptr);
      ::PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      window_ = nullptr;
      break;
    default: break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::BuildControls() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW fixed = metrics.lfMessageFont;
  // Keeps the size of the message font and changes the family and face, for the hex preview to
  // line up.
  fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  wcscpy(fixed.lfFaceName, L"Courier New");
  fixedFont_ = ::CreateFontIndirectW(&fixed);

  // Makes a visible child with the common font. Its size is a placeholder until Layout places it.
  auto child = [&](DWORD exStyle, const wchar_t* kind, DWORD style, int id) {
    HWND made = ::CreateWindowExW(exStyle, kind, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return made;
  };

  // The tool bar: the common actions as words, and the filter beside them.
  toolbar_ = child(0, TOOLBARCLASSNAMEW, WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_TOP, 0);
  ::SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  ::SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  // The buttons hold pointers into these strings, so the list is completed before the first
  // address is taken: a vector that grows moves its strings.
  std::vector<std::wstring> words;
  const Action tools[] = {Action::Open, Action::ExtractSelected, Action::AddFiles, Action::Delete, Action::Test};
  for (const Action action : tools) {
    // A menu label such as "&Open..." becomes "Open" on the button.
    std::wstring word = Wide(browser::InfoOf(action).label);
    word.erase(std::remove(word.begin(), word.end(), L'&'), word.end());
    if (word.size() > 3 && word.compare(word.size() - 3, 3, L"...") == 0) word.resize(word.size() - 3);
    words.push_back(word);
  }
  std::vector<TBBUTTON> buttons;
  for (std::size_t i = 0; i < std::size(tools); ++i) {
    TBBUTTON button{};
    button.iBitmap = I_IMAGENONE;
    // The same id as the menu item, so a click arrives in Message as the same WM_COMMAND, and
    // ShowState can grey both by one number.
    button.idCommand = CommandId(tools[i]);
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
    button.iString = reinterpret_cast<INT_PTR>(words[i].c_str());
    buttons.push_back(button);
  }
  ::SendMessageW(toolbar_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  ::SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
  filter_ = child(WS_EX_CLIENTEDGE, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, kFilterBox);
  ::SendMessageW(filter_, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"Filter names (* and ? match as in hoardex /x)"));

  folders_ = child(WS_EX_CLIENTEDGE, WC_TREEVIEWW,
                   WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0);
  SHFILEINFOW shell{};
  // No folder of this name need exist: SHGFI_USEFILEATTRIBUTES makes the shell answer from the
  // attribute alone.
  const auto icons = reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(
      L"folder", FILE_ATTRIBUTE_DIRECTORY, &shell, sizeof shell, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (icons != nullptr) TreeView_SetImageList(folders_, icons, TVSIL_NORMAL);

  // Virtual: the list keeps nothing for each row, so 100,000 rows cost no
  // more than a page of them.
  members_ = child(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                   WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_EDITLABELS, 0);
  ListView_SetExtendedListViewStyle(members_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  // Starting widths in pixels, one for each column; FitColumns soon replaces the first. A new
  // column in the model needs a width here.
  const int widths[browser::kColumns] = {300, 90, 90, 70, 90};
  for (int column = 0; column < browser::kColumns; ++column) {
    const std::wstring title = Wide(Browser::ColumnTitle(static_cast<Column>(column)));
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    info.fmt = column > 0 && Browser::ColumnIsNumber(static_cast<Column>(column)) ? LVCFMT_RIGHT : LVCFMT_LEFT;
    info.cx = widths[column];
    info.pszText = const_cast<wchar_t*>(title.c_str());
    ListView_InsertColumn(members_, column, &info);
  }

  caption_ = child(0, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, 0);
  previewText_ = child(WS_EX_CLIENTEDGE, L"EDIT",
                       ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL, 0);
  ::SendMessageW(previewText_, EM_SETLIMITTEXT, 0, 0);
  // Made without the helper because PictureProcedure needs this object as creation parameter, and
  // hidden because it shares its place with previewText_. ShowPreview shows one of the two at a
  // time.
  picture_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, kPictureClass, L"", WS_CHILD, 0, 0, 10, 10, window_, nullptr, instance,
                               this);

  messages_ = child(WS_EX_CLIENTEDGE, L"LISTBOX", LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VSCROLL | WS_HSCROLL, 0);
  ::ShowWindow(messages_, SW_HIDE);

  status_ = child(0, STATUSCLASSNAMEW, WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0);
  // The bar and the Cancel button lie over parts of the status bar, as the filter lies over the
  // tool bar. They are siblings, so they are raised to the top below; the bars clip their siblings
  // and do not paint over them.
  progress_ = child(0, PROGRESS_CLASSW, 0, 0);
  cancel_ = child(0, L"BUTTON", BS_PUSHBUTTON, kCancelButton);
  ::SetWindowTextW(cancel_, L"Cancel");
  ::SetWindowPos(progress_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(cancel_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(filter_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  // Files are dropped on the members, on a folder, or (an archive to open) anywhere.
  dropTarget_ = new FileDropTarget(
      [this](const std::vector<std::string>& paths, POINT screen) {
        // DropAllowed reports where the drop would land, but during the drag only its yes or no is
        // wanted.
        int folder = -1;
        bool onMembers = false;
        return DropAllowed(paths, screen, &folder, &onMembers);
      },
      [this](const std::vector<std::string>& paths, POINT screen) {
        int folder = -1;
        bool onMembers = false;
        // Worked out anew at the point of the drop, because the folder and onMembers of the last
        // move were not kept.
        if (!DropAllowed(paths, screen, &folder, &onMembers)) return;
        // After the drop is over: what it asks must not run inside the drag.
        ::PostMessageW(window_, kTakeDrop, 0,
                       reinterpret_cast<LPARAM>(new PendingDrop{paths, folder, onMembers}));
      },
      [this] { TreeView_SelectDropTarget(folders_, nullptr); });
  for (HWND target : {window_, folders_, members_, previewText_, picture_}) {
    // Only windows that were registered are remembered, so that WM_DESTROY revokes exactly those.
    if (::RegisterDragDrop(target, dropTarget_) == S_OK) dropWindows_.push_back(target);
  }
}

// Builds the menu bar and the accelerator table in one pass over the model's actions, so that a
// shortcut and its menu item carry the same command id.
void MainWindow::BuildMenus() {
  menu_ = ::CreateMenu();
  std::vector<ACCEL> keys;
  // File must stay first: ShowRecent looks for the recent archives in the first submenu.
  const browser::Menu order[] = {browser::Menu::File, browser::Menu::Edit, browser::Menu::Archive,
                                 browser::Menu::Packing, browser::Menu::View, browser::Menu::Help};
  for (const browser::Menu which : order) {
    HMENU menu = ::CreatePopupMenu();
    for (const browser::ActionInfo& info : browser::Actions()) {
      if (info.menu != which) continue;
      if (info.separatorBefore) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(CommandId(info.action)), MenuText(info).c_str());
      // Checkable actions are shown with a radio dot in place of a tick. ShowState sets and clears
      // it.
      if (info.checkable) {
        MENUITEMINFOW radio{};
        radio.cbSize = sizeof radio;
        radio.fMask = MIIM_FTYPE;
        radio.fType = MFT_STRING | MFT_RADIOCHECK;
        ::SetMenuItemInfoW(menu, static_cast<UINT>(CommandId(info.action)), FALSE, &radio);
      }
      if (info.action == Action::Open) {
        recentMenu_ = ::CreatePopupMenu();
        ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(recentMenu_), L"Open &Recent");
      }
      // An action whose shortcut does not parse gets a menu item but no accelerator.
      if (const auto shortcut = browser::ParseShortcut(info.shortcut)) {
        ACCEL key{};
        // FVIRTKEY makes the table compare virtual key codes, which is what KeyOf returns, and
        // lets Ctrl, Shift and Alt be tested.
        key.fVirt = static_cast<BYTE>(FVIRTKEY | (shortcut->ctrl ? FCONTROL : 0) | (shortcut->shift ? FSHIFT : 0) |
                                      (shortcut->alt ? FALT : 0));
        key.key = KeyOf(shortcut->key);
        key.cmd = static_cast<WORD>(CommandId(info.action));
        keys.push_back(key);
      }
    }
    ::AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), Wide(browser::MenuTitle(which)).c_str());
  }
  ::SetMenu(window_, menu_);
  accelerators_ = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
  ShowRecent();
}

void MainWindow::Layout() {
  // WM_SIZE can arrive before the controls are built, and Layout needs them.
  if (status_ == nullptr) return;
  RECT client;
  ::GetClientRect(window_, &client);
  const int width = client.right;

  ::SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
  RECT bar;
  ::GetWindowRect(toolbar_, &bar);
  // The tool bar sizes itself in TB_AUTOSIZE, so its height is measured and not assumed. The
  // status bar is treated the same way below.
  const int top = bar.bottom - bar.top;
  const int buttons = static_cast<int>(::SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0));
  RECT last{};
  ::SendMessageW(toolbar_, TB_GETITEMRECT, static_cast<WPARAM>(buttons - 1), reinterpret_cast<LPARAM>(&last));
  // The filter begins after the last button and takes the rest of the row, though at least 60
  // pixels.
  const int filterLeft = last.right + 3 * kGap;
  const int filterHeight = std::min(top - 4, 24);
  ::MoveWindow(filter_, filterLeft, (top - filterHeight) / 2, std::max(width - filterLeft - kGap, 60), filterHeight, TRUE);

  ::SendMessageW(status_, WM_SIZE, 0, 0);
  RECT statusRect;
  ::GetWindowRect(status_, &statusRect);
  const int statusHeight = statusRect.bottom - statusRect.top;
  // Right edges of the four parts of the status bar: the state, the running work, the progress bar
  // and the Cancel button. At a width of 1000 they are 480, 680 and 910, and -1 runs to the
  // window's edge. The minimums keep the edges rising in a narrow window.
  const int parts[] = {std::max(width - 520, 100), std::max(width - 320, 200), std::max(width - 90, 300), -1};
  ::SendMessageW(status_, SB_SETPARTS, std::size(parts), reinterpret_cast<LPARAM>(parts));
  const int statusTop = client.bottom - statusHeight;
  RECT part;
  ::SendMessageW(status_, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
  ::MoveWindow(progress_, part.left + 2, statusTop + part.top + 2, part.right - part.left - 4, part.bottom - part.top - 4, TRUE);
  ::SendMessageW(status_, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part));
  ::MoveWindow(cancel_, part.left + 2, statusTop + part.top + 1, part.right - part.left - 20, part.bottom - part.top - 2, TRUE);

  // From here the space is given away from the bottom up: the messages, when shown, take their
  // height off before the rest is divided.
  int bottom = statusTop - kGap;
  if (messagesShown_) {
    ::MoveWindow(messages_, kGap, bottom - kMessagesHeight, width - 2 * kGap, kMessagesHeight, TRUE);
    bottom -= kMessagesHeight + kGap;
  }
  const int middleTop = top + kGap;
  const int middle = std::max(bottom - middleTop, 40);
  const int treeWidth = std::max(width / 4, 160);
  ::MoveWindow(folders_, kGap, middleTop, treeWidth, middle, TRUE);
  const int right = kGap + treeWidth + kGap;
  const int rightWidth = std::max(width - right - kGap, 100);
  // The list gets three fifths of the height. With 500 pixels it takes 300, then come a gap of 4
  // and a caption of 20, and 176 are left for the preview.
  const int listHeight = middle * 3 / 5;
  ::MoveWindow(members_, right, middleTop, rightWidth, listHeight, TRUE);
  const int captionTop = middleTop + listHeight + kGap;
  ::MoveWindow(caption_, right, captionTop, rightWidth, kCaptionHeight, TRUE);
  const int previewTop = captionTop + kCaptionHeight;
  const int previewHeight = std::max(middleTop + middle - previewTop, 20);
  ::MoveWindow(previewText_, right, previewTop, rightWidth, previewHeight, TRUE);
  ::MoveWindow(picture_, right, previewTop, rightWidth, previewHeight, TRUE);

  FitColumns();
}

void MainWindow::FitColumns() {
  // The names take the width the numbers leave, beside the scroll bar a long list has.
  RECT list;
  ::GetClientRect(members_, &list);
  int numbers = 0;
  for (int column = 1; column < browser::kColumns; ++column) numbers += ListView_GetColumnWidth(members_, column);
  // With the starting widths the other columns take 340, so a list 600 wide leaves 260 for the
  // names. Below 120 the list scrolls sideways instead.
  ListView_SetColumnWidth(members_, 0, std::max<int>(list.right - numbers, 120));
}

// --- What the model says ------------------------------------------------------------

void MainWindow::Changed(unsigned changes) {
  using namespace browser;
  // The model may report before the window is built or after it is gone.
  if (window_ == nullptr || members_ == nullptr) return;
  if (changes & kListing) {
    ShowTree();
    // Written only when it differs: setting the text again while the user types would move the
    // caret to the start.
    if (WindowText(filter_) != browser_->Filter()) {
      syncing_ = true;
      ::SetWindowTextW(filter_, Wide(browser_->Filter()).c_str());
      syncing_ = false;
    }
  }
  if (changes & (kListing | kList)) {
    syncing_ = true;
    // A virtual list remembers its selection by row number, and after a new listing the same
    // numbers stand for other members. It is cleared before the count changes, with syncing_ set
    // so that the model is not told of it.
    ListView_SetItemState(members_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(members_, browser_->RowCount(), 0);
    FitColumns();
    ::InvalidateRect(members_, nullptr, TRUE);
    syncing_ = false;
    ShowFolderShown();
    ShowSortArrow();
  }
  if (changes & kRows) RowsChanged();
  if (changes & (kListing | kList | kState)) ShowState();
  if (changes & (kState | kProgress)) ShowProgress();
  if (changes & kPreview) ShowPreview();
  if (changes & kMessages) ShowMessages();
  // Opens the messages when something in them needs to be seen. Messages the user already shows
  // are left alone, and so is the layout.
  if ((changes & kAttention) && !messagesShown_) {
    messagesShown_ = true;
    ::ShowWindow(messages_, SW_SHOW);
    Layout();
  }
  if (changes & kRecent) ShowRecent();
  if (changes & kLaunch) {
    // An empty name means that there is nothing to launch.
    const std::string file = browser_->TakeLaunch();
    if (!file.empty()) ::ShellExecuteW(window_, nullptr, Wide(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  // Posted, so that the question box opens after the model's call has returned and not in the
  // middle of it.
  if (changes & kEdited) ::PostMessageW(window_, kAskAboutEdit, 0, 0);
}

void MainWindow::ShowTree() {
  syncing_ = true;
  // The items are about to be deleted, so the remembered bold one no longer exists.
  boldFolder_ = -1;
  TreeView_DeleteAllItems(folders_);
  // Indexed by folder id, which lets ShowFolderShown and TreeItemOf find an item without searching
  // the tree.
  treeItems_.assign(browser_->HasArchive() ? static_cast<std::size_t>(browser_->Tree().Count()) : 0, nullptr);
  if (browser_->HasArchive()) {
    SHFILEINFOW closed{}, open{};
    ::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &closed, sizeof closed,
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    ::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &open, sizeof open,
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    const browser::FolderTree& tree = browser_->Tree();
    // Parents before children: each folder's children in their order, breadth first.
    std::vector<int> pending{browser::FolderTree::kRoot};
    // Counts by index because pending grows inside the loop. A folder is queued by its parent's
    // turn, so the parent's item is already in treeItems_ when it is looked up.
    for (std::size_t next = 0; next < pending.size(); ++next) {
      const int id = pending[next];
      const browser::FolderTree::Folder& folder = tree.At(id);
      const std::wstring text = id == browser::FolderTree::kRoot ? Wide(FileOfPath(browser_->ArchivePath()))
                                                                 : WideName(folder.name);
      TVINSERTSTRUCTW insert{};
      insert.hParent = id == browser::FolderTree::kRoot
                           ? TVI_ROOT
                           : static_cast<HTREEITEM>(treeItems_[static_cast<std::size_t>(folder.parent)]);
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      insert.item.pszText = const_cast<wchar_t*>(text.c_str());
      // The folder id travels with the item; Notified and DropAllowed read it back from there.
      insert.item.lParam = id;
      insert.item.iImage = closed.iIcon;
      insert.item.iSelectedImage = open.iIcon;
      treeItems_[static_cast<std::size_t>(id)] = TreeView_InsertItem(folders_, &insert);
      for (const int child : folder.children) pending.push_back(child);
    }
    TreeView_Expand(folders_, static_cast<HTREEITEM>(treeItems_.front()), TVE_EXPAND);
  }
  syncing_ = false;
}

void MainWindow::ShowFolderShown() {
  const int folder = browser_->CurrentFolder();
  // Without an archive treeItems_ is empty, and there is no item to mark.
  if (folder < 0 || folder >= static_cast<int>(treeItems_.size())) return;
  syncing_ = true;
  auto* item = static_cast<HTREEITEM>(treeItems_[static_cast<std::size_t>(folder)]);
  // In bold too: a selection in a tree without the focus is hard to see.
  if (boldFolder_ >= 0 && boldFolder_ < static_cast<int>(treeItems_.size())) {
    TreeView_SetItemState(folders_, static_cast<HTREEITEM>(treeItems_[static_cast<std::size_t>(boldFolder_)]), 0, TVIS_BOLD);
  }
  TreeView_SetItemState(folders_, item, TVIS_BOLD, TVIS_BOLD);
  boldFolder_ = folder;
  // Selecting and scrolling are skipped when the user's own click already chose this item.
  if (TreeView_GetSelection(folders_) != item) {
    TreeView_SelectItem(folders_, item);
    TreeView_EnsureVisible(folders_, item);
  }
  syncing_ = false;
}

void MainWindow::ShowSortArrow() {
  HWND header = ListView_GetHeader(members_);
  for (int column = 0; column < browser::kColumns; ++column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    Header_GetItem(header, column, &item);
    // Both arrows are cleared on every column first, which removes the one left on the column
    // sorted before.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (column == static_cast<int>(browser_->SortColumn())) item.fmt |= browser_->SortAscending() ? HDF_SORTUP : HDF_SORTDOWN;
    Header_SetItem(header, column, &item);
  }
}

void MainWindow::RowsChanged() {
  // Flags are read for the rows shown: those alone are drawn again.
  const int first = ListView_GetTopIndex(members_);
  const int count = ListView_GetCountPerPage(members_);
  if (browser_->RowCount() > 0) {
    // The last row is limited to the rows there are: with 50 rows, 40 at the top and 20 to a page,
    // rows 40 to 49 are redrawn.
    ListView_RedrawItems(members_, first, std::min(first + count, browser_->RowCount() - 1));
  }
}

void MainWindow::ShowState() {
  ::SetWindowTextW(window_, Wide(browser_->Title()).c_str());
  ::SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(browser_->StatusText()).c_str()));
  // Menu and tool bar are matched by command id. Most actions have no button, and for those the
  // tool bar message finds nothing to change.
  for (const browser::ActionInfo& info : browser::Actions()) {
    const bool enabled = browser_->Enabled(info.action);
    const UINT command = static_cast<UINT>(CommandId(info.action));
    ::EnableMenuItem(menu_, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    if (info.checkable) {
      ::CheckMenuItem(menu_, command, MF_BYCOMMAND | (browser_->Checked(info.action) ? MF_CHECKED : MF_UNCHECKED));
    }
    ::SendMessageW(toolbar_, TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
  }
  ::EnableWindow(filter_, browser_->HasArchive());
  ::DrawMenuBar(window_);
}

void MainWindow::ShowProgress() {
  const browser::ProgressState state = browser_->Progress();
  // Waiting comes before busy, so its text is shown when both hold; with neither, the part is
  // emptied.
  const std::string label = state.waiting ? state.waitingText : state.busy ? state.label : std::string();
  ::SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(Wide(label).c_str()));
  const int percent = state.Percent();
  const LONG_PTR style = ::GetWindowLongPtrW(progress_, GWL_STYLE);
  // A negative percent means that the share done is unknown, and the bar runs to and fro instead.
  // The style must be set before PBM_SETMARQUEE, which works only on a bar that has it.
  if (percent < 0) {
    if (!(style & PBS_MARQUEE)) ::SetWindowLongPtrW(progress_, GWL_STYLE, style | PBS_MARQUEE);
    ::SendMessageW(progress_, PBM_SETMARQUEE, state.busy, 30);
  } else {
    // In the reverse order: the movement is stopped while the bar still has the style, and then
    // the style goes.
    if (style & PBS_MARQUEE) {
      ::SendMessageW(progress_, PBM_SETMARQUEE, FALSE, 0);
      ::SetWindowLongPtrW(progress_, GWL_STYLE, style & ~PBS_MARQUEE);
    }
    ::SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  }
  ::ShowWindow(progress_, state.busy ? SW_SHOW : SW_HIDE);
  ::ShowWindow(cancel_, state.busy || state.waiting ? SW_SHOW : SW_HIDE);
  ::EnableWindow(cancel_, browser_->Enabled(Action::Cancel));
}

void MainWindow::ShowMessages() {
  const std::vector<browser::MessageLine>& lines = browser_->Messages();
  // Normally only new lines are added: with 5 shown and 7 in the model, the last 2. A count that
  // has not grown means that the model's list may have been replaced, so everything is written
  // again.
  if (lines.size() <= messageLines_) {
    ::SendMessageW(messages_, LB_RESETCONTENT, 0, 0);
    messageLines_ = 0;
  }
  for (std::size_t i = messageLines_; i < lines.size(); ++i) {
    const std::wstring text = Wide(browser::MessageText(lines[i]));
    ::SendMessageW(messages_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  messageLines_ = lines.size();
  const LRESULT count = ::SendMessageW(messages_, LB_GETCOUNT, 0, 0);
  if (count > 0) ::SendMessageW(messages_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

void MainWindow::ShowRecent() {
  if (recentMenu_ == nullptr) return;
  while (::GetMenuItemCount(recentMenu_) > 0) ::DeleteMenu(recentMenu_, 0, MF_BYPOSITION);
  // Kept as a copy beside the menu, so that a command id leads to the path the menu showed.
  recent_ = browser_->Recent();
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    ::AppendMenuW(recentMenu_, MF_STRING, kRecentBase + i, Wide(recent_[i]).c_str());
  }
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STATE;
  // An empty list greys the whole submenu.
  item.fState = recent_.empty() ? MFS_GRAYED : MFS_ENABLED;
  HMENU file = ::GetSubMenu(menu_, 0);
  // A submenu has no command id to address it by, so its position is searched for in the File
  // menu.
  for (int i = 0; i < ::GetMenuItemCount(file); ++i) {
    if (::GetSubMenu(file, i) == recentMenu_) ::SetMenuItemInfoW(file, static_cast<UINT>(i), TRUE, &item);
  }
}

void MainWindow::ShowPreview() {
  const browser::Preview& preview = browser_->CurrentPreview();
  const std::wstring caption = preview.kind == browser::PreviewKind::None ? L"Select one member to see it here"
                                                                          : Wide(preview.caption);
  ::SetWindowTextW(caption_, caption.c_str());
  // The old bitmap belongs to this window and is freed before another takes its place. Setting it
  // to null also tells PictureProcedure that there is nothing to draw.
  if (bitmap_ != nullptr) {
    ::DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  if (preview.kind == browser::PreviewKind::Image) {
    bitmap_ = DecodePicture(preview.bytes, ::GetSysColor(COLOR_WINDOW), bitmapSize_);
    if (bitmap_ == nullptr) {
      // Shows its bytes instead: the model says so again.
      browser_->PictureFailed();
      return;
    }
    ::ShowWindow(previewText_, SW_HIDE);
    ::ShowWindow(picture_, SW_SHOW);
    ::InvalidateRect(picture_, nullptr, TRUE);
    return;
  }
  ::ShowWindow(picture_, SW_HIDE);
  ::SendMessageW(previewText_, WM_SETFONT,
                 reinterpret_cast<WPARAM>(preview.kind == browser::PreviewKind::Hex ? fixedFont_ : font_), FALSE);
  ::SetWindowTextW(previewText_, WithCrLf(Wide(preview.text)).c_str());
  ::ShowWindow(previewText_, SW_SHOW);
}

LRESULT CALLBACK MainWindow::PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // The picture is scaled and centred, so a new size moves all of it and the whole area is
  // redrawn.
  if (message == WM_SIZE) ::InvalidateRect(window, nullptr, TRUE);
  if (message != WM_PAINT || self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  if (self->bitmap_ != nullptr) {
    RECT area;
    ::GetClientRect(window, &area);
    // As large as it is, or smaller to fit; centred.
    const SIZE size = self->bitmapSize_;
    // The smallest ratio wins, and 1.0 keeps small pictures from being enlarged. An 800 x 600
    // picture in an area of 200 x 300 gives 0.25, so it is drawn 200 x 150 with 75 pixels above.
    double scale = std::min({1.0, static_cast<double>(area.right) / size.cx, static_cast<double>(area.bottom) / size.cy});
    // A very flat or narrow picture could round to 0; at least one pixel is drawn.
    const int w = std::max(1, static_cast<int>(size.cx * scale));
    const int h = std::max(1, static_cast<int>(size.cy * scale));
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, self->bitmap_);
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, (area.right - w) / 2, (area.bottom - h) / 2, w, h, source, 0, 0, size.cx, size.cy, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
  }
  ::EndPaint(window, &paint);
  return 0;
}

// --- What the user does ----------------------------------------------------------------

LRESULT MainWindow::Notified(NMHDR* header) {
  if (header->hwndFrom == members_) {
    switch (header->code) {
      case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        // The list may still ask for a row that the model no longer has, since the count is set in
        // Changed; such a cell is left as it is.
        if ((info->item.mask & LVIF_TEXT) && info->item.iItem < browser_->RowCount()) {
          const auto column = static_cast<Column>(info->item.iSubItem);
          const std::string cell = browser_->Cell(info->item.iItem, column);
          cell_ = column == Column::Name ? WideName(cell) : Wide(cell);
          // Copies into the list's own buffer, cut to its size and always ended by a zero.
          lstrcpynW(info->item.pszText, cell_.c_str(), info->item.cchTextMax);
        }
        return 0;
      }
      case LVN_ITEMCHANGED:
      case LVN_ODSTATECHANGED:
        // Selecting many rows sends many notices. The first one posts a message and the others are
        // dropped until it is handled, so the model hears of the final selection once.
        if (!syncing_ && !selectionPosted_) {
          selectionPosted_ = true;
          ::PostMessageW(window_, kSelectionChanged, 0, 0);
        }
        return 0;
      case LVN_COLUMNCLICK: {
        const auto column = static_cast<Column>(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        // A click on the sorted column turns its order round; any other column starts ascending.
        const bool ascending = column == browser_->SortColumn() ? !browser_->SortAscending() : true;
        browser_->SortBy(column, ascending);
        return 0;
      }
      case NM_DBLCLK:
      case NM_RETURN:
        Trigger(Action::OpenMember);
        return 0;
      case LVN_BEGINDRAG:
        StartDrag();
        return 0;
      case LVN_BEGINLABELEDITW:
        BeginRename(reinterpret_cast<NMLVDISPINFOW*>(header));
        // TRUE refuses the edit. BeginRename sets renameRow_ to -1 when the Rename command did not
        // ask for it.
        return renameRow_ < 0 ? TRUE : FALSE;
      case LVN_ENDLABELEDITW:
        return EndRename(reinterpret_cast<NMLVDISPINFOW*>(header)) ? TRUE : FALSE;
      default: return 0;
    }
  }
  if (header->hwndFrom == folders_ && header->code == TVN_SELCHANGEDW && !syncing_) {
    const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
    if (change->itemNew.hItem != nullptr) browser_->ShowFolder(static_cast<int>(change->itemNew.lParam));
    return 0;
  }
  if (header->code == TTN_GETDISPINFOW && header->hwndFrom == reinterpret_cast<HWND>(::SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0))) {
    auto* tip = reinterpret_cast<NMTTDISPINFOW*>(header);
    // The tool tip is identified by the button's command id: 1005 leads back to action 5.
    const int command = static_cast<int>(header->idFrom) - kActionBase;
    for (const browser::ActionInfo& info : browser::Actions()) {
      if (static_cast<int>(info.action) == command) {
        // Held in a member because the tool tip reads the text after this method has returned.
        cell_ = Wide(info.description);
        tip->lpszText = cell_.data();
      }
    }
    return 0;
  }
  return 0;
}

void MainWindow::SelectionChanged() {
  std::vector<int> rows;
  // Each search starts after the row found last, and -1 starts before the first. The rows
  // therefore reach the model in ascending order.
  for (int row = ListView_GetNextItem(members_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(members_, row, LVNI_SELECTED)) {
    rows.push_back(row);
  }
  browser_->SetSelection(rows);
}

// The folder the file dialogs start in: the open archive's, or else the user's profile. It is
// empty when that is not set, and the dialog then chooses for itself.
std::string MainWindow::Here() const {
  if (browser_->HasArchive()) return FolderOfPath(browser_->ArchivePath());
  wchar_t profile[MAX_PATH] = {};
  return ::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH) > 0 ? Utf8Path(profile) : std::string();
}

void MainWindow::Trigger(Action action) {
  // The model goes first and runs what needs no answer from the user. What it does not run comes
  // here if it is enabled, to be asked about or done on the window's controls.
  if (browser_->Run(action) || !browser_->Enabled(action)) return;
  switch (action) {
    case Action::Open: {
      const std::string path = questions_.ArchiveFile(window_, "Open Archive", Here(), false);
      if (!path.empty()) OpenArchive(path);
      break;
    }
    case Action::New: {
      const std::string path = questions_.ArchiveFile(window_, "New Archive", Here(), true);
      if (!path.empty()) browser_->CreateNew(path);
      break;
    }
    case Action::Quit: ::PostMessageW(window_, WM_CLOSE, 0, 0); break;
    case Action::AddFiles: {
      const std::vector<std::string> paths = questions_.Files(window_, "Add Files");
      // -1 names no folder of the tree; a drop on a folder passes its id instead.
      if (!paths.empty()) AddPaths(paths, -1);
      break;
    }
    case Action::AddFolder: {
      const std::string path = questions_.Folder(window_, "Add Folder", Here());
      if (!path.empty()) AddPaths({path}, -1);
      break;
    }
    case Action::Delete:
      if (questions_.Confirm(window_, "Delete", browser::DeleteQuestion(browser_->Selection().size()))) {
        browser_->DeleteSelected();
      }
      break;
    case Action::Rename: {
      const int row = ListView_GetNextItem(members_, -1, LVNI_SELECTED);
      if (row >= 0) {
        // Set before ListView_EditLabel, which sends LVN_BEGINLABELEDITW during the call;
        // BeginRename compares the row there. The list needs the focus first for the edit to
        // begin.
        renameRow_ = row;
        ::SetFocus(members_);
        ListView_EditLabel(members_, row);
      }
      break;
    }
    case Action::SelectAll:
      ::SetFocus(members_);
      ListView_SetItemState(members_, -1, LVIS_SELECTED, LVIS_SELECTED);
      break;
    case Action::Find:
      ::SetFocus(filter_);
      ::SendMessageW(filter_, EM_SETSEL, 0, -1);
      break;
    case Action::SearchText: {
      const std::optional<std::string> text = questions_.Line(
          window_, "Search in Members", "List the members whose contents hold (empty: all):", browser_->Searched());
      // A cancelled question changes nothing, whereas an empty text is passed on and lists
      // everything again.
      if (text) browser_->SearchText(*text);
      break;
    }
    case Action::ExtractSelected: {
      const std::string folder = questions_.Folder(window_, "Extract Selected Into", Here());
      if (!folder.empty()) browser_->ExtractSelected(folder);
      break;
    }
    case Action::ExtractAll: {
      const std::string folder = questions_.Folder(window_, "Extract Everything Into", Here());
      if (!folder.empty()) browser_->ExtractAll(folder);
      break;
    }
    case Action::ShowMessages:
      messagesShown_ = !messagesShown_;
      ::ShowWindow(messages_, messagesShown_ ? SW_SHOW : SW_HIDE);
      Layout();
      break;
    case Action::About: questions_.Tell(window_, "About hoardex", browser::AboutText(), false); break;
    default: break;  // the model ran it
  }
}

void MainWindow::BeginRename(NMLVDISPINFOW* info) {
  if (renameRow_ != info->item.iItem || !browser_->Enabled(Action::Rename)) {
    // Only the Rename command edits a name, never a click.
    renameRow_ = -1;
    return;
  }
  // Replaces what the list put into the edit box with the text the model wants edited, all of it
  // selected so that typing overwrites it.
  if (HWND edit = ListView_GetEditControl(members_)) {
    ::SetWindowTextW(edit, WideName(browser_->RenameText(renameRow_)).c_str());
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
  }
}

bool MainWindow::EndRename(NMLVDISPINFOW* info) {
  const int row = renameRow_;
  // Cleared at once, so that every way out leaves no rename pending and a later click cannot start
  // one.
  renameRow_ = -1;
  // A null text means that the edit was cancelled.
  if (row < 0 || info->item.pszText == nullptr) return false;
  const std::optional<std::string> name = NameBytes(info->item.pszText);
  if (!name) {
    questions_.Tell(window_, "Rename",
                    "The name holds a character that the system's code page cannot hold; member names are kept in "
                    "that code page.",
                    true);
    return false;
  }
  // The name is handed over in the code page's bytes, as NameBytes gave them, and not in UTF-8.
  browser_->Rename(row, *name);
  // The list shows the model's names, read anew after the change.
  return false;
}

// Tells whether a drop at this point would be taken and where it would land. It also highlights
// the folder under the mouse; the drop target's leave callback removes that again.
bool MainWindow::DropAllowed(const std::vector<std::string>& paths, POINT screen, int* folder, bool* onMembers) {
  HWND under = ::WindowFromPoint(screen);
  *folder = -1;
  *onMembers = false;
  // The tree counts as part of the members, since a folder is a place to put files.
  if (under == folders_) {
    *onMembers = true;
    TVHITTESTINFO hit{};
    hit.pt = screen;
    ::ScreenToClient(folders_, &hit.pt);
    HTREEITEM item = TreeView_HitTest(folders_, &hit);
    // Between folders: into the archive's top.
    *folder = browser::FolderTree::kRoot;
    if (item != nullptr) {
      TVITEMW read{};
      read.mask = TVIF_PARAM;
      read.hItem = item;
      TreeView_GetItem(folders_, &read);
      *folder = static_cast<int>(read.lParam);
    }
    TreeView_SelectDropTarget(folders_, item);
  } else if (under == members_ || ::GetParent(under) == members_) {
    *onMembers = true;
  }
  // An archive that the model would open is welcome anywhere in the window. Other files must be
  // over the list or the tree, and only while adding is possible.
  if (browser_->OpensOnDrop(paths, *onMembers)) return true;
  return *onMembers && browser_->Enabled(Action::AddFiles);
}

void MainWindow::AddPaths(const std::vector<std::string>& paths, int folder) {
  // The plan is worked out before anything changes, so that the user can be asked about the
  // members it would replace. Refusing drops the whole plan, including the files that are new.
  const browser::AddPlan plan = browser_->PlanAdd(paths, folder);
  if (plan.items.empty()) return;
  if (!plan.replaced.empty() &&
      !questions_.Confirm(window_, "Replace Members", browser::ReplaceQuestion(plan.replaced))) {
    return;
  }
  browser_->Add(plan);
}

void MainWindow::AskAboutEdit() {
  // The question box handles messages while it is open, so another kAskAboutEdit can arrive during
  // it; asking_ keeps a second box from opening. The edit may also have been settled since the
  // message was posted.
  if (asking_ || !browser_->PendingEdit()) return;
  asking_ = true;
  if (questions_.Confirm(window_, "Put Back", browser::PutBackQuestion(*browser_->PendingEdit()))) {
    browser_->PutBack();
  } else {
    browser_->KeepEdit();
  }
  asking_ = false;
}

IDataObject* MainWindow::DragOutData() {
  const Browser::DragOut out = browser_->BeginDragOut();
  // Ticket 0 means that there is nothing to drag out.
  if (out.ticket == 0) return nullptr;
  Browser* model = browser_.get();
  const int ticket = out.ticket;
  // The object starts with one reference, which goes to the caller. The ticket ties its finish
  // callback to this drag, and the target's request for the files waits there.
  return new MembersOut(out.paths, [model, ticket] { return model->FinishDragOut(ticket); });
}

void MainWindow::StartDrag() {
  IDataObject* data = DragOutData();
  if (data == nullptr) return;
  auto* source = new DragSource;
  DWORD effect = DROPEFFECT_NONE;
  ::DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  // DoDragDrop returns when the drag has ended. Both objects began with one reference, given back
  // here; a target that still holds the data keeps it alive with its own.
  source->Release();
  data->Release();
}

// Message reverses this by subtracting kActionBase.
int MainWindow::CommandId(Action action) { return kActionBase + static_cast<int>(action); }

IDropTarget* MainWindow::DropTarget() const { return dropTarget_; }

void* MainWindow::TreeItemOf(int folder) const {
  if (folder < 0 || folder >= static_cast<int>(treeItems_.size())) return nullptr;
  return treeItems_[static_cast<std::size_t>(folder)];
}

}  // namespace hoardex::wingui
