/*
 * Builds the five-page editor for one account and moves values between its widgets and a held copy
 * of the account's records. fillPage copies that copy into a page's widgets, readPage copies the
 * widgets back, and the caller collects the result through value(). Widgets are found by object
 * name, so a name given when a page is built must be the one used to fill and read it. The Profile
 * and Access pages edit the same rights word, each changing just the bits of its own boxes. The
 * gateway goes another way: picking one changes the record at once, and readPage leaves it alone.
 */
#include "user_profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin_texts.h"
#include "brivon/base/text.h"
#include "brivon/client/admin_views.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/admin.h"
#include "brivon/records/link.h"
#include "pickers.h"

namespace brivon::client::admin {

namespace {

// The object name of a right's box is "right" and the bit in hex without padding: 0x100 gives
// "right100". fillRights and readRights find the boxes through it, so no list of widgets has to be
// kept.
QString rightName(u32 bit) { return QStringLiteral("right%1").arg(bit, 0, 16); }

// Eleven boxes in a group; the administrator box disables the others while checked.
QGroupBox* rightsGroup(QWidget* page, const char* title) {
  auto* group = new QGroupBox(QString::fromUtf8(title), page);
  auto* grid = new QGridLayout(group);
  const auto& boxes = brivon::admin::kAccessRights;
  std::vector<QCheckBox*> made;
  for (size_t i = 0; i < std::size(boxes); ++i) {
    auto* box = new QCheckBox(qs(right_text(boxes[i])), group);
    box->setObjectName(rightName(boxes[i]));
    // The first box has row 0 to itself, the others fill two columns from row 1. Box 1 goes to row
    // 1, column 0; box 2 to row 1, column 1; box 10 to row 5, column 1.
    grid->addWidget(box, int(i < 1 ? 0 : (i + 1) / 2), int(i < 1 ? 0 : (i + 1) % 2));
    made.push_back(box);
  }
  // The lambda holds its own copy of the pointers because the local vector is gone when the box is
  // toggled. It relies on the administrator right being the first entry of kAccessRights.
  QObject::connect(made[0], &QCheckBox::toggled, group, [made](bool admin) {
    for (size_t i = 1; i < made.size(); ++i) made[i]->setEnabled(!admin);
  });
  return group;
}

}  // namespace

// A right held next to the administrator right is shown checked but disabled, so the user still
// sees what remains once the administrator box is cleared.
void fillRights(QWidget* page, u32 rights) {
  const bool admin = rights & link::kRightAdministrator;
  for (u32 bit : brivon::admin::kAccessRights) {
    auto* box = page->findChild<QCheckBox*>(rightName(bit));
    box->setChecked(rights & bit);
    // Set from the rights word itself, since toggled is emitted only when a box changes state and
    // filling may leave the administrator box as it was.
    if (bit != link::kRightAdministrator) box->setEnabled(!admin);
  }
}

// Starts from the word passed in and sets or clears one bit per box. Disabled boxes are read like
// the others: with administrator and 0x100 stored, clearing just the administrator box returns
// 0x100.
u32 readRights(QWidget* page, u32 rights) {
  for (u32 bit : brivon::admin::kAccessRights)
    setFlag(rights, bit, page->findChild<QCheckBox*>(rightName(bit))->isChecked());
  return rights;
}

QWidget* buildRightsPage(QWidget* page, const char* title) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(rightsGroup(page, title));
  // Takes the spare height, so the group stays at the top of the page.
  layout->addStretch(1);
  return page;
}

