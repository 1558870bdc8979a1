// The Qt dialogs of the scheduling library: Schedule Fax, Person Entry, File Parameters and Cover
// Page. A program installs them with install_schedule_dialogs() (or, when it loads qplan32, hands
// qt_schedule_dialog() to QplanSetScheduleDialog); the rules they show live in dialog_rules.h.
#pragma once

#include <functional>

#include <QStringList>

#include "brivon/scheduling/schedule.h"

class QWidget;

namespace brivon::scheduling {

// Asks for documents to add (the add file button); the default is Qt's file dialog with the
// library's title and filter list.
using FileChooser = std::function<QStringList(QWidget* parent)>;

class QtScheduleDialog : public ScheduleDialog {
 public:
  std::optional<JobPlan> run(DialogContext& context) override;
  void set_file_chooser(FileChooser chooser) { chooser_ = std::move(chooser); }

 private:
  FileChooser chooser_;
};

// The process's Qt Schedule Fax dialog.
QtScheduleDialog& qt_schedule_dialog();
// Plugs qt_schedule_dialog() into this program's copy of the scheduling core.
void install_schedule_dialogs();

// Qt's file dialog: title string 49, the filters of string 50, existing files only.
QStringList choose_schedule_files(QWidget* parent);

}  // namespace brivon::scheduling
