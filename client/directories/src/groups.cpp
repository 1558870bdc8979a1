/*
 * Two modal windows maintain the groups of the phone directory: one lists them, the other edits a
 * single group's name and members. runGroupDirectory() opens the directory, and both windows work
 * through a reference to it. The list window reads the groups by position into a sorted list and
 * afterwards addresses them by the id stored in each item. The member window moves persons between
 * two in-memory lists and sends only the differences when OK is pressed. It also creates a new
 * group itself, while a changed name of an existing group is written by the list window
 * afterwards.
 */
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "brivon/client/persons.h"
#include "list_keys.h"
#include "person_windows.h"

namespace brivon::client {

using directory::Group;
using namespace detail;

namespace {

// Items carry an id under this role: the group's id in the group list, the person's id in the two
// member lists.
constexpr int kIdRole = Qt::UserRole;
constexpr int kLongestGroupName = 39;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Drawn rather than loaded, as the directory icons: two heads and shoulders.
QIcon groupIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  // The loop draws both figures; the second has its head one pixel lower and a green body. With x
  // = 0 the head starts at (2, 2), with x = 7 at (9, 3).
  for (const int x : {0, 7}) {
    p.setBrush(QColor(0xFF, 0xE0, 0x80));
    p.drawEllipse(x + 2, 2 + (x ? 1 : 0), 4, 4);
    p.setBrush(x ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0x00, 0xC0));
    p.drawRect(x + 1, 8, 6, 6);
  }
  return QIcon(pixmap);
}

// The rows double as indexes into the MemberLists vector the widget was filled from. They come in
// whatever order selectedItems() gives, which is enough because the move sorts them itself.
std::vector<size_t> selectedRows(const QListWidget* list) {
  std::vector<size_t> rows;
  for (const QListWidgetItem* item : list->selectedItems()) rows.push_back(size_t(list->row(item)));
  return rows;
}

// Items are appended in the order of the entries and the widget does no sorting of its own, so row
// n stays entry n. Turning on sorting in the widget would make moveSelected() move the wrong
// persons.
void fill(QListWidget* list, const std::vector<MemberEntry>& entries) {
  list->clear();
  for (const MemberEntry& e : entries) {
    auto* item = new QListWidgetItem(qs(e.name), list);
    item->setData(kIdRole, int(e.person));
  }
}

QListWidget* memberList(const char* name, QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->setMinimumSize(180, 220);
  return l;
}

}  // namespace

// --- Group Members ---

