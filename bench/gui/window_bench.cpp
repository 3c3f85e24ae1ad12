// The archive window on a large archive, as a user meets it: from asking to
// open it to a painted list, scrolling a page at a time, typing a filter a
// letter at a time, and the preview of one member; with the peak memory.
// Run by scripts/bench-gui.sh.
//   window_bench ARCHIVE FILTER MEMBER
#include <sys/resource.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "hoardex/gui/main_window.h"

namespace {

// Sleeps between events, so that the window's thread takes no processor
// time from the worker while it waits.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (waited.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void Report(const char* what, std::vector<double> steps) {
  std::sort(steps.begin(), steps.end());
  std::printf("%-22s median %7.2f ms  max %7.2f ms  (%zu steps)\n", what, steps[steps.size() / 2], steps.back(),
              steps.size());
}

// Processor time of every thread so far: on a busy machine, what the work
// itself took.
double CpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_bench ARCHIVE FILTER MEMBER\n");
    return 2;
  }
  QApplication::setStyle("Fusion");
  hoardex::gui::MainWindow window("");
  window.resize(1000, 640);
  window.show();
  WaitFor([&] { return window.isVisible(); });
  auto* members = window.findChild<QTableView*>("members");
  auto* filter = window.findChild<QLineEdit*>("filter");
  auto* caption = window.findChild<QLabel*>("preview-caption");
  const long idleKiB = PeakKiB();

  QElapsedTimer timer;
  timer.start();
  const double cpu = CpuMilliseconds();
  window.OpenArchive(QString::fromLocal8Bit(argv[1]));
  if (!WaitFor([&] { return members->model()->rowCount() > 0; })) return 1;
  members->viewport()->repaint();
  std::printf("%-22s %7.1f ms  (%d members; processor time %.1f ms)\n", "open to painted list", Milliseconds(timer),
              members->model()->rowCount(), CpuMilliseconds() - cpu);

  std::vector<double> steps;
  QScrollBar* bar = members->verticalScrollBar();
  for (int step = 0; step < 200; ++step) {
    timer.restart();
    bar->setValue(bar->value() + bar->pageStep() * 97);
    members->viewport()->repaint();
    steps.push_back(Milliseconds(timer));
    QCoreApplication::processEvents();
  }
  Report("scroll a page", steps);

  steps.clear();
  const QString text = QString::fromLocal8Bit(argv[2]);
  for (int length = 1; length <= text.size(); ++length) {
    timer.restart();
    filter->setText(text.left(length));
    members->viewport()->repaint();
    steps.push_back(Milliseconds(timer));
    QCoreApplication::processEvents();
  }
  for (int length = text.size() - 1; length >= 0; --length) {
    timer.restart();
    filter->setText(text.left(length));
    members->viewport()->repaint();
    steps.push_back(Milliseconds(timer));
    QCoreApplication::processEvents();
  }
  Report("filter a letter", steps);

  // The member alone listed, then selected: until its preview shows.
  filter->setText(QString::fromLocal8Bit(argv[3]));
  if (members->model()->rowCount() != 1) return 1;
  QCoreApplication::processEvents();
  timer.restart();
  members->selectionModel()->select(members->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!WaitFor([&] { return caption->text().startsWith("Text") || caption->text().startsWith("Bytes"); })) return 1;
  caption->repaint();
  std::printf("%-22s %7.1f ms  (%s)\n", "preview", Milliseconds(timer), qPrintable(caption->text()));
  std::printf("%-22s %7.1f MiB  (%.1f MiB before opening)\n", "peak memory", PeakKiB() / 1024.0, idleKiB / 1024.0);
  return 0;
}
