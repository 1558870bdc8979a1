// The two windows of the device monitor; their state is brivon::admin::ActivityList and
// ActivityDetail, these only show it.
#pragma once

#include <QDialog>
#include <QTimer>

#include "brivon/admin/device_monitor.h"
#include "brivon/client/device_activity.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace brivon::client::admin {

inline constexpr int kActivityRefreshMs = 15000;
inline constexpr int kDetailRefreshMs = 3000;

// "Device Activity".
class DeviceActivityWindow : public QDialog {
  Q_OBJECT
 public:
  DeviceActivityWindow(QWidget* parent, const MonitorHost& host);
  void refresh();
  const brivon::admin::ActivityList& state() const { return state_; }
  // "&Details...": the detail window of the chosen device, modally.
  void openDetails();
  void abortChosen();

 private:
  void chosenChanged();
  void updateButtons();
  MonitorHost host_;
  brivon::admin::ActivityList state_;
  QTreeWidget* list_;
  QCheckBox* showActive_;
  QPushButton* details_;
  QPushButton* abort_;
  QTimer timer_;
  bool detailOpen_ = false;
  bool filling_ = false;
};

// "Activity Detail" of one device.
class ActivityDetailWindow : public QDialog {
  Q_OBJECT
 public:
  ActivityDetailWindow(QWidget* parent, const MonitorHost& host, u32 device);
  void refresh();

 private:
  MonitorHost host_;
  u32 device_;
  brivon::admin::ActivityDetail state_;
  QLabel* action_;
  QLabel* sender_;
  QLabel* recipient_;
  QLabel* dialNumber_;
  QLabel* page_;
  QLabel* connectTime_;
  QLabel* currentFile_;
  QPushButton* abort_;
  QTimer timer_;
};

// "&Abort..." of either window: asks when the setting says so, then cancels what the device is
// sending; a refusal of the server is shown.
void abortDevice(const MonitorHost& host, u32 device);

}  // namespace brivon::client::admin