GroupMembersDialog::GroupMembersDialog(directory::Directory& dir, const Group& group, const DirectoryProgress& progress,
                                       QWidget* parent)
    : QDialog(parent), dir_(dir), group_(group) {
  setObjectName(QStringLiteral("groupMembers"));
  setWindowTitle(QString::fromUtf8(kTextGroupMembersTitle));

  name_ = new QLineEdit(qs(group.name), this);
  name_->setObjectName(QStringLiteral("groupName"));
  name_->setMaxLength(kLongestGroupName);
  auto* nameLabel = new QLabel(QStringLiteral("&Group Name:"), this);
  nameLabel->setBuddy(name_);

  members_ = memberList("members", this);
  nonMembers_ = memberList("nonMembers", this);
  auto* membersLabel = new QLabel(QStringLiteral("Members"), this);
  auto* nonMembersLabel = new QLabel(QStringLiteral("Non-Members"), this);

  QPushButton* add = makeButton("<< &Add", "add", this);
  QPushButton* remove = makeButton("&Remove >>", "remove", this);
  ok_ = makeButton("OK", "ok", this);
  QPushButton* cancel = makeButton("Cancel", "cancel", this);
  // makeButton() switches auto-default off for the buttons, so Enter in the name field presses OK.
  ok_->setDefault(true);
  connect(add, &QPushButton::clicked, this, [this] { moveSelected(true); });
  connect(remove, &QPushButton::clicked, this, [this] { moveSelected(false); });
  connect(ok_, &QPushButton::clicked, this, &GroupMembersDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
  // The name was put in before textChanged was connected, so the first state has to be set by
  // hand. Without this a new group with an empty name would start with OK enabled.
  ok_->setEnabled(!name_->text().isEmpty());
  // A double-click moves the entry to the other list.
  connect(members_, &QListWidget::itemDoubleClicked, this, [this] { moveSelected(false); });
  connect(nonMembers_, &QListWidget::itemDoubleClicked, this, [this] { moveSelected(true); });

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(name_, 1);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(add);
  middle->addWidget(remove);
  middle->addStretch(1);
  auto* lists = new QGridLayout;
  lists->addWidget(membersLabel, 0, 0);
  lists->addWidget(nonMembersLabel, 0, 2);
  lists->addWidget(members_, 1, 0);
  lists->addLayout(middle, 1, 1);
  lists->addWidget(nonMembers_, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(nameRow);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);

  // A member list that cannot be read counts as none: every person is then offered as a new member.
  std::vector<u16> ids;
  // Id 0 marks a group that does not exist yet, so there are no members to ask for. The ids stay
  // empty and each person then starts as a non-member.
  if (group.id != 0 && group.member_count > 0) {
    if (auto read = dir_.read_members(group.id, group.member_count)) ids = std::move(*read);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto persons = loadPersons(dir_, progress);
  // The wait cursor is taken off before a possible error message, which would otherwise be shown
  // under it.
  QApplication::restoreOverrideCursor();
  if (!persons) showError(kTextReadFailed);
  // With no persons loaded both lists are empty, so left() and joined() are empty too and OK
  // changes no membership.
  lists_.emplace(persons ? *persons : std::vector<directory::Person>{}, ids);
  showLists();
  name_->setFocus();
}

// The id is the one accept() stored for a new group and the name is the current text. The member
// count is still the one from opening the window; editGroup() reads the group again before the
// next edit, so it does not rely on this count.
Group GroupMembersDialog::value() const { return {group_.id, name_->text().toStdString(), group_.member_count}; }

// Both widgets are refilled after each move, because a moved entry leaves one list and takes its
// sorted place in the other. Their selections are lost in the process.
void GroupMembersDialog::showLists() {
  fill(members_, lists_->members());
  fill(nonMembers_, lists_->non_members());
}

// A move touches only the lists in memory. Nothing reaches the server before accept(), so Cancel
// leaves the memberships as they were.
void GroupMembersDialog::moveSelected(bool toMembers) {
  if (toMembers) lists_->add(selectedRows(nonMembers_));
  else lists_->remove(selectedRows(members_));
  showLists();
}

// Creates the group if it is new, then sends the membership changes. A new name for an existing
// group is not written here; editGroup() compares value() with the old name and does that.
void GroupMembersDialog::accept() {
  const std::string name = name_->text().toStdString();
  if (name.empty()) return;
  // A new group has to be written first, since remove_member() and add_member() need its id.
  if (group_.id == 0) {
    auto created = dir_.write_group(0, name);
    if (!created) {
      // Nothing was made: the window stays, so the user can try again or cancel.
      showError(kTextWriteFailed);
      return;
    }
    // Keeping the id here also lets value() hand it to addGroup(), which stores it in the new list
    // item.
    group_.id = *created;
    group_.name = name;
  }
  // The |= operator does not short-circuit, so one refused change does not stop the others from
  // being sent; a single message covers all refusals. For a new group left() is empty and only
  // additions are sent.
  bool refused = false;
  for (u16 id : lists_->left()) refused |= !dir_.remove_member(group_.id, id);
  for (u16 id : lists_->joined()) refused |= !dir_.add_member(group_.id, id);
  // The group exists either way; reopening it shows the members the server kept.
  if (refused) showError(kTextWriteFailed);
  QDialog::accept();
}

// --- Group Directory ---

GroupDirectoryDialog::GroupDirectoryDialog(directory::Directory& dir, const DirectoryProgress& progress,
                                           QWidget* parent)
    : QDialog(parent), dir_(dir), progress_(progress) {
  setObjectName(QStringLiteral("groupDirectory"));
  setWindowTitle(QString::fromUtf8(kTextGroupDirectoryTitle));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("groups"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumSize(240, 200);
  // The filter sees key presses before the list does, which is how Insert and Delete reach
  // eventFilter().
  list_->installEventFilter(this);

  edit_ = makeButton("&Edit...", "edit", this);
  QPushButton* add = makeButton("&Add...", "add", this);
  remove_ = makeButton("&Remove...", "remove", this);
  QPushButton* close = makeButton("&Close", "close", this);
  close->setDefault(true);
  connect(edit_, &QPushButton::clicked, this, &GroupDirectoryDialog::editGroup);
  connect(add, &QPushButton::clicked, this, &GroupDirectoryDialog::addGroup);
  connect(remove_, &QPushButton::clicked, this, &GroupDirectoryDialog::removeGroup);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QListWidget::itemSelectionChanged, this, &GroupDirectoryDialog::selectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, &GroupDirectoryDialog::editGroup);

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {edit_, add, remove_}) side->addWidget(b);
  side->addStretch(1);
  side->addWidget(close);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(side);

  // The groups are few; a refused one is left out, a lost connection lists none.
  const int count = dir_.group_count();
  if (progress_.show) progress_.show(kTextLoadingDirectory);
  // Positions are used just for this first reading. Later calls go by id, because a position need
  // not stay the same when groups are added or deleted.
  for (int p = 0; p < count; ++p) {
    if (progress_.step) progress_.step(p, count);
    auto group = dir_.read_group(directory::kReadByPosition, u16(p));
    if (group) {
      insertSorted(*group);
    } else if (const int code = group.error().code; code > 0 && link::is_pipe_failure(u32(code))) {
      // The groups read so far are dropped, so a partial list is not taken for the whole
      // directory.
      list_->clear();
      showError(kTextReadFailed);
      break;
    }
  }
  if (progress_.end) progress_.end();
  // insertSorted() makes each item it inserts the current one, so the last group read would be
  // left selected. Both the selection and the current row are cleared so the window opens with
  // nothing picked.
  list_->clearSelection();
  list_->setCurrentRow(-1);
  // With no groups at all the selection signal does not fire, so the buttons are disabled by this
  // direct call.
  selectionChanged();
  list_->setFocus();
}

// The first loop passes the smaller names and the second the equal ones, so a new item lands after
// its equals. Adding "BETA" to "alpha", "beta", "gamma" stops at 1, then moves on to 2. The list
// must already be in this order.
void GroupDirectoryDialog::insertSorted(const Group& group) {
  const QString name = qs(group.name);
  int at = 0;
  while (at < list_->count() && less_ignore_case(list_->item(at)->text().toStdString(), group.name)) ++at;
  while (at < list_->count() && !less_ignore_case(group.name, list_->item(at)->text().toStdString())) ++at;
  // The item is made without a parent list, since passing one would append it at the end instead
  // of at the sorted place.
  auto* item = new QListWidgetItem(groupIcon(), name);
  item->setData(kIdRole, int(group.id));
  list_->insertItem(at, item);
  list_->setCurrentItem(item);
}

void GroupDirectoryDialog::selectionChanged() {
  const bool picked = !list_->selectedItems().isEmpty();
  edit_->setEnabled(picked);
  remove_->setEnabled(picked);
}

bool GroupDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && insertOrDeleteKey(event, [this] { addGroup(); }, [this] { removeGroup(); })) return true;
  return QDialog::eventFilter(watched, event);
}

