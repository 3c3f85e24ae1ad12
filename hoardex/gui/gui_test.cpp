// The archive window itself, under Qt's offscreen platform: opened on an
// archive, looked at, files dropped in and members dragged out, and the
// standard keys.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <map>
#include <memory>

#include "hoardex/archive/api/coffer.h"
#include "hoardex/gui/main_window.h"
#include "tests/support/test_support.h"

namespace hoardex::gui {
namespace {

using testsupport::BigImage;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Milliseconds. qWaitFor returns as soon as its condition holds, so the full 15 seconds are spent
// only when a test is failing.
constexpr int kWait = 15000;

// Gives each test its own scratch directory, a three-member archive in it and an active window
// with that archive open, so a test may change the archive without touching another's.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    WriteFile(archive, BigImage()
                           .Add("data\\teams.csv", "Rovers,12\n")
                           .Add("data\\readme.txt", "read me")
                           .Add("gui\\strings.txt", "strings")
                           .Bytes());
    window = std::make_unique<MainWindow>(dir / "browser.conf");
    window->show();
    window->activateWindow();
    // EXPECT, because the return inside an ASSERT does not compile in a constructor. The window
    // must be active for the key presses in the tests to reach the focused view.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    members = window->findChild<QTableView*>("members");
    folders = window->findChild<QTreeView*>("folders");
    window->OpenArchive(QString::fromStdString(archive));
    // The rows may arrive through queued calls; qWaitFor runs the event loop that delivers them,
    // so every test body starts with the list filled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return members->model()->rowCount() == 3; }, kWait));
  }

  // Names in the order and form the list shows, so a comparison checks sorting, filtering and the
  // chosen folder together.
  QStringList Column0() const {
    QStringList names;
    for (int row = 0; row < members->model()->rowCount(); ++row) names << members->model()->index(row, 0).data().toString();
    return names;
  }
  // Replaces the selection. Names must be as displayed at that moment: "data\\teams.csv" with the
  // whole archive listed, but "teams.csv" once the folder "data" is chosen. A name that is not
  // listed is skipped without an error.
  void SelectRows(const QStringList& names) {
    members->clearSelection();
    for (int row = 0; row < members->model()->rowCount(); ++row) {
      if (names.contains(members->model()->index(row, 0).data().toString())) {
        members->selectionModel()->select(members->model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
    }
  }
  // Searches only the folders directly under the archive's own row, and gives an invalid index
  // when none matches.
  QModelIndex Folder(const QString& name) const {
    const QModelIndex root = folders->model()->index(0, 0);
    for (int row = 0; row < folders->model()->rowCount(root); ++row) {
      const QModelIndex index = folders->model()->index(row, 0, root);
      if (index.data().toString() == name) return index;
    }
    return {};
  }
  // Opens the archive file afresh, so it shows what was written to disk and not what the window
  // holds. If it cannot be opened the map is empty, and looking up a name then yields an empty
  // string, which fails the comparison.
  std::map<std::string, std::string> OnDisk() const {
    Coffer coffer;
    std::map<std::string, std::string> found;
    if (!coffer.Open(archive.c_str(), Access::Read)) return found;
    for (std::int32_t i = 0; i < coffer.EntryCount(); ++i) {
      std::vector<std::uint8_t> bytes;
      coffer.Read(i, 0, 1 << 20, bytes);
      found[coffer.EntryAt(i).name] = std::string(bytes.begin(), bytes.end());
    }
    return found;
  }
  std::string Said() const {
    std::string all;
    auto* list = window->findChild<QListWidget*>("messages");
    for (int i = 0; i < list->count(); ++i) all += list->item(i)->text().toStdString() + "\n";
    return all;
  }
  // Answers the next message box with button, once it shows.
  void Answer(QMessageBox::StandardButton button) {
    // Call Answer before the step that opens the box: the timer polls every 20 ms from whichever
    // event loop runs, even a box's own loop that holds up the caller. The window owns the timer,
    // so it goes with the window if no box ever shows.
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box != nullptr && box->isVisible()) {
          // Stopped before the click, which may run further events, so that no second tick answers
          // again. deleteLater is needed because the timer is still emitting the signal that runs
          // this lambda.
          timer->stop();
          timer->deleteLater();
          box->button(button)->click();
          return;
        }
      }
    });
    timer->start(20);
  }

  // The order matters: archive is built from dir, and members are destroyed in reverse, so the
  // window is gone before the directory object is.
  testsupport::ScratchDir dir;
  std::string archive = dir / "game.big";
  std::unique_ptr<MainWindow> window;
  QTableView* members = nullptr;
  QTreeView* folders = nullptr;
};

TEST_F(WindowTest, ShowsTheArchiveItsFoldersAndAPreviewOfTheMemberSelected) {
  EXPECT_EQ(window->windowTitle(), "game.big - hoardex");
  EXPECT_EQ(Column0(), (QStringList{"data\\readme.txt", "data\\teams.csv", "gui\\strings.txt"}));
  EXPECT_EQ(folders->model()->index(0, 0).data().toString(), "game.big");
  ASSERT_TRUE(Folder("data").isValid());
  folders->setCurrentIndex(Folder("data"));
  // Read without waiting, so choosing a folder must refill the list at once. Inside the folder the
  // names lose their "data\\" prefix.
  EXPECT_EQ(Column0(), (QStringList{"readme.txt", "teams.csv"}));
  SelectRows({"teams.csv"});
  auto* text = window->findChild<QPlainTextEdit*>("preview-text");
  EXPECT_TRUE(QTest::qWaitFor([&] { return text->toPlainText() == "Rovers,12\n"; }, kWait)) << text->toPlainText().toStdString();
  EXPECT_TRUE(window->findChild<QLabel*>("status")->text().contains("1 selected"));
  // The filter box narrows the list.
  window->findChild<QLineEdit*>("filter")->setText("read");
  // The folder "data" is still chosen, so the filter works on its two members, and "read" leaves
  // one.
  EXPECT_EQ(Column0(), (QStringList{"readme.txt"}));
}

