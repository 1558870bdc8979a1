/*
 * Shows the sender, subject and message of a cover page in one form and hands the edited values
 * back as strings. The constructor fills the widgets from its arguments; after an accepted exec()
 * the caller reads the getters, which take the text straight from the widgets. Nothing is written
 * back by the dialog itself, so a cancelled one leaves the caller's values as they were.
 */
#include "cover_page_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "brivon/controls/fx_button.h"
#include "dialog_buttons.h"

namespace brivon::scheduling {

CoverPageDialog::CoverPageDialog(QWidget* parent, const std::string& sender, const std::string& subject,
                                 const std::string& message)
    : QDialog(parent) {
  setObjectName(QStringLiteral("coverPage"));
  setWindowTitle(QStringLiteral("Cover Page"));
  from_ = new QLineEdit(QString::fromStdString(sender), this);
  from_->setObjectName(QStringLiteral("from"));
  // The limit comes after the text, and QLineEdit cuts text that is already there, so a sender
  // longer than 39 characters opens shortened.
  from_->setMaxLength(kMaxCoverField);
  subject_ = new QLineEdit(QString::fromStdString(subject), this);
  subject_->setObjectName(QStringLiteral("subject"));
  subject_->setMaxLength(kMaxCoverField);
  message_ = new QPlainTextEdit(QString::fromStdString(message), this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setMinimumSize(420, 160);
  // The field holds at most 8192 characters; typing or pasting past that is cut off.
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText() below emits textChanged again, so this slot runs nested; the size test ends
    // that second run. If a paste makes 8200 characters, the first run cuts them to 8192 and the
    // nested one returns at once.
    const QString text = message_->toPlainText();
    if (text.size() <= kMaxCoverMessage) return;
    message_->setPlainText(text.left(kMaxCoverMessage));
    // setPlainText() puts the cursor at the start; without this, typing would go on in front of
    // the text.
    message_->moveCursor(QTextCursor::End);
  });
  auto* clear = new controls::FxButton(this, 1601);
  clear->setObjectName(QStringLiteral("clearMessage"));
  clear->setToolTip(QStringLiteral("Clear the message"));
  clear->setPicture(0, 0, style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(clear, &controls::FxButton::command, message_, &QPlainTextEdit::clear);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&From:"), from_);
  form->addRow(QStringLiteral("&Subject:"), subject_);
  auto* messageRow = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Message"), this);
  // QFormLayout makes a row's field the buddy of its label, but this label stands outside the
  // form, so its shortcut needs the buddy set here.
  label->setBuddy(message_);
  messageRow->addWidget(label);
  messageRow->addStretch();
  messageRow->addWidget(clear);

  const DialogButtons buttons = ok_cancel_buttons(this, QStringLiteral("&OK"));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(messageRow);
  layout->addWidget(message_);
  layout->addWidget(buttons.box);
  subject_->setFocus();
}

std::string CoverPageDialog::sender() const { return from_->text().toStdString(); }
std::string CoverPageDialog::subject() const { return subject_->text().toStdString(); }
std::string CoverPageDialog::message() const { return message_->toPlainText().toStdString(); }

}  // namespace brivon::scheduling
