#pragma once
// Reaching the Qt widget behind a control, for tests that drive the real window.
class QWidget;

namespace vcl {
class TControl;
}

namespace vcl::qt {

QWidget* WidgetOf(const TControl* control);

}  // namespace vcl::qt
