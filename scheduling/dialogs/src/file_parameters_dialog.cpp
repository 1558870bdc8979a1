/*
 * Lets the user view and change how one file is sent. The constructor turns the file's stored
 * fields, or the starting flags of a new file, into widget states; the getters turn those states
 * back into flags, a resolution and a font file name. The dialog never changes the entry: the
 * caller applies the getters' values after an accepted exec().
 */
#include "file_parameters_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/strings.h"
#include "dialog_buttons.h"

namespace brivon::scheduling {

// Empty parts are kept, so positions in the list match positions in the string: a text of the form
// A, tab, B gives A at 0 and B at 1. An empty string gives a list with one empty text.
QStringList choice_texts(int string_id) {
  return QString::fromStdString(std::string(qplan_strings().text(string_id))).split(QLatin1Char('\t'));
}

// The font list is kept by reference, because fontFile() looks the chosen row up in it later. The
// caller's vector must therefore outlive the dialog and keep its order.
FileParametersDialog::FileParametersDialog(QWidget* parent, const DialogFile& entry, bool new_file, u32 flags,
                                           const std::vector<FontChoice>& fonts)
    : QDialog(parent), fonts_(fonts), text_(document_type_index(entry.file.type) == 0) {
  setObjectName(QStringLiteral("fileParameters"));
  setWindowTitle(QStringLiteral("File Parameters"));
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("sendMode"));
  mode_->addItems(choice_texts(kStrSendModes));
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("fileType"));
  type_->addItems(choice_texts(kStrTypeNames));
  type_->setCurrentIndex(int(document_type_index(entry.file.type)));
  type_->setEnabled(false);
  font_ = new QComboBox(this);
  font_->setObjectName(QStringLiteral("font"));
  for (const FontChoice& f : fonts) font_->addItem(QString::fromStdString(f.display_name));
  font_->setEnabled(text_);

  scale_ = new QCheckBox(QStringLiteral("&Scale Image to Standard Page Width"), this);
  scale_->setObjectName(QStringLiteral("scale"));
  // Disabling only stops the user from changing the box. flags() reads the check mark, so a flag
  // that was set on opening is still returned.
  scale_->setEnabled(entry.scalable);
  delete_ = new QCheckBox(QStringLiteral("&Delete File When Done"), this);
  delete_->setObjectName(QStringLiteral("deleteWhenDone"));
  noBreak_ = new QCheckBox(QStringLiteral("No Page &Break (Seam)"), this);
  noBreak_->setObjectName(QStringLiteral("noPageBreak"));

  const u32 shown = new_file ? flags : stored_file_flags(entry.file);
  // Index 1 is high resolution here and in highResolution(), so the texts of kStrSendModes must
  // keep that order.
  mode_->setCurrentIndex(new_file || entry.file.high_resolution ? 1 : 0);
  int font = 0;
  if (!new_file)
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i].file_name == entry.file.font) font = int(i);
  // A stored font that is not in the list leaves the first one selected; with no fonts at all, -1
  // means no selection and fontFile() returns an empty name.
  font_->setCurrentIndex(fonts.empty() ? -1 : font);
  scale_->setChecked(shown & kFileScale);
  delete_->setChecked(shown & kFileDeleteWhenDone);
  noBreak_->setChecked(shown & kFileNoPageBreak);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Send &Mode:"), mode_);
  form->addRow(QStringLiteral("File Type:"), type_);
  form->addRow(QStringLiteral("&Font:"), font_);
  const DialogButtons buttons = ok_cancel_buttons(this, QStringLiteral("&Ok"));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(scale_);
  layout->addWidget(delete_);
  layout->addWidget(noBreak_);
  layout->addWidget(buttons.box);
}

u32 FileParametersDialog::flags() const {
  return (scale_->isChecked() ? kFileScale : 0u) | (delete_->isChecked() ? kFileDeleteWhenDone : 0u) |
         (noBreak_->isChecked() ? kFileNoPageBreak : 0u);
}

bool FileParametersDialog::highResolution() const { return mode_->currentIndex() == 1; }

std::string FileParametersDialog::fontFile() const {
  const int i = font_->currentIndex();
  if (!text_ || i < 0 || size_t(i) >= fonts_.size()) return {};
  return fonts_[size_t(i)].file_name;
}

}  // namespace brivon::scheduling
