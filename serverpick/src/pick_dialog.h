// The "Select Fax Server" dialog. The browse list is filled by worker threads; the dialog thread
// only takes their finished item lists, delivered as queued calls.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brivon/platform/settings.h"
#include "brivon/serverpick/pick_core.h"
#include "brivon/serverpick/pipe_browse.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace brivon::serverpick {

class BrowseModel;

struct PickOptions {
  void (*help)() = nullptr;
  bool show_default = false;
  QString initial;  // preselected in the list once it is filled; never empty
  // Set: the "SMB address" field, for a server on another machine: it shows the chosen name's
  // entry of the "Servers" table, and OK stores what it holds (an emptied field removes it).
  platform::SettingsStore* servers = nullptr;
};

class ServerPickDialog : public QDialog {
  Q_OBJECT

 public:
  ServerPickDialog(QWidget* owner, PickOptions options, std::shared_ptr<BrowseSource> source);
  ~ServerPickDialog() override;

  // Starts the first enumeration; false when its thread cannot be started.
  bool start();

  // The field and the check box as they were when the dialog was closed.
  QString computerText() const { return closedText_; }
  bool saveDefaultTicked() const { return closedTicked_; }

  void done(int result) override;

 signals:
  // The list has taken the result of an enumeration (the first one, or a container's children).
  void browseDone();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Items = std::shared_ptr<const std::vector<BrowseItem>>;
  bool runWorker(std::function<std::vector<BrowseItem>()> job, std::function<void(Items)> done);
  void takeInitial(Items items);
  void takeChildren(BrowseItem container, Items items);
  void onCurrentChanged(int row);
  void onActivated(int row);
  void setBusy(bool busy);
  void selectRow(int row, bool updateField);
  void showServerEntry();
  // Stores the SMB address for the chosen name; false (and says why) when it is no address.
  bool storeServerEntry();

  PickOptions options_;
  std::shared_ptr<BrowseSource> source_;
  BrowseModel* model_ = nullptr;
  QLineEdit* computer_ = nullptr;
  QLineEdit* smbAddress_ = nullptr;
  QLabel* smbProblem_ = nullptr;
  QCheckBox* saveDefault_ = nullptr;
  QLabel* listLabel_ = nullptr;
  QListView* list_ = nullptr;
  QPushButton* help_ = nullptr;
  int running_ = 0;
  bool closed_ = false;
  QString closedText_;
  bool closedTicked_ = false;
  bool selecting_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace brivon::serverpick
