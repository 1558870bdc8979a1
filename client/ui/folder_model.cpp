/*
 * Passes the core's announcements of row changes on to Qt, with a flag raised between begin and
 * end so that the folder window can ignore the current-row moves Qt makes meanwhile. Row texts are
 * fetched on demand and not kept.
 */
#include "folder_model.h"

namespace brivon::client::ui {

FolderModel::FolderModel(FolderRows& rows, const RowTexts& texts, QObject* parent)
    : QAbstractListModel(parent), rows_(rows), texts_(texts) {
  rows_.set_observer(this);
}

// The rows outlive the model, so they must not go on calling it.
FolderModel::~FolderModel() { rows_.set_observer(nullptr); }

int FolderModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FolderModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  return QString::fromStdString(rows_.text(size_t(index.row()), texts_));
}

void FolderModel::before_reset() {
  changing_ = true;
  beginResetModel();
}

void FolderModel::after_reset() {
  // Views react inside this call, so the flag drops after it.
  endResetModel();
  changing_ = false;
}

void FolderModel::before_insert(size_t at, size_t count) {
  changing_ = true;
  // Qt wants the last row inclusive: 3 rows at 5 are 5 to 7.
  beginInsertRows({}, int(at), int(at + count - 1));
}

void FolderModel::after_insert() {
  endInsertRows();
  changing_ = false;
}

void FolderModel::before_remove(size_t at, size_t count) {
  changing_ = true;
  beginRemoveRows({}, int(at), int(at + count - 1));
}

void FolderModel::after_remove() {
  endRemoveRows();
  changing_ = false;
}

void FolderModel::row_changed(size_t i) {
  const QModelIndex at = index(int(i));
  emit dataChanged(at, at);
}

}  // namespace brivon::client::ui
