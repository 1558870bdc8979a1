/*
 * Provides the list window, picker and property sheet that the administration windows derive from,
 * with the helpers that build their widgets. The base classes create the widgets and connect the
 * signals, then call virtual hooks such as setupEntry(), take() or readPage() for the real work. A
 * selection reaches a hook as a row number, and -1 stands for none. Sheet data goes out through
 * fillPage() and comes back through readPage(), so derived classes add their pages before the
 * sheet is shown.
 */
#include "admin_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "brivon/client/admin_views.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/controls/fx_updown.h"

namespace brivon::client::admin {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

QTreeWidget* makeEntryList(QWidget* parent, const char* name, int columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setColumnCount(columns);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->header()->setStretchLastSection(true);
  list->header()->setSectionResizeMode(QHeaderView::Interactive);
  list->setColumnWidth(0, 160);
  return list;
}

// The key sits under Qt::UserRole in column 0, apart from the visible text, and entryKey() reads
// it from there. The entry has no owner until it is added to a list.
QTreeWidgetItem* makeEntry(const QIcon& icon, const QStringList& columns, qint64 key) {
  auto* item = new QTreeWidgetItem(columns);
  item->setIcon(0, icon);
  item->setData(0, Qt::UserRole, key);
  return item;
}

// A null entry gives -1, which no key made from a u32 can equal, because qint64 holds the whole
// u32 range.
qint64 entryKey(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toLongLong() : -1; }

int selectedRow(const QTreeWidget* list) {
  const auto items = list->selectedItems();
  return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.front());
}

void selectRow(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  list->setCurrentItem(item);
  if (item) item->setSelected(true);
}

// takeTopLevelItem() gives up ownership, so the entries are deleted here. The row stays the same
// in the loop because later entries move up: with 5 entries, row 1 and count 2, index 1 is taken
// twice, 3 entries remain and index 1 is selected. A count reaching past the end stops at the last
// entry.
void removeRows(QTreeWidget* list, int row, int count) {
  const int scroll = list->verticalScrollBar()->value();
  for (int i = 0; i < count && row < list->topLevelItemCount(); ++i) delete list->takeTopLevelItem(row);
  list->verticalScrollBar()->setValue(scroll);
  list->clearSelection();
  if (auto next = index_after_removal(row, list->topLevelItemCount())) selectRow(list, *next);
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength, bool hidden) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  if (hidden) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& entries) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->addItems(entries);
  return box;
}

controls::FxUpDown* spinField(QWidget* parent, const char* name, int lo, int hi) {
  auto* spin = new controls::FxUpDown(parent, 0, controls::kUpDownDecimal);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(lo, hi);
  // Wide enough for four digits; a form would stretch it across the page.
  spin->setMaximumWidth(90);
  return spin;
}

// Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take Enter.
// Turning that off leaves Enter with the button marked by setDefault().
QPushButton* pushButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// An absent or out-of-range index shows the box without a choice. With 3 entries, index 2 is
// selected and index 3 gives -1.
void selectIndex(QComboBox* box, std::optional<size_t> index) {
  box->setCurrentIndex(index && *index < size_t(box->count()) ? int(*index) : -1);
}

namespace {
// A labelled list on the left, a column of buttons on the right.
void placeListAndButtons(QDialog* dialog, const char* listLabel, QTreeWidget* list,
                         std::initializer_list<QPushButton*> buttons) {
  auto* label = new QLabel(QString::fromUtf8(listLabel), dialog);
  label->setBuddy(list);
  auto* column = new QVBoxLayout;
  for (QPushButton* b : buttons) column->addWidget(b);
  column->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(label);
  left->addWidget(list);
  auto* layout = new QHBoxLayout(dialog);
  layout->addLayout(left, 1);
  layout->addLayout(column);
}
}  // namespace

void placeColumns(QBoxLayout* into, QLayout* left, QLayout* right) {
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);
  into->addLayout(columns);
}

// ---- ListWindow

