/*
 * Presents a Browser to Qt's views as a flat table of members and a tree of folders. The models
 * store no rows: every call asks the Browser, so after it changes, Reset or RowsChanged must tell
 * the views. Files dropped on either model pass through DroppedFiles to the accepts and take
 * callbacks of FileDrops, with the target folder's number. A drag the other way begins with a
 * ticket from BeginDragOut and is completed by MembersOut when the receiver asks for the data. The
 * Browser must outlive both models and any drag.
 */
#include "hoardex/gui/item_models.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <algorithm>

namespace hoardex::gui {

namespace {

using browser::Browser;
using browser::Column;

// Marks a drag of this window's members, so that it is never dropped back in.
constexpr char kOwnMembers[] = "application/x-hoardex-members";
constexpr char kUriList[] = "text/uri-list";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Members dragged out: their files are written while the drag starts, and
// whoever takes the drop waits until they are complete.
class MembersOut final : public QMimeData {
 public:
  MembersOut(Browser& browser, int ticket, const QList<QUrl>& urls) : browser_(browser), ticket_(ticket) {
    setUrls(urls);
    // Empty, because only the presence of this format is ever tested.
    setData(kOwnMembers, QByteArray());
  }

 protected:
  // Qt calls this for each request for data. The first one for anything but the own-members mark
  // waits for the files; later ones find finished_ set and return directly.
  QVariant retrieveData(const QString& type, QMetaType kind) const override {
    if (type != kOwnMembers && !finished_) {
      // Set before the call, so that a request arriving during it does not finish the ticket
      // twice.
      finished_ = true;
      browser_.FinishDragOut(ticket_);
    }
    return QMimeData::retrieveData(type, kind);
  }

 private:
  Browser& browser_;
  int ticket_;
  mutable bool finished_ = false;
};

}  // namespace

// All or nothing: two files and one web link give an empty list. The own-members mark is tested
// before urls() is called, because reading the URLs of such a drag would make it wait for its
// files.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || data->hasFormat(kOwnMembers) || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
  }
  return paths;
}

// The callback is never asked about an empty list.
bool FileDrops::Accepts(const QMimeData* data) const {
  const QStringList paths = DroppedFiles(data);
  return !paths.isEmpty() && accepts(paths);
}

// Checks again, so it does not rely on an earlier Accepts. True means the paths were handed to
// take, whatever comes of them.
bool FileDrops::Take(const QMimeData* data, int folder) const {
  if (!Accepts(data)) return false;
  take(DroppedFiles(data), folder);
  return true;
}

// --- Members -------------------------------------------------------------------

MemberModel::MemberModel(Browser& browser, FileDrops drops, QObject* parent)
    : QAbstractTableModel(parent), browser_(browser), drops_(std::move(drops)) {}

// Call it after the Browser has changed. Views drop their selection, current index and any open
// editor, which is why RowsChanged exists for smaller changes.
void MemberModel::Reset() {
  beginResetModel();
  endResetModel();
}

void MemberModel::RowsChanged(int first, int last) {
  // Packed flags change the Size and Packed cells alone; a name being
  // edited keeps what the user typed.
  static_assert(static_cast<int>(Column::Size) == 1 && static_cast<int>(Column::Packed) == 3);
  // With 5 rows, a change of 3 to 9 becomes 3 to 4. With no rows last becomes -1, and the next
  // test returns.
  last = std::min(last, rowCount() - 1);
  if (first < 0 || first > last) return;
  emit dataChanged(index(first, static_cast<int>(Column::Size)), index(last, static_cast<int>(Column::Packed)));
}

int MemberModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : browser_.RowCount(); }

int MemberModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : browser::kColumns; }

// The editor starts from RenameText, not from the cell's text, whatever the column; flags allows
// editing in the Name column alone.
QVariant MemberModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto column = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole: return Q(browser_.Cell(index.row(), column));
    case Qt::EditRole: return Q(browser_.RenameText(index.row()));
    case Qt::TextAlignmentRole:
      return Browser::ColumnIsNumber(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default: return {};
  }
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString(Browser::ColumnTitle(static_cast<Column>(section)));
}

