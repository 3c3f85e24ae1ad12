/*
 * Turns what the user does into calls on the browser and shows what the browser reports back.
 * Menu, toolbar and double clicks meet in Trigger, while the filter, the selection, the tree and
 * drops have their own ways in. Answers arrive through Changed, whose bits pick the parts to
 * refresh. Refreshing a widget can fire the signal a user's click would, so syncing_ and signal
 * blockers keep such echoes from the browser. Questions that follow a drop or an edited file wait
 * for the event loop, because a message box runs a loop of its own.
 */
#include "hoardex/gui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include "hoardex/browser/wording.h"
#include "hoardex/gui/item_models.h"
#include "hoardex/gui/preview_pane.h"
#include "hoardex/messages/message.h"

namespace hoardex::gui {

namespace {

using browser::Action;
using browser::Browser;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::vector<std::string> Paths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

// How often the window looks whether others changed the archive.
constexpr int kPollMilliseconds = 1000;

}  // namespace

// The window hands itself to the browser as listener, then builds widgets before actions, because
// the toolbar made by BuildActions takes in filter_. The timer is a child of the window and asks
// the browser to look at the archive again once a second.
MainWindow::MainWindow(const std::string& settingsPath)
    : browser_(std::make_unique<Browser>(dispatcher_, static_cast<browser::Listener&>(*this), settingsPath)) {
  setObjectName("hoardex-gui");
  setAcceptDrops(true);
  BuildWidgets();
  BuildActions();
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this] { browser_->Poll(); });
  poll->start(kPollMilliseconds);
  resize(1000, 660);
  // Fills the views for the first time by claiming that everything changed. The three bits left
  // out would start a program, ask about an edited file and pop up the messages, none of which
  // belongs to a plain start.
  Changed(~0u & ~(browser::kLaunch | browser::kEdited | browser::kAttention));
}

MainWindow::~MainWindow() {
  // The views go before the model they show; the model's worker stops first
  // of all that is left.
  delete centralWidget();
  delete messagesDock_;
  // The item models are children of the window and outlive this call, still holding a reference to
  // the browser. With the views deleted above, no view is left to ask them for rows.
  browser_.reset();
}

// A relative path is resolved against the working directory of this moment: "game.big" given in
// /data reaches the browser as "/data/game.big".
void MainWindow::OpenArchive(const QString& path) { browser_->Open(QFileInfo(path).absoluteFilePath().toStdString()); }