ListWindow::ListWindow(QWidget* parent, const char* title, const char* listLabel, const char* setupText, int columns)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(title));
  list_ = makeEntryList(this, "entries", columns);
  close_ = pushButton(this, "close", "&Close");
  setup_ = pushButton(this, "setup", setupText);
  add_ = pushButton(this, "add", "&Add...");
  remove_ = pushButton(this, "remove", "&Remove...");
  close_->setDefault(true);
  placeListAndButtons(this, listLabel, list_, {close_, setup_, add_, remove_});
  resize(520, 300);

  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(setup_, &QPushButton::clicked, this, [this] {
    if (int row = selectedRow(list_); row >= 0) setupEntry(row);
  });
  connect(add_, &QPushButton::clicked, this, [this] { addEntry(); });
  connect(remove_, &QPushButton::clicked, this, [this] {
    if (int row = selectedRow(list_); row >= 0 && mayRemove(row)) removeEntry(row);
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &ListWindow::updateButtons);
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { setupEntry(list_->indexOfTopLevelItem(item)); });
  // The derived object is not constructed yet, so a call to mayRemove() from here would reach the
  // base version. The list is still empty, so the row is -1 and the call is not made.
  updateButtons();
}

void ListWindow::updateButtons() {
  const int row = selectedRow(list_);
  setup_->setEnabled(row >= 0);
  remove_->setEnabled(row >= 0 && mayRemove(row));
}

// Delete is consumed even when the selected row may not be removed. Other keys go on to QDialog,
// which handles Enter and Escape.
void ListWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Insert) {
    addEntry();
    return;
  }
  if (e->key() == Qt::Key_Delete) {
    if (int row = selectedRow(list_); row >= 0 && mayRemove(row)) removeEntry(row);
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- PickerDialog

PickerDialog::PickerDialog(QWidget* parent, const char* title, const char* listLabel, int columns) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(title));
  list_ = makeEntryList(this, "entries", columns);
  ok_ = pushButton(this, "ok", "&Ok");
  auto* cancel = pushButton(this, "cancel", "&Cancel");
  ok_->setDefault(true);
  ok_->setEnabled(false);
  placeListAndButtons(this, listLabel, list_, {ok_, cancel});
  resize(440, 260);

  // A false result from take() leaves the picker open, so another entry can be tried.
  const auto pick = [this] {
    if (int row = selectedRow(list_); row >= 0 && take(row)) accept();
  };
  connect(ok_, &QPushButton::clicked, this, pick);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, pick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ok_->setEnabled(selectedRow(list_) >= 0); });
}

// ---- SheetDialog

SheetDialog::SheetDialog(QWidget* parent, const char* title, QSize pageSize) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(title));
  prop_ = new controls::FxProp(this, 1);
  prop_->setMinimumSize(pageSize);
  ok_ = pushButton(this, "ok", "&Ok");
  cancel_ = pushButton(this, "cancel", "&Cancel");
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prop_, 1);
  layout->addLayout(buttons);

  // Leaving relies on currentPage() still naming the old page, since readPage() and pageLeft()
  // both get that index. pageLeft() comes second so that it can work with the values just read.
  connect(prop_, &controls::FxProp::command, this, [this](int, int code) {
    if (code == controls::kPropPageLeave) {
      readPage(prop_->currentPage());
      pageLeft(prop_->currentPage());
    } else if (code == controls::kPropPageEnter)
      fillPage(prop_->currentPage());
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    // Digits still being typed in a spin field count as typed.
    for (auto* spin : findChildren<controls::FxUpDown*>()) spin->finishTyping();
    // Ok does not switch pages, so the showing page is read here, after the spin fields have
    // settled and before mayClose() judges the result. An index below 0 means that no page was
    // shown.
    if (prop_->currentPage() >= 0) readPage(prop_->currentPage());
    if (mayClose()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The builder is stored and runs when FxProp asks for the page, so whatever it captures must still
// be valid then.
void SheetDialog::addPage(const char* title, Builder build) {
  prop_->addPage(QString::fromUtf8(title), [build = std::move(build)](QWidget* parent) {
    auto* page = new QWidget(parent);
    build(page);
    return page;
  });
}

void SheetDialog::showPage(int index) { prop_->selectPage(index); }

void SheetDialog::showEvent(QShowEvent* e) {
  // Selecting the first page here, not in the constructor, lets derived classes add their pages
  // first and keeps fillPage() from being called before their overrides exist. A page already
  // chosen through showPage() is kept.
  if (prop_->currentPage() < 0) prop_->selectPage(0);
  QDialog::showEvent(e);
}

}  // namespace brivon::client::admin
