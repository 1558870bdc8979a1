/*
 * Edits one device on three pages: General, Advanced and Routing. The constructor takes a working
 * copy, v_, and the device's capabilities, which decide the choices offered and the controls
 * enabled. fillPage copies v_ into a page's controls and readPage copies them back, so the two
 * must stay mirror images, with controls found by object name. Values that a disabled control
 * stands for are kept as they were. The routing account is the exception to this path: its browse
 * button writes to v_ directly.
 */
#include "device_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin_texts.h"
#include "brivon/client/admin_views.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/admin.h"
#include "pickers.h"

namespace brivon::client::admin {

namespace {

using brivon::admin::Device;
using namespace link;  // the device and capability flags

// Spin fields by name, range and the field they edit.
struct SpinRow {
  const char* label;
  const char* name;
  brivon::admin::SpinRange range;
  // A pointer to a member of Device, so that one table row can both fill and read its field
  // through v_.*field.
  u32 Device::*field;
};
// Builds the spin fields and then drives fillPage and readPage, so a row added here is shown,
// loaded and stored without further code. The names must be unique on the page, as they are the
// lookup keys.
constexpr SpinRow kAdvancedSpins[] = {
    {"DTMF Duration (msec):", "dtmfDuration", brivon::admin::kDtmfDuration, &Device::dtmf_duration},
    {"Wait for Dial Tone (sec):", "waitDialTone", brivon::admin::kDialToneWait, &Device::dial_tone_wait},
    {"Wait for Carrier (sec):", "waitCarrier", brivon::admin::kCarrierWait, &Device::carrier_wait},
    {"Comma Delay (sec):", "commaDelay", brivon::admin::kCommaDelay, &Device::comma_delay},
};

struct FlagRow {
  const char* name;
  const char* text;
  u32 bit;
};
// One check box per flag bit, used in the same three places as the spin table. The order here sets
// the position in the grid.
constexpr FlagRow kAdvancedFlags[] = {
    {"dialToneDetection", "Dial Tone Detection", kDeviceDialTone},
    {"dtmfDetection", "DTMF Detection", kDeviceDtmf},
    {"callProgress", "Enable Call Progress", kDeviceCallProgress},
    {"polling", "Enable Fax Polling", kDevicePolling},
    {"ecm", "Enable ECM", kDeviceEcm},
};

controls::FxUpDown* rangeField(QWidget* page, const char* name, brivon::admin::SpinRange r) {
  return spinField(page, name, int(r.lo), int(r.hi));
}

// Each number is stored as item data as well as text, so takeList can read the value back without
// parsing. Clearing first keeps a second fill from doubling the entries.
void fillList(QComboBox* box, const std::vector<u32>& choices, u32 stored) {
  box->clear();
  for (u32 c : choices) box->addItem(QString::number(c), int(c));
  selectIndex(box, brivon::admin::value_choice(choices, stored));
}

// Leaves the stored value alone when the box is disabled or has no selection. A device with IRQ 5
// whose interrupt box is disabled therefore keeps 5.
void takeList(QComboBox* box, u32& stored) {
  if (box->isEnabled() && box->currentIndex() >= 0) stored = u32(box->currentData().toInt());
}

}  // namespace

DeviceSettingsSheet::DeviceSettingsSheet(QWidget* parent, link::Link& link, const Device& start,
                                         std::optional<brivon::admin::Capabilities> caps)
    : SheetDialog(parent, "Device Settings", QSize(520, 330)),
      link_(link),
      v_(brivon::admin::shown_device(start)),
      caps_(caps.value_or(brivon::admin::Capabilities{})) {
  using namespace link;
  setObjectName(QStringLiteral("deviceSettings"));
  // Worked out before the pages are added, because the Advanced page lists these speeds while it
  // is being built.
  speeds_ = brivon::admin::modem_speed_choices(caps_.modem_speeds);

  addPage("General", [this](QWidget* page) {
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Device Name:"), lineEdit(page, "deviceName", 47));
    left->addRow(QStringLiteral("CSI:"), lineEdit(page, "csi", 20));
    // This box and the two after it start empty, because their entries depend on the capabilities
    // and on the stored values; fillPage supplies them.
    left->addRow(QStringLiteral("I/O Address:"), comboBox(page, "ioAddress", {}));
    left->addRow(QStringLiteral("Interrupt (IRQ):"), comboBox(page, "irq", {}));
    left->addRow(QStringLiteral("DMA Level:"), comboBox(page, "dma", {}));
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("Speaker Mode:"), comboBox(page, "speaker", texts(link::kSpeakerModes)));
    right->addRow(QStringLiteral("Volume:"), comboBox(page, "volume", texts(link::kVolumes)));
    right->addRow(QStringLiteral("Dial Mode:"), comboBox(page, "dialMode", {"Tone", "Pulse"}));
    right->addRow(QStringLiteral("Answer on Ring:"), rangeField(page, "answerRings", brivon::admin::kAnswerRings));
    auto* online = checkBox(page, "online", "Device On-line (Enable)");
    auto* transmit = checkBox(page, "transmit", "Transmit Enable");
    auto* receive = checkBox(page, "receive", "Receive Enable");
    // Going off-line greys the two boxes but leaves their check marks. readPage reads the marks
    // even when the boxes are greyed, so the transmit and receive settings survive a spell
    // off-line.
    connect(online, &QCheckBox::toggled, page, [transmit, receive](bool on) {
      transmit->setEnabled(on);
      receive->setEnabled(on);
    });
    auto* modes = new QVBoxLayout;
    modes->addWidget(online);
    modes->addWidget(transmit);
    modes->addWidget(receive);
    auto* layout = new QVBoxLayout(page);
    placeColumns(layout, left, right);
    layout->addLayout(modes);
    layout->addStretch(1);
    return page;
  });
  addPage("Advanced", [this](QWidget* page) {
    auto* left = new QFormLayout;
    QStringList speeds;
    for (u32 s : speeds_) speeds << QString::number(s);
    left->addRow(QStringLiteral("Modem Speed (bps):"), comboBox(page, "modemSpeed", speeds));
    QStringList hosts;
    for (u32 s : link::kHostSpeeds) hosts << QString::number(s);
    left->addRow(QStringLiteral("Host Speed (bps):"), comboBox(page, "hostSpeed", hosts));
    left->addRow(QStringLiteral("Startup Mode:"), comboBox(page, "didMode", texts(link::kDidModes)));
    left->addRow(QStringLiteral("Routing Digits:"), rangeField(page, "routingDigits", brivon::admin::kRoutingDigits));
    left->addRow(checkBox(page, "flowControl", "Use Hardware Flow-Control"));
    auto* right = new QFormLayout;
    for (const SpinRow& s : kAdvancedSpins)
      right->addRow(QString::fromUtf8(s.label), rangeField(page, s.name, s.range));
    auto* flags = new QGridLayout;
    int i = 0;
    for (const FlagRow& f : kAdvancedFlags) {
      // Three boxes to a row: the five flags fill row 0 and two places of row 1, the last one (i =
      // 4) landing in row 1, column 1.
      flags->addWidget(checkBox(page, f.name, f.text), i / 3, i % 3);
      ++i;
    }
    auto* layout = new QVBoxLayout(page);
    placeColumns(layout, left, right);
    layout->addLayout(flags);
    layout->addStretch(1);
    // These capabilities are fixed for the life of the sheet, so enabling is settled once here,
    // not in fillPage. For the serial and DID controls readPage tests isEnabled() and skips the
    // disabled ones.
    const bool serial = caps_.has(kCapSerial);
    const bool did = caps_.has(kCapDid);
    page->findChild<QComboBox*>(QStringLiteral("hostSpeed"))->setEnabled(serial);
    page->findChild<QCheckBox*>(QStringLiteral("flowControl"))->setEnabled(serial);
    page->findChild<QComboBox*>(QStringLiteral("didMode"))->setEnabled(did);
    page->findChild<controls::FxUpDown*>(QStringLiteral("routingDigits"))->setEnabled(did);
    page->findChild<QCheckBox*>(QStringLiteral("dtmfDetection"))->setEnabled(caps_.has(kCapDtmf));
    return page;
  });
  addPage("Routing", [this](QWidget* page) {
    auto* account = new QLineEdit(page);
    account->setObjectName(QStringLiteral("account"));
    // Typing is barred because the text is just a display; the stored value is a user id, which
    // comes from the account picker.
    account->setReadOnly(true);
    auto* browse = pushButton(page, "browseAccount", "...");
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, [this] {
      // A cancelled picker yields nothing and changes nothing. A choice goes into v_ at once, and
      // its text is kept in accountText_ so that a later fillPage shows the same account.
      if (auto a = chooseAccount(this, link_)) {
        v_.routing_user = a->user_id;
        accountText_ = brivon::admin::name_with_detail(a->user_name, a->full_name);
        on<QLineEdit>(pages(), Routing, "account")->setText(qs(accountText_));
      }
    });
    auto* row = new QHBoxLayout;
    row->addWidget(account, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(checkBox(page, "lineRouting", "Enable Line Routing for Device"));
    layout->addWidget(checkBox(page, "ignoreDefault", "Ignore Default Routing"));
    layout->addWidget(new QLabel(QStringLiteral("Associate with User Account:"), page));
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
  });

