// The Phone menu's "&Export..." and "&Import..." windows: "Export Directory" and "Import Directory"
// move the default phone directory to and from a file on this machine.
//
// Wiring: commands kCmdExportDirectory (49) and kCmdImportDirectory (48) call runExportDirectory()
// and runImportDirectory(). The window only chooses (file, format, fields, in order) and asks; the
// run afterwards does the work through brivon_directory_io, the same code as `brivon dir`, so the
// desktop client and the CLI write the same bytes. An import file is checked whole before the
// directory is opened: a bad file shows its line and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "brivon/client/persons.h"
#include "brivon/directory_io/layouts.h"
#include "brivon/link/session.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brivon::client {

inline constexpr const char* kTextExportWindowTitle = "Export Directory";
inline constexpr const char* kTextImportWindowTitle = "Import Directory";
inline constexpr const char* kTextExportCaption = "Export Phone Directory";
inline constexpr const char* kTextImportCaption = "Import Phone Directory";
inline constexpr const char* kTextExportQuestion = "Export directory to %s?";
inline constexpr const char* kTextImportQuestion = "Import directory from %s?";
inline constexpr const char* kTextExportFormatLabel = "Export File Format:";
inline constexpr const char* kTextImportFormatLabel = "Import File Format:";
inline constexpr const char* kTextExportingUsers = "Exporting users...";
inline constexpr const char* kTextImportingUsers = "Importing users...";
inline constexpr const char* kTextTextFilesFilter = "Text Files (*.txt)";
inline constexpr const char* kTextAllFilesFilter = "All Files (*.*)";
// Beyond the four layouts: address-book formats, and what is said of values that change on the way.
inline constexpr const char* kTextVCard3 = "vCard 3.0";
inline constexpr const char* kTextVCard4 = "vCard 4.0";
inline constexpr const char* kTextVCard = "vCard";
inline constexpr const char* kTextCsvWithHeader = "CSV with Header Row";
inline constexpr const char* kTextExportFileFailed = "The file %s could not be written.";
inline constexpr const char* kTextExportProblems = "These values will not read back as they were:";
inline constexpr const char* kTextExportSkipped = "%s records the server refused to read were left out.";
inline constexpr const char* kTextImportShortened = "%s values were cut to fit their field.";
inline constexpr const char* kTextImportAltered = "%s values hold characters the directory cannot store; they were stored as \"?\".";
inline constexpr const char* kTextImportNotWritten = "%s persons were not written.";

// What one run moves: a text layout with its fields in order, or an address-book format.
struct ExchangeChoice {
  enum Kind { TextLayout, VCard3, VCard4, Csv } kind = TextLayout;
  directory_io::Layout layout = directory_io::Layout::CommaDelimitedQuotes;
  std::vector<directory_io::Field> fields;
  std::string file;
};

// "Export Directory" / "Import Directory". OK asks the window's question (No the default) and closes
// on Yes; choice() is then what to run.
// Object names: "fileName", "browse", "format", "fields", "setClear", "ok", "cancel".
class DirectoryExchangeDialog : public QDialog {
  Q_OBJECT
 public:
  enum Direction { Export, Import };
  explicit DirectoryExchangeDialog(Direction direction, QWidget* parent = nullptr);
  ExchangeChoice choice() const;

 public slots:
  void accept() override;

 private:
  void browse();
  void toggleSelected();
  void formatChanged();

  Direction direction_;
  QLineEdit* file_;
  QComboBox* format_;
  QListWidget* fields_;
  QPushButton* setClear_;
  QPushButton* ok_;
};

// Runs a chosen export or import against the default directory; the outcome is shown. False when
// nothing was written (the directory or file could not be opened, the file was bad).
bool exportDirectory(link::Session& session, const ExchangeChoice& choice, const DirectoryProgress& progress = {});
bool importDirectory(link::Session& session, const ExchangeChoice& choice, const DirectoryProgress& progress = {});

// Commands 49 and 48: the window, then the run when the user said Yes.
void runExportDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress = {});
void runImportDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress = {});

}  // namespace brivon::client
