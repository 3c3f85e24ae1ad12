#include "src/Unit1.h"

#include "src/Switch.h"
#include "src/Texts.h"

using namespace vcl;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) { CreateFromDesign(); }

void TForm1::FormActivate(TObject*) {
  try {
    LoadState(StateList);
  } catch (const Exception&) {
    // Without a state no switch could be recorded: neither button is offered until there is one.
    GRAJ->Enabled = false;
    Button1->Enabled = false;
    Label3->Caption = StateInWords(StateList);
    throw;
  }
  if (StateList.Strings[0] == "1") {
    GRAJ->Enabled = false;
    Button1->Enabled = true;
  }
  if (StateList.Strings[0] == "0") {
    GRAJ->Enabled = true;
    Button1->Enabled = false;
  }
  Label3->Caption = StateInWords(StateList);
}

void TForm1::StepProgress() {
  if (Stat->Position == 100) Stat->Position = 0;
  for (int i = 0; i < 11; ++i) Stat->Position = Stat->Position + 1;
}

void TForm1::GRAJClick(TObject*) { Switch(InstallPlan, "1", Button1, kInstalledMessage); }

void TForm1::Button1Click(TObject*) { Switch(ResetPlan, "0", GRAJ, kRemovedMessage); }

void TForm1::Switch(std::span<const PlanRow> plan, const char* state, TButton* offered, const char* message) {
  const bool installOffered = GRAJ->Enabled;
  const bool resetOffered = Button1->Enabled;
  const int barBefore = Stat->Position;
  GRAJ->Enabled = false;
  Button1->Enabled = false;
  try {
    RunSwitch(plan, state, StateList, [this] { StepProgress(); });
  } catch (...) {
    // The switch was taken back: the window is as it was before the press, and the error is shown.
    GRAJ->Enabled = installOffered;
    Button1->Enabled = resetOffered;
    Stat->Position = barBefore;
    throw;
  }
  offered->Enabled = true;
  Label3->Caption = StateInWords(StateList);
  ShowMessage(message);
  Stat->Position = 0;
}
