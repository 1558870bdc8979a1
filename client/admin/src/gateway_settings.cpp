/*
 * Edits one gateway record in a two-page sheet. The constructor builds the widgets and gives each
 * field a name; fillPage copies the record in v_ into the fields found by those names, and
 * readPage copies them back. Nothing is sent to a server here: the caller takes the edited record
 * from value(). Before the sheet closes, mayClose reads the General page once more, so that its
 * check sees what was typed last.
 */
#include "gateway_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "admin_texts.h"
#include "brivon/base/text.h"
#include "brivon/client/admin_views.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/admin.h"

namespace brivon::client::admin {

// The pages are added in the order of the Page enum, whose values fillPage and readPage compare
// with the page number they are given, so both orders have to change together.
GatewaySettingsSheet::GatewaySettingsSheet(QWidget* parent, brivon::admin::Gateway start)
    : SheetDialog(parent, "Gateway Settings", QSize(440, 250)), v_(std::move(start)) {
  setObjectName(QStringLiteral("gatewaySettings"));
  addPage("General", [](QWidget* page) {
    auto* group = new QGroupBox(QStringLiteral("Gateway &Information"), page);
    auto* name = lineEdit(group, "name", 31);
    // Names are kept in upper case, whatever is typed.
    connect(name, &QLineEdit::textEdited, name, [name](const QString& t) {
      // setText moves the cursor to the end, so its place is saved and put back. Typing b between
      // A and C gives AbC with the cursor at 2; without this it would jump to 3, behind the C.
      // setText does not emit textEdited, so the handler does not call itself.
      const int at = name->cursorPosition();
      name->setText(t.toUpper());
      name->setCursorPosition(at);
    });
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Name:"), name);
    form->addRow(QStringLiteral("Password:"), lineEdit(group, "password", 31, true));
    form->addRow(QStringLiteral("Display Name:"), lineEdit(group, "displayName", 47));
    form->addRow(QStringLiteral("Mail Transport:"), comboBox(group, "transport", texts(link::kMailTransports)));
    form->addRow(QStringLiteral("Server Path:"), lineEdit(group, "serverPath", 79));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
  });
  addPage("Advanced", [](QWidget* page) {
    auto* mode = new QGroupBox(QStringLiteral("Gateway &Service Mode"), page);
    auto* online = checkBox(mode, "online", "Gateway On-Line (Enabled)");
    auto* transmit = checkBox(mode, "transmit", "Transmit Enable");
    auto* receive = checkBox(mode, "receive", "Receive Enable");
    // fillPage passes the same limits, 1 and 1000, to spin_value; change them in both places.
    auto* interval = spinField(mode, "interval", 1, 1000);
    auto* every = new QLabel(QStringLiteral("Process Every"), mode);
    auto* minutes = new QLabel(QStringLiteral("Minutes"), mode);
    auto* m = new QGridLayout(mode);
    m->addWidget(online, 0, 0, 1, 3);
    m->addWidget(transmit, 1, 0, 1, 3);
    m->addWidget(receive, 2, 0, 1, 3);
    m->addWidget(every, 3, 0);
    m->addWidget(interval, 3, 1);
    m->addWidget(minutes, 3, 2);
    m->setColumnStretch(3, 1);
    // The widget pointers are captured by value because these locals are gone by the time the box
    // is toggled.
    connect(online, &QCheckBox::toggled, mode, [=](bool on) {
      for (QWidget* w : std::initializer_list<QWidget*>{transmit, receive, interval, every, minutes}) w->setEnabled(on);
    });
    auto* options = new QGroupBox(QStringLiteral("&Gateway &Options"), page);
    auto* cover = checkBox(options, "coverPage", "Include Cover Page");
    auto* message = checkBox(options, "messageOnCover", "Place Message on Cover Page");
    connect(cover, &QCheckBox::toggled, message, &QWidget::setEnabled);
    auto* o = new QVBoxLayout(options);
    o->addWidget(checkBox(options, "authenticate", "Authenticate Sender"));
    o->addWidget(cover);
    o->addWidget(message);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(mode);
    layout->addWidget(options);
    layout->addStretch(1);
    return page;
  });
}

void GatewaySettingsSheet::fillPage(int page) {
  using namespace link;
  controls::FxProp* p = pages();
  if (page == General) {
    on<QLineEdit>(p, page, "name")->setText(qs(v_.name));
    on<QLineEdit>(p, page, "password")->setText(qs(v_.password));
    on<QLineEdit>(p, page, "displayName")->setText(qs(v_.display_name));
    selectIndex(on<QComboBox>(p, page, "transport"),
                brivon::admin::choice_index(v_.transport, std::size(link::kMailTransports)));
    on<QLineEdit>(p, page, "serverPath")->setText(qs(v_.server_path));
    return;
  }
  // setChecked emits toggled only when the state changes. A box that already has the right state
  // sends nothing, so the dependent fields are enabled or disabled explicitly below.
  auto* online = on<QCheckBox>(p, page, "online");
  online->setChecked(v_.flags & kGatewayOnline);
  on<QCheckBox>(p, page, "transmit")->setChecked(v_.flags & kGatewayTransmit);
  on<QCheckBox>(p, page, "receive")->setChecked(v_.flags & kGatewayReceive);
  on<controls::FxUpDown>(p, page, "interval")->setValue(int(brivon::admin::spin_value(v_.interval, 1, 1000)));
  on<QCheckBox>(p, page, "authenticate")->setChecked(v_.flags & kGatewayAuthenticate);
  auto* cover = on<QCheckBox>(p, page, "coverPage");
  cover->setChecked(v_.flags & kGatewayCoverPage);
  on<QCheckBox>(p, page, "messageOnCover")->setChecked(v_.flags & kGatewayMessageOnCover);
  // The enable rules hold from the first showing, before any toggle.
  for (const char* name : {"transmit", "receive"}) on<QCheckBox>(p, page, name)->setEnabled(online->isChecked());
  on<controls::FxUpDown>(p, page, "interval")->setEnabled(online->isChecked());
  on<QCheckBox>(p, page, "messageOnCover")->setEnabled(cover->isChecked());
}

void GatewaySettingsSheet::readPage(int page) {
  using namespace link;
  controls::FxProp* p = pages();
  if (!p->page(page)) return;
  if (page == General) {
    // Upper case is applied again because a name put in by fillPage never passes through the
    // textEdited handler.
    v_.name = to_upper_ascii(ss(on<QLineEdit>(p, page, "name")->text()));
    v_.password = ss(on<QLineEdit>(p, page, "password")->text());
    v_.display_name = ss(on<QLineEdit>(p, page, "displayName")->text());
    // With nothing selected the index is -1, and the stored transport is kept.
    if (int i = on<QComboBox>(p, page, "transport")->currentIndex(); i >= 0) v_.transport = u32(i);
    v_.server_path = ss(on<QLineEdit>(p, page, "serverPath")->text());
    return;
  }
  setFlag(v_.flags, kGatewayOnline, on<QCheckBox>(p, page, "online")->isChecked());
  // Disabled boxes are read like enabled ones: taking the gateway off-line greys out Transmit and
  // Receive but keeps their flags, so they are back when it goes on-line again.
  setFlag(v_.flags, kGatewayTransmit, on<QCheckBox>(p, page, "transmit")->isChecked());
  setFlag(v_.flags, kGatewayReceive, on<QCheckBox>(p, page, "receive")->isChecked());
  v_.interval = u32(on<controls::FxUpDown>(p, page, "interval")->value());
  setFlag(v_.flags, kGatewayAuthenticate, on<QCheckBox>(p, page, "authenticate")->isChecked());
  setFlag(v_.flags, kGatewayCoverPage, on<QCheckBox>(p, page, "coverPage")->isChecked());
  setFlag(v_.flags, kGatewayMessageOnCover, on<QCheckBox>(p, page, "messageOnCover")->isChecked());
}

// Only NoName keeps the sheet open; any other result of check_gateway lets it close.
bool GatewaySettingsSheet::mayClose() {
  readPage(General);
  if (brivon::admin::check_gateway(v_) == brivon::admin::GatewayProblem::NoName) {
    link::MessageLiteral(text::kNoGatewayName, text::kWarning, link::Buttons::Ok, link::Icon::Warning);
    return false;
  }
  return true;
}

}  // namespace brivon::client::admin
