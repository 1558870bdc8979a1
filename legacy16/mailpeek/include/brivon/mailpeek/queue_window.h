// The queue window (dialog 101) and the Reschedule Fax dialog (dialog 115), and the command's
// start-up that opens them.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "brivon/base/bytes.h"
#include "brivon/mailpeek/mail_queue.h"
#include "brivon/platform/channel.h"
#include "brivon/scheduling/dialog_rules.h"

class QComboBox;
class QTreeWidget;

namespace brivon::controls {
class FxUpDown;
}

namespace brivon::mailpeek {

class QueueWindow : public QDialog {
  Q_OBJECT
 public:
  QueueWindow(MailQueue& queue, const QString& title, QWidget* parent = nullptr);

  // The buttons, by their command numbers.
  void reschedule();  // 152
  void cancelEvent();  // 153
  void deleteEvent();  // 154
  void expand();  // 158
  void collapse();  // 160
  void refresh();  // 354

 private:
  void showRows(int select, int top);
  int current() const;

  MailQueue& queue_;
  QTreeWidget* list_;
};

class RescheduleDialog : public QDialog {
  Q_OBJECT
 public:
  // Starts at now (local epoch seconds).
  explicit RescheduleDialog(u32 now, QWidget* parent = nullptr);
  // After OK: 0 for "Immediate", else the chosen date and time; nothing for a date that cannot be
  // a time.
  std::optional<u32> chosenTime() const;

 private:
  void methodChanged(int index);
  void stepDate(int delta);
  void stepTime(int delta);

  QComboBox* method_;
  controls::FxUpDown* dateField_;
  controls::FxUpDown* timeField_;
  scheduling::DialogDate date_;
  scheduling::DialogTime time_;
};

// The command: server name from the provider (empty: "offline"), connection and logon, then the
// queue window modal over mail_window, which is disabled meanwhile. Messages go to the process's
// message service.
void run_command(QWidget* mail_window, platform::Transport& transport, const std::string& server,
                 const std::string& user);

}  // namespace brivon::mailpeek
