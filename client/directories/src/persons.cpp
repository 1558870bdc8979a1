/*
 * Lets the user browse, add, edit and remove the persons of the phone directory. The directory
 * window loads all persons into PersonLists and shows two neighbouring letters at a time, like the
 * open pages of a book; the entry window edits one person and writes it to the server itself.
 * After a successful write or delete the directory window changes its own lists to match instead
 * of reading everything again. current_ tells which of the two pages the buttons and keys act on.
 * runPersonDirectory() opens and closes the directory around the window.
 */
#include "brivon/client/persons.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "brivon/directory/store.h"
#include "list_keys.h"
#include "person_windows.h"

namespace brivon::client {

using directory::Person;
using namespace detail;

namespace {

constexpr int kPersonRole = Qt::UserRole;
// Set only on rows inside a company group; for other rows the missing value reads as false in
// paint().
constexpr int kGroupedRole = Qt::UserRole + 1;
constexpr int kGroupIndent = 15;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// Names inside a company group are drawn indented under their header.
class PersonRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The option is const, so a copy is changed. Only its left edge moves, by 15 pixels, and the
    // row still ends at the list's right edge.
    QStyleOptionViewItem o(option);
    if (index.data(kGroupedRole).toBool()) o.rect.adjust(kGroupIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, o, index);
  }
};

QListWidget* letterList(const char* name, QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  // The view does not take ownership of its delegate, so the list is made its parent to have it
  // deleted along with the list.
  l->setItemDelegate(new PersonRowDelegate(l));
  l->setMinimumSize(190, 300);
  return l;
}

// Items are added in the order of the rows, so the index from PersonLists::row_of() is also the
// widget's row. Items held from before are deleted by clear(), and their pointers must not be used
// after this call.
void fill(QListWidget* list, const std::vector<PersonRow>& rows) {
  // Signals stay blocked while the list is emptied and refilled, so nobody reacts to a half-filled
  // list.
  const QSignalBlocker block(list);
  list->clear();
  for (const PersonRow& r : rows) {
    auto* item = new QListWidgetItem(qs(r.text), list);
    item->setData(kPersonRole, int(r.person));
    if (r.kind == PersonRow::Kind::Grouped) {
      item->setData(kGroupedRole, true);
      item->setForeground(Qt::blue);
    } else if (r.kind == PersonRow::Kind::Header) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
    }
  }
}

QLabel* letterLabel(const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.4);
  l->setFont(f);
  return l;
}

}  // namespace

// --- Person Entry ---

namespace {
// One text field of the entry window: its label, object name, length limit and the member of
// Person it edits. The pointer to member lets one loop serve all the fields.
struct EntryField {
  const char* label;
  const char* name;
  int longest;
  std::string Person::*field;
};
// The order fixes the layout and also ties this table to fields_: the constructor appends one edit
// per row, and undo() and edited() pair them again by index.
const EntryField kFields[] = {
    {"&Last Name", "lastName", 19, &Person::last_name},
    {"&First Name", "firstName", 19, &Person::first_name},
    {"Co&mpany", "company", 31, &Person::company},
    {"&Billing", "billing", 21, &Person::billing},
    {"&Notes", "notes", 31, &Person::notes},
    {"&Fax Number", "faxNumber", 31, &Person::fax_number},
    {"&Voice Number", "voiceNumber", 31, &Person::voice_number},
    {"Polling Code", "pollingCode", 20, &Person::polling_code},
};

QCheckBox* flagBox(const char* text, const char* name, bool checked, QWidget* parent) {
  auto* b = new QCheckBox(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setChecked(checked);
  return b;
}
}  // namespace

// Two copies of the person are kept. start_ stays as it was read, for undo() and for the parts not
// shown; saved_ becomes what was written once accept() succeeds.
PersonEntryDialog::PersonEntryDialog(directory::Directory& dir, const Person& start, QWidget* parent)
    : QDialog(parent), dir_(dir), start_(start), saved_(start) {
  setObjectName(QStringLiteral("personEntry"));
  setWindowTitle(QString::fromUtf8(kTextPersonEntryTitle));

  auto* form = new QFormLayout;
  for (const EntryField& f : kFields) {
    auto* edit = new QLineEdit(qs(start.*f.field), this);
    edit->setObjectName(QString::fromLatin1(f.name));
    edit->setMaxLength(f.longest);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 32);
    auto* label = new QLabel(QString::fromUtf8(f.label), this);
    label->setBuddy(edit);
    form->addRow(label, edit);
    fields_.push_back(edit);
  }

