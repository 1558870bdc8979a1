/*
 * Draws the list icons and runs two modal pickers, one for user accounts and one for gateways.
 * Each picker fills its list when constructed, with the record's id as the key of each entry. take
 * turns the picked row back into that id and reads the full record over the link into chosen_,
 * which the choose functions return after an accepted dialog.
 */
#include "pickers.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include "admin_texts.h"

namespace brivon::client::admin {

namespace {

// A small drawn icon: a filled shape in the state's colour.
QIcon drawnIcon(QColor fill, bool round) {
  QPixmap pixmap(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  // The shapes below start at half pixels so that the outline, one pixel wide, covers whole
  // pixels: centred on 2.5 it spans 2 to 3.
  p.setBrush(fill);
  if (round)
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  else
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 2, 2);
  return QIcon(pixmap);
}

}  // namespace

QIcon userIcon() {
  // A head over shoulders.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(70, 110, 190));
  // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half circle. Only the upper half
  // of the ellipse is drawn, from y 9.5 to 14.5, which fits the 16 pixels.
  p.drawChord(QRectF(2.5, 9.5, 11, 10), 0, 180 * 16);
  p.setBrush(QColor(240, 200, 160));
  p.drawEllipse(QRectF(5, 2, 6, 6));
  return QIcon(pixmap);
}
QIcon deviceIcon(bool online) { return drawnIcon(online ? QColor(0, 160, 0) : QColor(160, 160, 160), false); }
QIcon gatewayIcon(bool online) { return drawnIcon(online ? QColor(0, 160, 0) : QColor(160, 160, 160), true); }

void fillAccounts(QTreeWidget* list, const std::vector<brivon::admin::Account>& accounts) {
  // Clearing first lets the same list be filled again without doubled entries.
  list->clear();
  for (const auto& a : accounts)
    list->addTopLevelItem(makeEntry(userIcon(), {qs(a.user_name), qs(a.full_name)}, a.user_id));
}

QTreeWidgetItem* gatewayEntry(const brivon::admin::GatewayEntry& g) {
  return makeEntry(gatewayIcon(g.online()),
                   {qs(g.name), g.display_name.empty() ? QString::fromUtf8(text::kNone) : qs(g.display_name)}, g.id);
}

AccountPicker::AccountPicker(QWidget* parent, link::Link& link)
    : PickerDialog(parent, "User Accounts", "&Fax User Accounts", 2), link_(link) {
  setObjectName(QStringLiteral("accountPicker"));
  // A listing that broke off shows what was read before; nothing can be picked from a list never read.
  if (auto accounts = brivon::admin::list_accounts(link_)) fillAccounts(list(), *accounts);
}

bool AccountPicker::take(int row) {
  auto user = brivon::admin::read_user(link_, u32(entryKey(list()->topLevelItem(row))));
  if (!user) return false;
  // chosen_ is set only after a successful read.
  chosen_ = std::move(*user);
  return true;
}

GatewayChooser::GatewayChooser(QWidget* parent, link::Link& link)
    : PickerDialog(parent, "Gateways", "&Installed Gateways", 2), link_(link) {
  setObjectName(QStringLiteral("gatewayChooser"));
  if (auto gateways = brivon::admin::list_gateways(link_))
    for (const auto& g : *gateways) list()->addTopLevelItem(gatewayEntry(g));
}

bool GatewayChooser::take(int row) {
  auto g = brivon::admin::read_gateway(link_, u32(entryKey(list()->topLevelItem(row))));
  if (!g) return false;
  chosen_ = std::move(*g);
  return true;
}

std::optional<brivon::admin::UserProfile> chooseAccount(QWidget* owner, link::Link& link) {
  AccountPicker picker(owner, link);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  // chosen() refers to a member of the local picker; returning by value copies the record before
  // the picker is destroyed.
  return picker.chosen();
}

std::optional<brivon::admin::Gateway> chooseGateway(QWidget* owner, link::Link& link) {
  GatewayChooser chooser(owner, link);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.chosen();
}

}  // namespace brivon::client::admin
