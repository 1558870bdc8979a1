// The administration sheets driven offscreen on their own: what each page shows of a record, the
// enable rules, the checks of "&Ok", and what comes back. Server reads go to a scripted peer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "brivon/admin/admin.h"
#include "brivon/base/text.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/link/link.h"
#include "brivon/link/string_table.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/records/admin.h"
#include "brivon/records/link.h"
#include "device_settings.h"
#include "gateway_settings.h"
#include "system_configuration.h"
#include "user_profile.h"

namespace brivon::client::admin {
namespace {

using link::testing::ScriptedMessages;
using link::testing::ScriptedPeer;
using link::testing::Wire;

// A missing widget is recorded as a failure with its name, which identifies it even if the caller
// then stops on the null pointer.
template <typename W>
W* find(QWidget& sheet, const char* name) {
  W* w = sheet.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// On the box itself: a check box stretched by its layout takes no clicks in its empty part.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

// The link runs over the scripted peer's two channels and holds pointers to them, so the peer is
// declared first and destroyed last. Message boxes are caught by messages_, where the tests read
// what was said.
class Sheets : public ::testing::Test {
 protected:
  ScriptedPeer peer_;
  link::Link link_{&peer_.system_channel(), &peer_.faxbios_channel(), 1};
  ScriptedMessages messages_;
};

// A minimal account: the given rights, a name, an empty password and zero-filled raw records. The
// tests change only the fields they are about.
brivon::admin::AccountRecords account(u32 rights) {
  brivon::admin::AccountRecords a;
  a.user.user_id = 5;
  a.user.rights = rights;
  a.user.user_name = "smith";
  a.user.full_name = "Ann Smith";
  a.user.record.assign(152, 0);
  a.routing.record.assign(300, 0);
  return a;
}

// Checks that rights hidden behind the administrator right are neither lost nor changed while
// their boxes are disabled.
TEST_F(Sheets, ProfileAccessPageFollowsTheAdministratorBox) {
  UserProfileSheet sheet(nullptr, link_, account(link::kRightAdministrator | link::kRightReporting));
  sheet.show();
  sheet.showPage(1);
  // Boxes are named after their bit in hex, so this is the box for 0x1000000.
  auto* admin = find<QCheckBox>(sheet, "right1000000");
  auto* reporting = find<QCheckBox>(sheet, "right100");
  EXPECT_TRUE(admin->isChecked());
  EXPECT_FALSE(reporting->isEnabled());
  EXPECT_TRUE(reporting->isChecked());  // disabled, but its bit kept
  // Clears the administrator box, which enables the others at once.
  click(admin);
  EXPECT_TRUE(reporting->isEnabled());
  click(find<QCheckBox>(sheet, "right1"));  // Schedule Events
  click(sheet.okButton());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  // An exact comparison: the administrator bit is gone, 0x100 has survived and 0x1 was added,
  // which makes 0x101.
  EXPECT_EQ(sheet.value().user.rights, link::kRightReporting | link::kRightSchedule);
}

// Goes through the refusals one after another on the same sheet and ends with an accepted one, so
// each step builds on the fields left by the step before.
TEST_F(Sheets, ProfileChecksNameAndPasswordsOnOk) {
  UserProfileSheet sheet(nullptr, link_, account(0));
  sheet.show();
  // Never pre-filled from the record.
  EXPECT_EQ(find<QLineEdit>(sheet, "password")->text(), QString());
  QTest::keyClicks(find<QLineEdit>(sheet, "password"), "Secret");
  QTest::keyClicks(find<QLineEdit>(sheet, "retype"), "other");
  // Leaving the page with differing passwords says so and goes on.
  sheet.showPage(2);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{link::kStrPasswordMismatch}));
  EXPECT_EQ(sheet.pages()->currentPage(), 2);
  sheet.showPage(0);
  // Dropped so that the next check counts only what the button itself reports.
  messages_.clear();
  click(sheet.okButton());
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{link::kStrPasswordMismatch}));
  EXPECT_EQ(messages_.calls()[0].caption, "Error");
  EXPECT_TRUE(sheet.isVisible());

  // Letter case does not count.
  find<QLineEdit>(sheet, "retype")->setText("SECRET");
  // The passwords now match apart from case, so the missing name is the only problem left. A
  // single message about the name therefore proves both rules.
  find<QLineEdit>(sheet, "userName")->clear();
  messages_.clear();
  click(sheet.okButton());
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "A user account cannot be created without a valid logon name.");
  EXPECT_EQ(messages_.calls()[0].caption, "Warning");
  EXPECT_TRUE(sheet.isVisible());

  QTest::keyClicks(find<QLineEdit>(sheet, "userName"), "jones");
  messages_.clear();
  click(sheet.okButton());
  EXPECT_TRUE(messages_.calls().empty());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.value().user.user_name, "jones");
  // The password comes back as typed in the first field, not as "SECRET" from the second.
  EXPECT_EQ(sheet.value().user.password, "Secret");
}