  // Id 0 stands for no associated account and needs no lookup. If the lookup fails the text is not
  // set, but the id in v_ is kept and not cleared.
  if (v_.routing_user != 0) {
    if (auto a = brivon::admin::read_user(link_, v_.routing_user))
      accountText_ = brivon::admin::name_with_detail(a->user_name, a->full_name);
  }
  // Tests the parameter, because caps_ already holds a default value by now and can no longer tell
  // missing capabilities from empty ones. The sheet can still be looked at, but its OK button is
  // disabled.
  if (!caps) {
    okButton()->setEnabled(false);
    link::MessageLiteral(link::format_message(text::kNoCapabilities, v_.type), text::kNoCapabilitiesCaption,
                         link::Buttons::Ok, link::Icon::Error);
  }
}

// Loads one page from v_. Lists are filled before their selection is set, and enabling comes from
// the capabilities or from the device itself.
void DeviceSettingsSheet::fillPage(int page) {
  using namespace link;
  controls::FxProp* p = pages();
  switch (page) {
    case General: {
      on<QLineEdit>(p, page, "deviceName")->setText(qs(v_.name));
      on<QLineEdit>(p, page, "csi")->setText(qs(v_.csi));
      const auto list = brivon::admin::address_choices(caps_, v_);
      auto* io = on<QComboBox>(p, page, "ioAddress");
      io->clear();
      for (const std::string& t : list.texts) io->addItem(qs(t));
      selectIndex(io, list.selected);
      io->setEnabled(list.enabled);
      // Kept for readPage, which uses the box's index to look up the address here; the addresses
      // must therefore stay in the same order as the texts added above.
      addresses_ = list.addresses;
      auto* irq = on<QComboBox>(p, page, "irq");
      fillList(irq, caps_.irqs, v_.irq);
      // This state matters beyond the display: takeList reads it to decide whether the stored
      // interrupt may be replaced.
      irq->setEnabled(caps_.has(kCapIrqList));
      auto* dma = on<QComboBox>(p, page, "dma");
      fillList(dma, caps_.dmas, v_.dma);
      dma->setEnabled(caps_.has(kCapDmaList));
      // The length of the text table goes along as the limit for the stored number, since that
      // number is meant as an index into the table.
      selectIndex(on<QComboBox>(p, page, "speaker"),
                  brivon::admin::choice_index(v_.speaker_mode, std::size(kSpeakerModes)));
      selectIndex(on<QComboBox>(p, page, "volume"), brivon::admin::choice_index(v_.volume, std::size(kVolumes)));
      // A set tone bit selects entry 0, "Tone", and a clear one entry 1, "Pulse"; readPage relies
      // on the same order.
      on<QComboBox>(p, page, "dialMode")->setCurrentIndex(v_.flags & kDeviceToneDialing ? 0 : 1);
      auto* online = on<QCheckBox>(p, page, "online");
      online->setChecked(v_.flags & kDeviceOnline);
      on<QCheckBox>(p, page, "transmit")->setChecked(v_.flags & kDeviceTransmit);
      on<QCheckBox>(p, page, "receive")->setChecked(v_.flags & kDeviceReceive);
      // Set by hand because toggled fires just on a change: a new, unchecked box given an off-line
      // device sends no signal, and the two boxes would stay enabled.
      on<QCheckBox>(p, page, "transmit")->setEnabled(online->isChecked());
      on<QCheckBox>(p, page, "receive")->setEnabled(online->isChecked());
      on<controls::FxUpDown>(p, page, "answerRings")->setValue(int(v_.answer_rings));
      break;
    }
    case Advanced: {
      selectIndex(on<QComboBox>(p, page, "modemSpeed"),
                  brivon::admin::modem_speed_choice(caps_.modem_speeds, v_.modem_speeds));
      on<QComboBox>(p, page, "hostSpeed")->setCurrentIndex(int(brivon::admin::host_speed_choice(v_.host_speed)));
      // Only the value 1 counts as on; a stored 2, for instance, shows as unchecked and is written
      // back as 0 if the box is enabled.
      on<QCheckBox>(p, page, "flowControl")->setChecked(v_.flow_control == 1);
      selectIndex(on<QComboBox>(p, page, "didMode"), brivon::admin::choice_index(v_.did_mode, std::size(kDidModes)));
      on<controls::FxUpDown>(p, page, "routingDigits")->setValue(int(v_.routing_digits));
      for (const SpinRow& s : kAdvancedSpins) on<controls::FxUpDown>(p, page, s.name)->setValue(int(v_.*s.field));
      for (const FlagRow& f : kAdvancedFlags) on<QCheckBox>(p, page, f.name)->setChecked(v_.flags & f.bit);
      break;
    }
    case Routing:
      on<QCheckBox>(p, page, "lineRouting")->setChecked(v_.line_routing & kLineRoutingEnabled);
      on<QCheckBox>(p, page, "ignoreDefault")->setChecked(v_.line_routing & kLineRoutingIgnoreDefault);
      on<QLineEdit>(p, page, "account")->setText(qs(accountText_));
      break;
  }
}

