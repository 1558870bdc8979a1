// A list model over one folder's rows in the core: each row's text as its display text, and every
// change the core makes passed on as Qt's begin/end calls. It converts, nothing more.
#pragma once

#include <QAbstractListModel>

#include "brivon/client/folders.h"

namespace brivon::client::ui {

class FolderModel : public QAbstractListModel, public RowObserver {
  Q_OBJECT
 public:
  // rows and texts must outlive the model.
  FolderModel(FolderRows& rows, const RowTexts& texts, QObject* parent = nullptr);
  ~FolderModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  FolderRows& folderRows() const { return rows_; }
  // Rows are being reset, inserted or removed: the list's selection model moves its current row on
  // its own meanwhile, and the core decides where the selection goes once the change is done.
  bool changing() const { return changing_; }

 signals:
  // The core moved the selection (a refresh, an expand or a collapse).
  void selectionMoved();

 private:
  void before_reset() override;
  void after_reset() override;
  void before_insert(size_t at, size_t count) override;
  void after_insert() override;
  void before_remove(size_t at, size_t count) override;
  void after_remove() override;
  void row_changed(size_t i) override;
  void selection_changed() override { emit selectionMoved(); }

  FolderRows& rows_;
  const RowTexts& texts_;
  bool changing_ = false;
};

}  // namespace brivon::client::ui
