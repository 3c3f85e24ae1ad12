// The model's folder tree and member list as Qt item models: they only
// translate, every answer comes from the browser.
#ifndef HOARDEX_GUI_ITEM_MODELS_H
#define HOARDEX_GUI_ITEM_MODELS_H

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QMimeData>
#include <QStringList>
#include <functional>

#include "hoardex/browser/browser.h"

namespace hoardex::gui {

// Files dropped on the members or on a folder of the tree, as the window
// takes them: whether they may be dropped at all, and what becomes of them
// (folder: the tree folder they were dropped on, -1 for the one shown).
struct FileDrops {
  std::function<bool(const QStringList& paths)> accepts;
  std::function<void(const QStringList& paths, int folder)> take;

  bool Accepts(const QMimeData* data) const;
  bool Take(const QMimeData* data, int folder) const;
};

class MemberModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  MemberModel(browser::Browser& browser, FileDrops drops, QObject* parent);

  // The browser listed other rows.
  void Reset();
  // The Size and Packed cells of rows first to last may show otherwise.
  void RowsChanged(int first, int last);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  browser::Browser& browser_;
  FileDrops drops_;
};

class FolderModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  FolderModel(browser::Browser& browser, FileDrops drops, QObject* parent);

  void Reset();
  int FolderAt(const QModelIndex& index) const;
  QModelIndex IndexOf(int folder) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  browser::Browser& browser_;
  FileDrops drops_;
};

// The local files a drop brings, empty when it brings anything else or
// comes from this window's own members.
QStringList DroppedFiles(const QMimeData* data);

}  // namespace hoardex::gui

#endif