  auto* caps = new QGroupBox(QStringLiteral("Capabilities"), this);
  companyInLog_ = flagBox("Company Name Preferred in Log", "companyInLog", start.flags & directory::kPersonCompanyInLog, caps);
  bft_ = flagBox("Binary File Transfer (BFT) Capable", "bft", start.flags & directory::kPersonBft, caps);
  polling_ = flagBox("Fax Polling", "polling", start.flags & directory::kPersonPolling, caps);
  auto* capsLayout = new QVBoxLayout(caps);
  capsLayout->addWidget(companyInLog_);
  capsLayout->addWidget(bft_);
  capsLayout->addWidget(polling_);

  QPushButton* ok = makeButton("&Ok", "ok", this);
  QPushButton* undo = makeButton("&Undo", "undo", this);
  QPushButton* cancel = makeButton("&Cancel", "cancel", this);
  ok->setDefault(true);
  // Undo is offered only for a person already stored; a new one has id 0.
  undo->setEnabled(start.id != 0);
  connect(ok, &QPushButton::clicked, this, &PersonEntryDialog::accept);
  connect(undo, &QPushButton::clicked, this, &PersonEntryDialog::undo);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* side = new QVBoxLayout;
  side->addWidget(ok);
  side->addWidget(undo);
  side->addWidget(cancel);
  side->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(form, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(caps);
  fields_.front()->setFocus();
}

void PersonEntryDialog::undo() {
  // fields_[i] belongs to kFields[i], so the same index finds both the edit and the value in
  // start_.
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(qs(start_.*kFields[i].field));
}

Person PersonEntryDialog::edited() const {
  Person p = start_;  // the bytes the window does not show go back as they were read
  for (size_t i = 0; i < fields_.size(); ++i) p.*kFields[i].field = text(fields_[i]);
  // The flags are built up from zero, so an unchecked box clears its bit instead of leaving the
  // one from start_.
  p.flags = (companyInLog_->isChecked() ? u32(directory::kPersonCompanyInLog) : 0u) |
            (bft_->isChecked() ? u32(directory::kPersonBft) : 0u) |
            (polling_->isChecked() ? u32(directory::kPersonPolling) : 0u);
  return p;
}

// Checks and writes the person before the window closes. On an incomplete entry or a failed write
// the window stays open with the typed text, so nothing has to be entered again.
void PersonEntryDialog::accept() {
  Person p = edited();
  if (!directory::person_is_complete(p)) {
    showWarning(kTextPersonIncomplete);
    return;
  }
  auto id = dir_.write_person(p);
  if (!id) {
    showError(kTextWriteFailed);
    return;
  }
  // For a new person the id is known only now. The directory window needs it in saved() to list
  // the person and find the row again.
  p.id = *id;
  saved_ = std::move(p);
  QDialog::accept();
}

// --- Person Directory ---

PersonDirectoryDialog::PersonDirectoryDialog(directory::Directory& dir, const DirectoryProgress& progress,
                                             QWidget* parent)
    : QDialog(parent), dir_(dir) {
  setObjectName(QStringLiteral("personDirectory"));
  setWindowTitle(QString::fromUtf8(kTextPersonDirectoryTitle));

  left_ = letterList("left", this);
  right_ = letterList("right", this);
  leftLetter_ = letterLabel("leftLetter", this);
  rightLetter_ = letterLabel("rightLetter", this);
  // The buttons need a current list before any focus event has arrived, so the left one is preset.
  current_ = left_;

  auto letterColumn = [this](char first, char last) {
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    for (char c = first; c <= last; ++c) {
      const QString letter(QChar::fromLatin1(c));
      auto* b = new QPushButton(letter, this);
      b->setObjectName(QStringLiteral("letter") + letter);
      b->setAutoDefault(false);
      // A letter button takes no focus, so a click on it does not pull the focus out of the lists;
      // showLetter() then moves it to the right page.
      b->setFocusPolicy(Qt::NoFocus);
      b->setFixedSize(26, 22);
      // The letter is captured by value, since c goes on changing in the loop. The button N passes
      // 13.
      connect(b, &QPushButton::clicked, this, [this, c] { showLetter(c - 'A'); });
      column->addWidget(b);
    }
    column->addStretch(1);
    return column;
  };

  QPushButton* edit = makeButton("&Edit...", "edit", this);
  QPushButton* add = makeButton("&Add...", "add", this);
  QPushButton* remove = makeButton("&Remove...", "remove", this);
  QPushButton* close = makeButton("&Close", "close", this);
  close->setDefault(true);
  connect(edit, &QPushButton::clicked, this, &PersonDirectoryDialog::editPerson);
  connect(add, &QPushButton::clicked, this, &PersonDirectoryDialog::addPerson);
  connect(remove, &QPushButton::clicked, this, &PersonDirectoryDialog::removePerson);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* book = new QGridLayout;
  book->addWidget(leftLetter_, 0, 0);
  book->addWidget(rightLetter_, 0, 1);
  book->addWidget(left_, 1, 0);
  book->addWidget(right_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {edit, add, remove, close}) buttons->addWidget(b);
  auto* middle = new QVBoxLayout;
  middle->addLayout(book, 1);
  middle->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(letterColumn('A', 'M'));
  layout->addLayout(middle, 1);
  layout->addLayout(letterColumn('N', 'Z'));

  for (QListWidget* l : {left_, right_}) {
    // The filter follows the focus between the two lists and catches Insert and Delete.
    l->installEventFilter(this);
    connect(l, &QListWidget::itemDoubleClicked, this, &PersonDirectoryDialog::editPerson);
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto persons = loadPersons(dir_, progress);
  // Restored ahead of the error message, which should not appear under a wait cursor.
  QApplication::restoreOverrideCursor();
  if (persons) {
    // Each add() sorts the person in and rebuilds the rows of the letters concerned, so the lists
    // are ready to show after the loop.
    for (const Person& p : *persons) lists_.add(p);
  } else {
    showError(kTextReadFailed);
  }
  // The window opens at A and B, also when loading failed; the lists are then empty.
  showPair(0);
  left_->setFocus();
}

int PersonDirectoryDialog::letterOf(const QListWidget* list) const { return 2 * pair_ + (list == right_ ? 1 : 0); }

QListWidget* PersonDirectoryDialog::current() const { return current_; }

// Pair n covers the letters 2n and 2n + 1, counted from A = 0. Pair 6 shows 12 and 13, which are M
// and N. It refills both lists from lists_, so callers choose a row afterwards.
void PersonDirectoryDialog::showPair(int pair) {
  pair_ = pair;
  fill(left_, lists_.rows(2 * pair));
  fill(right_, lists_.rows(2 * pair + 1));
  leftLetter_->setText(QChar::fromLatin1(char('A' + 2 * pair)));
  rightLetter_->setText(QChar::fromLatin1(char('A' + 2 * pair + 1)));
}

// Turns to the page with this letter and makes its list current. F is 5, which gives pair 2 and,
// being odd, the right side.
void PersonDirectoryDialog::showLetter(int letter) {
  showPair(letter / 2);
  QListWidget* list = letter % 2 == 0 ? left_ : right_;
  QListWidget* other = list == left_ ? right_ : left_;
  // Only one of the two lists may show a selection, because the buttons act on a single person.
  other->clearSelection();
  current_ = list;
  // An empty letter has no row to select; editPerson() and removePerson() then find no current
  // item and do nothing.
  if (list->count() > 0) list->setCurrentRow(0);
  list->setFocus();
}

// The search runs from A on and takes the first hit: a person listed by name under Y and by
// company under C is shown at C. If no row is found, the view stays as it is.
void PersonDirectoryDialog::showPerson(u16 person) {
  for (int letter = 0; letter < kLetters; ++letter) {
    if (const auto row = lists_.row_of(letter, person)) {
      showLetter(letter);
      // showLetter() has already set current_ to the right list and selected its first row; this
      // replaces that choice.
      current_->setCurrentRow(int(*row));
      return;
    }
  }
}

bool PersonDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* list = qobject_cast<QListWidget*>(watched);
  if (list != nullptr && (list == left_ || list == right_)) {
    if (event->type() == QEvent::FocusIn) {
      // The list that last had the focus is the current one; its partner loses its selection.
      current_ = list;
      (list == left_ ? right_ : left_)->clearSelection();
    } else if (insertOrDeleteKey(event, [this] { addPerson(); }, [this] { removePerson(); })) {
      return true;
    }
  }
  // Focus events go on to normal handling, while a handled Insert or Delete was swallowed above.
  return QDialog::eventFilter(watched, event);
}

void PersonDirectoryDialog::editPerson() {
  QListWidgetItem* item = current()->currentItem();
  // clearSelection() leaves the current item in place, so a current item alone does not mean that
  // the user has picked it.
  if (item == nullptr || !item->isSelected()) return;
  // The list keeps only the id and the row text, so the full person is fetched from the server. On
  // a header row the id is that of the group's first person.
  auto read = dir_.read_person(directory::kReadById, u16(item->data(kPersonRole).toInt()));
  if (!read) {
    showError(kTextReadFailed);
    return;
  }
  PersonEntryDialog entry(dir_, *read, this);
  if (entry.exec() != QDialog::Accepted) return;
  // Set for any saved entry, including one whose listing is unchanged, because
  // runPersonDirectory() has to mark the directory in that case as well.
  savedAny_ = true;
  if (!changes_listing(*read, entry.saved())) return;
  // A new name or company can move the person to other letters, so the old entries are removed and
  // new ones sorted in.
  lists_.remove(read->id);
  lists_.add(entry.saved());
  showPerson(entry.saved().id);
}

void PersonDirectoryDialog::addPerson() {
  // An empty Person makes this a new entry. The entry window writes it, and saved() then has the
  // id given by the server.
  PersonEntryDialog entry(dir_, Person{}, this);
  if (entry.exec() != QDialog::Accepted) return;
  savedAny_ = true;
  lists_.add(entry.saved());
  showPerson(entry.saved().id);
}

void PersonDirectoryDialog::removePerson() {
  QListWidget* list = current();
  QListWidgetItem* item = list->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  if (!askYes(kTextDeletePerson, caption(link::kStrWarning))) return;
  // The row is noted now because showPair() deletes the items later on.
  const int row = list->row(item);
  auto read = dir_.read_person(directory::kReadById, u16(item->data(kPersonRole).toInt()));
  if (!read) {
    showError(kTextReadFailed);
    return;
  }
  // The lists change only after the server has deleted the person, so a refusal leaves the row in
  // place.
  if (!dir_.delete_person(read->id)) {
    showError(kTextPersonNotDeleted);
    return;
  }
  lists_.remove(read->id);
  const bool wasLeft = list == left_;
  showPair(pair_);
  list = wasLeft ? left_ : right_;
  current_ = list;
  // More than one row can disappear, as a company header goes with the second to last person of
  // its group. Removing row 2 of a header and two persons leaves one row, and min(2, 0) selects
  // it.
  if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
}

bool runPersonDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress) {
  auto dir = openForUpdate(session);
  if (!dir) return false;
  // Declared outside the block, because the window must be destroyed before the directory it
  // refers to is closed, while its answer is still needed.
  bool saved = false;
  {
    PersonDirectoryDialog window(*dir, progress, parent);
    window.exec();
    saved = window.savedAny();
  }
  // The scheduling library's copy of a private directory is rebuilt when it sees the mark.
  if (saved) (void)directory::DirMarkChanged(session.link());
  // The directory is closed after the mark has been sent. The result of the mark is ignored, so
  // the function returns false only when the directory could not be opened.
  dir->close();
  return true;
}

}  // namespace brivon::client