QListWidgetItem* GroupDirectoryDialog::selectedItem() const {
  const QList<QListWidgetItem*> picked = list_->selectedItems();
  return picked.isEmpty() ? nullptr : picked.front();
}

// The group is read again by id, so the member window starts from the server's present name and
// member count and not from the list's text.
void GroupDirectoryDialog::editGroup() {
  QListWidgetItem* item = selectedItem();
  if (item == nullptr) return;
  auto group = dir_.read_group(directory::kReadById, u16(item->data(kIdRole).toInt()));
  if (!group) {
    showError(kTextReadFailed);
    return;
  }
  GroupMembersDialog members(dir_, *group, progress_, this);
  if (members.exec() != QDialog::Accepted) return;
  const Group renamed = members.value();
  // accept() has already sent the membership changes, so only a new name is left to write. The
  // comparison is exact: "sales" to "Sales" counts as a rename.
  if (renamed.name == group->name) return;
  if (!dir_.write_group(renamed.id, renamed.name)) {
    showError(kTextWriteFailed);
    return;
  }
  // takeItem() gives up ownership, so the item must be deleted here. It is inserted afresh because
  // the new name may sort elsewhere.
  delete list_->takeItem(list_->row(item));
  insertSorted(renamed);
}

// An empty Group has the member window create the group on OK, so nothing is written here and
// value() already has the new id.
void GroupDirectoryDialog::addGroup() {
  GroupMembersDialog members(dir_, Group{}, progress_, this);
  if (members.exec() != QDialog::Accepted) return;
  insertSorted(members.value());
}

void GroupDirectoryDialog::removeGroup() {
  QListWidgetItem* item = selectedItem();
  if (item == nullptr) return;
  const std::string name = item->text().toStdString();
  if (!askYes(link::format_message(kTextRemoveGroup, name), kTextRemoveGroupCaption)) return;
  // The server deletes first; on a refusal the list still shows the group.
  if (!dir_.delete_group(u16(item->data(kIdRole).toInt()))) {
    showError(kTextGroupNotDeleted);
    return;
  }
  // The list stays where it was scrolled to.
  const int scrolled = list_->verticalScrollBar()->value();
  // The row is needed after the item is gone, to select its successor. Removing row 4 of five
  // items leaves four, and min(4, 3) picks the new last one.
  const int row = list_->row(item);
  delete list_->takeItem(row);
  list_->verticalScrollBar()->setValue(scrolled);
  if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
  selectionChanged();
}

bool runGroupDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress) {
  auto dir = openForUpdate(session);
  if (!dir) return false;
  {
    // The window holds a reference to the directory, so the inner block destroys it before close()
    // is called.
    GroupDirectoryDialog window(*dir, progress, parent);
    window.exec();
  }
  dir->close();
  return true;
}

}  // namespace brivon::client