void MainWindow::BuildWidgets() {
  // Both item models get a copy of this pair and both pass true for onMembers; drops on the rest
  // of the window go through dropEvent, which passes false.
  const FileDrops drops{[this](const QStringList& paths) { return CanDrop(paths, true); },
                        [this](const QStringList& paths, int folder) { Dropped(paths, folder, true); }};

  folderModel_ = new FolderModel(*browser_, drops, this);
  folders_ = new QTreeView;
  folders_->setObjectName("folders");
  folders_->setAccessibleName(tr("Folders"));
  folders_->setModel(folderModel_);
  folders_->setHeaderHidden(true);
  folders_->setDragDropMode(QAbstractItemView::DropOnly);
  folders_->setDefaultDropAction(Qt::CopyAction);
  folders_->setDropIndicatorShown(true);
  // The selection model comes with setModel, so this connection has to follow it. While syncing_
  // is set the current folder moves because the browser said so, and telling it again would send
  // its own answer back as a choice.
  connect(folders_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (!syncing_ && current.isValid()) browser_->ShowFolder(folderModel_->FolderAt(current));
  });

  memberModel_ = new MemberModel(*browser_, drops, this);
  // A table keeps nothing for each row: 100,000 rows cost the view no more
  // than a page of them.
  members_ = new QTableView;
  members_->setObjectName("members");
  members_->setAccessibleName(tr("Members"));
  members_->setModel(memberModel_);
  members_->setShowGrid(false);
  members_->setWordWrap(false);
  members_->setTabKeyNavigation(false);
  members_->verticalHeader()->hide();
  members_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have one fixed height, the font's plus 6 pixels, so the view need not measure their
  // contents.
  members_->verticalHeader()->setDefaultSectionSize(members_->fontMetrics().height() + 6);
  members_->horizontalHeader()->setHighlightSections(false);
  members_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  members_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No click or key starts an editor, which leaves the double click free to open a member. Trigger
  // starts the editor itself for Rename.
  members_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  members_->setDragDropMode(QAbstractItemView::DragDrop);
  members_->setDefaultDropAction(Qt::CopyAction);
  members_->setDropIndicatorShown(false);
  // Set before sorting is switched on, since setSortingEnabled sorts at once by whatever the
  // indicator shows.
  members_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  members_->setSortingEnabled(true);
  members_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  connect(members_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
  // Goes through Trigger like the menu entry, so the same check for an enabled action applies.
  connect(members_, &QAbstractItemView::doubleClicked, this, [this] { Trigger(Action::OpenMember); });

  preview_ = new PreviewPane([this] { browser_->PictureFailed(); }, this);
  preview_->setObjectName("preview");

  auto* right = new QSplitter(Qt::Vertical);
  right->addWidget(members_);
  right->addWidget(preview_);
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 2);
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(folders_);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  setCentralWidget(split);

  filter_ = new QLineEdit;
  filter_->setObjectName("filter");
  filter_->setAccessibleName(tr("Filter names"));
  filter_->setPlaceholderText(tr("Filter names (* and ? match as in hoardex /x)"));
  filter_->setClearButtonEnabled(true);
  // textChanged also fires when the program sets the text, which is why Changed blocks the signal
  // when it writes the browser's filter here.
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { browser_->SetFilter(text.toStdString()); });

  messages_ = new QListWidget;
  messages_->setObjectName("messages");
  messages_->setAccessibleName(tr("Messages of the operations"));
  messagesDock_ = new QDockWidget(tr("Messages"), this);
  messagesDock_->setObjectName("messages-dock");
  messagesDock_->setWidget(messages_);
  addDockWidget(Qt::BottomDockWidgetArea, messagesDock_);
  // Stays hidden until the browser reports kAttention or the user asks for it with the
  // ShowMessages action.
  messagesDock_->hide();

  status_ = new QLabel;
  status_->setObjectName("status");
  status_->setAccessibleName(tr("Archive status"));
  progressLabel_ = new QLabel;
  progressLabel_->setObjectName("progress-label");
  progress_ = new QProgressBar;
  progress_->setObjectName("progress");
  progress_->setAccessibleName(tr("Progress of the operation"));
  progress_->setMaximumWidth(220);
  cancel_ = new QPushButton(tr("Cancel"));
  cancel_->setObjectName("cancel");
  cancel_->setAccessibleName(tr("Cancel the operation"));
  connect(cancel_, &QPushButton::clicked, this, [this] { browser_->Cancel(); });
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(progressLabel_);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancel_);
}

// Makes one QAction for each entry of the browser's action table and files it in actions_, where
// the toolbar and ShowState find it. Label, shortcut, menu and separators come from the table, so
// a new command is described there and needs a case in Trigger only if the window must ask
// something first.
void MainWindow::BuildActions() {
  std::map<browser::Menu, QMenu*> menus;
  for (const browser::Menu menu : {browser::Menu::File, browser::Menu::Edit, browser::Menu::Archive,
                                   browser::Menu::Packing, browser::Menu::View, browser::Menu::Help}) {
    menus[menu] = menuBar()->addMenu(tr(browser::MenuTitle(menu)));
  }
  // An action group is exclusive by default: checking one entry unchecks the others. The checkable
  // actions all land in this group, so one that should toggle by itself would need another.
  auto* packing = new QActionGroup(this);
  for (const browser::ActionInfo& info : browser::Actions()) {
    auto* action = new QAction(tr(info.label), this);
    if (*info.shortcut != '\0') action->setShortcut(QKeySequence(QString(info.shortcut)));
    action->setStatusTip(tr(info.description));
    action->setToolTip(tr(info.description));
    action->setCheckable(info.checkable);
    if (info.checkable) packing->addAction(action);
    QMenu* menu = menus[info.menu];
    if (info.separatorBefore) menu->addSeparator();
    menu->addAction(action);
    // The action is copied into the closure, because info ends with this turn of the loop.
    connect(action, &QAction::triggered, this, [this, which = info.action] { Trigger(which); });
    actions_[info.action] = action;
    // The submenu is created right after Open to sit below it. ShowRecent uses recentMenu_ without
    // a check, so the table has to keep its Open entry.
    if (info.action == Action::Open) recentMenu_ = menu->addMenu(tr("Open &Recent"));
  }
  QToolBar* tools = addToolBar(tr("Tools"));
  tools->setObjectName("tools");
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const Action action : {Action::Open, Action::ExtractSelected, Action::AddFiles, Action::Delete, Action::Test}) {
    // The toolbar shares the QAction objects of the menus, so enabling or disabling one in
    // ShowState covers both places.
    tools->addAction(actions_[action]);
  }
  tools->addSeparator();
  tools->addWidget(filter_);
}

