// Schedule Fax (dialog 1500): the phone directory, the destinations, the files, the scheduler and
// the cover page of one job. OK leaves the confirmed job in plan(); the library then sends it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "brivon/directory/person.h"
#include "brivon/scheduling/dialog_rules.h"
#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/schedule_dialogs.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace brivon::controls {
class FxUpDown;
}

namespace brivon::scheduling {

class ScheduleFaxDialog : public QDialog {
  Q_OBJECT
 public:
  ScheduleFaxDialog(QWidget* parent, DialogContext& context, FileChooser chooser);

  const std::optional<JobPlan>& plan() const { return plan_; }
  const std::vector<directory::Person>& destinations() const { return destinations_; }
  const std::vector<DialogFile>& files() const { return files_; }
  const std::vector<PhoneListItem>& phoneItems() const { return items_; }
  const DialogDate& date() const { return date_; }
  const DialogTime& time() const { return time_; }
  bool loadedFromCache() const { return fromCache_; }

  // Adds a local file: type detection with its messages when the type is not known, then File
  // Parameters when asking. False when the file was not added.
  bool addFile(const std::string& path, std::optional<std::string> title, u32 flags, u16 type, bool ask,
               bool high_resolution);
  // The phone list's selected item into the destinations (the add button).
  void addSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWidgets();
  void loadDirectory();
  void addDestination(const directory::Person& p);
  void refreshDestinations(int select);
  void refreshFiles(int select);
  void newPerson();
  void editDestination();
  void deleteDestination();
  void chooseFiles();
  void editFileParameters();
  void deleteFile();
  void timeChoiceChanged(int index);
  void stepDate(int delta);
  void stepTime(int delta);
  void editCover();
  void confirm();
  std::optional<directory::Person> readPerson(u16 id, bool report);

  DialogContext& context_;
  FileChooser chooser_;
  std::string userName_;
  JobParameters parameters_;
  std::optional<std::string> coverMessage_;
  std::optional<std::string> defaultCover_;
  std::optional<std::string> personalCover_;
  std::vector<int> coverValues_;  // the choice (0, 1, 2) behind each combo entry
  std::vector<PhoneListItem> items_;
  std::vector<directory::Person> destinations_;
  std::vector<DialogFile> files_;
  DialogDate date_;
  DialogTime time_;
  bool fromCache_ = false;
  std::optional<JobPlan> plan_;

  QListWidget* phoneList_ = nullptr;
  QListWidget* destinationList_ = nullptr;
  QTreeWidget* fileList_ = nullptr;
  QComboBox* timeChoice_ = nullptr;
  QComboBox* priority_ = nullptr;
  QComboBox* cover_ = nullptr;
  QPushButton* coverEdit_ = nullptr;
  controls::FxUpDown* dateField_ = nullptr;
  controls::FxUpDown* timeField_ = nullptr;
};

}  // namespace brivon::scheduling
