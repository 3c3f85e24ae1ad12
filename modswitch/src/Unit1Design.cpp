// The window as designed: every place and size fixed, nothing laid out at run time.
#include <algorithm>
#include <iterator>
#include <type_traits>

#include "src/Texts.h"
#include "src/Unit1.h"

using namespace vcl;

namespace {

constexpr DesignBounds Layout[] = {
    // name       left  top  width height tab
    {"Form1",     692,  401, 400,  355,   -1},
    {"Image1",    0,    0,   400,  290,   -1},
    {"GRAJ",      280,  8,   113,  25,    0},
    {"Button1",   280,  40,  113,  25,    3},
    {"Stat",      128,  304, 265,  33,    2},
    {"C",         8,    296, 86,   13,    -1},
    {"Label1",    8,    312, 64,   13,    -1},
    {"Label2",    8,    328, 93,   13,    -1},
    {"Memo",      24,   176, 49,   25,    4},
    {"Memo2",     24,   208, 49,   25,    1},
    {"Label3",    280,  72,  113,  17,    -1},  // not in the original design: the state in words
};

const DesignBounds& BoundsOf(const char* name) {
  const auto it = std::find_if(std::begin(Layout), std::end(Layout),
                               [&](const DesignBounds& b) { return AnsiString(b.name) == name; });
  if (it == std::end(Layout)) throw Exception(AnsiString("No place in the design for ") + name);
  return *it;
}

}  // namespace

const std::span<const DesignBounds> Form1Design(Layout);

// A control of the design: named, on the form, where the layout puts it.
template <class T>
T* TForm1::Place(const char* name) {
  T* control = new T(this);
  control->Name = name;
  control->Parent = this;
  const DesignBounds& b = BoundsOf(name);
  control->SetBounds(b.left, b.top, b.width, b.height);
  if constexpr (std::is_base_of_v<TWinControl, T>) control->TabOrder = b.tabOrder;
  return control;
}

void TForm1::CreateFromDesign() {
  Name = "Form1";
  BorderStyle = bsToolWindow;
  const DesignBounds& form = BoundsOf("Form1");
  SetBounds(form.left, form.top, form.width, form.height);
  Caption = kWindowCaption;
  Color = clBtnFace;
  Font = TFont{"MS Sans Serif", -11};
  OnActivate = [this](TObject* sender) { FormActivate(sender); };

  Image1 = Place<TImage>("Image1");
  Image1->Stretch = true;
  Image1->Picture->LoadFromResourceName("TITLE");

  GRAJ = Place<TButton>("GRAJ");
  GRAJ->Caption = "Install";
  GRAJ->OnClick = [this](TObject* sender) { GRAJClick(sender); };

  Button1 = Place<TButton>("Button1");
  Button1->Caption = "Reset ";
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };

  Stat = Place<TProgressBar>("Stat");
  Stat->Min = 0;
  Stat->Max = 100;
  Stat->Position = 0;
  Stat->Enabled = false;

  C = Place<TLabel>("C");
  C->Caption = kCreditMod;
  Label1 = Place<TLabel>("Label1");
  Label1->Caption = kCreditArt;
  Label2 = Place<TLabel>("Label2");
  Label2->Caption = kCreditSwitcher;
  Label3 = Place<TLabel>("Label3");
  Label3->Alignment = taCenter;
  Label3->Caption = kModUnknown;

  Memo = Place<TMemo>("Memo");
  Memo->Visible = false;
  Memo->Text = "Memo";

  // In the design but not among the form's fields; nothing uses it.
  TMemo* Memo2 = Place<TMemo>("Memo2");
  Memo2->Visible = false;
  Memo2->Text = "Memo";
}