// Stored values that the page cannot show must not be damaged by opening it and pressing the
// button; only the missing gateway is replaced.
TEST_F(Sheets, ProfileMailPageWithAGoneGatewayAndOddFormats) {
  auto a = account(0);
  a.routing.gateway_id = 7;
  a.routing.image_format = 1;  // no entry of the list
  a.routing.text_format = 3;
  a.routing.flags = link::kRoutingNewAccount | link::kRoutingAttachText;
  // Has to be set up before the sheet is made, because the constructor asks for the gateway's
  // name.
  peer_.refuse(Wire::System, link::SYS_GET_GATEWAY, 11);
  UserProfileSheet sheet(nullptr, link_, a);
  sheet.show();
  sheet.showPage(3);
  EXPECT_EQ(find<QLineEdit>(sheet, "gateway")->text(), "<None>");
  EXPECT_EQ(find<QComboBox>(sheet, "imageFormat")->currentIndex(), -1);
  auto* text = find<QComboBox>(sheet, "textFormat");
  EXPECT_FALSE(text->isEnabled());
  EXPECT_EQ(text->currentText(), "Microsoft Word 6.0");
  click(find<QCheckBox>(sheet, "mail"));
  QTest::keyClicks(find<QLineEdit>(sheet, "mailAddress"), "ann@example.com");
  click(sheet.okButton());
  const auto& r = sheet.value().routing;
  // The id 7 was replaced when the lookup failed in the constructor, so the record agrees with the
  // "<None>" on the page.
  EXPECT_EQ(r.gateway_id, -1);
  EXPECT_EQ(r.image_format, 1u);
  EXPECT_EQ(r.text_format, 3u);
  // The new account flag has no box and the scanned text box is never read back, so both bits
  // stay; the click adds the mail bit.
  EXPECT_EQ(r.flags, link::kRoutingNewAccount | link::kRoutingAttachText | link::kRoutingMail);
  EXPECT_EQ(r.mail_address, "ann@example.com");
}

// A type with address and interrupt lists but no flags for serial, DID or DTMF, so the sheet has
// controls to disable as well as to fill.
brivon::admin::Capabilities boardType() {
  brivon::admin::Capabilities c;
  c.flags = link::kCapAddressList | link::kCapIrqList;
  // Six bits, one for each speed in the list, the lowest bit being the slowest.
  c.modem_speeds = 0x3F;  // 2400 to 14400
  c.lines = 1;
  c.type = "FAXB";
  c.family = "Boards";
  c.irqs = {3, 5, 10};
  c.addresses = {0x280, 0x300};
  return c;
}

