// The page tabs ("fxprop"): a row of up to eight tabs hosting dialog pages. A page's widgets are
// made by its factory on the page's first showing, placed below the tab row. On every change of page
// the owner gets command(id, 3) for the page being left (when one was showing) and command(id, 4)
// for the page entered.
#pragma once

#include <functional>
#include <vector>

#include <QFont>
#include <QWidget>

#include "brivon/controls/prop_model.h"

namespace brivon::controls {

class FxProp : public QWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(QWidget* parent)>;

  explicit FxProp(QWidget* parent = nullptr, int id = 0, u32 style = 0);

  int controlId() const { return id_; }
  const PropModel& model() const { return model_; }

  // 1025: a tab captioned title; the page is not created yet. -1 for a ninth page.
  int addPage(const QString& title, PageFactory factory);
  void selectPage(int index);  // 1027
  int currentPage() const { return model_.selected(); }  // 1028
  void setTabWidth(int width);  // 1029 (0 = by caption)
  int tabWidth() const { return model_.fixed_tab_width(); }  // 1030
  void setTabFont(const QFont& font);  // 1032
  QFont tabFont() const { return tabFont_; }

  int pageCount() const { return model_.page_count(); }
  QWidget* page(int index) const;  // null until first shown
  int tabRowHeight() const;
  QRect tabRect(int index) const;

  QSize sizeHint() const override;

 signals:
  void command(int id, int code);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void placePage(QWidget* page) const;

  int id_;
  PropModel model_;
  QFont tabFont_;
  std::vector<PageFactory> factories_;
  std::vector<QWidget*> pages_;
};

}  // namespace brivon::controls
