// The test build's hook (automation.h). With HOARDEX_GUI_AUTOMATION naming a
// work folder, the window works through a plan of HOARDEX_GUI_AUTOMATION_PLAN
// ("changes" or "large") step by step, each step once the one before is
// over: it answers the window's questions itself, sends the commands the
// menus send, drops files through the window's drop target and takes a
// drag's files as another program would. It writes what it sees to
// <work>\log.txt and screenshots to <work>\shots, then closes the window.
// A step that does not end within its time fails the run.
#include "hoardex/wingui/automation.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "hoardex/browser/wording.h"
#include "hoardex/wingui/data_objects.h"
#include "hoardex/wingui/main_window.h"
#include "hoardex/wingui/text.h"

namespace hoardex::wingui::automation {

namespace {

using browser::Action;
using browser::Column;

constexpr UINT kTickMilliseconds = 100;
constexpr int kStepTicks = 600;  // a minute for each step under a slow emulator

std::wstring Env(const wchar_t* name) {
  wchar_t value[2048] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 2048);
  return length > 0 && length < 2048 ? std::wstring(value, length) : std::wstring();
}

// A list of files as a desktop offers it to a drop.
class FileList final : public ComObject<IDataObject> {
 public:
  explicit FileList(const std::vector<std::wstring>& paths) : paths_(paths) {}
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    HGLOBAL memory = FileListMemory(paths_);
    if (memory == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::vector<std::wstring> paths_;
};

class Pilot;
Pilot* running = nullptr;

class Pilot final : public Driver, public Questions {
 public:
  explicit Pilot(std::wstring work) : work_(std::move(work)) {
    log_ = _wfopen((work_ + L"\\log.txt").c_str(), L"w");
    ::CreateDirectoryW((work_ + L"\\shots").c_str(), nullptr);
  }
  ~Pilot() override {
    if (log_ != nullptr) std::fclose(log_);
  }

  Questions& Answers() override { return *this; }
  std::string SettingsPath() override { return Utf8Path(work_ + L"\\browser.conf"); }

  void Start(MainWindow& window) override {
    window_ = &window;
    const std::wstring plan = Env(L"HOARDEX_GUI_AUTOMATION_PLAN");
    if (plan == L"large") {
      PlanLarge();
    } else {
      PlanChanges();
    }
    running = this;
    ::SetTimer(nullptr, 0, kTickMilliseconds, Tick);
  }

  int Finish(int code) override {
    Log(failed_ ? "run failed" : "run complete");
    return failed_ ? 1 : code;
  }

  // --- Questions: answered as the plan says, each logged -------------------------
  std::string ArchiveFile(HWND, const std::string& title, const std::string&, bool) override {
    Log("asked " + title);
    return {};
  }
  std::vector<std::string> Files(HWND, const std::string& title) override {
    Log("asked " + title);
    return std::exchange(files_, {});
  }
  std::string Folder(HWND, const std::string& title, const std::string&) override {
    Log("asked " + title);
    return std::exchange(folder_, {});
  }
  bool Confirm(HWND, const std::string& title, const std::string& text) override {
    Log("asked " + title + ": " + text);
    return true;
  }
  std::optional<std::string> Line(HWND, const std::string& title, const std::string&, const std::string&) override {
    Log("asked " + title);
    return std::nullopt;
  }
  void Tell(HWND, const std::string& title, const std::string& text, bool) override { Log("told " + title + ": " + text); }

 private:
  struct Step {
    std::string name;
    std::function<bool()> run;  // true when the step is over
  };

  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    if (running != nullptr && !running->Next()) {
      ::KillTimer(nullptr, timer);
      running = nullptr;
    }
  }

  // False once the plan is over.
  bool Next() {
    if (busyInStep_) return true;  // a step's own message loop (a modal question) ticks too
    if (step_ >= steps_.size()) {
      ::PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
      return false;
    }
    if (++ticks_ > kStepTicks) {
      Log("FAILED: step '" + steps_[step_].name + "' did not end");
      failed_ = true;
      ::PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
      return false;
    }
    busyInStep_ = true;
    const bool over = steps_[step_].run();
    busyInStep_ = false;
    if (over) {
      Log("step " + steps_[step_].name + " done");
      ++step_;
      ticks_ = 0;
    }
    return true;
  }

