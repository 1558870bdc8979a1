/*
 * Runs two modal dialogs: one edits a directory's name and shared flag, the other lists the
 * directories and lets the user add, rename, remove or pick the default. The list dialog leaves
 * the entries and the rules to its chooser. An action goes to the chooser first, and showState
 * then rebuilds the widgets from what the chooser holds. A selection made in the list travels the
 * other way, into the chooser, and refreshes just the buttons.
 */
#include "brivon/client/directories.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/records/directory.h"
#include "brivon/messages/message_service.h"
#include "directory_icons.h"
#include "list_keys.h"

namespace brivon::client {

namespace {

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

// Auto-default is switched off because a QDialog otherwise lets a focused push button take over
// Enter. With it off, Enter stays with the one button marked by setDefault.
QPushButton* button(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}


}  // namespace

// --- Directory Setup ---

DirectorySetupDialog::DirectorySetupDialog(const DirectorySetup& start, bool kindEditable, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("directorySetup"));
  setWindowTitle(QString::fromUtf8(kTextDirectorySetupTitle));

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  // The limit counts UTF-16 units of the QString. It also cuts a longer start name.
  name_->setMaxLength(int(directory::kMaxDescription));
  name_->setText(fromUtf8(start.description));
  name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * int(directory::kMaxDescription));
  auto* label = new QLabel(QStringLiteral("&Name:"), this);
  label->setBuddy(name_);

  shared_ = new QCheckBox(QStringLiteral("Shared Phone Directory"), this);
  shared_->setObjectName(QStringLiteral("shared"));
  shared_->setChecked(start.shared);
  // A disabled box still shows the kind and keeps its state, so value() hands back start.shared
  // unchanged when the kind is fixed.
  shared_->setEnabled(kindEditable);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("ok"));
  cancel->setObjectName(QStringLiteral("cancel"));
  ok->setDefault(true);
  // Goes to this class's own accept, which can refuse and keep the dialog open; Cancel needs no
  // such check.
  connect(buttons, &QDialogButtonBox::accepted, this, &DirectorySetupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* fields = new QGridLayout;
  fields->addWidget(label, 0, 0);
  fields->addWidget(name_, 0, 1);
  fields->addWidget(shared_, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  name_->setFocus();
}

DirectorySetup DirectorySetupDialog::value() const {
  return {.description = name_->text().toStdString(), .shared = shared_->isChecked()};
}

// An empty name puts the focus back on the field and leaves the dialog open, so an accepted dialog
// has at least one character. The text is not trimmed.
void DirectorySetupDialog::accept() {
  if (name_->text().isEmpty()) {
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

// Returns nullopt when the user cancels or closes the window, so callers can tell that apart from
// an accepted but unchanged value.
std::optional<DirectorySetup> runDirectorySetup(QWidget* parent, const DirectorySetup& start, bool kindEditable) {
  DirectorySetupDialog dialog(start, kindEditable, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.value();
}

// --- Select Phone Directory ---

SelectDirectoryDialog::SelectDirectoryDialog(link::Link& link, directory::DirSession& session,
                                             DirectoryChooser::DefaultChanged onDefault, QWidget* parent)
    : QDialog(parent),
      chooser_(link, session, std::move(onDefault)) {
  setObjectName(QStringLiteral("selectPhoneDirectory"));
  setWindowTitle(QString::fromUtf8(kTextSelectDirectoryTitle));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("directories"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumSize(260, 160);
  // Lets eventFilter see the list's key presses before the list handles them.
  list_->installEventFilter(this);

  auto* box = new QGroupBox(QStringLiteral("Default Directory"), this);
  default_ = new QLabel(box);
  default_->setObjectName(QStringLiteral("defaultDirectory"));
  // Plain text keeps a directory name that contains markup from being rendered as rich text, which
  // a QLabel would otherwise detect by itself.
  default_->setTextFormat(Qt::PlainText);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->addWidget(default_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->hide();

  setDefault_ = button("Set as &Default Directory", "setDefault", this);
  add_ = button("&Add...", "add", this);
  setup_ = button("&Setup...", "setup", this);
  remove_ = button("&Remove...", "remove", this);
  QPushButton* close = button("&Close", "close", this);
  close->setDefault(true);

  auto* side = new QVBoxLayout;
  side->addWidget(setDefault_);
  side->addWidget(add_);
  side->addWidget(setup_);
  side->addWidget(remove_);
  side->addStretch(1);
  side->addWidget(close);
  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addWidget(status_);
  left->addWidget(box);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(side);

  connect(setDefault_, &QPushButton::clicked, this, &SelectDirectoryDialog::setDefaultDirectory);
  connect(add_, &QPushButton::clicked, this, &SelectDirectoryDialog::addDirectory);
  connect(setup_, &QPushButton::clicked, this, &SelectDirectoryDialog::setupDirectory);
  connect(remove_, &QPushButton::clicked, this, &SelectDirectoryDialog::removeDirectory);
  // Close accepts rather than rejects, but there is nothing to commit: each action has already
  // been carried out when its button was used.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // The selection, not the current row: a list that gets the focus makes its first row current
  // without selecting it.
  connect(list_, &QListWidget::itemSelectionChanged, this, &SelectDirectoryDialog::selectionChanged);
  // The slot ignores the clicked item and works on the chooser's selection. That fits because the
  // first press of the double click has already selected the row.
  connect(list_, &QListWidget::itemDoubleClicked, this, &SelectDirectoryDialog::setDefaultDirectory);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The listing is fetched before the dialog is first shown. The result can be ignored here
  // because showState asks chooser_.listed() and shows the status line if it failed.
  chooser_.load();
  QApplication::restoreOverrideCursor();
  showState();
  list_->setFocus();
}

bool SelectDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && insertOrDeleteKey(event, [this] { addDirectory(); }, [this] { removeDirectory(); }))
    return true;
  // Events that were not taken as an insert or delete key go on to the normal handling; returning
  // true above swallows the key.
  return QDialog::eventFilter(watched, event);
}

// Rebuilds the whole window from the chooser and is called after each action whatever its outcome,
// so a refused change simply shows the old state again.
void SelectDirectoryDialog::showState() {
  // Clearing and refilling the list would otherwise fire selectionChanged, which would write a
  // passing empty selection into the chooser before it is read below.
  const QSignalBlocker block(list_);
  list_->clear();
  for (const directory::DirEntry& e : chooser_.entries()) {
    auto* item = new QListWidgetItem(directoryIcon(e.id.shared), fromUtf8(e.shown()), list_);
    item->setData(Qt::UserRole, e.id.value());
  }
  // Items are added in entry order, so row and entry index are the same number: selected index 2
  // becomes row 2, and no selection becomes row -1. selectionChanged relies on the same match.
  const auto selected = chooser_.selected();
  list_->setCurrentRow(selected ? int(*selected) : -1);
  if (!selected) list_->clearSelection();
  default_->setText(fromUtf8(chooser_.default_text()));
  status_->setText(chooser_.listed() ? QString() : QString::fromUtf8(kTextCannotList));
  status_->setVisible(!chooser_.listed());
  // Without the list the free numbers are unknown too.
  add_->setEnabled(chooser_.listed());
  const DirectoryButtons b = chooser_.buttons();
  setDefault_->setEnabled(b.set_default);
  setup_->setEnabled(b.setup);
  remove_->setEnabled(b.remove);
}

void SelectDirectoryDialog::selectionChanged() {
  // Single selection mode gives at most one item, so the front one is the whole selection; an
  // empty list clears the chooser's selection.
  const QList<QListWidgetItem*> picked = list_->selectedItems();
  chooser_.select(picked.isEmpty() ? std::nullopt : std::optional<size_t>(size_t(list_->row(picked.front()))));
  const DirectoryButtons b = chooser_.buttons();
  setDefault_->setEnabled(b.set_default);
  setup_->setEnabled(b.setup);
  remove_->setEnabled(b.remove);
}

void SelectDirectoryDialog::addDirectory() {
  const auto value = runDirectorySetup(this, {}, chooser_.may_choose_shared());
  if (!value) return;
  // The right to choose shared is tested again here, so without it the new directory is private
  // whatever the dialog returned.
  chooser_.add(value->shared && chooser_.may_choose_shared(), value->description);
  showState();
}

void SelectDirectoryDialog::setupDirectory() {
  // The pointer leads into the chooser's own entries. It is read before rename, which erases and
  // reinserts the entry, and must not be used after that.
  const directory::DirEntry* entry = chooser_.selected_entry();
  if (entry == nullptr || !chooser_.buttons().setup) return;
  // The kind cannot be changed for an existing directory, so the box is locked and just the
  // description is passed on.
  const auto value = runDirectorySetup(this, {entry->shown(), entry->id.shared}, false);
  if (!value) return;
  chooser_.rename(value->description);
  showState();
}

void SelectDirectoryDialog::setDefaultDirectory() {
  if (!chooser_.buttons().set_default) return;
  chooser_.set_default();
  showState();
}

void SelectDirectoryDialog::removeDirectory() {
  // The delete key in the list also leads here and does not care whether the button is disabled,
  // so the right is checked again.
  if (!chooser_.buttons().remove) return;
  chooser_.remove();
  showState();
}

// Returns whether the directories could be listed, not whether the user changed something. A new
// default base is handed to the session through the callback.
bool runSelectPhoneDirectory(QWidget* parent, link::Session& session) {
  directory::DirSession dirSession = directory::make_dir_session(session);
  SelectDirectoryDialog dialog(
      session.link(), dirSession, [&session](const std::string& base) { session.set_default_directory(base); },
      parent);
  dialog.exec();
  return dialog.chooser().listed();
}

}  // namespace brivon::client
