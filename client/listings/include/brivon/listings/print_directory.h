// "Print Directory": the settings window and the printed phone directory (persons, then groups
// and their members) through the listing engine.
//
// Wiring: command kCmdPrintDirectory (255) calls runPrintDirectory(mainWindow, session, printer)
// with the printer of the File menu's printer setup.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "brivon/directory/directory.h"
#include "brivon/listings/directory_rows.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPrinter;
class QSpinBox;
class QTabWidget;

namespace brivon::link {
class Session;
}

namespace brivon::listings {

struct DirectoryPrintSettings {
  QString title;  // up to 50 characters
  QString face;
  int points = 10;  // 8 to 12
  bool show_captions = true;
  bool print_groups = false;
  bool expand_groups = false;
  std::vector<int> fields;  // DirectoryField numbers in column order; none prints nothing
  DirectorySort sort = DirectorySort::LastName;
  bool descending = false;
};

enum class DirectoryPrint { Printed, NothingToPrint, NoPrinter, ReadFailed, ScratchFailed, JobFailed, Cancelled };

// Prints the open directory. Persons and groups the server refuses are skipped; a connection
// that breaks off prints nothing (a part would pass for the whole directory).
DirectoryPrint print_directory(directory::Directory& dir, const DirectoryPrintSettings& settings,
                               QPrinter& printer, QWidget* parent,
                               std::optional<std::tm> started = std::nullopt);

// "Print Directory" with the pages "General", "Fields" and "Sorting". Object names: "title",
// "font", "points", "captions", "groups", "expand", "fields", "toggleField", "sortBy",
// "sortOrder", "ok".
class PrintDirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  PrintDirectoryDialog(const QString& title, QWidget* parent = nullptr);
  DirectoryPrintSettings value() const;
  // Checks or unchecks a field's entry; checked entries come first.
  void toggleField(QListWidgetItem* item);

 private:
  void reorderFields();

  QLineEdit* title_ = nullptr;
  QComboBox* font_ = nullptr;
  QSpinBox* points_ = nullptr;
  QCheckBox* captions_ = nullptr;
  QCheckBox* groups_ = nullptr;
  QCheckBox* expand_ = nullptr;
  QListWidget* fields_ = nullptr;
  QComboBox* sortBy_ = nullptr;
  QComboBox* sortOrder_ = nullptr;
};

// The whole command: opens the default directory for its title, asks for the settings, prints.
// A directory that cannot be opened shows "The selected phone directory could not be opened."
DirectoryPrint runPrintDirectory(QWidget* parent, link::Session& session, QPrinter& printer);

}  // namespace brivon::listings
