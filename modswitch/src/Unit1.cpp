#include "src/Unit1.h"

#include "src/Plans.h"
#include "src/Texts.h"

TForm1* Form1;
std::unique_ptr<TStringList> StateList;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) { CreateFromDesign(); }

void TForm1::FormActivate(TObject*) {
  StateList = std::make_unique<TStringList>();
  StateList->LoadFromFile(kStateFile);
  if (StateList->Strings[0] == "1") {
    GRAJ->Enabled = false;
    Button1->Enabled = true;
  }
  if (StateList->Strings[0] == "0") {
    GRAJ->Enabled = true;
    Button1->Enabled = false;
  }
}

void TForm1::StepProgress() {
  if (Stat->Position == 100) Stat->Position = 0;
  for (int i = 0; i < 11; ++i) Stat->Position = Stat->Position + 1;
}

void TForm1::GRAJClick(TObject*) {
  GRAJ->Enabled = false;
  Button1->Enabled = false;
  RunPlan(InstallPlan, [this] { StepProgress(); });
  StateList->Strings[0] = "1";
  StateList->SaveToFile(kStateFile);
  Button1->Enabled = true;
  ShowMessage(kInstalledMessage);
  Stat->Position = 0;
}

void TForm1::Button1Click(TObject*) {
  GRAJ->Enabled = false;
  Button1->Enabled = false;
  RunPlan(ResetPlan, [this] { StepProgress(); });
  StateList->Strings[0] = "0";
  StateList->SaveToFile(kStateFile);
  GRAJ->Enabled = true;
  ShowMessage(kRemovedMessage);
  Stat->Position = 0;
}
