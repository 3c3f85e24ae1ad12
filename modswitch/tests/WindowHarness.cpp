/*
 * Drives the real form inside the test process and answers its message boxes. A modal box holds up
 * the code that opened it in a nested event loop, where the watcher's timer still fires, notes the
 * box and closes it, so that the click can return.
 */
#include "WindowHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTextBoundaryFinder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "vcl/qt/QtAccess.h"

using namespace vcl;

namespace modswitch_test {

BoxWatcher::BoxWatcher(std::function<int()> bar) : bar_(std::move(bar)) {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Other modal widgets and boxes not yet on screen are left for a later tick.
    if (!box || !box->isVisible()) return;
    const QPoint screenCentre = box->screen()->availableGeometry().center();
    const QString shown = box->text();
    bool atBlanksOnly = true;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    // Boundaries at the very start and end do not count. "ab cd" may break at 3, after a blank,
    // and passes; "a-b" may break after the hyphen and fails. The text is tested with its word
    // joiners still in, since they prevent breaks.
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < shown.size(); at = lines.toNextBoundary()) {
      if (!shown[at - 1].isSpace()) atBlanksOnly = false;
    }
    seen.push_back({box->icon(), box->windowTitle(), QString(shown).remove(QChar(0x2060)), bar_(),
                    box->frameGeometry().center() - screenCentre, atBlanksOnly});
    // Noted first, closed second: the bar and the geometry have to be read while the box is open.
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      box->reject();
    }
  });
  timer_.start();
}

// `form` is declared before `boxes` and so is set before the watcher that reads its bar.
Window::Window() : form(new TForm1(Application)), boxes([this] { return static_cast<int>(form->Stat->Position); }) {}

Window::~Window() { delete form; }

QWidget* Window::Widget() const { return vcl::qt::WidgetOf(form); }

void Window::Show() {
  form->Show();
  // The activation handler was queued when the form was shown: run it, and any box it opens, now.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void Window::Click(TButton* button) {
  // The handler runs within this call, boxes included; the next line deals with events it left
  // queued.
  QTest::mouseClick(vcl::qt::WidgetOf(button), Qt::LeftButton);
  QCoreApplication::processEvents();
}

int PlayAndReport(const char* dir, const char* button) {
  std::filesystem::current_path(dir);
  Window window;
  window.Show();
  // Any caption other than "Install" presses Button1.
  window.Click(std::string(button) == "Install" ? window.form->GRAJ : window.form->Button1);
  for (const SeenBox& box : window.boxes.seen) {
    const std::string text = box.text.toStdString();
    std::string escaped;
    // Escaping line breaks keeps each box on one output line.
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("box %d %d %s|%s\n", static_cast<int>(box.icon), box.barWhileShown, box.caption.toStdString().c_str(),
                escaped.c_str());
  }
  std::printf("bar %d\n", static_cast<int>(window.form->Stat->Position));
  std::printf("buttons %d %d\n", static_cast<bool>(window.form->GRAJ->Enabled), static_cast<bool>(window.form->Button1->Enabled));
  std::fflush(stdout);
  return 0;
}

}  // namespace modswitch_test
