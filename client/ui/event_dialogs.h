// The dialogs of Delete Folders (1700) and Route (2300): each edits a value (the deletion rules, the
// chosen account); what is deleted or routed is the folder service's.
#pragma once

#include <optional>
#include <vector>

#include <QDialog>

#include "brivon/events/event_ops.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace brivon::client::ui {

class DeleteFoldersDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DeleteFoldersDialog(QWidget* parent = nullptr);
  events::DeleteRules value() const;

 protected:
  void accept() override;

 private:
  void update();
  QCheckBox* send_;
  QCheckBox* receive_;
  QRadioButton* all_;
  QRadioButton* selected_;
  QCheckBox* failed_;
  QCheckBox* successful_;
  QCheckBox* read_;
  QCheckBox* older_;
  QSpinBox* days_;
  QPushButton* ok_;
};

class RouteDialog : public QDialog {
  Q_OBJECT
 public:
  // accounts as listed (sorted by user name); userBitmap the user-account picture of the rows.
  RouteDialog(std::vector<events::Account> accounts, int userBitmap, QWidget* parent = nullptr);
  std::optional<events::Account> chosen() const;
  // "Send User Notification Immediately": shown, and not acted on (the server notifies).
  bool notifyNow() const;

 private:
  std::vector<events::Account> accounts_;
  QTreeWidget* list_;
  QCheckBox* notify_;
  QPushButton* ok_;
};

}  // namespace brivon::client::ui
