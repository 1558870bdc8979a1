// "Activity Reports": the report list of the server with Run, Setup, Add and Remove.
// Wiring: command kCmdActivityReports (308) calls runActivityReports(mainWindow, link, printer).
#pragma once

#include <vector>

#include <QDialog>

#include "brivon/link/link.h"
#include "brivon/reports/report_service.h"

class QListWidget;
class QPrinter;
class QPushButton;

namespace brivon::report_windows {

class ActivityReportsWindow : public QDialog {
  Q_OBJECT
 public:
  ActivityReportsWindow(link::Link& link, QPrinter& printer, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

  void runReport();
  void setupReport();
  void addReport();
  void removeReport();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void reload();
  void updateButtons();
  const reports::ReportEntry* selected() const;

  link::Link& link_;
  QPrinter& printer_;
  std::vector<reports::ReportEntry> entries_;
  QListWidget* list_;
  QPushButton* run_;
  QPushButton* setup_;
  QPushButton* remove_;
};

void runActivityReports(QWidget* parent, link::Link& link, QPrinter& printer);

}  // namespace brivon::report_windows