// The pages must be added in the order of the Page enum, because fillPage and readPage are given a
// page's position and switch on it. The link is kept by reference for the gateway chooser and has
// to outlive the sheet.
UserProfileSheet::UserProfileSheet(QWidget* parent, link::Link& link, brivon::admin::AccountRecords start)
    : SheetDialog(parent, "User Profile", QSize(470, 300)), link_(link), v_(std::move(start)) {
  setObjectName(QStringLiteral("userProfile"));
  // The builder captures nothing and makes empty widgets; the values come from fillPage.
  addPage("Profile", [](QWidget* page) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&User Name:"), lineEdit(page, "userName", 15));
    form->addRow(QStringLiteral("&Full Name:"), lineEdit(page, "fullName", 47));
    form->addRow(QStringLiteral("&Password:"), lineEdit(page, "password", 15, true));
    form->addRow(QStringLiteral("Re-type Password:"), lineEdit(page, "retype", 15, true));
    form->addRow(QStringLiteral("Router Id:"), lineEdit(page, "routerId", 15));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(checkBox(page, "routingEnabled", "Fax Routing Enabled"));
    layout->addWidget(checkBox(page, "changePassword", "User Can Change Password"));
    layout->addWidget(checkBox(page, "logonDisabled", "Account Logon Disabled"));
    layout->addStretch(1);
    return page;
  });
  addPage("Access", [](QWidget* page) { return buildRightsPage(page, "Current &Access Rights"); });
  addPage("Printing", [](QWidget* page) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Print Path:"), lineEdit(page, "printPath", 79));
    form->addRow(QStringLiteral("Print Driver:"), comboBox(page, "printDriver", texts(link::kPrintDrivers)));
    form->addRow(QStringLiteral("Quality:"), comboBox(page, "printQuality", texts(link::kPrintQualities)));
    form->addRow(QStringLiteral("Print Form:"), comboBox(page, "printForm", texts(link::kPrintForms)));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(checkBox(page, "print", "&Print Fax to Network Printer"));
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
  });
  // This builder captures the sheet, because its browse button needs the link and changes the
  // record.
  addPage("Mail", [this](QWidget* page) {
    auto* gateway = new QLineEdit(page);
    gateway->setObjectName(QStringLiteral("gateway"));
    // The record holds a gateway id, which could not be derived from typed text, so the field can
    // only be changed through the button.
    gateway->setReadOnly(true);
    auto* browse = pushButton(page, "browseGateway", "...");
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, [this] {
      // Without a choice both the id and the shown text stay as they were.
      if (auto g = chooseGateway(this, link_)) {
        // Stored here and not in readPage, since the field shows only a label. The id and
        // gatewayText_ have to change together, or a later fill would show the wrong gateway.
        v_.routing.gateway_id = i32(g->id);
        gatewayText_ = brivon::admin::name_with_detail(g->name, g->display_name);
        on<QLineEdit>(pages(), Mail, "gateway")->setText(qs(gatewayText_));
      }
    });
    auto* gatewayRow = new QHBoxLayout;
    gatewayRow->addWidget(gateway, 1);
    gatewayRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mail Address:"), lineEdit(page, "mailAddress", 79));
    form->addRow(QStringLiteral("Gateway:"), gatewayRow);
    auto* attach = new QGridLayout;
    attach->addWidget(checkBox(page, "attachImage", "Fax Image"), 0, 0);
    attach->addWidget(comboBox(page, "imageFormat", texts(link::kAttachmentFormatNames)), 0, 1);
    auto* text = checkBox(page, "attachText", "Scanned Text");
    auto* textFormat = comboBox(page, "textFormat", texts(link::kScannedTextFormats));
    // Shown as stored and written back unchanged.
    text->setEnabled(false);
    textFormat->setEnabled(false);
    attach->addWidget(text, 1, 0);
    attach->addWidget(textFormat, 1, 1);
    attach->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(checkBox(page, "mail", "Send Mail Message"));
    layout->addLayout(form);
    layout->addLayout(attach);
    layout->addStretch(1);
    return page;
  });
  addPage("Forwarding", [](QWidget* page) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fax Number:"), lineEdit(page, "faxNumber", 63));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(checkBox(page, "forward", "Forward to Remote Fax Location"));
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
  });

  // The gateway's name is read once, when the sheet opens; a gateway that is gone counts as none.
  gatewayText_ = brivon::admin::gateway_label(link_, &v_.routing.gateway_id);
}