TEST_F(WindowTest, PicturesAreDrawnAndThoseQtCannotReadShowTheirBytes) {
  QImage red(3, 2, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  // The bytes of bad.png are the 8-byte PNG signature, 4 zeros and the 6 letters of "broken", 18
  // in all. The length is passed because a string built from the bare literal would end at the
  // first zero.
  WriteFile(dir / "pictures.big", BigImage()
                                      .Add("kit.png", png.toStdString())
                                      .Add("bad.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\0broken", 18))
                                      .Bytes());
  window->OpenArchive(QString::fromStdString(dir / "pictures.big"));
  // Waits for a name and not a row count, since the rows of the first archive may still be listed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Column0().contains("kit.png"); }, kWait));
  auto* picture = window->findChild<QLabel*>("preview-picture");
  auto* text = window->findChild<QPlainTextEdit*>("preview-text");
  SelectRows({"kit.png"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picture->pixmap().isNull(); }, kWait));
  EXPECT_EQ(picture->pixmap().size(), QSize(3, 2));
  SelectRows({"bad.png"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().startsWith("00000000  89 50 4E 47"); }, kWait))
      << text->toPlainText().toStdString();
  // kit.png was on show just before, so this proves that the old picture is cleared when the next
  // one fails.
  EXPECT_TRUE(picture->pixmap().isNull());
  EXPECT_TRUE(window->findChild<QLabel*>("preview-caption")->text().startsWith("A picture that cannot be shown"));
}

TEST_F(WindowTest, FilesDroppedOnAFolderGoUnderItAndMembersDragOutAsFiles) {
  WriteFile(dir / "kit.txt", "red");
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "kit.txt"))});
  const QModelIndex gui = Folder("gui");
  // Row and column -1 mean a drop on the folder itself and not between its children.
  ASSERT_TRUE(folders->model()->canDropMimeData(&drop, Qt::CopyAction, -1, -1, gui));
  ASSERT_TRUE(folders->model()->dropMimeData(&drop, Qt::CopyAction, -1, -1, gui));
  EXPECT_TRUE(QTest::qWaitFor([&] { return members->model()->rowCount() == 4; }, kWait));
  EXPECT_EQ(OnDisk()["gui\\kit.txt"], "red");

  SelectRows({"data\\teams.csv", "gui\\kit.txt"});
  // One index per selected cell, so several for each row; the two URLs checked below show that
  // members are counted and not cells.
  QModelIndexList chosen = members->selectionModel()->selectedIndexes();
  std::unique_ptr<QMimeData> out(members->model()->mimeData(chosen));
  ASSERT_TRUE(out);
  // What the window drags is never dropped back into it.
  EXPECT_FALSE(members->model()->canDropMimeData(out.get(), Qt::CopyAction, -1, -1, {}));
  const QList<QUrl> urls = out->urls();
  ASSERT_EQ(urls.size(), 2);
  // urls() above made the drag object wait for its files, so they can be read without polling.
  // Each URL is a folder with the member's file under it.
  EXPECT_EQ(ReadFile(urls[0].toLocalFile().toStdString() + "/teams.csv"), "Rovers,12\n");
  EXPECT_EQ(ReadFile(urls[1].toLocalFile().toStdString() + "/kit.txt"), "red");
}

TEST_F(WindowTest, DelDeletesAfterAskingAndF2RenamesInPlace) {
  members->setFocus();
  SelectRows({"data\\readme.txt"});
  // Set up before the key press, which may not return until the question is answered.
  Answer(QMessageBox::Yes);
  QTest::keyClick(members, Qt::Key_Delete);
  EXPECT_TRUE(QTest::qWaitFor([&] { return members->model()->rowCount() == 2; }, kWait));
  EXPECT_EQ(OnDisk().count("data\\readme.txt"), 0u);

  // The question took the focus; the window gets it back.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  SelectRows({"gui\\strings.txt"});
  // F2 edits the current cell, not the selection. selectedRows gives indexes in column 0, the
  // column with the names.
  members->setCurrentIndex(members->selectionModel()->selectedRows().value(0));
  QTest::keyClick(members, Qt::Key_F2);
  auto* editor = members->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "gui\\strings.txt");
  editor->setText("gui\\words.txt");
  // Return commits the text and closes the editor, so editor must not be used after this.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Column0().contains("gui\\words.txt"); }, kWait)) << Column0().join(' ').toStdString() << Said();
  EXPECT_EQ(OnDisk()["gui\\words.txt"], "strings");
}

}  // namespace
}  // namespace hoardex::gui

#if defined(__SANITIZE_ADDRESS__)
// Under Xvfb the X keyboard library calls strndup on a buffer with no zero at
// its end, which strndup allows but the test run's strict string checks do
// not. Options given by the environment still come on top.
extern "C" const char* __asan_default_options() { return "intercept_strndup=0"; }
// What the desktop bus library keeps until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
  // Offscreen unless a display is asked for (QT_QPA_PLATFORM=xcb under Xvfb).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Built after the platform variable is set, because the constructor reads it, and before the
  // tests, because no widget can exist without it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
