// File Parameters (dialog 1300): send mode, font and the three check boxes of one file.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "brivon/scheduling/dialog_rules.h"
#include "brivon/scheduling/dialog_server.h"

class QCheckBox;
class QComboBox;

namespace brivon::scheduling {

class FileParametersDialog : public QDialog {
  Q_OBJECT
 public:
  // new_file: opens with high resolution, the first font and the check boxes from flags; otherwise
  // from the entry's stored fields.
  FileParametersDialog(QWidget* parent, const DialogFile& entry, bool new_file, u32 flags,
                       const std::vector<FontChoice>& fonts);

  u32 flags() const;
  bool highResolution() const;
  std::string fontFile() const;  // empty for a file that is not text

 private:
  const std::vector<FontChoice>& fonts_;
  const bool text_;
  QComboBox* mode_;
  QComboBox* type_;
  QComboBox* font_;
  QCheckBox* scale_;
  QCheckBox* delete_;
  QCheckBox* noBreak_;
};

// The tab-separated texts of a string of the library as a list.
QStringList choice_texts(int string_id);

}  // namespace brivon::scheduling
