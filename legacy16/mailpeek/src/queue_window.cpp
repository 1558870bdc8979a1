/*
 * Shows the rows of a MailQueue as a flat list and turns each button into a call on it. A button
 * takes the current row number, which is also the index into the queue's rows because the items
 * are all top level and in the same order. After a change that succeeds, the whole list is rebuilt
 * from the rows, so list and queue must not be altered apart from each other. Questions and
 * refusals are put to the user here, before the queue is asked to act.
 */
#include "brivon/mailpeek/queue_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "brivon/link/local_time.h"
#include "brivon/messages/message_service.h"

namespace brivon::mailpeek {

namespace {

// Both kinds of destination line share one icon; a single job takes the default.
QIcon bitmap_icon(int bitmap) {
  QStyle* s = QApplication::style();
  switch (bitmap) {
    case kBitmapCollapsed: return s->standardIcon(QStyle::SP_DirClosedIcon);
    case kBitmapExpanded: return s->standardIcon(QStyle::SP_DirOpenIcon);
    case kBitmapDestination:
    case kBitmapLastDestination: return s->standardIcon(QStyle::SP_ArrowRight);
    default: return s->standardIcon(QStyle::SP_FileIcon);
  }
}

}  // namespace

QueueWindow::QueueWindow(MailQueue& queue, const QString& title, QWidget* parent) : QDialog(parent), queue_(queue) {
  setObjectName("queueWindow");
  setWindowTitle(title);
  auto* buttons = new QHBoxLayout;
  struct Button {
    const char* text;
    const char* name;
    void (QueueWindow::*slot)();
  };
  const Button kButtons[] = {{"&Reschedule", "rescheduleButton", &QueueWindow::reschedule},
                             {"&Cancel", "cancelButton", &QueueWindow::cancelEvent},
                             {"&Delete", "deleteButton", &QueueWindow::deleteEvent},
                             {"E&xpand", "expandButton", &QueueWindow::expand},
                             {"C&ollapse", "collapseButton", &QueueWindow::collapse},
                             {"R&efresh", "refreshButton", &QueueWindow::refresh}};
  for (const Button& b : kButtons) {
    auto* button = new QPushButton(b.text, this);
    button->setObjectName(b.name);
    // Keeps Enter in the list from pressing one of these buttons, which a dialog's push buttons
    // would otherwise allow.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, b.slot);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  new QShortcut(QKeySequence("Alt+L"), this, this, &QDialog::reject);

  list_ = new QTreeWidget(this);
  list_->setObjectName("queueList");
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  QStringList heading = QString(kStrHeading).split('\t');
  // The picture column has no heading of its own. The empty one in front shifts the five texts to
  // columns 1 to 5, matching the fields of line_text.
  heading.prepend(QString());
  list_->setHeaderLabels(heading);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 28);
  list_->setColumnWidth(1, 70);
  list_->setColumnWidth(2, 70);
  list_->setColumnWidth(3, 90);
  list_->setColumnWidth(4, 160);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(list_, 1);
  resize(640, 320);
  // Must come after list_ is built. With nothing selected yet, the first row becomes current.
  refresh();
}

int QueueWindow::current() const {
  const QModelIndex i = list_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Clearing the list loses the selection and scroll position, so callers read them beforehand. A
// select past the end falls back to the last row: after deleting row 4 of 5, row 3 is chosen. A
// top of -1 leaves out the explicit scroll.
void QueueWindow::showRows(int select, int top) {
  list_->clear();
  for (const QueueRow& row : queue_.rows()) {
    QStringList parts = QString::fromStdString(line_text(row)).split('\t');
    parts[0].clear();  // "~N": drawn as the row's picture
    auto* item = new QTreeWidgetItem(list_, parts);
    item->setIcon(0, bitmap_icon(row.bitmap));
  }
  const int n = list_->topLevelItemCount();
  if (n == 0) return;
  if (top >= 0 && top < n) list_->scrollToItem(list_->topLevelItem(top), QAbstractItemView::PositionAtTop);
  list_->setCurrentItem(list_->topLevelItem(select < 0 ? 0 : std::min(select, n - 1)));
}

void QueueWindow::refresh() {
  const int select = current();
  // The item at the viewport's corner is the first visible row, put back at the top after the
  // rebuild.
  const QModelIndex top = list_->indexAt(QPoint(0, 0));
  if (!queue_.list()) return;  // the list stays as it was
  showRows(select, top.isValid() ? top.row() : 0);
}

void QueueWindow::expand() {
  const int row = current();
  // The new lines go in below the envelope, so its own row number stays valid for the selection.
  if (row >= 0 && queue_.expand(size_t(row))) showRows(row, -1);
}

void QueueWindow::collapse() {
  const int row = current();
  if (row >= 0 && queue_.collapse(size_t(row))) showRows(row, -1);
}

void QueueWindow::cancelEvent() {
  const int row = current();
  // Only a destination still pending on the server can be cancelled; anything else asks nothing.
  if (row < 0 || !queue_.cancellable(size_t(row))) return;
  if (link::MessageLiteral(kStrAskCancel, kStrWarning, link::Buttons::YesNoDefaultNo, link::Icon::Question) !=
      link::Answer::Yes)
    return;
  if (queue_.cancel(size_t(row))) showRows(row, -1);
}

void QueueWindow::deleteEvent() {
  const int row = current();
  if (row < 0) return;
  // Tested before the question, so a destination line gets the explanation and no request for
  // confirmation.
  if (!queue_.deletable(size_t(row))) {
    link::MessageLiteral(kStrNoDestinationDelete, kStrWarning, link::Buttons::Ok, link::Icon::Warning);
    return;
  }
  if (link::MessageLiteral(kStrAskDelete, kStrDeleteCaption, link::Buttons::YesNoDefaultNo, link::Icon::Question) !=
      link::Answer::Yes)
    return;
  // The row that followed the deleted ones moves up to this number and becomes current.
  if (queue_.remove(size_t(row))) showRows(row, -1);
}

void QueueWindow::reschedule() {
  const int row = current();
  if (row < 0) return;
  RescheduleDialog dialog(link::local_epoch_now(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const auto time = dialog.chosenTime();
  // Tests whether a time is present, not whether it is nonzero: 0 stands for "Immediate" and is
  // sent. The full refresh fetches the new times, which the queue does not write into its rows.
  if (time && queue_.reschedule(size_t(row), *time)) refresh();
}

}  // namespace brivon::mailpeek