// Needs the page's widgets to exist already, as each lookup is used without a check.
void UserProfileSheet::fillPage(int page) {
  controls::FxProp* p = pages();
  switch (page) {
    case Profile:
      on<QLineEdit>(p, page, "userName")->setText(qs(v_.user.user_name));
      on<QLineEdit>(p, page, "fullName")->setText(qs(v_.user.full_name));
      // These two hold what was typed, put there by readPage, so filling the page again brings
      // back the user's own entry.
      on<QLineEdit>(p, page, "password")->setText(qs(v_.user.password));
      on<QLineEdit>(p, page, "retype")->setText(qs(retyped_));
      on<QLineEdit>(p, page, "routerId")->setText(qs(v_.user.router_id));
      // These three boxes are bits of the same rights word that the Access page edits.
      on<QCheckBox>(p, page, "routingEnabled")->setChecked(v_.user.rights & link::kRightRoutingEnabled);
      on<QCheckBox>(p, page, "changePassword")->setChecked(v_.user.rights & link::kRightChangePassword);
      on<QCheckBox>(p, page, "logonDisabled")->setChecked(v_.user.rights & link::kRightLogonDisabled);
      break;
    case Access: fillRights(p->page(page), v_.user.rights); break;
    case Printing:
      on<QCheckBox>(p, page, "print")->setChecked(v_.routing.flags & link::kRoutingPrint);
      on<QLineEdit>(p, page, "printPath")->setText(qs(v_.routing.print_path));
      // The three print choices are stored as list positions, which takeIndex writes back
      // directly.
      selectIndex(on<QComboBox>(p, page, "printDriver"),
                  brivon::admin::choice_index(v_.routing.print_driver, std::size(link::kPrintDrivers)));
      selectIndex(on<QComboBox>(p, page, "printQuality"),
                  brivon::admin::choice_index(v_.routing.print_quality, std::size(link::kPrintQualities)));
      selectIndex(on<QComboBox>(p, page, "printForm"),
                  brivon::admin::choice_index(v_.routing.print_form, std::size(link::kPrintForms)));
      break;
    case Mail:
      on<QCheckBox>(p, page, "mail")->setChecked(v_.routing.flags & link::kRoutingMail);
      on<QLineEdit>(p, page, "mailAddress")->setText(qs(v_.routing.mail_address));
      on<QLineEdit>(p, page, "gateway")->setText(qs(gatewayText_));
      on<QCheckBox>(p, page, "attachImage")->setChecked(v_.routing.flags & link::kRoutingAttachImage);
      // The image format is not stored as a list position, so it is translated here and back again
      // in readPage. A stored value that has no entry leaves the list without a selection.
      selectIndex(on<QComboBox>(p, page, "imageFormat"),
                  brivon::admin::attachment_format_choice(v_.routing.image_format));
      on<QCheckBox>(p, page, "attachText")->setChecked(v_.routing.flags & link::kRoutingAttachText);
      selectIndex(on<QComboBox>(p, page, "textFormat"),
                  brivon::admin::choice_index(v_.routing.text_format, std::size(link::kScannedTextFormats)));
      break;
    case Forwarding:
      on<QCheckBox>(p, page, "forward")->setChecked(v_.routing.flags & link::kRoutingForward);
      on<QLineEdit>(p, page, "faxNumber")->setText(qs(v_.routing.forward_number));
      break;
  }
}

namespace {
// A list showing no entry keeps the stored value.
void takeIndex(QComboBox* box, u32& stored) {
  // currentIndex() is -1 without a selection, and converting that to u32 would store 4294967295.
  // Position 0 is a real choice and is taken.
  if (box->currentIndex() >= 0) stored = u32(box->currentIndex());
}
}  // namespace

