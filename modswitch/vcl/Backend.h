#pragma once
// What a platform backend provides to the class library. The library keeps every control's state; the backend
// only creates widgets and shows that state. One backend is linked into the program.
#include <functional>
#include <vector>

#include "vcl/Forms.h"

namespace vcl::backend {

void Initialize(int& argc, char** argv);
void RunMessageLoop();
void Shutdown();

ControlHandlePtr CreateForm(TForm* form);  // calls form->Activate() when it becomes the active form
ControlHandlePtr CreateButton(std::function<void()> onClick);
ControlHandlePtr CreateLabel();
ControlHandlePtr CreateMemo();
ControlHandlePtr CreateProgressBar();
ControlHandlePtr CreateImage();
void DestroyHandle(ControlHandle* handle);

void SetParent(ControlHandle& child, ControlHandle* parent, bool visible);
void SetBounds(ControlHandle& handle, int left, int top, int width, int height);
void SetEnabled(ControlHandle& handle, bool enabled);
void SetVisible(ControlHandle& handle, bool visible);
void SetText(ControlHandle& handle, const AnsiString& text);
void SetAlignment(ControlHandle& label, TAlignment alignment);
void SetProgress(ControlHandle& handle, int min, int max, int position);
void SetStretch(ControlHandle& handle, bool stretch);
bool LoadPicture(ControlHandle& handle, const AnsiString& resourceName);
void SetTabChain(const std::vector<ControlHandle*>& chain);

void SetFormBorder(ControlHandle& form, TFormBorderStyle style, int clientWidth, int clientHeight);
void SetFormColor(ControlHandle& form, TColor color);
void SetFormFont(ControlHandle& form, const TFont& font);
void ShowForm(ControlHandle& form);
void CloseForm(ControlHandle& form);

void ShowMessageBox(const AnsiString& caption, const AnsiString& text);
void ShowErrorBox(const AnsiString& caption, const AnsiString& text);

}  // namespace vcl::backend