// A device that fits boardType except for its ring count, which is out of range so that the sheet
// has to correct it.
brivon::admin::Device boardDevice() {
  brivon::admin::Device d;
  d.number = 2;
  d.line_count = 1;
  d.flags = link::kDeviceOnline | link::kDeviceTransmit | link::kDeviceReceive | link::kDeviceToneDialing;
  d.io_address = 0x300;
  d.irq = 10;
  d.answer_rings = 20;  // outside 0 to 16
  d.dtmf_duration = 50;
  d.dial_tone_wait = 2;
  d.carrier_wait = 60;
  d.comma_delay = 2;
  d.routing_digits = 4;
  // The highest bit set is the fourth, so the list shows its fourth entry, 9600.
  d.modem_speeds = 0x0F;  // up to 9600
  d.host_speed = 19200;
  d.name = "Board 1";
  d.type = "FAXB";
  d.record.assign(244, 0);
  return d;
}

TEST_F(Sheets, DeviceSheetShowsWithinTheTypesLimits) {
  DeviceSettingsSheet sheet(nullptr, link_, boardDevice(), boardType());
  sheet.show();
  // The stored 20 is replaced by 8 and not cut down to the upper limit of 16.
  EXPECT_EQ(find<controls::FxUpDown>(sheet, "answerRings")->value(), 8);
  // Addresses are listed in hex without a prefix, so 0x300 reads "300"; interrupts are in decimal.
  EXPECT_EQ(find<QComboBox>(sheet, "ioAddress")->currentText(), "300");
  EXPECT_EQ(find<QComboBox>(sheet, "irq")->currentText(), "10");
  EXPECT_TRUE(find<QComboBox>(sheet, "irq")->isEnabled());
  EXPECT_FALSE(find<QComboBox>(sheet, "dma")->isEnabled());
  click(find<QCheckBox>(sheet, "online"));
  // Taking the device offline disables the choices that only matter while it is online.
  EXPECT_FALSE(find<QCheckBox>(sheet, "transmit")->isEnabled());
  sheet.showPage(1);
  auto* speed = find<QComboBox>(sheet, "modemSpeed");
  EXPECT_EQ(speed->count(), 6);
  EXPECT_EQ(speed->currentText(), "9600");
  EXPECT_FALSE(find<QComboBox>(sheet, "hostSpeed")->isEnabled());  // not a serial modem
  EXPECT_FALSE(find<controls::FxUpDown>(sheet, "routingDigits")->isEnabled());
  EXPECT_FALSE(find<QCheckBox>(sheet, "dtmfDetection")->isEnabled());
  speed->setCurrentIndex(4);  // 12000
  click(sheet.okButton());
  const auto& d = sheet.value();
  // Position 4 sets bits 0 to 4, because a top speed includes the slower ones: 0x0F becomes 0x1F.
  EXPECT_EQ(d.modem_speeds, 0x1Fu);
  // The corrected ring count is what gets returned, although the user never touched the field.
  EXPECT_EQ(d.answer_rings, 8u);
  EXPECT_EQ(d.flags & link::kDeviceOnline, 0u);
  EXPECT_EQ(d.io_address, 0x300u);
  // Independent of the sheet above: two devices that differ only in name are compared, and the
  // lambda makes the renamed one.
  EXPECT_FALSE(brivon::admin::needs_restart(boardDevice(), [] {
    auto only_name = boardDevice();
    only_name.name = "Renamed";
    return only_name;
  }()));
}

// The message comes from the constructor, before the sheet is shown. The sheet can still be looked
// at, but its button stays off.
TEST_F(Sheets, DeviceSheetWithoutCapabilitiesCannotBeSaved) {
  DeviceSettingsSheet sheet(nullptr, link_, boardDevice(), std::nullopt);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text,
            "The capabilities cannot be retrieved for the FAXB device. You will not be able to configure this device "
            "remotely.");
  EXPECT_EQ(messages_.calls()[0].caption, "Device Capabilities Error");
  EXPECT_FALSE(sheet.okButton()->isEnabled());
}

