/*
 * Shows message requests as modal Qt boxes and turns the button pressed back into an Answer. Both
 * the box setup and the lookup after exec() take their buttons from the same table, so what is on
 * the box and what is searched for stay in step. Constructing the service installs it as the
 * current one and destroying it puts the earlier one back, so services must be nested: the last
 * one created goes first.
 */
#include "brivon/logon/qt_message_service.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace brivon::logon {

namespace {

using link::Answer;
using link::Buttons;
using link::Icon;

std::vector<std::pair<QMessageBox::StandardButton, Answer>> buttonsFor(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return {{QMessageBox::Ok, Answer::Ok}};
    case Buttons::OkCancel: return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Buttons::YesNoCancel:
      return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::RetryCancel: return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    // The first pair is the default button.
    case Buttons::YesNoDefaultNo: return {{QMessageBox::No, Answer::No}, {QMessageBox::Yes, Answer::Yes}};
  }
  // Reached only by a value outside the enum. The list must not be empty, because setUpMessageBox
  // and show both call front() on it.
  return {{QMessageBox::Ok, Answer::Ok}};
}

QMessageBox::Icon iconFor(Icon icon) {
  switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// The initializer reads the current service before the body replaces it; the other way round,
// previous_ would point to this object.
QtMessageService::QtMessageService(QWidget* owner) : owner_(owner), previous_(link::message_service()) {
  link::set_message_service(this);
}

QtMessageService::~QtMessageService() { link::set_message_service(previous_); }

void setUpMessageBox(QMessageBox& box, const link::MessageRequest& request) {
  // Texts are shown as they are; a name or path formatted into one is never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setIcon(iconFor(request.icon));
  const auto buttons = buttonsFor(request.buttons);
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.first;
  box.setStandardButtons(set);
  box.setDefaultButton(buttons.front().first);
}

link::Answer QtMessageService::show(const link::MessageRequest& request) {
  QMessageBox box(owner_.data());
  setUpMessageBox(box, request);
  box.exec();
  const auto buttons = buttonsFor(request.buttons);
  const QAbstractButton* clicked = box.clickedButton();
  for (const auto& b : buttons) {
    if (clicked != nullptr && clicked == box.button(b.first)) return b.second;
  }
  // Closed without a button (Escape on a box without Cancel): the box's escape answer.
  for (const auto& b : buttons) {
    // YesNo passes over Yes and gives No. A lone Ok matches nothing here and falls through to the
    // first pair, so it gives Ok.
    if (b.second == Answer::Cancel || b.second == Answer::No) return b.second;
  }
  return buttons.front().second;
}

}  // namespace brivon::logon
