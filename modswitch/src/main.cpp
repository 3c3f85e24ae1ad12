// The mod switcher: one window with Install and Reset for the ZLMR mod, run from the game's folder.
#include "src/Texts.h"
#include "src/Unit1.h"

int main(int argc, char* argv[]) {
  using vcl::Application;
  try {
    Application->Initialize(argc, argv);
    Application->Title = kApplicationTitle;
    TForm1* Form1 = nullptr;  // owned by the application
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const vcl::Exception& exception) {
    Application->ShowException(exception);
    Application->Finalize();
    return 1;
  }
  return 0;
}
