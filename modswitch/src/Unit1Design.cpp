// The window as designed: every place and size fixed, nothing laid out at run time.
#include "src/Texts.h"
#include "src/Unit1.h"

void TForm1::CreateFromDesign() {
  Name = "Form1";
  BorderStyle = bsToolWindow;
  SetBounds(692, 401, 400, 355);  // on the screen; the client area is 400 x 355
  Caption = kWindowCaption;
  Color = clBtnFace;
  Font = TFont{"MS Sans Serif", -11};
  OnActivate = [this](TObject* sender) { FormActivate(sender); };

  Image1 = new TImage(this);
  Image1->Name = "Image1";
  Image1->Parent = this;
  Image1->SetBounds(0, 0, 400, 290);
  Image1->Stretch = true;
  Image1->Picture->LoadFromResourceName("TITLE");

  GRAJ = new TButton(this);
  GRAJ->Name = "GRAJ";
  GRAJ->Parent = this;
  GRAJ->SetBounds(280, 8, 113, 25);
  GRAJ->Caption = "Install";
  GRAJ->TabOrder = 0;
  GRAJ->OnClick = [this](TObject* sender) { GRAJClick(sender); };

  Button1 = new TButton(this);
  Button1->Name = "Button1";
  Button1->Parent = this;
  Button1->SetBounds(280, 40, 113, 25);
  Button1->Caption = "Reset ";
  Button1->TabOrder = 3;
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };

  Stat = new TProgressBar(this);
  Stat->Name = "Stat";
  Stat->Parent = this;
  Stat->SetBounds(128, 304, 265, 33);
  Stat->Min = 0;
  Stat->Max = 100;
  Stat->Position = 0;
  Stat->Enabled = false;
  Stat->TabOrder = 2;

  C = new TLabel(this);
  C->Name = "C";
  C->Parent = this;
  C->SetBounds(8, 296, 86, 13);
  C->Caption = kCreditMod;

  Label1 = new TLabel(this);
  Label1->Name = "Label1";
  Label1->Parent = this;
  Label1->SetBounds(8, 312, 64, 13);
  Label1->Caption = kCreditArt;

  Label2 = new TLabel(this);
  Label2->Name = "Label2";
  Label2->Parent = this;
  Label2->SetBounds(8, 328, 93, 13);
  Label2->Caption = kCreditSwitcher;

  Memo = new TMemo(this);
  Memo->Name = "Memo";
  Memo->Parent = this;
  Memo->SetBounds(24, 176, 49, 25);
  Memo->Visible = false;
  Memo->Text = "Memo";
  Memo->TabOrder = 4;

  // In the design but not among the form's fields; nothing uses it.
  TMemo* Memo2 = new TMemo(this);
  Memo2->Name = "Memo2";
  Memo2->Parent = this;
  Memo2->SetBounds(24, 208, 49, 25);
  Memo2->Visible = false;
  Memo2->Text = "Memo";
  Memo2->TabOrder = 1;
}