  void Log(const std::string& line) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
  }

  browser::Browser& Model() { return window_->Model(); }
  bool Idle() { return Model().HasArchive() && !Model().Busy(); }

  void Add(std::string name, std::function<bool()> run) { steps_.push_back({std::move(name), std::move(run)}); }
  // A step that acts once and then waits for the window to be idle again.
  void Act(const std::string& name, std::function<void()> act) {
    auto acted = std::make_shared<bool>(false);
    Add(name, [this, acted, act] {
      if (!*acted) {
        if (!Idle()) return false;
        *acted = true;
        act();
        return false;
      }
      return Idle();
    });
  }

  void Command(Action action) {
    // As the menu sends it.
    ::SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(MainWindow::CommandId(action), 0), 0);
  }

  int RowNamed(const std::string& name) {
    for (int row = 0; row < Model().RowCount(); ++row) {
      if (Model().Cell(row, Column::Name) == name) return row;
    }
    return -1;
  }

  // As a click on the row does.
  void Select(int row) {
    HWND list = window_->MemberList();
    ::SetFocus(list);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0) return;
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, row, FALSE);
  }

  void SelectNamed(const std::string& name) {
    Add("select " + name, [this, name, asked = false]() mutable {
      if (!Idle()) return false;
      const int row = RowNamed(name);
      if (row < 0) {
        Log("FAILED: no row " + name);
        failed_ = true;
        return true;
      }
      if (!asked) {
        asked = true;
        Select(row);
        return false;
      }
      return Model().Selection().size() == 1 &&
             Model().Cell(Model().RowOf(Model().Selection().front()), Column::Name) == name;
    });
  }

  void State(const std::string& what) {
    Add("state " + what, [this, what] {
      if (!Idle()) return false;
      Log(what + ": rows=" + std::to_string(Model().RowCount()) + " title=" + Model().Title() +
          " status=" + Model().StatusText() + " messages=" + std::to_string(Model().Messages().size()) +
          (::IsWindowVisible(window_->Messages()) ? " shown" : " hidden"));
      return true;
    });
  }

  void Shot(const std::string& name) {
    Add("shot " + name, [this, name, waited = 0]() mutable {
      // A few ticks for the window to paint what it was told.
      if (!Idle() || ++waited < 5) return false;
      Screenshot(work_ + L"\\shots\\" + Wide(name) + L".bmp");
      Log("shot " + name);
      return true;
    });
  }

  void Screenshot(const std::wstring& file) {
    HWND window = window_->Handle();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    // The client area with the menu bar: no window manager draws a frame on the test's display.
    RECT rect;
    ::GetClientRect(window, &rect);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    MENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    if (::GetMenuBarInfo(window, OBJID_MENU, 0, &bar)) rect.top = bar.rcBar.top;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER head{};
    head.biSize = sizeof head;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 24;
    head.biCompression = BI_RGB;
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&head),
                DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER fileHead{};
    fileHead.bfType = 0x4D42;
    fileHead.bfOffBits = sizeof fileHead + sizeof head;
    fileHead.bfSize = fileHead.bfOffBits + static_cast<DWORD>(pixels.size());
    if (std::FILE* out = _wfopen(file.c_str(), L"wb")) {
      std::fwrite(&fileHead, sizeof fileHead, 1, out);
      std::fwrite(&head, sizeof head, 1, out);
      std::fwrite(pixels.data(), 1, pixels.size(), out);
      std::fclose(out);
    }
  }

  // Files dropped at the middle of a folder of the tree, through the window's drop target.
  void DropOnFolder(const std::vector<std::wstring>& paths, const std::string& prefix) {
    const int folder = Model().Tree().Find(prefix);
    auto* item = static_cast<HTREEITEM>(window_->TreeItemOf(folder));
    if (item == nullptr) {
      Log("FAILED: no folder " + prefix);
      failed_ = true;
      return;
    }
    HWND tree = window_->FolderTree();
    RECT rect{};
    TreeView_GetItemRect(tree, item, &rect, TRUE);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(tree, &point);
    IDataObject* data = new FileList(paths);
    IDropTarget* target = window_->DropTarget();
    DWORD effect = DROPEFFECT_COPY;
    const POINTL at{point.x, point.y};
    target->DragEnter(data, MK_LBUTTON, at, &effect);
    target->DragOver(MK_LBUTTON, at, &effect);
    Log(std::string("drop over ") + prefix + (effect == DROPEFFECT_COPY ? ": copy" : ": refused"));
    effect = DROPEFFECT_COPY;
    target->Drop(data, 0, at, &effect);
    data->Release();
  }

  // What a file manager does with a drag of members: takes the list of files, then copies them.
  void TakeDrag(const std::wstring& into) {
    IDataObject* data = window_->DragOutData();
    if (data == nullptr) {
      Log("FAILED: nothing to drag");
      failed_ = true;
      return;
    }
    // Dropped back on the window itself, the drag is refused.
    IDropTarget* target = window_->DropTarget();
    RECT rect;
    ::GetWindowRect(window_->MemberList(), &rect);
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(data, MK_LBUTTON, POINTL{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, &effect);
    target->DragLeave();
    Log(std::string("own drag over the list: ") + (effect == DROPEFFECT_NONE ? "refused" : "taken"));

    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) {
      Log("FAILED: the drag offers no files");
      failed_ = true;
      data->Release();
      return;
    }
    auto drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal));
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    ::CreateDirectoryW(into.c_str(), nullptr);
    for (UINT i = 0; i < count; ++i) {
      wchar_t path[MAX_PATH * 4] = {};
      ::DragQueryFileW(drop, i, path, MAX_PATH * 4);
      const wchar_t* name = std::wcsrchr(path, L'\\');
      const std::wstring target = into + L"\\" + (name != nullptr ? name + 1 : path);
      const bool copied = ::CopyFileW(path, target.c_str(), FALSE) != 0;
      Log("dragged out " + Utf8Path(name != nullptr ? name + 1 : path) + (copied ? "" : " (not copied)"));
    }
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    data->Release();
  }

  // to: what is typed, as UTF-8.
  void Rename(const std::string& from, const std::string& to) {
    SelectNamed(from);
    Add("rename " + from, [this, to, phase = 0]() mutable {
      if (phase == 0) {
        Command(Action::Rename);
        phase = 1;
        return false;
      }
      if (phase == 1) {
        HWND edit = ListView_GetEditControl(window_->MemberList());
        if (edit == nullptr) return false;
        Log("rename starts with " + WindowText(edit));
        ::SetWindowTextW(edit, Wide(to).c_str());
        // Enter ends the edit, as the user ends it.
        ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        phase = 2;
        return false;
      }
      return Idle();
    });
  }

  // The rows as the list shows them.
  void Shown() {
    Add("shown", [this] {
      if (!Idle()) return false;
      HWND list = window_->MemberList();
      for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        wchar_t text[512] = {};
        ListView_GetItemText(list, row, 0, text, 512);
        Log("shown as " + Utf8Path(text));
      }
      return true;
    });
  }

  void PlanChanges() {
    const std::wstring in = work_ + L"\\in";
    State("opened");
    Shot("01-opened");
    SelectNamed("data\\readme.txt");
    Add("text preview", [this] { return Model().CurrentPreview().kind == browser::PreviewKind::Text; });
    Shot("02-text-preview");
    SelectNamed("data\\pics\\logo.bmp");
    Add("picture preview", [this] {
      const browser::PreviewKind kind = Model().CurrentPreview().kind;
      if (kind == browser::PreviewKind::Hex) Log("picture shown as bytes");
      return kind == browser::PreviewKind::Image || kind == browser::PreviewKind::Hex;
    });
    Shot("03-picture-preview");
    // Edit > Add Files, answered with two files: they go into the folder shown, the top.
    Act("add files", [this, in] {
      files_ = {Utf8Path(in + L"\\added.txt"), Utf8Path(in + L"\\second.dat")};
      Command(Action::AddFiles);
    });
    State("added");
    // A folder dropped on "data" in the tree goes in below it.
    Act("drop folder", [this, in] { DropOnFolder({in + L"\\dropped"}, "data\\"); });
    State("dropped");
    // Archive > Extract Selected, into out\.
    SelectNamed("data\\teams.csv");
    Act("extract", [this] {
      folder_ = Utf8Path(work_ + L"\\out");
      Command(Action::ExtractSelected);
    });
    SelectNamed("data\\old.txt");
    Act("delete", [this] { Command(Action::Delete); });
    State("deleted");
    // Typed names go through the code page: one it holds, then one it cannot hold, which is refused.
    Rename("data\\keep.txt", "data\\k\u00e9pt.txt");
    State("renamed");
    Rename("data\\teams.csv", "data\\\u30c1\u30fc\u30e0.csv");
    Shown();
    Act("test", [this] { Command(Action::Test); });
    State("tested");
    Add("messages", [this] {
      for (const browser::MessageLine& line : Model().Messages()) Log("message " + browser::MessageText(line));
      // View > Messages, unless a warning showed them already.
      if (!::IsWindowVisible(window_->Messages())) Command(Action::ShowMessages);
      return true;
    });
    // The tree's data folder, as a click on it shows it.
    Act("show data", [this] {
      auto* item = static_cast<HTREEITEM>(window_->TreeItemOf(Model().Tree().Find("data\\")));
      ::SetFocus(window_->FolderTree());
      TreeView_SelectItem(window_->FolderTree(), item);
    });
    State("data folder");
    // The Edit menu open, as Alt+E opens it, with its shortcuts.
    Act("open menu", [this] { ::PostMessageW(window_->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'e'); });
    Shot("05-edit-menu");
    Act("close menu", [] { ::EndMenu(); });
    // Dragged from the data folder, readme.txt lands as a file of that name.
    SelectNamed("readme.txt");
    Act("drag out", [this] { TakeDrag(work_ + L"\\dragged"); });
    Shot("04-after-changes");
  }

  void PlanLarge() {
    State("opened");
    Shot("06-large");
    Act("last row", [this] {
      const int last = Model().RowCount() - 1;
      Select(last);
    });
    Add("last row selected", [this] { return Model().Selection().size() == 1; });
    Act("sort by stored size", [this] {
      NMLISTVIEW click{};
      click.hdr.hwndFrom = window_->MemberList();
      click.hdr.idFrom = 0;
      click.hdr.code = LVN_COLUMNCLICK;
      click.iItem = -1;
      click.iSubItem = static_cast<int>(Column::Stored);
      ::SendMessageW(window_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    });
    Add("sorted", [this] {
      Log(std::string("sorted by ") + browser::Browser::ColumnTitle(Model().SortColumn()) +
          (Model().SortAscending() ? " ascending, first " : " descending, first ") + Model().Cell(0, Column::Name));
      return true;
    });
    Act("select all", [this] { Command(Action::SelectAll); });
    Add("all selected", [this] { return static_cast<int>(Model().Selection().size()) == Model().RowCount(); });
    State("all selected");
    Shot("07-large-all-selected");
  }

  std::wstring work_;
  std::FILE* log_ = nullptr;
  MainWindow* window_ = nullptr;
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  int ticks_ = 0;
  bool busyInStep_ = false;
  bool failed_ = false;
  std::vector<std::string> files_;
  std::string folder_;
};

}  // namespace

std::unique_ptr<Driver> Attach() {
  const std::wstring work = Env(L"HOARDEX_GUI_AUTOMATION");
  if (work.empty()) return nullptr;
  return std::make_unique<Pilot>(work);
}

}  // namespace hoardex::wingui::automation
