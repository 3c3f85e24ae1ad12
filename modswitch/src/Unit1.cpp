#include "src/Unit1.h"

#include "src/Texts.h"

using namespace vcl;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) { CreateFromDesign(); }

void TForm1::FormActivate(TObject*) {
  StateList.Clear();
  StateList.LoadFromFile(kStateFile);
  if (StateList.Strings[0] == "1") {
    GRAJ->Enabled = false;
    Button1->Enabled = true;
  }
  if (StateList.Strings[0] == "0") {
    GRAJ->Enabled = true;
    Button1->Enabled = false;
  }
}

void TForm1::StepProgress() {
  if (Stat->Position == 100) Stat->Position = 0;
  for (int i = 0; i < 11; ++i) Stat->Position = Stat->Position + 1;
}

void TForm1::GRAJClick(TObject*) { Switch(InstallPlan, "1", Button1, kInstalledMessage); }

void TForm1::Button1Click(TObject*) { Switch(ResetPlan, "0", GRAJ, kRemovedMessage); }

void TForm1::Switch(std::span<const PlanRow> plan, const char* state, TButton* offered, const char* message) {
  GRAJ->Enabled = false;
  Button1->Enabled = false;
  RunPlan(plan, [this] { StepProgress(); });
  StateList.Strings[0] = state;
  StateList.SaveToFile(kStateFile);
  offered->Enabled = true;
  ShowMessage(message);
  Stat->Position = 0;
}
