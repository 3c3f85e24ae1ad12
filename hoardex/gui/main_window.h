// The archive window on Qt: binds widgets to the browser model and shows
// what it says. Every decision is the model's.
#ifndef HOARDEX_GUI_MAIN_WINDOW_H
#define HOARDEX_GUI_MAIN_WINDOW_H

#include <QMainWindow>
#include <map>
#include <memory>

#include "hoardex/browser/browser.h"
#include "hoardex/gui/dispatcher.h"

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeView;

namespace hoardex::gui {

class FolderModel;
class MemberModel;
class PreviewPane;

// Listener is a private base: the window passes itself to the browser, but other code cannot call
// Changed through it.
class MainWindow final : public QMainWindow, private browser::Listener {
  Q_OBJECT
 public:
  // settingsPath: where the model keeps what it remembers ("" nowhere).
  explicit MainWindow(const std::string& settingsPath = browser::Settings::DefaultPath());
  ~MainWindow() override;

  void OpenArchive(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // changes is a set of the browser's k... bits, joined with |.
  void Changed(unsigned changes) override;
  void BuildActions();
  void BuildWidgets();
  void Trigger(browser::Action action);
  // onMembers tells a drop on the tree or member list from one elsewhere on the window.
  bool CanDrop(const QStringList& paths, bool onMembers) const;
  void Dropped(const QStringList& paths, int folder, bool onMembers);
  void AddPaths(const QStringList& paths, int folder);
  void SelectionChanged();
  void ShowState();
  void ShowProgress();
  void ShowMessages();
  void ShowRecent();
  void ShowFolderShown();
  void AskAboutEdit();
  QString ChooseFolder(const QString& title);

  // Declared before browser_, which is built with it: members are created in this order and
  // destroyed in reverse, so the dispatcher outlives the browser.
  QtDispatcher dispatcher_;
  std::unique_ptr<browser::Browser> browser_;
  std::map<browser::Action, QAction*> actions_;
  QMenu* recentMenu_ = nullptr;
  QTreeView* folders_ = nullptr;
  QTableView* members_ = nullptr;
  FolderModel* folderModel_ = nullptr;
  MemberModel* memberModel_ = nullptr;
  QLineEdit* filter_ = nullptr;
  PreviewPane* preview_ = nullptr;
  QDockWidget* messagesDock_ = nullptr;
  QListWidget* messages_ = nullptr;
  // How many of the browser's message lines messages_ already holds; ShowMessages goes on from
  // there.
  std::size_t messagesShown_ = 0;
  QLabel* status_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  // True while the window itself moves the tree; must be back to false before user clicks count
  // again.
  bool syncing_ = false;
  // True while the question about an edited file is open.
  bool asking_ = false;
};

}  // namespace hoardex::gui

#endif
