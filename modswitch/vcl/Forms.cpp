/*
 * Implements top-level windows and the application object that owns them. A program initializes
 * the application, creates its forms and calls Run, which shows the main form, stays in the
 * backend's message loop and then tears everything down. Exceptions caught around event handlers
 * also end up here, as an error box under the application's title.
 */
#include "vcl/Forms.h"

#include "vcl/Backend.h"

namespace vcl {

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

TForm::TForm(TComponent* owner) : TWinControl(owner, backend::CreateForm(this)) {}

void TForm::SetCaption(AnsiString value) {
  caption_ = std::move(value);
  backend::SetText(*Handle(), caption_);
}

// The border call takes the size as well, so it is repeated on each change of bounds.
void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  backend::SetFormBorder(*Handle(), borderStyle_, width, height);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
  borderStyle_ = value;
  backend::SetFormBorder(*Handle(), borderStyle_, Width, Height);
}

void TForm::SetColor(TColor value) {
  color_ = value;
  backend::SetFormColor(*Handle(), value);
}

void TForm::SetFont(TFont value) {
  font_ = std::move(value);
  backend::SetFormFont(*Handle(), font_);
}

void TForm::Show() {
  Visible = true;
  backend::ShowForm(*Handle());
}

void TForm::Close() { backend::CloseForm(*Handle()); }

void TForm::Activate() { DispatchEvent(OnActivate, this); }

void TApplication::Initialize(int& argc, char** argv) { backend::Initialize(argc, argv); }

void TApplication::Run() {
  if (MainForm) {
    MainForm->Show();
    backend::RunMessageLoop();
  }
  Finalize();
}

// Forms go before the backend shuts down, as destroying them hands their widgets back to it.
// MainForm would dangle afterwards, so it is cleared.
void TApplication::Finalize() {
  DestroyComponents();
  MainForm = nullptr;
  backend::Shutdown();
}

void TApplication::HandleException(TObject*) {
  try {
    // Rethrows the current exception to sort it by type; with none in flight this would terminate
    // the program.
    throw;
  } catch (const Exception& exception) {
    ShowException(exception);
  } catch (const std::exception& exception) {
    ShowException(Exception(exception.what()));
  } catch (...) {
    ShowException(Exception("Unknown error"));
  }
}

void TApplication::ShowException(const Exception& exception) {
  AnsiString text = exception.Message;
  if (!text.empty() && text.back() != '.') text += '.';
  backend::ShowErrorBox(title_, text);
}

void ShowMessage(const AnsiString& message) { backend::ShowMessageBox(Application->Title, message); }

}  // namespace vcl
