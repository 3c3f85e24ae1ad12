// The mod switcher: one window with Install and Reset for the ZLMR mod, run from the game's folder.
#include "src/Texts.h"
#include "src/Unit1.h"

int main(int argc, char* argv[]) {
  try {
    Application->Initialize(argc, argv);
    Application->Title = kApplicationTitle;
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
    Application->Finalize();
    return 1;
  }
  return 0;
}
