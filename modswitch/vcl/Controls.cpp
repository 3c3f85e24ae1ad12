/*
 * Keeps each control's state in its own fields and pushes every change on to the backend widget
 * behind it. Setters store the value first and then call the backend, so getters never have to ask
 * the widget. Focusable controls are also entered in their parent's tab list, which is sorted and
 * sent to the backend as a chain whenever it changes. Presses come back the other way, from the
 * backend through Click to the program's handler.
 */
#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/Backend.h"

namespace vcl {

void ControlHandleDeleter::operator()(ControlHandle* handle) const { backend::DestroyHandle(handle); }

// HandleException rethrows the exception in flight to learn its type, so it has to be called from
// inside the catch block.
void DispatchEvent(const TNotifyEvent& handler, TObject* sender) {
  if (!handler) return;
  try {
    handler(sender);
  } catch (...) {
    Application->HandleException(sender);
  }
}

TControl::TControl(TComponent* owner, ControlHandlePtr handle) : TComponent(owner), handle_(std::move(handle)) {}

TControl::~TControl() {
  // Owned controls go first: their widgets may be children of ours.
  DestroyComponents();
}

void TControl::SetEnabled(bool value) {
  enabled_ = value;
  backend::SetEnabled(*handle_, value);
}

void TControl::SetVisible(bool value) {
  visible_ = value;
  backend::SetVisible(*handle_, value);
}

// Only a TWinControl enters a tab list; for a label or image `self` is null. The stored bounds are
// sent again after the move so that the widget matches the fields. InsertControl comes last,
// because it sends a tab chain that includes this widget, which must be under the new parent by
// then.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  auto* self = dynamic_cast<TWinControl*>(this);
  if (parent_ && self) parent_->RemoveControl(self);
  parent_ = parent;
  backend::SetParent(*handle_, parent ? parent->Handle() : nullptr, visible_);
  backend::SetBounds(*handle_, left_, top_, width_, height_);
  if (parent_ && self) parent_->InsertControl(self);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  backend::SetBounds(*handle_, left, top, width, height);
}

// Owned controls are destroyed while tabList_ still exists, since their own destructors call
// RemoveControl on their parent, which may be this control.
TWinControl::~TWinControl() {
  DestroyComponents();
  if (TWinControl* parent = Parent) parent->RemoveControl(this);
}

void TWinControl::SetTabOrder(int value) {
  tabOrder_ = value;
  if (TWinControl* parent = Parent) parent->UpdateTabOrder();
}

void TWinControl::InsertControl(TWinControl* child) {
  tabList_.push_back(child);
  UpdateTabOrder();
}

void TWinControl::RemoveControl(TWinControl* child) {
  std::erase(tabList_, child);
  UpdateTabOrder();
}

void TWinControl::UpdateTabOrder() {
  // Controls without a tab order of their own follow in the order they were placed.
  std::stable_sort(tabList_.begin(), tabList_.end(), [](const TWinControl* a, const TWinControl* b) {
    // As unsigned, the default -1 becomes the largest value, so orders -1, 0, 1 sort as 0, 1, -1.
    const unsigned ra = static_cast<unsigned>(a->tabOrder_);
    const unsigned rb = static_cast<unsigned>(b->tabOrder_);
    return ra < rb;
  });
  std::vector<ControlHandle*> chain;
  for (TWinControl* child : tabList_) chain.push_back(child->Handle());
  backend::SetTabChain(chain);
}

// The callback captures `this` before the bases are built, so it must not run until construction
// is over.
TButton::TButton(TComponent* owner) : TWinControl(owner, backend::CreateButton([this] { Click(); })) {}

void TButton::SetCaption(AnsiString value) {
  caption_ = std::move(value);
  backend::SetText(*Handle(), caption_);
}

void TButton::Click() { DispatchEvent(OnClick, this); }

TLabel::TLabel(TComponent* owner) : TControl(owner, backend::CreateLabel()) {}

void TLabel::SetCaption(AnsiString value) {
  caption_ = std::move(value);
  backend::SetText(*Handle(), caption_);
}

void TLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  backend::SetAlignment(*Handle(), value);
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner, backend::CreateMemo()) {}

void TMemo::SetText(AnsiString value) {
  text_ = std::move(value);
  backend::SetText(*Handle(), text_);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, backend::CreateProgressBar()) { Apply(); }

void TProgressBar::SetMin(int value) {
  min_ = value;
  Apply();
}

void TProgressBar::SetMax(int value) {
  max_ = value;
  Apply();
}

void TProgressBar::SetPosition(int value) {
  position_ = value;
  Apply();
}

// Max is raised to Min first because std::clamp needs ordered bounds. From 0..100 at 0, setting
// Min to 150 moves Max and the position to 150 too.
void TProgressBar::Apply() {
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
  backend::SetProgress(*Handle(), min_, max_, position_);
}

void TPicture::LoadFromResourceName(const AnsiString& name) {
  if (!backend::LoadPicture(*image_->Handle(), name)) throw Exception("Resource " + name + " not found");
}

TImage::TImage(TComponent* owner)
    : TControl(owner, backend::CreateImage()), Picture(std::make_unique<TPicture>(this)) {}

void TImage::SetStretch(bool value) {
  stretch_ = value;
  backend::SetStretch(*Handle(), value);
}

}  // namespace vcl