// Takes a set of bits and handles them in a fixed order: the tree is rebuilt before the member
// list, because ShowFolderShown then looks up the current folder in the new tree. Several bits may
// come in one call, and one bit may refresh several parts, as kState does for both the title and
// the progress.
void MainWindow::Changed(unsigned changes) {
  using namespace browser;
  if (changes & kListing) {
    // Resetting and expanding can move the tree's current index, which must not count as the user
    // choosing a folder.
    syncing_ = true;
    folderModel_->Reset();
    folders_->expand(folderModel_->index(0, 0));
    syncing_ = false;
    // Written only when the text differs, so the cursor stays put while the user types; blocked,
    // so the new text is not sent back as a filter.
    if (filter_->text().toStdString() != browser_->Filter()) {
      const QSignalBlocker quiet(filter_);
      filter_->setText(Q(browser_->Filter()));
    }
  }
  if (changes & (kListing | kList)) {
    memberModel_->Reset();
    ShowFolderShown();
    // Moving the indicator normally makes the view sort, which would order from the browser the
    // very sorting it has just reported.
    const QSignalBlocker quiet(members_->horizontalHeader());
    members_->horizontalHeader()->setSortIndicator(static_cast<int>(browser_->SortColumn()),
                                         browser_->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  if (changes & kRows) {
    // Flags are read for the rows shown: those alone are told, since a view
    // goes through every row it is told of.
    const QRect shown = members_->viewport()->rect();
    const int first = members_->indexAt(shown.topLeft()).row();
    const int last = members_->indexAt(shown.bottomLeft()).row();
    // indexAt gives row -1 where no row lies. With 10 rows that fill half the view, first is 0 and
    // last is -1, which becomes row 9. In an empty list the range is 0 to -1.
    memberModel_->RowsChanged(std::max(first, 0), last < 0 ? memberModel_->rowCount() - 1 : last);
  }
  if (changes & (kListing | kList | kState)) ShowState();
  if (changes & (kState | kProgress)) ShowProgress();
  if (changes & kPreview) preview_->Show(browser_->CurrentPreview());
  if (changes & kMessages) ShowMessages();
  if (changes & kAttention) messagesDock_->show();
  if (changes & kRecent) ShowRecent();
  if (changes & kLaunch) {
    const std::string file = browser_->TakeLaunch();
    // Hands the file to the program the desktop has set for its type; an empty path means there is
    // nothing to start.
    if (!file.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file)));
  }
  // The question opens a nested event loop, so it waits until the browser's notification has
  // returned.
  if (changes & kEdited) QTimer::singleShot(0, this, &MainWindow::AskAboutEdit);
}

// Moves the tree to the browser's current folder without reporting that as a choice. If the folder
// is already current nothing scrolls, so a tree the user has scrolled stays where it is; a folder
// without an index leaves the tree alone.
void MainWindow::ShowFolderShown() {
  syncing_ = true;
  const QModelIndex index = folderModel_->IndexOf(browser_->CurrentFolder());
  if (index.isValid() && folders_->currentIndex() != index) {
    folders_->setCurrentIndex(index);
    folders_->scrollTo(index);
  }
  syncing_ = false;
}

void MainWindow::ShowState() {
  setWindowTitle(Q(browser_->Title()));
  status_->setText(Q(browser_->StatusText()));
  for (const auto& [action, qaction] : actions_) {
    qaction->setEnabled(browser_->Enabled(action));
    // setChecked does not emit triggered, so showing the state here does not run the action.
    if (qaction->isCheckable()) qaction->setChecked(browser_->Checked(action));
  }
  filter_->setEnabled(browser_->HasArchive());
}

