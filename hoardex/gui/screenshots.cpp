// Pictures of the window's main states at a fixed size: an archive open on
// a folder with a member previewed, and the messages of a test. Test-only:
//   gui_screenshots ARCHIVE OUTPUT_FOLDER
#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QAction>
#include <QDockWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QThread>
#include <QTableView>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "hoardex/gui/main_window.h"

namespace {

// Polls done while running the event loop by hand: main never calls exec(), so queued signals,
// timers and painting go ahead only while events are processed here. Gives false once 20 seconds
// pass without done turning true.
bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  // Let the last changes paint.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return true;
}

// Looks only at the direct children of parent, in column 0, and takes the first whose shown text
// matches exactly. No match gives an invalid index, which callers must expect to select nothing.
QModelIndex Child(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text) {
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    if (index.data().toString() == text) return index;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which loads its platform plugin while it is constructed.
  // A platform already set in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: gui_screenshots ARCHIVE OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication::setStyle("Fusion");
  const QString output = QString::fromLocal8Bit(argv[2]);
  hoardex::gui::MainWindow window("");
  window.resize(1000, 640);
  window.show();
  auto* members = window.findChild<QTableView*>("members");
  auto* folders = window.findChild<QTreeView*>("folders");
  auto* preview = window.findChild<QPlainTextEdit*>("preview-text");

  window.OpenArchive(QString::fromLocal8Bit(argv[1]));
  if (!WaitFor([&] { return members->model()->rowCount() > 0; })) return 1;
  // The folder is looked for just below the tree's first top-level row, so the archive given must
  // hold data/teams.csv for this picture.
  const QModelIndex data = Child(folders->model(), folders->model()->index(0, 0), "data");
  folders->setCurrentIndex(data);
  members->selectionModel()->select(Child(members->model(), {}, "teams.csv"),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!WaitFor([&] { return !preview->toPlainText().isEmpty(); })) return 1;
  if (!window.grab().save(output + "/hoardex-gui.png")) return 1;

  // The messages of a test of the whole archive, with every member listed.
  folders->setCurrentIndex(folders->model()->index(0, 0));
  auto* messages = window.findChild<QListWidget*>("messages");
  for (QAction* action : window.findChildren<QAction*>()) {
    // The text is compared with its mnemonic ampersand, so a relabelled action would not be
    // triggered here.
    if (action->text() == "&Test") action->trigger();
  }
  if (!WaitFor([&] { return !messages->findItems("Tested", Qt::MatchContains).isEmpty(); })) return 1;
  window.findChild<QDockWidget*>("messages-dock")->show();
  // The condition holds at once, so this call serves for its ten closing rounds of events, which
  // let the dock just shown be laid out and painted before the grab.
  WaitFor([] { return true; });
  return window.grab().save(output + "/hoardex-gui-messages.png") ? 0 : 1;
}
