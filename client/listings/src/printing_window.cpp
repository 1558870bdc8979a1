/*
 * Shows a running job's title, destination and page count, with a button to stop it. The button
 * only passes the wish to cancel to the callback, and the owner of the job updates the count
 * through setPagesDone.
 */
#include "printing_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/listings/page_layout.h"

namespace brivon::listings {

PrintingWindow::PrintingWindow(const QString& title, const QString& printer, const QString& port,
                               std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Printing"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Now printing"), this));
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  // Keeps a title with characters such as < or & from being taken as rich text.
  titleLabel->setTextFormat(Qt::PlainText);
  layout->addWidget(titleLabel);
  auto* where = new QLabel(QStringLiteral("on the %1 on %2").arg(printer, port), this);
  where->setObjectName(QStringLiteral("printer"));
  where->setTextFormat(Qt::PlainText);
  layout->addWidget(where);
  pages_ = new QLabel(QString::fromStdString(pages_printed_text(0)), this);
  pages_->setObjectName(QStringLiteral("pages"));
  layout->addWidget(pages_);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  // The window is hidden, not destroyed, so setPagesDone can still be called on it until its owner
  // drops it.
  connect(cancel, &QPushButton::clicked, this, [this, onCancel = std::move(onCancel)] {
    onCancel();
    hide();
  });
}

void PrintingWindow::setPagesDone(int pages) { pages_->setText(QString::fromStdString(pages_printed_text(pages))); }

QString PrintingWindow::pagesText() const { return pages_->text(); }

}  // namespace brivon::listings
