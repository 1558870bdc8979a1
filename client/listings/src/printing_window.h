// The "Printing" window: what is being printed, where, how many pages are done, and Cancel.
#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

namespace brivon::listings {

// Object names: "title", "printer", "pages", "cancel".
class PrintingWindow : public QDialog {
  Q_OBJECT
 public:
  PrintingWindow(const QString& title, const QString& printer, const QString& port,
                 std::function<void()> onCancel, QWidget* parent);
  void setPagesDone(int pages);
  QString pagesText() const;

 private:
  QLabel* pages_ = nullptr;
};

}  // namespace brivon::listings
