/*
 * Lays out the dialog and wires its buttons. OK and Cancel go straight to QDialog's accept and
 * reject, while Browse calls the function given to the constructor and puts its answer, in
 * capitals, into the computer field. The two accessors read the widgets themselves, so they show
 * the current state whether the dialog is open or closed.
 */
#include "pick16_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon::serverpick {

Pick16Dialog::Pick16Dialog(QWidget* owner, const QString& initial, bool show_default,
                           std::function<std::optional<QString>(QWidget*)> browse)
    : QDialog(owner) {
  setWindowTitle(tr("Select Fax Server"));
  setModal(true);
  computer_ = new QLineEdit(initial, this);
  computer_->setObjectName(QStringLiteral("computer"));
  saveDefault_ = new QCheckBox(tr("Save as &default fax server"), this);
  saveDefault_->setObjectName(QStringLiteral("saveDefault"));
  // Without show_default the box stays visible but greyed.
  saveDefault_->setEnabled(show_default);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
  QPushButton* browseButton = buttons->addButton(tr("&Browse..."), QDialogButtonBox::ActionRole);
  browseButton->setObjectName(QStringLiteral("browse"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browseButton, &QPushButton::clicked, this, [this, browse] {
    // Calling an empty std::function would throw, so without one the button does nothing.
    if (!browse) return;
    if (std::optional<QString> chosen = browse(this)) computer_->setText(chosen->toUpper());
  });

  auto* form = new QFormLayout;
  form->addRow(tr("&Computer:"), computer_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(saveDefault_);
  layout->addWidget(buttons);
}

QString Pick16Dialog::computerText() const { return computer_->text(); }
// The enabled test makes a greyed box count as unticked.
bool Pick16Dialog::saveDefaultTicked() const { return saveDefault_->isEnabled() && saveDefault_->isChecked(); }

}  // namespace brivon::serverpick
