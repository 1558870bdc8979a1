// The OK and Cancel row of the sub-dialogs: Cancel rejects; the caller connects OK.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace brivon::scheduling {

struct DialogButtons {
  QDialogButtonBox* box;
  QPushButton* ok;
};

inline DialogButtons ok_cancel_buttons(QDialog* dialog, const QString& ok_text) {
  auto* box = new QDialogButtonBox(dialog);
  auto* ok = box->addButton(ok_text, QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* cancel = box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return {box, ok};
}

}  // namespace brivon::scheduling