Qt::ItemFlags MemberModel::flags(const QModelIndex& index) const {
  // Set even for an invalid index, so files can be dropped on the empty area below the rows.
  Qt::ItemFlags flags = Qt::ItemIsDropEnabled;
  if (!index.isValid()) return flags;
  flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == static_cast<int>(Column::Name) && browser_.Enabled(browser::Action::Rename)) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool MemberModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  return browser_.Rename(index.row(), value.toString().toStdString());
}

// The Browser's row order is the model's order; no mapping is kept here.
void MemberModel::sort(int column, Qt::SortOrder order) {
  browser_.SortBy(static_cast<Column>(column), order == Qt::AscendingOrder);
}

QStringList MemberModel::mimeTypes() const { return {kUriList}; }

// The indexes are ignored, as the Browser knows what is selected. Ticket 0 means there is nothing
// to drag, and on null Qt starts no drag. The caller owns the result.
QMimeData* MemberModel::mimeData(const QModelIndexList&) const {
  const Browser::DragOut out = browser_.BeginDragOut();
  if (out.ticket == 0) return nullptr;
  QList<QUrl> urls;
  for (const std::string& path : out.paths) urls << QUrl::fromLocalFile(Q(path));
  return new MembersOut(browser_, out.ticket, urls);
}

bool MemberModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  return drops_.Accepts(data);
}

bool MemberModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) {
  // The position is ignored: -1 tells take that no folder was pointed at.
  return drops_.Take(data, -1);
}

// --- Folders --------------------------------------------------------------------

FolderModel::FolderModel(Browser& browser, FileDrops drops, QObject* parent)
    : QAbstractItemModel(parent), browser_(browser), drops_(std::move(drops)) {}

void FolderModel::Reset() {
  beginResetModel();
  endResetModel();
}

// The folder's number in the tree travels in the index's internal id; -1 stands for an invalid
// index.
int FolderModel::FolderAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

// The number is checked against the current tree, so one kept from a larger tree gives an invalid
// index.
QModelIndex FolderModel::IndexOf(int folder) const {
  if (!browser_.HasArchive() || folder < 0 || folder >= browser_.Tree().Count()) return {};
  return createIndex(browser_.Tree().RowOf(folder), 0, static_cast<quintptr>(folder));
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // The top level has a single row, the archive itself; all folders hang below it.
  if (!parent.isValid()) return row == 0 && browser_.HasArchive() ? IndexOf(browser::FolderTree::kRoot) : QModelIndex();
  const std::vector<int>& children = browser_.Tree().At(FolderAt(parent)).children;
  if (row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

// RowOf must agree with the order of children used in index(), because Qt compares indexes by row
// as well as by id.
QModelIndex FolderModel::parent(const QModelIndex& child) const {
  const int folder = FolderAt(child);
  if (folder <= browser::FolderTree::kRoot) return {};
  return IndexOf(browser_.Tree().At(folder).parent);
}

int FolderModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return browser_.HasArchive() ? 1 : 0;
  // By Qt's convention only column 0 has children.
  if (parent.column() != 0) return 0;
  return static_cast<int>(browser_.Tree().At(FolderAt(parent)).children.size());
}

int FolderModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FolderModel::data(const QModelIndex& index, int role) const {
  const int folder = FolderAt(index);
  if (folder < 0) return {};
  const browser::FolderTree::Folder& f = browser_.Tree().At(folder);
  switch (role) {
    case Qt::DisplayRole:
      return folder == browser::FolderTree::kRoot ? QFileInfo(Q(browser_.ArchivePath())).fileName() : Q(f.name);
    case Qt::ToolTipRole: return tr("%n members", nullptr, static_cast<int>(f.members));
    case Qt::DecorationRole:
      return QApplication::style()->standardIcon(folder == browser::FolderTree::kRoot ? QStyle::SP_DriveHDIcon
                                                                                       : QStyle::SP_DirIcon);
    default: return {};
  }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

QStringList FolderModel::mimeTypes() const { return {kUriList}; }

bool FolderModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  return drops_.Accepts(data);
}

bool FolderModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) {
  // Between folders: into the folder that holds them.
  const int folder = FolderAt(parent);
  // A drop outside every row has an invalid parent, so -1 becomes the root here, whereas the
  // member list passes -1 on.
  return drops_.Take(data, folder < 0 ? browser::FolderTree::kRoot : folder);
}

}  // namespace hoardex::gui
