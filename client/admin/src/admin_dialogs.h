// The shapes the administration windows share: a list window with Close, Setup/Edit, Add and Remove
// (Insert, Delete and a double-click as shortcuts), a picker that closes once its choice was read,
// and a property sheet whose pages are filled when shown and read back when left.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/controls/fx_prop.h"

class QBoxLayout;
class QCheckBox;
class QLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brivon::controls {
class FxUpDown;
}  // namespace brivon::controls

namespace brivon::client::admin {

// A list of entries: an icon, then columns; each entry keeps a key.
QTreeWidget* makeEntryList(QWidget* parent, const char* name, int columns);
QTreeWidgetItem* makeEntry(const QIcon& icon, const QStringList& columns, qint64 key);
qint64 entryKey(const QTreeWidgetItem* item);
int selectedRow(const QTreeWidget* list);
void selectRow(QTreeWidget* list, int row);
// Removes count entries from row on, keeping the scroll position, and selects the entry now at row
// (or the last one).
void removeRows(QTreeWidget* list, int row, int count);

// Small builders that name what they make (tests find the widgets by these names).
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength, bool hidden = false);
QCheckBox* checkBox(QWidget* parent, const char* name, const char* text);
QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& entries);
controls::FxUpDown* spinField(QWidget* parent, const char* name, int lo, int hi);
QPushButton* pushButton(QWidget* parent, const char* name, const char* text);
// Two layouts side by side, added to into.
void placeColumns(QBoxLayout* into, QLayout* left, QLayout* right);
// A combo box's current entry or the stored value shown as no choice.
void selectIndex(QComboBox* box, std::optional<size_t> index);
QString qs(std::string_view text);
// A table of texts as list entries.
template <size_t N>
QStringList texts(const char* const (&table)[N]) {
  QStringList out;
  for (const char* t : table) out << QString::fromUtf8(t);
  return out;
}
inline void setFlag(u32& word, u32 bit, bool on) { word = on ? word | bit : word & ~bit; }
std::string ss(const QString& text);

// A named widget on a page of a sheet (null before the page was first shown).
template <typename W>
W* on(controls::FxProp* prop, int page, const char* name) {
  QWidget* p = prop->page(page);
  return p ? p->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Close / Setup (or Edit) / Add / Remove over one list.
class ListWindow : public QDialog {
  Q_OBJECT
 public:
  ListWindow(QWidget* parent, const char* title, const char* listLabel, const char* setupText, int columns);

  QTreeWidget* list() const { return list_; }
  // Re-evaluates which buttons a selection enables.
  void updateButtons();

 protected:
  virtual void setupEntry(int row) = 0;
  virtual void addEntry() = 0;
  virtual void removeEntry(int row) = 0;
  virtual bool mayRemove(int /*row*/) const { return true; }
  void keyPressEvent(QKeyEvent* e) override;

  QTreeWidget* list_;
  QPushButton* close_;
  QPushButton* setup_;
  QPushButton* add_;
  QPushButton* remove_;
};

// A list with "&Ok" and "&Cancel": "&Ok" (or a double-click) takes the selected entry; the window
// closes with OK only when taking it succeeded.
class PickerDialog : public QDialog {
  Q_OBJECT
 public:
  PickerDialog(QWidget* parent, const char* title, const char* listLabel, int columns);
  QTreeWidget* list() const { return list_; }

 protected:
  virtual bool take(int row) = 0;

  QTreeWidget* list_;
  QPushButton* ok_;
};

// A property sheet over FxProp with "&Ok" and "&Cancel". Pages are built on their first showing,
// filled on every showing and read back when left; "&Ok" reads the page showing and then asks
// accepted() whether the sheet may close.
class SheetDialog : public QDialog {
  Q_OBJECT
 public:
  SheetDialog(QWidget* parent, const char* title, QSize pageSize);
  controls::FxProp* pages() const { return prop_; }
  QPushButton* okButton() const { return ok_; }
  // Shows page index (as a click on its tab).
  void showPage(int index);

 protected:
  using Builder = std::function<QWidget*(QWidget* page)>;
  void addPage(const char* title, Builder build);
  virtual void fillPage(int page) = 0;
  virtual void readPage(int page) = 0;
  // After a page was read back on leaving it for another.
  virtual void pageLeft(int /*page*/) {}
  // After the showing page was read; false keeps the sheet open.
  virtual bool mayClose() { return true; }
  void showEvent(QShowEvent* e) override;

 private:
  controls::FxProp* prop_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace brivon::client::admin