TEST_F(Sheets, NewGatewayStartsOfflineAndNamesInUpperCase) {
  GatewaySettingsSheet sheet(nullptr, brivon::admin::new_gateway());
  sheet.show();
  // The refusal leaves the sheet open, so the rest of the test continues on it.
  click(sheet.okButton());  // no name yet
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "A mail gateway cannot be created without a valid gateway name.");
  EXPECT_TRUE(sheet.isVisible());
  QTest::keyClicks(find<QLineEdit>(sheet, "name"), "mailgw");
  EXPECT_EQ(find<QComboBox>(sheet, "transport")->currentText(), "Microsoft Mail");
  sheet.showPage(1);
  EXPECT_FALSE(find<QCheckBox>(sheet, "online")->isChecked());
  // Checked and disabled at once: being offline blocks the choice but does not clear it.
  EXPECT_TRUE(find<QCheckBox>(sheet, "transmit")->isChecked());
  EXPECT_FALSE(find<QCheckBox>(sheet, "transmit")->isEnabled());
  EXPECT_FALSE(find<controls::FxUpDown>(sheet, "interval")->isEnabled());
  EXPECT_EQ(find<controls::FxUpDown>(sheet, "interval")->value(), 15);
  EXPECT_FALSE(find<QCheckBox>(sheet, "messageOnCover")->isEnabled());
  click(find<QCheckBox>(sheet, "online"));
  EXPECT_TRUE(find<controls::FxUpDown>(sheet, "interval")->isEnabled());
  click(find<QCheckBox>(sheet, "coverPage"));
  EXPECT_TRUE(find<QCheckBox>(sheet, "messageOnCover")->isEnabled());
  click(sheet.okButton());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.value().name, "MAILGW");
  // Only the online and cover page boxes were clicked. Transmit and receive come from the new
  // gateway's starting flags and were kept while disabled.
  EXPECT_EQ(sheet.value().flags,
            link::kGatewayOnline | link::kGatewayTransmit | link::kGatewayReceive | link::kGatewayCoverPage);
}

// The service settings are left unset to stand for a failed read, and have to be still unset at
// the end.
TEST_F(Sheets, ConfigurationLayoutAndWhatWasNeverRead) {
  brivon::admin::SystemConfig config;
  config.time_format = 24;
  // One word holds both the image type and the bit order, which the page shows as two lists.
  config.receive_format = link::kImageTiffG4 | link::kReceiveFormatMsbFirst;
  config.record.assign(220, 0);
  brivon::admin::SystemSettings settings;
  settings.config = config;
  settings.default_rights = link::kRightSchedule;  // the service settings could not be read
  SystemConfigurationSheet sheet(nullptr, link_, settings);
  sheet.show();
  sheet.showPage(1);
  EXPECT_EQ(find<QComboBox>(sheet, "timeFormat")->currentText(), "HH:MM (24)");
  EXPECT_EQ(find<QComboBox>(sheet, "imageType")->currentText(), "TIFF (Group 4)");
  EXPECT_EQ(find<QComboBox>(sheet, "bitOrder")->currentText(), "MSB");
  // This type has no choice of bit order, so both the list and its label are disabled.
  find<QComboBox>(sheet, "imageType")->setCurrentIndex(0);  // Intel DCX
  EXPECT_FALSE(find<QComboBox>(sheet, "bitOrder")->isEnabled());
  EXPECT_FALSE(find<QLabel>(sheet, "bitOrderLabel")->isEnabled());
  sheet.showPage(2);
  // The rights page is the one shared with the user profile, so the boxes have the same names.
  click(find<QCheckBox>(sheet, "right800"));  // Set Cover Page
  sheet.showPage(3);
  find<controls::FxUpDown>(sheet, "retries")->setValue(7);
  click(sheet.okButton());
  const auto v = sheet.value();
  // Stops the test here if the configuration is absent, since the lines below dereference it.
  ASSERT_TRUE(v.config);
  EXPECT_EQ(v.config->time_format, 24u);
  EXPECT_EQ(v.config->receive_format, 0u);  // DCX drops the MSB bit
  EXPECT_EQ(v.config->dial_retries, 7u);
  EXPECT_EQ(v.default_rights, link::kRightSchedule | link::kRightSetCoverPage);
  EXPECT_FALSE(v.service);  // never read, so never written
}

}  // namespace
}  // namespace brivon::client::admin

