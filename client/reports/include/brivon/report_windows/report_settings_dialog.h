// "Report Settings": the property sheet of a report definition (General, Fields, Sorting, Export).
#pragma once

#include <optional>

#include <QDialog>

#include "brivon/reports/definition.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace brivon::report_windows {

class ReportSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  ReportSettingsDialog(const reports::ReportDefinition& start, QWidget* parent = nullptr);
  // The definition as the pages show it now.
  reports::ReportDefinition definition() const;
  QTabWidget* pages() const { return pages_; }
  void accept() override;

 private:
  void toggleField(QListWidgetItem* item);

  reports::ReportDefinition start_;
  QTabWidget* pages_;
  QLineEdit* title_;
  QFontComboBox* font_;
  QSpinBox* points_;
  QCheckBox* captions_;
  QCheckBox* errors_;
  QCheckBox* printer_;
  QListWidget* fields_;
  QComboBox* sortBy_;
  QRadioButton* ascending_;
  QRadioButton* descending_;
  QCheckBox* subtotal_;
  QCheckBox* pageBreak_;
  QLineEdit* exportFile_;
  QComboBox* exportFormat_;
  QRadioButton* append_;
  QRadioButton* overwrite_;
  QCheckBox* alwaysPrompt_;
};

// The settings sheet modally; the edited definition on OK.
std::optional<reports::ReportDefinition> editReport(QWidget* parent, const reports::ReportDefinition& start);

}  // namespace brivon::report_windows
