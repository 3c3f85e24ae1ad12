#pragma once
// Forms, the application object and the message box.
#include "vcl/Controls.h"

namespace vcl {

enum TFormBorderStyle { bsSizeable, bsToolWindow };
enum TColor { clBtnFace };

struct TFont {
  AnsiString Name;
  int Height = -11;  // negative: character height in pixels
};

// A top-level window. Left and Top place it on the screen; Width and Height are its client area.
class TForm : public TWinControl {
  AnsiString GetCaption() const { return caption_; }
  void SetCaption(AnsiString value);
  int GetClientWidth() const { return Width; }
  void SetClientWidth(int value) { Width = value; }
  int GetClientHeight() const { return Height; }
  void SetClientHeight(int value) { Height = value; }
  TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TColor GetColor() const { return color_; }
  void SetColor(TColor value);
  TFont GetFont() const { return font_; }
  void SetFont(TFont value);

public:
  explicit TForm(TComponent* owner);

  void SetBounds(int left, int top, int width, int height) override;
  void Show();
  void Close();
  void Activate();  // runs OnActivate; the backend calls it when the form becomes the program's active form

  Property<TForm, AnsiString, &TForm::GetCaption, &TForm::SetCaption> Caption{this};
  Property<TForm, int, &TForm::GetClientWidth, &TForm::SetClientWidth> ClientWidth{this};
  Property<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};
  Property<TForm, TFormBorderStyle, &TForm::GetBorderStyle, &TForm::SetBorderStyle> BorderStyle{this};
  Property<TForm, TColor, &TForm::GetColor, &TForm::SetColor> Color{this};
  Property<TForm, TFont, &TForm::GetFont, &TForm::SetFont> Font{this};
  TNotifyEvent OnActivate;

private:
  AnsiString caption_;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TColor color_ = clBtnFace;
  TFont font_;
};

class TApplication : public TComponent {
  AnsiString GetTitle() const { return title_; }
  void SetTitle(AnsiString value) { title_ = std::move(value); }

public:
  TApplication() : TComponent(nullptr) {}

  // Brings up the platform; argc and argv must live as long as the program.
  void Initialize(int& argc, char** argv);

  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!MainForm) MainForm = reference;
  }

  // Shows the main form and runs the message loop until it is closed, then releases everything.
  void Run();
  // Releases the forms and the platform; for hosts that never call Run.
  void Finalize();

  // Shows the exception being handled; call only inside a catch block.
  void HandleException(TObject* sender);
  void ShowException(const Exception& exception);

  Property<TApplication, AnsiString, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};
  TForm* MainForm = nullptr;

private:
  AnsiString title_;
};

extern TApplication* Application;

// Modal box with the application title as caption, the text, no icon and an OK button, centred on the screen.
void ShowMessage(const AnsiString& message);

}  // namespace vcl