namespace brivon::client::admin {
namespace {

// Every page of the three big sheets, as a user sees them, into the build tree.
void shootPages(SheetDialog& sheet, const char* stem) {
  // The sheet is shown first so that its pages are laid out at their real size.
  sheet.show();
  for (int i = 0; i < sheet.pages()->pageCount(); ++i) {
    sheet.showPage(i);
    // Lets pending layout and paint events run, so the picture shows the finished page.
    QApplication::processEvents();
    // The page number follows the stem, as in "user-profile-0.png".
    const QString file = QStringLiteral(BRIVON_SHOT_DIR "/%1-%2.png").arg(QString::fromLatin1(stem)).arg(i);
    EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();
  }
}

// Only checks that the pictures can be saved; their content is not compared with anything.
TEST_F(Sheets, Screenshots) {
  auto a = account(link::kRightSchedule | link::kRightCancel | link::kRightChangePassword);
  a.user.router_id = "R12";
  a.routing.print_path = "\\\\PRINTSRV\\LASER1";
  a.routing.forward_number = "+1 555 0100";
  UserProfileSheet profile(nullptr, link_, a);
  shootPages(profile, "user-profile");

  auto caps = boardType();
  // Adds the serial, DID and DTMF flags that boardType leaves out, so the pictures show a type
  // with more abilities.
  caps.flags |= link::kCapSerial | link::kCapDid | link::kCapDtmf;
  DeviceSettingsSheet device(nullptr, link_, boardDevice(), caps);
  shootPages(device, "device-settings");

  // The record is both question and answer: the ordinal is read from it and the route is written
  // into the same bytes.
  peer_.on(Wire::System, link::SYS_ENUM_CSI_ROUTES, [](std::span<u8> r) -> u32 {
    const u32 n = link::get(r, link::EnumCsiRoutesRec::ordinal);
    // Ordinals 0 and 1 each give a route; from 2 on the nonzero result ends the listing.
    if (n >= 2) return 1;
    link::put(r, link::EnumCsiRoutesRec::association, n + 1);
    // The first route belongs to user 5 and the second has user id 0, so the list is pictured with
    // both kinds.
    link::put(r, link::EnumCsiRoutesRec::user_id, n == 0 ? 5 : 0);
    put_text(r, link::EnumCsiRoutesRec::csi.at, link::EnumCsiRoutesRec::csi.width,
             n == 0 ? "+1 555 0100" : "+49 30 1234");
    return 0;
  });
  // Answers with the same name whatever id is asked for, which is enough for a picture.
  peer_.on(Wire::System, link::SYS_GET_USER, [](std::span<u8> r) -> u32 {
    put_text(r, link::UserRec::user.at, link::UserRec::user.width, "smith");
    put_text(r, link::UserRec::full_name.at, link::UserRec::full_name.width, "Ann Smith");
    return 0;
  });
  brivon::admin::SystemSettings settings;
  // Assigning an empty value marks the configuration as read, so its fields can be set and its
  // pages show it.
  settings.config = brivon::admin::SystemConfig{};
  settings.config->header_message = "Brivon fax server";
  settings.service = brivon::admin::ServiceSettings{};
  settings.service->send_interval = 5;
  settings.default_rights = link::kRightSchedule;
  SystemConfigurationSheet config(nullptr, link_, settings);
  shootPages(config, "system-configuration");
}

}  // namespace
}  // namespace brivon::client::admin