// Stores one page's controls into v_. Settings without a usable selection, or whose control is
// found disabled where that is tested, keep their former value.
void DeviceSettingsSheet::readPage(int page) {
  using namespace link;
  controls::FxProp* p = pages();
  // A page that does not exist has no controls to look up, so its part of v_ stays as loaded.
  if (!p->page(page)) return;
  switch (page) {
    case General: {
      v_.name = ss(on<QLineEdit>(p, page, "deviceName")->text());
      v_.csi = ss(on<QLineEdit>(p, page, "csi")->text());
      const int io = on<QComboBox>(p, page, "ioAddress")->currentIndex();
      // Guards against the -1 of an empty selection and against an index beyond the address list;
      // in both cases the old address stays.
      if (io >= 0 && size_t(io) < addresses_.size()) v_.io_address = addresses_[size_t(io)];
      takeList(on<QComboBox>(p, page, "irq"), v_.irq);
      takeList(on<QComboBox>(p, page, "dma"), v_.dma);
      if (int i = on<QComboBox>(p, page, "speaker")->currentIndex(); i >= 0) v_.speaker_mode = u32(i);
      if (int i = on<QComboBox>(p, page, "volume")->currentIndex(); i >= 0) v_.volume = u32(i);
      setFlag(v_.flags, kDeviceToneDialing, on<QComboBox>(p, page, "dialMode")->currentIndex() == 0);
      setFlag(v_.flags, kDeviceOnline, on<QCheckBox>(p, page, "online")->isChecked());
      setFlag(v_.flags, kDeviceTransmit, on<QCheckBox>(p, page, "transmit")->isChecked());
      setFlag(v_.flags, kDeviceReceive, on<QCheckBox>(p, page, "receive")->isChecked());
      v_.answer_rings = u32(on<controls::FxUpDown>(p, page, "answerRings")->value());
      break;
    }
    case Advanced: {
      const int speed = on<QComboBox>(p, page, "modemSpeed")->currentIndex();
      // The index counts within the speeds this device supports, so the same capability mask must
      // be used here as when the list was made.
      if (speed >= 0) v_.modem_speeds = brivon::admin::modem_speed_bits(caps_.modem_speeds, size_t(speed));
      // A disabled box leaves the stored speed alone. In an enabled one without a selection the
      // index -1 is raised to 0, so the first host speed is taken instead of reading before the
      // table.
      if (on<QComboBox>(p, page, "hostSpeed")->isEnabled())
        v_.host_speed = kHostSpeeds[std::max(0, on<QComboBox>(p, page, "hostSpeed")->currentIndex())];
      if (on<QCheckBox>(p, page, "flowControl")->isEnabled())
        v_.flow_control = on<QCheckBox>(p, page, "flowControl")->isChecked() ? 1 : 0;
      // Two conditions, because a selection of -1 turned into u32 would be stored as 4294967295.
      if (on<QComboBox>(p, page, "didMode")->isEnabled() && on<QComboBox>(p, page, "didMode")->currentIndex() >= 0)
        v_.did_mode = u32(on<QComboBox>(p, page, "didMode")->currentIndex());
      if (on<controls::FxUpDown>(p, page, "routingDigits")->isEnabled())
        v_.routing_digits = u32(on<controls::FxUpDown>(p, page, "routingDigits")->value());
      for (const SpinRow& s : kAdvancedSpins) v_.*s.field = u32(on<controls::FxUpDown>(p, page, s.name)->value());
      // Includes the DTMF box even when it is disabled; it still carries the mark fillPage gave
      // it, so the bit goes back unchanged.
      for (const FlagRow& f : kAdvancedFlags) setFlag(v_.flags, f.bit, on<QCheckBox>(p, page, f.name)->isChecked());
      break;
    }
    // The account is not read here, since the browse button has already put the chosen id into v_
    // and the line holds display text alone.
    case Routing:
      setFlag(v_.line_routing, kLineRoutingEnabled, on<QCheckBox>(p, page, "lineRouting")->isChecked());
      setFlag(v_.line_routing, kLineRoutingIgnoreDefault, on<QCheckBox>(p, page, "ignoreDefault")->isChecked());
      break;
  }
}

}  // namespace brivon::client::admin
