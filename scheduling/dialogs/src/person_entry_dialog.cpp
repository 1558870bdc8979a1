/*
 * Edits one person's texts and capability flags and keeps the result in person_ for the caller to
 * read after exec(). fill() copies a person into the widgets and edited() builds one from them, so
 * both must cover the same fields. Ok goes through confirm(); the third button either writes a new
 * person to the directory or puts the opening values back. person_ changes only just before
 * accept(), so a cancelled dialog still holds the person it was given.
 */
#include "person_entry_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/directory/directory.h"
#include "brivon/records/directory.h"
#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/strings.h"
#include "dialog_buttons.h"

namespace brivon::scheduling {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

// The limit also holds for text set by the program: QLineEdit cuts it, so a last name of 25
// characters shows 19, and edited() then returns those 19.
QLineEdit* field(QWidget* parent, const char* name, int limit) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(limit);
  return e;
}

}  // namespace

// person_ becomes the result, while original_ stays as passed in so that undo() has something to
// return to. The directory pointer is only stored, so the directory must stay alive while the
// dialog is open.
PersonEntryDialog::PersonEntryDialog(QWidget* parent, const directory::Person& person, bool new_person,
                                     directory::Directory* directory, bool directory_writable)
    : QDialog(parent), person_(person), original_(person), new_person_(new_person), directory_(directory) {
  setObjectName(QStringLiteral("personEntry"));
  setWindowTitle(QStringLiteral("Person Entry"));
  last_ = field(this, "lastName", 19);
  first_ = field(this, "firstName", 19);
  company_ = field(this, "company", 31);
  billing_ = field(this, "billing", 21);
  notes_ = field(this, "notes", 31);
  fax_ = field(this, "faxNumber", 31);
  voice_ = field(this, "voiceNumber", 31);
  polling_ = field(this, "pollingCode", 20);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Last Name"), last_);
  form->addRow(QStringLiteral("&First Name"), first_);
  form->addRow(QStringLiteral("Co&mpany"), company_);
  form->addRow(QStringLiteral("&Billing"), billing_);
  form->addRow(QStringLiteral("&Notes"), notes_);
  form->addRow(QStringLiteral("&Fax Number"), fax_);
  form->addRow(QStringLiteral("&Voice Number"), voice_);
  form->addRow(QStringLiteral("Polling Code"), polling_);

  auto* caps = new QGroupBox(QStringLiteral("Capabilities"), this);
  companyInLog_ = new QCheckBox(QStringLiteral("Company Name Preferred in Log"), caps);
  bft_ = new QCheckBox(QStringLiteral("Binary File Transfer (BFT) Capable"), caps);
  pollingCapable_ = new QCheckBox(QStringLiteral("Fax Polling"), caps);
  companyInLog_->setObjectName(QStringLiteral("companyInLog"));
  bft_->setObjectName(QStringLiteral("bft"));
  pollingCapable_->setObjectName(QStringLiteral("polling"));
  auto* capsLayout = new QVBoxLayout(caps);
  capsLayout->addWidget(companyInLog_);
  capsLayout->addWidget(bft_);
  capsLayout->addWidget(pollingCapable_);

  const DialogButtons buttons = ok_cancel_buttons(this, QStringLiteral("&Ok"));
  // ActionRole keeps the button box from treating the press as accepting or rejecting; the handler
  // decides whether the dialog closes.
  third_ = buttons.box->addButton(
      new_person ? q(std::string(qplan_strings().text(kStrAddPerson))) : QStringLiteral("&Undo"),
      QDialogButtonBox::ActionRole);
  third_->setObjectName(QStringLiteral("thirdButton"));
  // addToDirectory() uses directory_ without a null test and relies on the button being disabled
  // here. Undo needs no directory and stays enabled.
  if (new_person) third_->setEnabled(directory != nullptr && directory_writable);
  connect(buttons.ok, &QPushButton::clicked, this, &PersonEntryDialog::confirm);
  connect(third_, &QPushButton::clicked, this, [this] { new_person_ ? addToDirectory() : undo(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(caps);
  layout->addWidget(buttons.box);
  fill(person);
}

void PersonEntryDialog::fill(const directory::Person& p) {
  last_->setText(q(p.last_name));
  first_->setText(q(p.first_name));
  company_->setText(q(p.company));
  billing_->setText(q(p.billing));
  notes_->setText(q(p.notes));
  fax_->setText(q(p.fax_number));
  voice_->setText(q(p.voice_number));
  polling_->setText(q(p.polling_code));
  companyInLog_->setChecked(p.flags & directory::kPersonCompanyInLog);
  bft_->setChecked(p.flags & directory::kPersonBft);
  pollingCapable_->setChecked(p.flags & directory::kPersonPolling);
}

// Starts from person_, so members without a widget, such as the id, are carried over. The flags
// are rebuilt from nothing instead, so a cleared box clears its bit.
directory::Person PersonEntryDialog::edited() const {
  directory::Person p = person_;
  p.last_name = s(last_);
  p.first_name = s(first_);
  p.company = s(company_);
  p.billing = s(billing_);
  p.notes = s(notes_);
  p.fax_number = s(fax_);
  p.voice_number = s(voice_);
  p.polling_code = s(polling_);
  // The record's flags are these three bits.
  p.flags = (companyInLog_->isChecked() ? directory::kPersonCompanyInLog : 0u) |
            (bft_->isChecked() ? directory::kPersonBft : 0u) | (pollingCapable_->isChecked() ? directory::kPersonPolling : 0u);
  return p;
}

// The fax number is the one field that Ok insists on. When it is empty the dialog stays open with
// the cursor in that field, and person_ is left alone.
void PersonEntryDialog::confirm() {
  if (fax_->text().isEmpty()) {
    show_message(kStrPersonNeedsFaxNumber, kStrWarning, link::Buttons::Ok, link::Icon::Warning);
    fax_->setFocus();
    return;
  }
  person_ = edited();
  accept();
}

// Goes back to the values the dialog opened with, however many edits were made, and leaves it
// open.
void PersonEntryDialog::undo() { fill(original_); }

// Writes first and closes only on success; an incomplete person or a failed write shows a message
// and keeps the input on screen.
void PersonEntryDialog::addToDirectory() {
  directory::Person p = edited();
  if (!directory::person_is_complete(p)) {
    show_message(kStrPersonNeedsName, kStrWarning, link::Buttons::Ok, link::Icon::Warning);
    return;
  }
  // The person is written with id 0, and the id the directory returns replaces it before the cache
  // and the caller see the record.
  p.id = 0;
  auto id = directory_->write_person(p);
  if (!id) {
    show_message(kStrDirectoryWriteError, kStrError, link::Buttons::Ok, link::Icon::Error);
    return;
  }
  p.id = *id;
  PhoneDirectoryCache& cache = phone_directory_cache();
  // Only a cache that already exists is extended. The append result is dropped because the person
  // is in the directory by then, and the dialog closes either way.
  if (cache.exists()) (void)cache.append(p);
  person_ = p;
  accept();  // the caller checks the fax number (message 54)
}

}  // namespace brivon::scheduling
