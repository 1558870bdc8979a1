/*
 * Lets the user type a computer name or pick one from a browse list that worker threads fill.
 * start() runs the first enumeration and opening a container runs another; runWorker hands the
 * finished items back to the dialog's thread, where takeInitial or takeChildren puts them into
 * BrowseModel. Widgets and the list are touched only on that thread. Selecting a row writes its
 * name to the computer field, except while selectRow has raised selecting_. done() freezes the
 * field and the tick, and results arriving after it are ignored.
 */
#include "pick_dialog.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QValidator>

#include <system_error>

#include "brivon/platform/smb_address.h"

namespace brivon::serverpick {

namespace {

constexpr int kIndentPerLevel = 16;
constexpr int kMinLineHeight = 16;
constexpr int kRoleLevel = Qt::UserRole + 1;
constexpr int kRoleComment = Qt::UserRole + 2;

QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Typing stops at the field's limit; a longer name put in from the list (two backslashes and up to
// 15 characters) can still be shortened.
class ComputerLimit : public QValidator {
 public:
  explicit ComputerLimit(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int&) const override {
    if (input.size() <= qsizetype(kMaxComputerName) || input.size() <= edit_->text().size()) return Acceptable;
    return Invalid;
  }

 private:
  QLineEdit* edit_;
};

class BrowseDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws the name on the left and a comment, if there is one, in the right half. The halves are
  // measured from the full row, not the indented part, so comments line up at every depth: in a
  // row from 0, 200 wide, the name ends at 99 and the comment starts at 100.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    const int indent = index.data(kRoleLevel).toInt() * kIndentPerLevel;
    const QString comment = index.data(kRoleComment).toString();
    // The selection band spans the whole line; the content starts at the item's indent.
    if (opt.state & QStyle::State_Selected) {
      painter->fillRect(opt.rect, opt.palette.highlight());
    }
    opt.rect.adjust(indent, 0, 0, 0);
    if (!comment.isEmpty()) opt.rect.setRight(option.rect.left() + option.rect.width() / 2 - 1);
    QStyledItemDelegate::paint(painter, opt, index);
    if (!comment.isEmpty()) {
      QRect right = option.rect;
      right.setLeft(option.rect.left() + option.rect.width() / 2);
      painter->save();
      painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
      painter->drawText(right, Qt::AlignVCenter | Qt::AlignLeft, comment);
      painter->restore();
    }
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The height follows the font with a floor of 16 and ignores the icon, so rows in the same
    // font are equally high.
    s.setHeight(std::max(option.fontMetrics.height(), kMinLineHeight));
    s.rwidth() += index.data(kRoleLevel).toInt() * kIndentPerLevel;
    return s;
  }
};

}  // namespace

// Adapts the core list to the view; every change goes through the core, then resets the view.
class BrowseModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  BrowseList& list() { return list_; }
  const BrowseList& list() const { return list_; }

  template <typename Change>
  void change(Change&& c) {
    // The reset makes the view forget its current row and selection, which is why callers that
    // want a row kept use selectRow afterwards.
    beginResetModel();
    c(list_);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(list_.size()); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || size_t(index.row()) >= list_.size()) return {};
    const BrowseItem& item = list_.at(size_t(index.row()));
    switch (role) {
      case Qt::DisplayRole:
        return toQ(item.name);
      case Qt::DecorationRole:
        // The placeholder sits at network level and would otherwise get the network icon.
        if (list_.working()) return {};
        return QApplication::style()->standardIcon(item.level == kLevelNetwork   ? QStyle::SP_DriveNetIcon
                                                   : item.container()           ? QStyle::SP_DirIcon
                                                                                : QStyle::SP_ComputerIcon);
      case kRoleLevel:
        return item.level;
      case kRoleComment:
        return toQ(item.comment);
      default:
        return {};
    }
  }

 private:
  BrowseList list_;
};