// Flags are changed one bit at a time, so bits that have no box on the page keep their values.
void UserProfileSheet::readPage(int page) {
  controls::FxProp* p = pages();
  // A page that does not exist has no widgets to read; its part of the record stays as it was
  // given.
  if (!p->page(page)) return;
  switch (page) {
    case Profile:
      v_.user.user_name = ss(on<QLineEdit>(p, page, "userName")->text());
      v_.user.full_name = ss(on<QLineEdit>(p, page, "fullName")->text());
      v_.user.password = ss(on<QLineEdit>(p, page, "password")->text());
      retyped_ = ss(on<QLineEdit>(p, page, "retype")->text());
      v_.user.router_id = ss(on<QLineEdit>(p, page, "routerId")->text());
      // The router id is held in both the user record and the routing profile; copying it here
      // keeps the two equal.
      v_.routing.router_id = v_.user.router_id;
      setFlag(v_.user.rights, link::kRightRoutingEnabled, on<QCheckBox>(p, page, "routingEnabled")->isChecked());
      setFlag(v_.user.rights, link::kRightChangePassword, on<QCheckBox>(p, page, "changePassword")->isChecked());
      setFlag(v_.user.rights, link::kRightLogonDisabled, on<QCheckBox>(p, page, "logonDisabled")->isChecked());
      break;
    case Access: v_.user.rights = readRights(p->page(page), v_.user.rights); break;
    case Printing:
      setFlag(v_.routing.flags, link::kRoutingPrint, on<QCheckBox>(p, page, "print")->isChecked());
      v_.routing.print_path = ss(on<QLineEdit>(p, page, "printPath")->text());
      takeIndex(on<QComboBox>(p, page, "printDriver"), v_.routing.print_driver);
      takeIndex(on<QComboBox>(p, page, "printQuality"), v_.routing.print_quality);
      takeIndex(on<QComboBox>(p, page, "printForm"), v_.routing.print_form);
      break;
    // The gateway and the scanned text settings are left out on purpose: the first is stored when
    // picked, the second are disabled and must come back as they were.
    case Mail: {
      setFlag(v_.routing.flags, link::kRoutingMail, on<QCheckBox>(p, page, "mail")->isChecked());
      v_.routing.mail_address = ss(on<QLineEdit>(p, page, "mailAddress")->text());
      setFlag(v_.routing.flags, link::kRoutingAttachImage, on<QCheckBox>(p, page, "attachImage")->isChecked());
      const int image = on<QComboBox>(p, page, "imageFormat")->currentIndex();
      // With no entry selected the odd stored value survives, so opening and accepting the sheet
      // does not change it.
      if (image >= 0) v_.routing.image_format = brivon::admin::attachment_format_stored(size_t(image));
      break;
    }
    case Forwarding:
      setFlag(v_.routing.flags, link::kRoutingForward, on<QCheckBox>(p, page, "forward")->isChecked());
      v_.routing.forward_number = ss(on<QLineEdit>(p, page, "faxNumber")->text());
      break;
  }
}

// Looks at the record and retyped_, not at the fields, so readPage has to have run for the Profile
// page before. A missing user name is not reported here, only in mayClose.
void UserProfileSheet::pageLeft(int page) {
  // Leaving the page checks the passwords but lets the user go on.
  if (page == Profile &&
      brivon::admin::check_profile(v_.user, retyped_) == brivon::admin::ProfileProblem::PasswordMismatch)
    link::Message(link::kStrPasswordMismatch, link::kStrError, link::Buttons::Ok, link::Icon::Error);
}

// Returning false keeps the sheet open.
bool UserProfileSheet::mayClose() {
  // Takes the latest entries first, so the check sees what is in the fields now. If the page does
  // not exist this does nothing and the starting record is checked.
  readPage(Profile);
  using brivon::admin::ProfileProblem;
  // One problem is returned at a time, so a refused attempt shows a single message.
  const auto problem = brivon::admin::check_profile(v_.user, retyped_);
  if (problem == ProfileProblem::NoUserName) {
    link::MessageLiteral(text::kNoLogonName, text::kWarning, link::Buttons::Ok, link::Icon::Warning);
    return false;
  }
  if (problem == ProfileProblem::PasswordMismatch) {
    link::Message(link::kStrPasswordMismatch, link::kStrError, link::Buttons::Ok, link::Icon::Error);
    return false;
  }
  return true;
}

}  // namespace brivon::client::admin
