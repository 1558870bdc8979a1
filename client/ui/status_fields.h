// The status bar's three fields: the message field (help texts, "Working..." and the progress
// box), the user field ("~%d\t%s" drawn with its bitmap) and the clock.
#pragma once

#include <optional>

#include <QFrame>
#include <QString>

namespace brivon::client::ui {

// Filled width of the progress box for item index (from 0) of count.
inline int progressFill(int index, int count) { return count > 0 ? (index + 1) * 147 / count - 1 : 0; }
inline constexpr int kProgressBoxWidth = 153;

class MessageField : public QFrame {
  Q_OBJECT
 public:
  explicit MessageField(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  // The framed box after the text; fill as progressFill().
  void showProgress(const QString& text);
  void stepProgress(int index, int count);
  void endProgress();
  bool progressShown() const { return progress_.has_value(); }
  int progressFilled() const { return progress_.value_or(0); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  std::optional<int> progress_;
};

// A sunken field that draws a row text (bitmap and parts).
class RowTextField : public QFrame {
  Q_OBJECT
 public:
  RowTextField(int width, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

}  // namespace brivon::client::ui