// Builds the widgets and leaves the list on its working text; nothing is enumerated until start().
// The SMB row exists only with a settings store, so smbAddress_ and smbProblem_ stay null without
// one.
ServerPickDialog::ServerPickDialog(QWidget* owner, PickOptions options, std::shared_ptr<BrowseSource> source)
    : QDialog(owner), options_(std::move(options)), source_(std::move(source)) {
  setWindowTitle(QStringLiteral("Select Fax Server"));
  setObjectName(QStringLiteral("selectFaxServer"));

  auto* computerLabel = new QLabel(QStringLiteral("&Computer:"), this);
  computer_ = new QLineEdit(this);
  computer_->setObjectName(QStringLiteral("computer"));
  computer_->setValidator(new ComputerLimit(computer_));
  computerLabel->setBuddy(computer_);

  saveDefault_ = new QCheckBox(QStringLiteral("Save as default fax server"), this);
  saveDefault_->setObjectName(QStringLiteral("saveDefault"));

  listLabel_ = new QLabel(QStringLiteral("&Select Computer:"), this);
  listLabel_->setObjectName(QStringLiteral("listLabel"));
  model_ = new BrowseModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("computers"));
  list_->setModel(model_);
  list_->setItemDelegate(new BrowseDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->installEventFilter(this);
  listLabel_->setBuddy(list_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("cancel"));
  help_ = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  help_->setObjectName(QStringLiteral("help"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help_, &QPushButton::clicked, this, [this] {
    if (options_.help) options_.help();
  });

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(computerLabel, row, 0);
  grid->addWidget(computer_, row++, 1);
  if (options_.servers != nullptr) {
    auto* smbLabel = new QLabel(QStringLiteral("SMB &address:"), this);
    smbAddress_ = new QLineEdit(this);
    smbAddress_->setObjectName(QStringLiteral("smbAddress"));
    smbAddress_->setPlaceholderText(QStringLiteral("smb://HOST[:PORT] (a server on another machine)"));
    smbLabel->setBuddy(smbAddress_);
    smbProblem_ = new QLabel(this);
    smbProblem_->setObjectName(QStringLiteral("smbProblem"));
    smbProblem_->setVisible(false);
    grid->addWidget(smbLabel, row, 0);
    grid->addWidget(smbAddress_, row++, 1);
    grid->addWidget(smbProblem_, row++, 0, 1, 2);
    // showServerEntry needs both the store and the SMB widgets, so it is connected only where they
    // exist.
    connect(computer_, &QLineEdit::textChanged, this, &ServerPickDialog::showServerEntry);
  }
  grid->addWidget(saveDefault_, row++, 0, 1, 2);
  grid->addWidget(listLabel_, row++, 0, 1, 2);
  grid->addWidget(list_, row++, 0, 1, 2);
  grid->addWidget(buttons, row++, 0, 1, 2);

  model_->change([](BrowseList& l) { l.set_working(); });
  listLabel_->setEnabled(false);
  saveDefault_->setVisible(options_.show_default);
  saveDefault_->setEnabled(options_.show_default);
  help_->setEnabled(options_.help != nullptr);

  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { onCurrentChanged(current.isValid() ? current.row() : -1); });
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& i) { onActivated(i.row()); });
  computer_->setFocus();
}

ServerPickDialog::~ServerPickDialog() {
  // A worker's queued result to a destroyed dialog is dropped by Qt; joining here keeps the
  // workers from outliving the source they read.
  for (std::thread& t : threads_) {
    // Waits for an enumeration still running. The join comes before QObject's destructor, so the
    // worker's invokeMethod still has a live target.
    if (t.joinable()) t.join();
  }
}

bool ServerPickDialog::start() {
  std::shared_ptr<BrowseSource> source = source_;
  return runWorker([source] { return source->initial(); }, [this](Items items) { takeInitial(std::move(items)); });
}

// accept() and reject() both end here, so the OK button, Enter in the list and a double-clicked
// computer share the address check, while Cancel skips it.
void ServerPickDialog::done(int result) {
  // A field that holds no SMB address keeps the dialog open.
  if (result == QDialog::Accepted && !storeServerEntry()) return;
  // Results still queued when the dialog closes must not change what it closed with.
  closed_ = true;
  closedText_ = computer_->text();
  closedTicked_ = options_.show_default && saveDefault_->isChecked();
  QDialog::done(result);
}

// Runs on each change of the computer field, so the address shown follows the name and replaces
// what was there. Leading backslashes are dropped from the key: \\FAXSRV and FAXSRV look up the
// same entry.
void ServerPickDialog::showServerEntry() {
  const std::string name = strip_backslashes(computer_->text().toStdString());
  const auto entry = name.empty() ? std::nullopt : options_.servers->get_text(platform::kServersKey, name);
  smbAddress_->setText(entry ? toQ(*entry) : QString());
  smbProblem_->setVisible(false);
}

bool ServerPickDialog::storeServerEntry() {
  if (options_.servers == nullptr) return true;
  const std::string name = strip_backslashes(computer_->text().toStdString());
  const std::string address = smbAddress_->text().trimmed().toStdString();
  if (name.empty()) return true;
  if (address.empty()) {
    if (options_.servers->get_text(platform::kServersKey, name)) (void)options_.servers->remove(platform::kServersKey, name);
    return true;
  }
  // The parse only checks the text; what gets stored is the trimmed text as typed.
  if (auto parsed = platform::parse_smb_url(address); !parsed) {
    smbProblem_->setText(toQ(parsed.error().text()));
    smbProblem_->setVisible(true);
    smbAddress_->setFocus();
    return false;
  }
  if (auto stored = options_.servers->set(platform::kServersKey, name, platform::SettingValue(address)); !stored) {
    smbProblem_->setText(toQ(stored.error().text()));
    smbProblem_->setVisible(true);
    return false;
  }
  return true;
}

