#pragma once
// Visual controls. Each control keeps its own state and mirrors it onto a widget of the platform backend.
#include <functional>
#include <memory>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

struct ControlHandle;  // the backend's widget behind a control
struct ControlHandleDeleter {
  void operator()(ControlHandle* handle) const;
};
using ControlHandlePtr = std::unique_ptr<ControlHandle, ControlHandleDeleter>;

using TNotifyEvent = std::function<void(TObject* sender)>;

// Runs an event handler. An exception it raises ends the handler and is shown to the user by the application;
// the program goes on.
void DispatchEvent(const TNotifyEvent& handler, TObject* sender);

class TWinControl;

class TControl : public TComponent {
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  TWinControl* GetParent() const { return parent_; }
  void SetParent(TWinControl* parent);
  int GetLeft() const { return left_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  int GetTop() const { return top_; }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  int GetWidth() const { return width_; }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  int GetHeight() const { return height_; }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }

public:
  ~TControl() override;

  virtual void SetBounds(int left, int top, int width, int height);

  Property<TControl, bool, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
  Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
  Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};
  Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
  Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
  Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
  Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};

  ControlHandle* Handle() const { return handle_.get(); }

protected:
  TControl(TComponent* owner, ControlHandlePtr handle);

private:
  ControlHandlePtr handle_;
  TWinControl* parent_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A control that can take the keyboard focus; `TabOrder` ranks it among its parent's controls.
class TWinControl : public TControl {
  int GetTabOrder() const { return tabOrder_; }
  void SetTabOrder(int value);

public:
  Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};

protected:
  TWinControl(TComponent* owner, ControlHandlePtr handle) : TControl(owner, std::move(handle)) {}
  ~TWinControl() override;

private:
  friend class TControl;  // keeps the tab list as controls come and go
  void InsertControl(TWinControl* child);
  void RemoveControl(TWinControl* child);
  void UpdateTabOrder();

  std::vector<TWinControl*> tabList_;
  int tabOrder_ = -1;
};

class TButton : public TWinControl {
  AnsiString GetCaption() const { return caption_; }
  void SetCaption(AnsiString value);

public:
  explicit TButton(TComponent* owner);
  void Click();  // what a press of the button does

  Property<TButton, AnsiString, &TButton::GetCaption, &TButton::SetCaption> Caption{this};
  TNotifyEvent OnClick;

private:
  AnsiString caption_;
};

enum TAlignment { taLeftJustify, taCenter };

// A line of text on the parent's colour, which it paints over whatever lies below it.
class TLabel : public TControl {
  AnsiString GetCaption() const { return caption_; }
  void SetCaption(AnsiString value);
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

public:
  explicit TLabel(TComponent* owner);
  Property<TLabel, AnsiString, &TLabel::GetCaption, &TLabel::SetCaption> Caption{this};
  // Left: at the top left. Centre: in the middle of the label both ways.
  Property<TLabel, TAlignment, &TLabel::GetAlignment, &TLabel::SetAlignment> Alignment{this};

private:
  AnsiString caption_;
  TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TWinControl {
  AnsiString GetText() const { return text_; }
  void SetText(AnsiString value);

public:
  explicit TMemo(TComponent* owner);
  Property<TMemo, AnsiString, &TMemo::GetText, &TMemo::SetText> Text{this};

private:
  AnsiString text_;
};

// Display of progress. A position outside Min..Max is held at the nearer end.
class TProgressBar : public TWinControl {
  int GetMin() const { return min_; }
  void SetMin(int value);
  int GetMax() const { return max_; }
  void SetMax(int value);
  int GetPosition() const { return position_; }
  void SetPosition(int value);

public:
  explicit TProgressBar(TComponent* owner);
  Property<TProgressBar, int, &TProgressBar::GetMin, &TProgressBar::SetMin> Min{this};
  Property<TProgressBar, int, &TProgressBar::GetMax, &TProgressBar::SetMax> Max{this};
  Property<TProgressBar, int, &TProgressBar::GetPosition, &TProgressBar::SetPosition> Position{this};

private:
  void Apply();
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

class TImage;

class TPicture : public TObject {
public:
  explicit TPicture(TImage* image) : image_(image) {}
  // Loads a picture built into the program; raises an Exception when there is none of that name.
  void LoadFromResourceName(const AnsiString& name);

private:
  TImage* image_;
};

class TImage : public TControl {
  bool GetStretch() const { return stretch_; }
  void SetStretch(bool value);

public:
  explicit TImage(TComponent* owner);
  Property<TImage, bool, &TImage::GetStretch, &TImage::SetStretch> Stretch{this};  // fill the area, any aspect
  const std::unique_ptr<TPicture> Picture;

private:
  bool stretch_ = false;
};

}  // namespace vcl
