/*
 * Edits the system-wide settings on five pages and manages the CSI routes. The settings are worked
 * on in config_, service_ and rights_, which fillPage shows, readPage updates and value() hands
 * back. Tables of rows tie many text and number fields to their struct members, so one table
 * builds, fills and reads its fields. Routes work differently: associate and removeRoute change
 * them on the server at once, and routes_ mirrors the rows of the list.
 */
#include "system_configuration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin_texts.h"
#include "brivon/client/admin_views.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/admin.h"
#include "pickers.h"
#include "user_profile.h"

namespace brivon::client::admin {

namespace {

using brivon::admin::ServiceSettings;
using brivon::admin::SystemConfig;

// One text field of a page: its label, its object name, the width given to lineEdit and the struct
// member it edits. For the row named "logo", fillTexts shows default_logo and readTexts writes it
// back. Names have to be unique within a page, because the fields are looked up by name.
template <typename T>
struct TextRow {
  const char* label;
  const char* name;
  int width;
  std::string T::*field;
};
constexpr TextRow<ServiceSettings> kMessages[] = {
    {"Send Message:", "sendMessage", 79, &ServiceSettings::send_message},
    {"Send Error Message:", "sendErrorMessage", 79, &ServiceSettings::error_message},
    {"Receive Message:", "receiveMessage", 79, &ServiceSettings::receive_message},
};
constexpr TextRow<SystemConfig> kLayoutTexts[] = {
    {"Default Logo:", "logo", 15, &SystemConfig::default_logo},
    {"Default Font:", "font", 15, &SystemConfig::default_font},
};
constexpr TextRow<SystemConfig> kDialerTexts[] = {
    {"Local Area Code:", "areaCode", 7, &SystemConfig::area_code},
    {"Local Country Code:", "countryCode", 7, &SystemConfig::country_code},
    {"International Dial Prefix:", "internationalPrefix", 7, &SystemConfig::international_prefix},
    {"Interstate Dial Prefix:", "interstatePrefix", 7, &SystemConfig::interstate_prefix},
    {"Trunk Prefix:", "trunkPrefix", 7, &SystemConfig::trunk_prefix},
};

// Like TextRow, for number fields. lo and hi serve both the field built by addSpins and the
// spin_value call in fillSpins, so the two cannot drift apart. They must not be negative:
// fillSpins converts them to u32, where -1 would become 4294967295.
template <typename T>
struct SpinRow {
  const char* label;
  const char* name;
  int lo, hi;
  u32 T::*field;
};
constexpr SpinRow<ServiceSettings> kIntervals[] = {
    {"Send Event Process Interval:", "sendInterval", 1, 60, &ServiceSettings::send_interval},
    {"Receive Event Process Interval:", "receiveInterval", 1, 60, &ServiceSettings::receive_interval},
};
constexpr SpinRow<SystemConfig> kDialer[] = {
    {"Dial Retries:", "retries", 0, 100, &SystemConfig::dial_retries},
    {"Retry Delay (sec):", "retryDelay", 0, 1000, &SystemConfig::retry_delay},
};

// The row count N is deduced from the array, so a new table row appears on the page, and is filled
// and read, without further code.
template <typename T, size_t N>
void addTexts(QFormLayout* form, QWidget* parent, const TextRow<T> (&rows)[N]) {
  for (const auto& r : rows) form->addRow(QString::fromUtf8(r.label), lineEdit(parent, r.name, r.width));
}
// The lookup result is used unchecked: the page must already have been built by addTexts from the
// same table.
template <typename T, size_t N>
void fillTexts(QWidget* page, const TextRow<T> (&rows)[N], const T& v) {
  for (const auto& r : rows) page->findChild<QLineEdit*>(QString::fromLatin1(r.name))->setText(qs(v.*r.field));
}
template <typename T, size_t N>
void readTexts(QWidget* page, const TextRow<T> (&rows)[N], T& v) {
  for (const auto& r : rows) v.*r.field = ss(page->findChild<QLineEdit*>(QString::fromLatin1(r.name))->text());
}

template <typename T, size_t N>
void addSpins(QFormLayout* form, QWidget* parent, const SpinRow<T> (&rows)[N], bool minutes) {
  for (const auto& r : rows) {
    auto* spin = spinField(parent, r.name, r.lo, r.hi);
    if (!minutes) {
      form->addRow(QString::fromUtf8(r.label), spin);
      continue;
    }
    // With a unit, the field and its label share one form row, and the stretch keeps them together
    // at the left.
    auto* row = new QHBoxLayout;
    row->addWidget(spin);
    row->addWidget(new QLabel(QStringLiteral("Minutes"), parent));
    row->addStretch(1);
    form->addRow(QString::fromUtf8(r.label), row);
  }
}
template <typename T, size_t N>
void fillSpins(QWidget* page, const SpinRow<T> (&rows)[N], const T& v) {
  for (const auto& r : rows)
    page->findChild<controls::FxUpDown*>(QString::fromLatin1(r.name))
        ->setValue(int(brivon::admin::spin_value(v.*r.field, u32(r.lo), u32(r.hi))));
}
template <typename T, size_t N>
void readSpins(QWidget* page, const SpinRow<T> (&rows)[N], T& v) {
  for (const auto& r : rows)
    v.*r.field = u32(page->findChild<controls::FxUpDown*>(QString::fromLatin1(r.name))->value());
}

// Finds a child by both type and object name; findChild gives null when either does not match.
template <typename W>
W* named(QWidget* page, const char* name) {
  return page->findChild<W*>(QString::fromLatin1(name));
}

}  // namespace

// The working copies are taken from start_, not from the moved-from parameter, so start_ has to be
// declared before them in the class. A part absent from start_ is edited as defaults, and value()
// leaves it out again.
SystemConfigurationSheet::SystemConfigurationSheet(QWidget* parent, link::Link& link,
                                                   brivon::admin::SystemSettings start)
    : SheetDialog(parent, "System Configuration", QSize(560, 330)),
      link_(link),
      start_(std::move(start)),
      config_(start_.config.value_or(SystemConfig{})),
      service_(start_.service.value_or(ServiceSettings{})),
      rights_(start_.default_rights.value_or(0)) {
  setObjectName(QStringLiteral("systemConfiguration"));
  // The pages are added in the order in which fillPage and readPage number them.
  addPage("Notification", [](QWidget* page) {
    auto* messages = new QGroupBox(QStringLiteral("&Message Notification"), page);
    auto* m = new QFormLayout(messages);
    m->addRow(checkBox(messages, "notify", "Enable Message Notification Events"));
    addTexts(m, messages, kMessages);
    auto* events = new QGroupBox(QStringLiteral("&Event Processing"), page);
    addSpins(new QFormLayout(events), events, kIntervals, true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(messages);
    layout->addWidget(events);
    layout->addStretch(1);
    return page;
  });
  addPage("Layout", [](QWidget* page) {
    auto* pageLayout = new QGroupBox(QStringLiteral("Page &Layout"), page);
    auto* l = new QFormLayout(pageLayout);
    l->addRow(QStringLiteral("Date:"), comboBox(pageLayout, "dateFormat", texts(link::kDateFormats)));
    l->addRow(QStringLiteral("Time:"), comboBox(pageLayout, "timeFormat", texts(link::kTimeFormats)));
    addTexts(l, pageLayout, kLayoutTexts);
    l->addRow(checkBox(pageLayout, "force11", "Force Page to 11 Inches"));
    auto* header = new QGroupBox(QStringLiteral("&Header Message (TTI)"), page);
    (new QVBoxLayout(header))->addWidget(lineEdit(header, "header", 79));
    auto* image = new QGroupBox(QStringLiteral("&Receive Image Format"), page);
    auto* type = comboBox(image, "imageType", texts(link::kReceiveFormatNames));
    auto* order = comboBox(image, "bitOrder", {QStringLiteral("LSB"), QStringLiteral("MSB")});
    auto* orderLabel = new QLabel(QStringLiteral("Bit Order:"), image);
    // The label gets a name because fillPage has to grey it out together with its combo box.
    orderLabel->setObjectName(QStringLiteral("bitOrderLabel"));
    auto* i = new QFormLayout(image);
    i->addRow(QStringLiteral("Image Type:"), type);
    i->addRow(orderLabel, order);
    // The bit order is a TIFF matter: off while "Intel DCX" is chosen.
    connect(type, &QComboBox::currentIndexChanged, image, [order, orderLabel](int index) {
      order->setEnabled(index > 0);
      orderLabel->setEnabled(index > 0);
    });
    auto* left = new QVBoxLayout;
    left->addWidget(pageLayout);
    left->addWidget(header);
    auto* right = new QVBoxLayout;
    right->addWidget(image);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);
    return page;
  });
  addPage("Access", [](QWidget* page) { return buildRightsPage(page, "Default &Access Rights"); });
  addPage("Dialer", [](QWidget* page) {
    auto* info = new QGroupBox(QStringLiteral("Dialer &Information"), page);
    addTexts(new QFormLayout(info), info, kDialerTexts);
    auto* dialer = new QGroupBox(QStringLiteral("&Auto Dialer"), page);
    addSpins(new QFormLayout(dialer), dialer, kDialer, false);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(info);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(dialer);
    right->addStretch(1);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
  });
  addPage("Routing", [this](QWidget* page) {
    auto* label = new QLabel(QStringLiteral("CSI Router &Associations"), page);
    auto* list = makeEntryList(page, "csiRoutes", 2);
    list->setColumnWidth(0, 170);
    label->setBuddy(list);
    auto* associate = pushButton(page, "associate", "A&ssociate...");
    auto* remove = pushButton(page, "removeCsi", "Re&move");
    // this-> is needed: the local button pointer named associate hides the member function.
    connect(associate, &QPushButton::clicked, this, [this] { this->associate(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeRoute(); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { this->associate(); });
    // Lets eventFilter see the key presses of the list, so that Delete works like the Remove
    // button.
    list->installEventFilter(this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(associate);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addLayout(row, 1);
    layout->addWidget(checkBox(page, "csiRouting", "&Enable CSI Routing"));
    return page;
  });
}

// Returns only the parts that start_ contained. If it had no service part, for example, service_
// holds defaults, and returning them would pass them off as settings that had been read.
brivon::admin::SystemSettings SystemConfigurationSheet::value() const {
  brivon::admin::SystemSettings out;
  if (start_.config) out.config = config_;
  if (start_.service) out.service = service_;
  if (start_.default_rights) out.default_rights = rights_;
  return out;
}

bool SystemConfigurationSheet::eventFilter(QObject* watched, QEvent* e) {
  // The event type is tested first because the cast to QKeyEvent is valid only for key events.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete &&
      watched == on<QTreeWidget>(pages(), Routing, "csiRoutes")) {
    removeRoute();
    // True stops the event here, so the list does not handle the same key press too.
    return true;
  }
  return SheetDialog::eventFilter(watched, e);
}

void SystemConfigurationSheet::fillPage(int page) {
  QWidget* w = pages()->page(page);
  switch (page) {
    case Notification:
      named<QCheckBox>(w, "notify")->setChecked(service_.notify);
      fillTexts(w, kMessages, service_);
      fillSpins(w, kIntervals, service_);
      break;
    case Layout: {
      selectIndex(named<QComboBox>(w, "dateFormat"),
                  brivon::admin::choice_index(config_.date_format, std::size(link::kDateFormats)));
      named<QComboBox>(w, "timeFormat")->setCurrentIndex(int(brivon::admin::time_format_choice(config_.time_format)));
      fillTexts(w, kLayoutTexts, config_);
      // Only a stored 1 counts as checked, and readPage writes back 0 or 1. A stored 2 would show
      // as unchecked and be saved as 0.
      named<QCheckBox>(w, "force11")->setChecked(config_.force_page == 1);
      named<QLineEdit>(w, "header")->setText(qs(config_.header_message));
      // Image type and bit order are both derived from the one stored receive_format; readPage
      // combines them again.
      const int type = int(brivon::admin::image_type_choice(config_.receive_format));
      named<QComboBox>(w, "imageType")->setCurrentIndex(type);
      named<QComboBox>(w, "bitOrder")->setCurrentIndex(brivon::admin::msb_first(config_.receive_format) ? 1 : 0);
      // Set explicitly because currentIndexChanged is not emitted when the combo box already
      // stands at this index.
      named<QComboBox>(w, "bitOrder")->setEnabled(type > 0);
      named<QLabel>(w, "bitOrderLabel")->setEnabled(type > 0);
      break;
    }
    case Access: fillRights(w, rights_); break;
    case Dialer:
      fillTexts(w, kDialerTexts, config_);
      fillSpins(w, kDialer, config_);
      break;
    case Routing:
      // Only the kCsiRoutingOn bit is shown here, and readPage changes only that bit through
      // setFlag.
      named<QCheckBox>(w, "csiRouting")->setChecked(service_.csi_routing & link::kCsiRoutingOn);
      listRoutes();
      break;
  }
}

void SystemConfigurationSheet::readPage(int page) {
  QWidget* w = pages()->page(page);
  // A page that does not exist has no fields to read, and its settings stay as they were.
  if (!w) return;
  switch (page) {
    case Notification:
      service_.notify = named<QCheckBox>(w, "notify")->isChecked() ? 1 : 0;
      readTexts(w, kMessages, service_);
      readSpins(w, kIntervals, service_);
      break;
    case Layout: {
      // An index of -1 means that nothing is selected; the stored date format is then kept.
      if (int i = named<QComboBox>(w, "dateFormat")->currentIndex(); i >= 0) config_.date_format = u32(i);
      config_.time_format =
          brivon::admin::time_format_stored(size_t(named<QComboBox>(w, "timeFormat")->currentIndex()));
      readTexts(w, kLayoutTexts, config_);
      config_.force_page = named<QCheckBox>(w, "force11")->isChecked() ? 1 : 0;
      config_.header_message = ss(named<QLineEdit>(w, "header")->text());
      // Index 1 of the bit order box is MSB, matching the order in which the constructor lists the
      // two entries.
      config_.receive_format =
          brivon::admin::receive_format_stored(size_t(named<QComboBox>(w, "imageType")->currentIndex()),
                                               named<QComboBox>(w, "bitOrder")->currentIndex() == 1);
      break;
    }
    case Access: rights_ = readRights(w, rights_); break;
    case Dialer:
      readTexts(w, kDialerTexts, config_);
      readSpins(w, kDialer, config_);
      break;
    case Routing:
      // The routes themselves are not read here: they have already been changed on the server and
      // are not part of value().
      setFlag(service_.csi_routing, link::kCsiRoutingOn, named<QCheckBox>(w, "csiRouting")->isChecked());
      break;
  }
}

namespace {
void setEntry(QTreeWidgetItem* item, const brivon::admin::CsiRoute& r) {
  // The route text holds its columns separated by tabs. A text without a tab fills the first
  // column and blanks the second, which also clears what an updated row showed before; columns
  // after the second are ignored.
  const QStringList columns = qs(r.text()).split(u'\t');
  for (int c = 0; c < 2; ++c) item->setText(c, c < columns.size() ? columns[c] : QString());
}
}  // namespace

// Reads the routes from the server each time the Routing page is filled. List and routes_ are
// rebuilt together, in the same order, because the other route methods use the row number as an
// index into routes_.
void SystemConfigurationSheet::listRoutes() {
  auto* list = on<QTreeWidget>(pages(), Routing, "csiRoutes");
  list->clear();
  // Override cursors stack, so each one set has to be restored; this is done before the result is
  // looked at, so a failed listing restores it too.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto routes = brivon::admin::list_csi_routes(link_);
  QApplication::restoreOverrideCursor();
  // A failed listing empties routes_ as well, since the list has already been cleared.
  routes_ = routes ? std::move(*routes) : std::vector<brivon::admin::CsiRoute>{};
  for (const auto& r : routes_) {
    auto* item = makeEntry(QIcon(), {}, r.association_id);
    setEntry(item, r);
    list->addTopLevelItem(item);
  }
}

void SystemConfigurationSheet::associate() {
  auto* list = on<QTreeWidget>(pages(), Routing, "csiRoutes");
  const int row = selectedRow(list);
  // selectedRow can give a negative row, which must be ruled out before the conversion to size_t.
  if (row < 0 || size_t(row) >= routes_.size()) return;
  auto chosen = chooseAccount(this, link_);
  if (!chosen) return;
  brivon::admin::CsiRoute& route = routes_[size_t(row)];
  // A refused update leaves the list as it was.
  if (!brivon::admin::associate_csi_route(link_, route.association_id, chosen->user_id, route.csi)) return;
  // After the server has accepted the change, the local copy is updated and just this row
  // rewritten, which saves reading the whole list again.
  route.user_id = chosen->user_id;
  route.user_name = chosen->user_name;
  route.full_name = chosen->full_name;
  setEntry(list->topLevelItem(row), route);
  selectRow(list, row);
}

// Removes the selected route in three steps: on the server, in routes_ and in the list. Leaving
// early at any check before that changes nothing.
void SystemConfigurationSheet::removeRoute() {
  auto* list = on<QTreeWidget>(pages(), Routing, "csiRoutes");
  const int row = selectedRow(list);
  if (row < 0 || size_t(row) >= routes_.size()) return;
  const brivon::admin::CsiRoute& route = routes_[size_t(row)];
  // The question names the CSI the server holds now; a route that is gone is left in the list.
  auto csi = brivon::admin::read_csi_route(link_, route.association_id);
  if (!csi) return;
  if (link::MessageLiteral(link::format_message(text::kRemoveCsi, *csi), text::kRemoveCsiCaption,
                           link::Buttons::YesNoDefaultNo, link::Icon::Question) != link::Answer::Yes)
    return;
  if (!brivon::admin::remove_csi_route(link_, route.association_id)) return;
  // Both are shortened at the same position so that rows and indexes still agree: after removing
  // row 1 of three, the former row 2 is row 1 in each. The reference route must not be used after
  // the erase.
  routes_.erase(routes_.begin() + row);
  removeRows(list, row, 1);
}

}  // namespace brivon::client::admin
