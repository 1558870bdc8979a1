// The two "Event Information" dialogs: of a send event (with the job's files, View and Resend) and
// of a receive event (with View and Print). They show what the folder service read; what their
// buttons do is the caller's.
#pragma once

#include <functional>

#include <QDialog>

#include "brivon/events/event_ops.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace brivon::client::ui {

// Dialog 1400.
class SendEventInfoDialog : public QDialog {
  Q_OBJECT
 public:
  enum Choice { Closed, Resend };
  SendEventInfoDialog(const events::SendEventDetails& details, QWidget* parent = nullptr);
  // "&View..." and a double click on a file.
  std::function<void(const events::SendFile&)> onView;
  Choice choice() const { return choice_; }

 private:
  void viewSelected();
  events::SendEventDetails details_;
  QTreeWidget* files_ = nullptr;
  QPushButton* view_ = nullptr;
  Choice choice_ = Closed;
};

// Dialog 5700.
class ReceiveEventInfoDialog : public QDialog {
  Q_OBJECT
 public:
  ReceiveEventInfoDialog(const events::ReceiveEventDetails& details, QWidget* parent = nullptr);
  std::function<void()> onView;
  std::function<void()> onPrint;
};

}  // namespace brivon::client::ui
