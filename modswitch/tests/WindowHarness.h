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
  QString text;
  int barWhileShown;
  QPoint offCentre;  // from the centre of the screen to the centre of the box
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

// Child side of the read-only test: Install in `dir`, then one line per observation on standard output.
int PlayInstallAndReport(const char* dir);

}  // namespace modswitch_test
