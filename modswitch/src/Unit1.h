#pragma once
// The main window: the Install and Reset buttons, the progress bar, the title picture and the credits.
#include <span>

#include "src/Plans.h"
#include "vcl/Forms.h"

// Where the design puts a control: its place in the form's client area and its size. The form's own entry
// ("Form1") is its place on the screen and the size of its client area. Controls outside the tab order have -1.
struct DesignBounds {
  const char* name;
  int left;
  int top;
  int width;
  int height;
  int tabOrder;
};

extern const std::span<const DesignBounds> Form1Design;

class TForm1 : public vcl::TForm {
public:  // the controls of the design
  vcl::TButton* GRAJ;  // Install
  vcl::TProgressBar* Stat;
  vcl::TLabel* C;
  vcl::TLabel* Label1;
  vcl::TLabel* Label2;
  vcl::TImage* Image1;
  vcl::TButton* Button1;  // Reset
  vcl::TMemo* Memo;
  vcl::TLabel* Label3;  // the state in words, under the buttons
  void FormActivate(vcl::TObject* Sender);
  void GRAJClick(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);

public:
  explicit TForm1(vcl::TComponent* Owner);
  void StepProgress();

  // The lines of "Value.dat" as last loaded on activation; line 1 is the state, "1" installed, "0" not.
  vcl::TStringList StateList;

private:
  void CreateFromDesign();
  template <class T>
  T* Place(const char* name);
  // What both buttons do: switch with the plan, offer the other button, say so. A switch that cannot be done
  // is taken back and leaves the buttons and the bar as they were.
  void Switch(std::span<const PlanRow> plan, const char* state, vcl::TButton* offered, const char* message);
};