// Runs job on a new thread and done on the dialog's thread. The list travels as a shared pointer
// to const, so copying the queued call copies no items. Threads stay in threads_ until the
// destructor joins them.
bool ServerPickDialog::runWorker(std::function<std::vector<BrowseItem>()> job, std::function<void(Items)> done) {
  try {
    threads_.emplace_back([this, job = std::move(job), done = std::move(done)] {
      auto items = std::make_shared<const std::vector<BrowseItem>>(job());
      QMetaObject::invokeMethod(this, [done, items] { done(items); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Raising the count after the start is in time: done arrives through the event loop, which
  // cannot run before this function returns, so setBusy(false) cannot come first.
  setBusy(true);
  return true;
}

void ServerPickDialog::setBusy(bool busy) {
  // A count rather than a flag: the wait cursor goes only when the last running enumeration has
  // reported.
  running_ += busy ? 1 : -1;
  if (running_ > 0) {
    setCursor(Qt::WaitCursor);
    listLabel_->setEnabled(false);
  } else {
    unsetCursor();
    listLabel_->setEnabled(true);
  }
}

// setCurrentIndex signals at once, inside this function, so selecting_ raised around it keeps
// onCurrentChanged from overwriting the field.
void ServerPickDialog::selectRow(int row, bool updateField) {
  selecting_ = !updateField;
  const QModelIndex index = model_->index(row, 0);
  list_->setCurrentIndex(index);
  list_->scrollTo(index);
  selecting_ = false;
}

void ServerPickDialog::takeInitial(Items items) {
  setBusy(false);
  if (closed_) return;
  model_->change([&](BrowseList& l) { l.assign(*items); });
  const std::string initial = options_.initial.toStdString();
  const std::optional<size_t> row = model_->list().find_computer(initial);
  if (row) selectRow(int(*row), false);
  // A name typed while the enumeration ran is kept. An empty field gets the list's spelling of the
  // initial name, or the initial name itself behind two backslashes when the list lacks it: faxsrv
  // becomes \\faxsrv.
  if (computer_->text().isEmpty()) {
    computer_->setText(row ? toQ(model_->list().field_text(*row))
                           : QStringLiteral("\\\\") + toQ(strip_backslashes(initial)));
  }
  emit browseDone();
}

void ServerPickDialog::takeChildren(BrowseItem container, Items items) {
  setBusy(false);
  if (closed_) return;
  // The list may have changed while the worker ran; find the container again by what it is.
  const BrowseList& l = model_->list();
  for (size_t i = 0; i < l.size(); ++i) {
    const BrowseItem& it = l.at(i);
    // A container that was expanded or has gone in the meantime matches nothing; its items are
    // dropped, but browseDone is still emitted.
    if (it.container() && !it.expanded() && it.level == container.level && it.name == container.name) {
      // The reference it points into the vector being changed and is stale afterwards, so the code
      // goes on with i alone and leaves the loop.
      model_->change([&](BrowseList& list) { list.insert_children(i, *items); });
      selectRow(int(i), false);
      break;
    }
  }
  emit browseDone();
}

void ServerPickDialog::onCurrentChanged(int row) {
  if (selecting_ || row < 0 || model_->list().working()) return;
  // A container has no field text, so moving onto one empties the field.
  computer_->setText(toQ(model_->list().field_text(size_t(row))));
}

void ServerPickDialog::onActivated(int row) {
  const BrowseList& l = model_->list();
  if (row < 0 || size_t(row) >= l.size() || l.working()) return;
  // Copied because the worker outlives this call and takeChildren needs the name and level later.
  const BrowseItem item = l.at(size_t(row));
  if (!item.container()) {
    accept();
    return;
  }
  // Closing a container needs no worker and is allowed while one runs; takeChildren copes by
  // searching the list again.
  if (item.expanded()) {
    model_->change([&](BrowseList& list) { list.collapse(size_t(row)); });
    selectRow(row, false);
    return;
  }
  // One enumeration at a time: the list is not changed under a running one.
  if (running_ > 0) return;
  std::shared_ptr<BrowseSource> source = source_;
  runWorker([source, item] { return source->children(item); },
            [this, item](Items items) { takeChildren(item, std::move(items)); });
}

bool ServerPickDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // Enter accepts whichever row is current, even a container; opening one takes a double click.
    accept();
    return true;
  }
  const QString text = key->text();
  if (text.size() >= 1 && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const QModelIndex current = list_->currentIndex();
    std::optional<size_t> from;
    if (current.isValid()) from = size_t(current.row());
    const char32_t c = text.toUcs4().value(0);
    // selecting_ is off here, so the jump also updates the computer field. A key that matches
    // nothing is swallowed as well, which keeps the view's own keyboard search out.
    if (auto next = model_->list().next_starting_with(from, c)) list_->setCurrentIndex(model_->index(int(*next), 0));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace brivon::serverpick