void MainWindow::ShowProgress() {
  const browser::ProgressState state = browser_->Progress();
  // Waiting goes before busy: when both hold, the label tells what is waited for while the bar
  // still runs.
  progressLabel_->setText(Q(state.waiting ? state.waitingText : state.busy ? state.label : std::string()));
  progressLabel_->setVisible(state.busy || state.waiting);
  progress_->setVisible(state.busy);
  const int percent = state.Percent();
  if (percent < 0) {
    // A negative percentage means the extent is unknown, and a range of 0 to 0 makes Qt show a
    // moving bar without a value.
    progress_->setRange(0, 0);
  } else {
    progress_->setRange(0, 100);
    progress_->setValue(percent);
  }
  cancel_->setVisible(state.busy || state.waiting);
  cancel_->setEnabled(browser_->Enabled(Action::Cancel));
}

void MainWindow::ShowMessages() {
  const std::vector<browser::MessageLine>& lines = browser_->Messages();
  if (lines.size() <= messagesShown_) {
    messages_->clear();
    messagesShown_ = 0;
  }
  for (std::size_t i = messagesShown_; i < lines.size(); ++i) {
    const browser::MessageLine& line = lines[i];
    auto* item = new QListWidgetItem(Q(browser::MessageText(line)));
    if (line.heading) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    } else if (line.level == MSG_ERROR || line.level == MSG_CRITICAL) {
      item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
    } else if (line.level == MSG_WARNING) {
      item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    messages_->addItem(item);
  }
  messagesShown_ = lines.size();
  messages_->scrollToBottom();
}

void MainWindow::ShowRecent() {
  // Also deletes the old entries, which belong to the menu, along with their connections.
  recentMenu_->clear();
  for (const std::string& path : browser_->Recent()) {
    QAction* open = recentMenu_->addAction(Q(path));
    // The path is captured by copy, since the closure outlives the loop and the browser's list may
    // change before the click.
    connect(open, &QAction::triggered, this, [this, path] { browser_->Open(path); });
  }
  recentMenu_->setEnabled(!browser_->Recent().empty());
}

