/*
 * Lays out the dialog and runs its animation. The timer calls tick, which only advances the state
 * and asks for a repaint; paintEvent then picks the bitmaps from that state. The logo and its
 * decorations are no widgets, so the layout has to leave them room.
 */
#include "about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "bitmaps.h"
#include "brivon/client/texts.h"

namespace brivon::client::ui {

namespace {
QString text(int id) { return QString::fromStdString(std::string(client_strings().text(id))); }
constexpr int kLogoWidth = 204;
constexpr int kLogoHeight = 42;
}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("about"));
  setWindowTitle(text(kStrAboutTitle));
  auto* product = new QLabel(text(kStrAboutProduct), this);
  product->setObjectName(QStringLiteral("product"));
  auto* version = new QLabel(text(kStrAboutVersion), this);
  version->setObjectName(QStringLiteral("version"));
  for (QLabel* l : {product, version}) l->setAlignment(Qt::AlignCenter);
  QFont bold = product->font();
  bold.setBold(true);
  product->setFont(bold);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  // 42 + 24 = 66 pixels below the 12 pixel margin reach to 78, while the logo ends at 16 + 42 =
  // 58, which leaves space for the lower sparkle.
  layout->addSpacing(kLogoHeight + 24);  // the logo is painted in this space
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addSpacing(8);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // At the minimum width of 300 the centred logo has 48 pixels on either side, for the icon and
  // the upper sparkle.
  setMinimumWidth(kLogoWidth + 96);

  timer_.setInterval(125);
  connect(&timer_, &QTimer::timeout, this, &AboutDialog::tick);
  timer_.start();
}

void AboutDialog::tick() {
  ++ticks_;
  sparkle_ = !sparkle_;
  // The icon changes every 250 ms, so its eight pictures take 16 ticks, or two seconds.
  if (ticks_ % 2 == 0) frame_ = (frame_ + 1) % 8;
  update();
}

QRect AboutDialog::logoRect() const { return QRect((width() - kLogoWidth) / 2, 16, kLogoWidth, kLogoHeight); }

void AboutDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect logo = logoRect();
  p.drawPixmap(logo, bitmap(6));
  const QPixmap icon = bitmap(iconBitmap());
  p.drawPixmap(logo.left() - icon.width() - 8, logo.top() + (logo.height() - icon.height()) / 2, icon);
  const QPixmap spark = bitmap(sparkleBitmap());
  p.drawPixmap(logo.right() + 4, logo.top() + 2, spark);
  // Takes the opposite choice to sparkleBitmap, so the two sparkles always show different
  // pictures.
  p.drawPixmap(logo.left() + 40, logo.bottom() + 3, bitmap(sparkle_ ? 7 : 8));
}

}  // namespace brivon::client::ui
