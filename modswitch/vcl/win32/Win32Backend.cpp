// Native Win32 backend of the class library: standard window classes (BUTTON, STATIC, EDIT, msctls_progress32)
// on a form window of our own. Texts are Windows-1250 bytes and are shown as such whatever the system's code
// page: they go to the Unicode calls after conversion, and message boxes use MessageBoxA where the system's
// code page is Windows-1250 itself.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "vcl/Backend.h"
#include "vcl/CodePage.h"
#include "vcl/win32/Autopilot.h"

namespace vcl {

enum class Kind { Form, Button, Label, Memo, ProgressBar, Image };

struct ControlHandle {
  explicit ControlHandle(Kind k) : kind(k) {}
  Kind kind;
  HWND hwnd = nullptr;
  TForm* form = nullptr;             // Kind::Form
  std::function<void()> onClick;     // Kind::Button
  HBITMAP picture = nullptr;         // Kind::Image: as loaded
  HBITMAP shown = nullptr;           // Kind::Image: scaled to the control when stretched
  bool stretch = false;
  int width = 0;
  int height = 0;
};

namespace {

constexpr wchar_t kFormClass[] = L"VclForm";
constexpr UINT kActivateMessage = WM_APP + 1;

HINSTANCE instance = nullptr;
HWND parking = nullptr;  // hidden parent of controls that have no parent yet
HFONT formFont = nullptr;
bool initialized = false;

// The program's active form in the class library's sense: message boxes count as forms, the error box does not.
// A form is activated again only after another form was active, not when the program regains the focus.
TForm* activeForm = nullptr;

std::wstring Wide(const AnsiString& text) {
  const std::string utf8 = Cp1250ToUtf8(text);
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

ControlHandle* HandleOf(HWND hwnd) {
  return reinterpret_cast<ControlHandle*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void BecomeActive(ControlHandle& form) {
  if (activeForm == form.form) return;
  activeForm = form.form;
  // The handler runs from the message loop, not inside the activation, since it may open boxes.
  ::PostMessageW(form.hwnd, kActivateMessage, 0, 0);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlHandle* handle = HandleOf(hwnd);
  switch (message) {
    case WM_ACTIVATE:
      if (handle && handle->kind == Kind::Form && LOWORD(wParam) != WA_INACTIVE) BecomeActive(*handle);
      break;
    case kActivateMessage:
      if (handle && handle->form) handle->form->Activate();
      autopilot::FormActivated(hwnd);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        ControlHandle* button = HandleOf(reinterpret_cast<HWND>(lParam));
        if (button && button->kind == Kind::Button && button->onClick) button->onClick();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the main form ends the message loop; the windows go when the application releases the forms.
      ::ShowWindow(hwnd, SW_HIDE);
      ::PostQuitMessage(0);
      return 0;
    default:
      if (autopilot::HandleMessage(hwnd, message, wParam, lParam)) return 0;
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

ControlHandlePtr Create(Kind kind, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0) {
  auto* handle = new ControlHandle(kind);
  // Clipped siblings: the buttons lie over the picture and must not be painted over by it.
  handle->hwnd = ::CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                   parking, nullptr, instance, nullptr);
  ::SetWindowLongPtrW(handle->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle));
  if (formFont) ::SendMessageW(handle->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), FALSE);
  return ControlHandlePtr(handle);
}

void ShowPicture(ControlHandle& image) {
  if (!image.picture || !image.hwnd) return;
  HBITMAP bitmap = image.picture;
  if (image.stretch && image.width > 0 && image.height > 0) {
    // Scaled once to the control's size, aspect ratio not kept.
    bitmap = static_cast<HBITMAP>(::CopyImage(image.picture, IMAGE_BITMAP, image.width, image.height, 0));
    if (!bitmap) bitmap = image.picture;
  }
  ::SendMessageW(image.hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (image.shown && image.shown != image.picture) ::DeleteObject(image.shown);
  image.shown = bitmap;
  // The static control sizes itself to the bitmap; keep the designed size.
  ::SetWindowPos(image.hwnd, nullptr, 0, 0, image.width, image.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RunBox(const AnsiString& caption, const AnsiString& text, UINT icon) {
  autopilot::BeforeMessageBox();
  // Task-modal: every window of the program takes no input while the box is open; centred on the screen.
  const UINT flags = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | icon;
  if (::GetACP() == 1250) {
    ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
  } else {
    ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), flags);
  }
  autopilot::AfterMessageBox();
}

}  // namespace

namespace backend {

void Initialize(int&, char**) {
  if (initialized) return;
  initialized = true;
  instance = ::GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof formClass;
  formClass.lpfnWndProc = FormProc;
  formClass.hInstance = instance;
  formClass.hIcon = ::LoadIconW(instance, L"MAINICON");
  formClass.hIconSm = formClass.hIcon;
  formClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // clBtnFace
  formClass.lpszClassName = kFormClass;
  ::RegisterClassExW(&formClass);
  parking = ::CreateWindowExW(0, kFormClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  autopilot::Start();
}

void RunMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
    // Tab and the arrow keys move between the controls, as in a dialog.
    if (root && ::IsDialogMessageW(root, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Shutdown() {
  activeForm = nullptr;
  autopilot::Stop();
  if (parking) ::DestroyWindow(parking);
  parking = nullptr;
  if (formFont) ::DeleteObject(formFont);
  formFont = nullptr;
  initialized = false;
}

ControlHandlePtr CreateForm(TForm* form) {
  auto* handle = new ControlHandle(Kind::Form);
  handle->form = form;
  handle->hwnd = ::CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
  ::SetWindowLongPtrW(handle->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle));
  return ControlHandlePtr(handle);
}

ControlHandlePtr CreateButton(std::function<void()> onClick) {
  ControlHandlePtr handle = Create(Kind::Button, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
  handle->onClick = std::move(onClick);
  return handle;
}

ControlHandlePtr CreateLabel() { return Create(Kind::Label, L"STATIC", SS_LEFT | SS_NOPREFIX); }

ControlHandlePtr CreateMemo() {
  return Create(Kind::Memo, L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP, WS_EX_CLIENTEDGE);
}

ControlHandlePtr CreateProgressBar() {
  ControlHandlePtr handle = Create(Kind::ProgressBar, PROGRESS_CLASSW, WS_TABSTOP);
  // A sunken trough a shade darker than the window, whatever the theme: themed, an empty bar is a light field
  // that reads as a text box. Systems without themes have no uxtheme.dll and draw it so anyway.
  using SetWindowThemeCall = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  if (HMODULE uxtheme = ::LoadLibraryW(L"uxtheme.dll")) {
    if (auto setTheme = reinterpret_cast<SetWindowThemeCall>(
            reinterpret_cast<void (*)()>(::GetProcAddress(uxtheme, "SetWindowTheme")))) {
      setTheme(handle->hwnd, L" ", L" ");
    }
  }
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF trough = RGB(GetRValue(face) * 7 / 8, GetGValue(face) * 7 / 8, GetBValue(face) * 7 / 8);
  ::SendMessageW(handle->hwnd, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(trough));
  return handle;
}

ControlHandlePtr CreateImage() { return Create(Kind::Image, L"STATIC", SS_BITMAP | SS_REALSIZECONTROL); }

void DestroyHandle(ControlHandle* handle) {
  if (!handle) return;
  if (handle->hwnd) ::DestroyWindow(handle->hwnd);
  if (handle->shown && handle->shown != handle->picture) ::DeleteObject(handle->shown);
  if (handle->picture) ::DeleteObject(handle->picture);
  delete handle;
}

void SetParent(ControlHandle& child, ControlHandle* parent, bool visible) {
  if (!child.hwnd || child.kind == Kind::Form) return;
  ::SetParent(child.hwnd, parent && parent->hwnd ? parent->hwnd : parking);
  if (parent) ::ShowWindow(child.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void SetBounds(ControlHandle& handle, int left, int top, int width, int height) {
  if (!handle.hwnd) return;
  handle.width = width;
  handle.height = height;
  if (handle.kind == Kind::Form) {
    // Left and Top place the frame on the screen; the size is the client area (SetFormBorder).
    ::SetWindowPos(handle.hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  ::SetWindowPos(handle.hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (handle.kind == Kind::Image) ShowPicture(handle);
}

void SetEnabled(ControlHandle& handle, bool enabled) {
  if (handle.hwnd) ::EnableWindow(handle.hwnd, enabled);
}

void SetVisible(ControlHandle& handle, bool visible) {
  if (!handle.hwnd) return;
  // A top-level window appears only through ShowForm.
  if (handle.kind != Kind::Form || !visible) ::ShowWindow(handle.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void SetText(ControlHandle& handle, const AnsiString& text) {
  if (!handle.hwnd) return;
  // An edit control ends its lines with CR LF.
  AnsiString shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (handle.kind == Kind::Memo && text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) shown += '\r';
    shown += text[i];
  }
  ::SetWindowTextW(handle.hwnd, Wide(shown).c_str());
}

void SetAlignment(ControlHandle& label, TAlignment alignment) {
  if (!label.hwnd || label.kind != Kind::Label) return;
  LONG_PTR style = ::GetWindowLongPtrW(label.hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK | SS_CENTERIMAGE);
  style |= alignment == taCenter ? SS_CENTER | SS_CENTERIMAGE : SS_LEFT;
  ::SetWindowLongPtrW(label.hwnd, GWL_STYLE, style);
  ::InvalidateRect(label.hwnd, nullptr, TRUE);
}

void SetProgress(ControlHandle& handle, int min, int max, int position) {
  if (!handle.hwnd || handle.kind != Kind::ProgressBar) return;
  ::SendMessageW(handle.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
  ::SendMessageW(handle.hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // Plans run without returning to the message loop: show each step at once.
  ::UpdateWindow(handle.hwnd);
}

void SetStretch(ControlHandle& handle, bool stretch) {
  handle.stretch = stretch;
  if (handle.kind == Kind::Image) ShowPicture(handle);
}

bool LoadPicture(ControlHandle& handle, const AnsiString& resourceName) {
  if (handle.kind != Kind::Image) return false;
  auto* bitmap = static_cast<HBITMAP>(
      ::LoadImageA(instance, resourceName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return false;
  if (handle.picture) ::DeleteObject(handle.picture);
  handle.picture = bitmap;
  ShowPicture(handle);
  return true;
}

void SetTabChain(const std::vector<ControlHandle*>& chain) {
  // The dialog manager follows the z-order: put the controls in tab order.
  HWND previous = HWND_TOP;
  for (ControlHandle* handle : chain) {
    if (!handle->hwnd) continue;
    ::SetWindowPos(handle->hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = handle->hwnd;
  }
}

void SetFormBorder(ControlHandle& form, TFormBorderStyle style, int clientWidth, int clientHeight) {
  if (!form.hwnd) return;
  DWORD styleBits = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  if (style == bsToolWindow) {
    // A small caption with a close box only, and a size the user cannot change.
    styleBits = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    exStyle |= WS_EX_TOOLWINDOW;
  }
  const bool visible = ::IsWindowVisible(form.hwnd);
  const DWORD keep = WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
  ::SetWindowLongPtrW(form.hwnd, GWL_STYLE, static_cast<LONG_PTR>(styleBits | keep));
  ::SetWindowLongPtrW(form.hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
  RECT frame{0, 0, clientWidth, clientHeight};
  ::AdjustWindowRectEx(&frame, styleBits, FALSE, exStyle);
  ::SetWindowPos(form.hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetFormColor(ControlHandle&, TColor) {
  // clBtnFace is the form class's background brush.
}

void SetFormFont(ControlHandle& form, const TFont& font) {
  if (!form.hwnd) return;
  HFONT created = ::CreateFontA(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                                font.Name.c_str());
  if (!created) return;
  if (formFont) ::DeleteObject(formFont);
  formFont = created;
  ::SendMessageW(form.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), FALSE);
  // Controls made before the font take it now; later ones take it when they are made.
  for (HWND holder : {form.hwnd, parking}) {
    for (HWND child = ::GetWindow(holder, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), TRUE);
    }
  }
}

void ShowForm(ControlHandle& form) {
  if (!form.hwnd) return;
  ::ShowWindow(form.hwnd, SW_SHOW);
  ::SetForegroundWindow(form.hwnd);
  ::UpdateWindow(form.hwnd);
  // A shown form is the program's active form even when the focus stays elsewhere.
  BecomeActive(form);
}

void CloseForm(ControlHandle& form) {
  if (form.hwnd) ::PostMessageW(form.hwnd, WM_CLOSE, 0, 0);
}

void ShowMessageBox(const AnsiString& caption, const AnsiString& text) {
  activeForm = nullptr;
  RunBox(caption, text, 0);
}

void ShowErrorBox(const AnsiString& caption, const AnsiString& text) { RunBox(caption, text, MB_ICONERROR); }

}  // namespace backend

}  // namespace vcl
