/*
 * Joins a PropModel, which decides when pages change, to the real page widgets. Clicks and
 * selectPage() both go to the model, which calls back through the hooks set in the constructor to
 * create, hide and show widgets and to emit the command signal. The factories and page widgets sit
 * in two vectors that share the model's page index, and a page's widget pointer stays null until
 * its first showing.
 */
#include "brivon/controls/fx_prop.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace brivon::controls {

FxProp::FxProp(QWidget* parent, int id, u32 style) : QWidget(parent), id_(id), model_(style), tabFont_(font()) {
  setObjectName(QString::fromLatin1("fxprop"));
  // The hooks capture this, which is sound because the model is a member and lives no longer than
  // the widget.
  model_.set_hooks({
      .notify = [this](int code) { emit command(id_, code); },
      .hide_page = [this](int i) { pages_[size_t(i)]->hide(); },
      .create_page =
          [this](int i) {
            // An empty factory gives a blank page.
            QWidget* page = factories_[size_t(i)] ? factories_[size_t(i)](this) : new QWidget(this);
            // A factory may ignore the parent it was handed. The page must be a child of this
            // widget, since its geometry is set in this widget's coordinates.
            if (page->parentWidget() != this) page->setParent(this);
            // Stored before the hook returns, because show_page, called next by the model, takes
            // the widget from here.
            pages_[size_t(i)] = page;
            placePage(page);
            // sizeHint() counts only created pages, so a new one may enlarge it and the layout has
            // to ask again.
            updateGeometry();
          },
      .show_page =
          [this](int i) {
            pages_[size_t(i)]->show();
            update();
          },
  });
}

int FxProp::addPage(const QString& title, PageFactory factory) {
  const int index = model_.add_page(title.toStdString(), QFontMetrics(tabFont_).horizontalAdvance(title));
  // The model is asked first: when it refuses a page, neither vector may grow, or the indexes
  // would no longer match.
  if (index < 0) return -1;
  factories_.push_back(std::move(factory));
  pages_.push_back(nullptr);
  update();
  return index;
}

void FxProp::selectPage(int index) { model_.select(index); }

void FxProp::setTabWidth(int width) {
  model_.set_fixed_tab_width(width);
  update();
}

void FxProp::setTabFont(const QFont& font) {
  tabFont_ = font;
  // Caption widths were measured with the old font; measure again.
  const QFontMetrics metrics(tabFont_);
  for (int i = 0; i < model_.page_count(); ++i)
    model_.set_caption_width(i, metrics.horizontalAdvance(QString::fromStdString(model_.caption(i))));
  update();
  updateGeometry();
}

QWidget* FxProp::page(int index) const {
  return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

int FxProp::tabRowHeight() const {
  // A title bar height of 20 gives a tab row of 25.
  return prop_tab_row_height(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
}

QRect FxProp::tabRect(int index) const {
  return QRect(model_.tab_x(index), 0, model_.tab_width(index), tabRowHeight());
}

void FxProp::placePage(QWidget* page) const {
  // A widget shorter than its tab row gives the page height 0 instead of a negative one.
  page->setGeometry(0, tabRowHeight(), width(), std::max(0, height() - tabRowHeight()));
}

QSize FxProp::sizeHint() const {
  QSize s(0, 0);
  for (QWidget* p : pages_)
    if (p) s = s.expandedTo(p->sizeHint());
  // The right edge of the last tab, so that the whole row fits even when the pages are narrower.
  const int tabs = model_.page_count() ? model_.tab_x(model_.page_count() - 1) + model_.tab_width(model_.page_count() - 1) : 0;
  return {std::max(s.width(), tabs + 2), s.height() + tabRowHeight()};
}

void FxProp::resizeEvent(QResizeEvent*) {
  // Hidden pages are placed too, because showing a page again does not set its geometry.
  for (QWidget* p : pages_)
    if (p) placePage(p);
}

void FxProp::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Only the tab row selects; a left press to the right of the last tab also changes nothing.
  if (e->button() != Qt::LeftButton || at.y() >= tabRowHeight()) return;
  const int tab = model_.tab_at(at.x());
  if (tab >= 0) selectPage(tab);
}

void FxProp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(tabFont_);
  const QPalette pal = palette();
  const int row = tabRowHeight();
  // The page frame under the tabs.
  p.setPen(pal.color(QPalette::Light));
  // Drawn before the tabs so that the selected one can paint over its part of the line.
  p.drawLine(0, row - 1, width() - 1, row - 1);
  for (int i = 0; i < model_.page_count(); ++i) {
    const bool selected = i == model_.selected();
    // Unselected tabs start 2 pixels lower and end one pixel higher: in a row of 25 they span y =
    // 2 to 23, leaving the frame line at 24 visible, while the selected tab spans 0 to 24 and
    // covers it.
    QRect r = tabRect(i).adjusted(0, selected ? 0 : 2, -1, selected ? 0 : -1);
    p.fillRect(r.adjusted(1, 1, 0, 0), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.topLeft() + QPoint(0, 2));
    p.drawLine(r.topLeft() + QPoint(2, 0), r.topRight() - QPoint(2, 0));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topRight() + QPoint(0, 2), r.bottomRight() - QPoint(0, selected ? 0 : 1));
    if (selected) {
      // The selected tab opens into its page.
      p.setPen(pal.color(QPalette::Button));
      p.drawLine(r.bottomLeft() + QPoint(1, 0), r.bottomRight() - QPoint(1, 0));
    }
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(model_.caption(i)));
  }
}

}  // namespace brivon::controls
