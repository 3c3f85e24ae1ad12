// The model's folder tree and member list as Qt item models: they only
// translate, every answer comes from the browser.
#ifndef HOARDEX_GUI_ITEM_MODELS_H
#define HOARDEX_GUI_ITEM_MODELS_H

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

#include "hoardex/browser/browser.h"

namespace hoardex::gui {

// What a drop of files comes to: the paths, the tree folder they were
// dropped on (-1: the folder shown) and whether they landed on the members.
using DropHandler = std::function<void(const QStringList& paths, int folder, bool onMembers)>;
// Whether files may be dropped there at all.
using DropCheck = std::function<bool(const QStringList& paths, bool onMembers)>;

class MemberModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  MemberModel(browser::Browser& browser, DropCheck canDrop, DropHandler dropped, QObject* parent);

  // The browser listed other rows, or shows them differently.
  void Reset();
  void RowsChanged();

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
  DropCheck canDrop_;
  DropHandler dropped_;
};

class FolderModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  FolderModel(browser::Browser& browser, DropCheck canDrop, DropHandler dropped, QObject* parent);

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
  DropCheck canDrop_;
  DropHandler dropped_;
};

// The local files a drop brings, empty when it brings anything else or
// comes from this window's own members.
QStringList DroppedFiles(const QMimeData* data);

}  // namespace hoardex::gui

#endif
