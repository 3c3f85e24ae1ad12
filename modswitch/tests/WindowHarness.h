#pragma once
// Driving the real window: message boxes are answered as soon as they appear and what they showed is noted.
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "src/Unit1.h"

namespace modswitch_test {

struct SeenBox {
  QMessageBox::Icon icon;
  QString caption;
  QString text;  // as read, without the word joiners that keep words whole
  int barWhileShown;
  QPoint offCentre;  // from the centre of the screen to the centre of the box
  bool breaksAtBlanksOnly;  // Qt's line breaker may break the shown text only after a blank or a line end
};

class BoxWatcher {
public:
  explicit BoxWatcher(std::function<int()> bar);
  std::vector<SeenBox> seen;

private:
  QTimer timer_;
  std::function<int()> bar_;
};

// A main window made from its design, shown and activated in the current directory.
class Window {
public:
  Window();
  ~Window();
  void Show();  // shows the form and runs its activation handler
  void Click(vcl::TButton* button);
  QWidget* Widget() const;
  TForm1* form;
  BoxWatcher boxes;
};

// Child side of the tests run as an ordinary user: shows the window in `dir`, presses the button with the
// caption `button` ("Install" or "Reset"), then writes what it saw on standard output: a line
// "box <icon> <bar while shown> <caption>|<text>" per box (line breaks in the text as "\n"), then
// "bar <position>" and "buttons <Install enabled> <Reset enabled>".
int PlayAndReport(const char* dir, const char* button);

}  // namespace modswitch_test
