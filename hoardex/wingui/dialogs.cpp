/*
 * Asks the user through the system's own dialogs and returns the answers in UTF-8. The choosers
 * convert their texts to wide strings, fill the structure the dialog wants, block until the user
 * is done, and turn a cancelled choice into an empty result. For a line of text LineTemplate
 * builds a dialog in memory and LineProc runs it, with a LineState carrying the text in and out.
 */
#include "hoardex/wingui/dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include "hoardex/wingui/text.h"

namespace hoardex::wingui {

namespace {

constexpr wchar_t kArchiveFilter[] = L"BIG archives (*.big)\0*.big\0All files (*.*)\0*.*\0";
// A choice that needs more room makes GetOpenFileNameW fail, and Files then returns nothing.
constexpr std::size_t kPathsRoom = 64 * 1024;  // characters for the names a multiple choice brings

// A dialog template in memory: a prompt, a line to type in, OK and Cancel.
class LineTemplate {
 public:
  LineTemplate(const std::wstring& title, const std::wstring& prompt) {
    Align(4);
    DLGTEMPLATE head{};
    head.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Must equal the number of Item calls below; the system reads just that many.
    head.cdit = 4;
    head.cx = 260;
    head.cy = 70;
    Put(&head, sizeof head);
    Word(0);  // no menu
    Word(0);  // the standard class
    Text(title);
    // DS_SETFONT makes the system expect a point size and a face name here, after the title.
    Word(8);
    Text(L"MS Shell Dlg");
    Item(WS_CHILD | WS_VISIBLE, 7, 7, 246, 10, -1, 0x0082, prompt);
    Item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 21, 246, 14, kEdit, 0x0081, L"");
    Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 146, 46, 50, 16, IDOK, 0x0080, L"OK");
    Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 203, 46, 50, 16, IDCANCEL, 0x0080, L"Cancel");
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
  static constexpr int kEdit = 100;

 private:
  void Put(const void* data, std::size_t size) {
    const auto* from = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  void Word(WORD word) { Put(&word, sizeof word); }
  void Text(const std::wstring& text) { Put(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }
  void Align(std::size_t to) {
    while (bytes_.size() % to != 0) bytes_.push_back(0);
  }
  // Appends one control. Each must begin on a 4-byte boundary: at 50 bytes, two zeros are added
  // first.
  void Item(DWORD style, short x, short y, short cx, short cy, int id, WORD atom, const std::wstring& text) {
    Align(4);
    DLGITEMTEMPLATE item{};
    item.style = style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = static_cast<WORD>(id);
    Put(&item, sizeof item);
    // 0xFFFF announces that the class follows as a predefined atom and not as a name.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
  }
  std::vector<unsigned char> bytes_;
};

struct LineState {
  std::wstring text;
  bool ok = false;
};

INT_PTR CALLBACK LineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto* state = reinterpret_cast<LineState*>(lParam);
      HWND edit = ::GetDlgItem(dialog, LineTemplate::kEdit);
      ::SetWindowTextW(edit, state->text.c_str());
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      ::SetFocus(edit);
      // FALSE because the focus was set by hand; TRUE would let the system move it to its default
      // control.
      return FALSE;
    }
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL too.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        auto* state = reinterpret_cast<LineState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        state->ok = LOWORD(wParam) == IDOK;
        HWND edit = ::GetDlgItem(dialog, LineTemplate::kEdit);
        // One more character for the closing zero, dropped again below: "abc" is read into 4 and
        // kept as 3.
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        // Stored on Cancel too; the caller must look at ok first.
        state->text = text;
        ::EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// The folder can only be preselected once the dialog's window exists, hence a callback; data is
// the wide path that Folder passes, or 0 for none.
int CALLBACK FolderStart(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

std::string DialogQuestions::ArchiveFile(HWND owner, const std::string& title, const std::string& start, bool save) {
  std::wstring path(MAX_PATH * 4, L'\0');
  // caption and folder are named variables because choice keeps bare pointers to them until the
  // dialog returns.
  const std::wstring caption = Wide(title);
  const std::wstring folder = Wide(start);
  OPENFILENAMEW choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = owner;
  choice.lpstrFilter = kArchiveFilter;
  choice.lpstrFile = path.data();
  choice.nMaxFile = static_cast<DWORD>(path.size());
  choice.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  choice.lpstrTitle = caption.c_str();
  // Added when the user types no extension: "game" becomes "game.big".
  choice.lpstrDefExt = L"big";
  choice.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR |
                 (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  const BOOL chosen = save ? ::GetSaveFileNameW(&choice) : ::GetOpenFileNameW(&choice);
  return chosen ? Utf8Path(path.c_str()) : std::string();
}

std::vector<std::string> DialogQuestions::Files(HWND owner, const std::string& title) {
  std::wstring names(kPathsRoom, L'\0');
  const std::wstring caption = Wide(title);
  OPENFILENAMEW choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = owner;
  choice.lpstrFilter = L"All files (*.*)\0*.*\0";
  choice.lpstrFile = names.data();
  choice.nMaxFile = static_cast<DWORD>(names.size());
  choice.lpstrTitle = caption.c_str();
  choice.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!::GetOpenFileNameW(&choice)) return {};
  // One file: its path. Several: the folder, then each name, each ended by a zero.
  std::vector<std::wstring> parts;
  // The list ends at an empty string. "C:\data", "a.txt", "b.txt" gives three parts and two paths,
  // the first C:\data\a.txt.
  for (const wchar_t* part = names.c_str(); *part != L'\0'; part += wcslen(part) + 1) parts.emplace_back(part);
  std::vector<std::string> paths;
  if (parts.size() == 1) {
    paths.push_back(Utf8Path(parts.front()));
  } else {
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(Utf8Path(parts.front() + L"\\" + parts[i]));
  }
  return paths;
}

std::string DialogQuestions::Folder(HWND owner, const std::string& title, const std::string& start) {
  const std::wstring caption = Wide(title);
  const std::wstring from = Wide(start);
  BROWSEINFOW choice{};
  choice.hwndOwner = owner;
  choice.lpszTitle = caption.c_str();
  choice.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  choice.lpfn = FolderStart;
  choice.lParam = from.empty() ? 0 : reinterpret_cast<LPARAM>(from.c_str());
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&choice);
  if (chosen == nullptr) return {};
  std::wstring path(MAX_PATH * 4, L'\0');
  const bool named = ::SHGetPathFromIDListW(chosen, path.data());
  ::CoTaskMemFree(chosen);
  // A chosen item without a file system path gives an empty string, like a cancelled dialog.
  return named ? Utf8Path(path.c_str()) : std::string();
}

bool DialogQuestions::Confirm(HWND owner, const std::string& title, const std::string& text) {
  // A box that could not be shown returns 0, which counts as no.
  return ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> DialogQuestions::Line(HWND owner, const std::string& title, const std::string& prompt,
                                                 const std::string& start) {
  const LineTemplate form(Wide(title), Wide(prompt));
  LineState state{Wide(start), false};
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.Get(), owner, LineProc,
                            reinterpret_cast<LPARAM>(&state));
  // No value means cancelled, while an empty string is an answer; ok stays false also when the
  // dialog could not open.
  if (!state.ok) return std::nullopt;
  return Utf8Path(state.text);
}

void DialogQuestions::Tell(HWND owner, const std::string& title, const std::string& text, bool error) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace hoardex::wingui
