// Shows the preview the model made: text, a picture or a hex dump, under a
// caption that says what it is and how much of it is shown.
#ifndef HOARDEX_GUI_PREVIEW_PANE_H
#define HOARDEX_GUI_PREVIEW_PANE_H

#include <QWidget>
#include <functional>

#include "hoardex/browser/preview.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace hoardex::gui {

class PreviewPane final : public QWidget {
  Q_OBJECT
 public:
  // pictureFailed: called when Qt cannot draw a picture the model took for one.
  PreviewPane(std::function<void()> pictureFailed, QWidget* parent);
  void Show(const browser::Preview& preview);

 private:
  std::function<void()> pictureFailed_;
  QLabel* caption_;
  QStackedWidget* pages_;
  QPlainTextEdit* text_;
  QLabel* picture_;
};

}  // namespace hoardex::gui

#endif