void MainWindow::SelectionChanged() {
  std::vector<int> rows;
  for (const QModelIndex& index : members_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Qt does not promise the rows in list order: row 7 picked before row 2 may come as 7, 2. The
  // browser gets them ascending.
  std::sort(rows.begin(), rows.end());
  browser_->SetSelection(rows);
}

// Starts beside the open archive, or at home without one. Returns an empty string when the user
// cancels, which the callers take as "do nothing".
QString MainWindow::ChooseFolder(const QString& title) {
  const QString start = browser_->HasArchive() ? QFileInfo(Q(browser_->ArchivePath())).absolutePath() : QDir::homePath();
  return QFileDialog::getExistingDirectory(this, title, start);
}

// Offers the action to the browser first; the switch is for those that need a dialog or a widget.
// A cancelled dialog yields an empty path and ends the action with nothing changed.
void MainWindow::Trigger(Action action) {
  // Double clicks arrive here without passing a QAction, so a greyed menu entry does not hold them
  // back and Enabled has to be asked.
  if (browser_->Run(action) || !browser_->Enabled(action)) return;
  const QString here = browser_->HasArchive() ? QFileInfo(Q(browser_->ArchivePath())).absolutePath() : QDir::homePath();
  const QString archives = tr("BIG archives (*.big *.BIG);;All files (*)");
  switch (action) {
    case Action::Open: {
      const QString path = QFileDialog::getOpenFileName(this, tr("Open Archive"), here, archives);
      if (!path.isEmpty()) OpenArchive(path);
      break;
    }
    case Action::New: {
      const QString path = QFileDialog::getSaveFileName(this, tr("New Archive"), here, archives);
      if (!path.isEmpty()) browser_->CreateNew(QFileInfo(path).absoluteFilePath().toStdString());
      break;
    }
    case Action::Quit: close(); break;
    case Action::AddFiles: {
      const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Add Files"), QDir::homePath());
      if (!paths.isEmpty()) AddPaths(paths, -1);
      break;
    }
    case Action::AddFolder: {
      const QString path = QFileDialog::getExistingDirectory(this, tr("Add Folder"), QDir::homePath());
      if (!path.isEmpty()) AddPaths({path}, -1);
      break;
    }
    case Action::Delete:
      if (QMessageBox::question(this, tr("Delete"), Q(browser::DeleteQuestion(browser_->Selection().size()))) ==
          QMessageBox::Yes) {
        browser_->DeleteSelected();
      }
      break;
    case Action::Rename: {
      // value(0) gives an invalid index when nothing is selected. With several rows selected just
      // the first is edited; the new name comes back through MemberModel::setData.
      const QModelIndex current = members_->selectionModel()->selectedRows().value(0);
      if (current.isValid()) members_->edit(current);
      break;
    }
    case Action::SelectAll: members_->selectAll(); break;
    case Action::Find:
      filter_->setFocus();
      filter_->selectAll();
      break;
    case Action::SearchText: {
      bool ok = false;
      const QString text = QInputDialog::getText(this, tr("Search in Members"),
                                                 tr("List the members whose contents hold (empty: all):"),
                                                 QLineEdit::Normal, Q(browser_->Searched()), &ok);
      // ok tells a cancelled dialog from an empty text, which is a valid answer that lists all
      // members again.
      if (ok) browser_->SearchText(text.toStdString());
      break;
    }
    case Action::ExtractSelected: {
      const QString folder = ChooseFolder(tr("Extract Selected Into"));
      if (!folder.isEmpty()) browser_->ExtractSelected(folder.toStdString());
      break;
    }
    case Action::ExtractAll: {
      const QString folder = ChooseFolder(tr("Extract Everything Into"));
      if (!folder.isEmpty()) browser_->ExtractAll(folder.toStdString());
      break;
    }
    case Action::ShowMessages: messagesDock_->setVisible(!messagesDock_->isVisible()); break;
    case Action::About:
      QMessageBox::about(this, tr("About hoardex"), Q(browser::AboutText()));
      break;
    default: break;  // the model ran it
  }
}

// Answers while the drag is still moving: a drop is welcome if it would open an archive or if
// files may be added now.
bool MainWindow::CanDrop(const QStringList& paths, bool onMembers) const {
  return browser_->OpensOnDrop(Paths(paths), onMembers) || browser_->Enabled(Action::AddFiles);
}

// Whether to open or to add is settled when the timer fires, by the browser's state then. The
// closure holds copies because the drag's data is gone by that time.
void MainWindow::Dropped(const QStringList& paths, int folder, bool onMembers) {
  // After the drop is over: what it asks must not run inside the drag.
  QTimer::singleShot(0, this, [this, paths, folder, onMembers] {
    if (browser_->OpensOnDrop(Paths(paths), onMembers)) {
      OpenArchive(paths.front());
    } else {
      AddPaths(paths, folder);
    }
  });
}

// Plans, asks, then adds exactly the plan that was asked about. An empty plan ends without a word.
// Answering anything but Yes drops the whole plan, including files that would replace nothing.
void MainWindow::AddPaths(const QStringList& paths, int folder) {
  const browser::AddPlan plan = browser_->PlanAdd(Paths(paths), folder);
  if (plan.items.empty()) return;
  if (!plan.replaced.empty()) {
    QMessageBox ask(QMessageBox::Question, tr("Replace Members"), Q(browser::ReplaceQuestion(plan.replaced)),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName("replace-question");
    if (ask.exec() != QMessageBox::Yes) return;
  }
  browser_->Add(plan);
}

void MainWindow::AskAboutEdit() {
  // The call was delayed, so the edit may be settled by now. asking_ stops a second box: the poll
  // timer keeps running under the first one and can report another edit.
  if (asking_ || !browser_->PendingEdit()) return;
  asking_ = true;
  const auto answer =
      QMessageBox::question(this, tr("Put Back"), Q(browser::PutBackQuestion(*browser_->PendingEdit())));
  if (answer == QMessageBox::Yes) {
    browser_->PutBack();
  } else {
    // Closing the box without an answer ends here too.
    browser_->KeepEdit();
  }
  asking_ = false;
}

// Reached for parts of the window that take no drops themselves. Files are accepted here only to
// open an archive, not to be added.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QStringList paths = DroppedFiles(event->mimeData());
  if (!paths.isEmpty() && browser_->OpensOnDrop(Paths(paths), false)) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedFiles(event->mimeData());
  if (paths.isEmpty() || !browser_->OpensOnDrop(Paths(paths), false)) return;
  // Accepted before the work starts, since Dropped merely queues it and the drag source needs its
  // answer now.
  event->acceptProposedAction();
  Dropped(paths, -1, false);
}

}  // namespace hoardex::gui
