#pragma once
// The main window: the Install and Reset buttons, the progress bar, the title picture and the credits.
#include <memory>

#include "vcl/Forms.h"

using namespace vcl;

class TForm1 : public TForm {
public:  // the controls of the design
  TButton* GRAJ;  // Install
  TProgressBar* Stat;
  TLabel* C;
  TLabel* Label1;
  TLabel* Label2;
  TImage* Image1;
  TButton* Button1;  // Reset
  TMemo* Memo;
  void FormActivate(TObject* Sender);
  void GRAJClick(TObject* Sender);
  void Button1Click(TObject* Sender);

public:
  explicit TForm1(TComponent* Owner);
  void StepProgress();

private:
  void CreateFromDesign();
};

extern TForm1* Form1;

// The lines of "Value.dat" as last loaded on activation; line 1 is the state, "1" installed, "0" not.
extern std::unique_ptr<TStringList> StateList;
