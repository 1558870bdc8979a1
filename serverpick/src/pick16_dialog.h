// The 16-bit build's "Select Fax Server" dialog: the computer field, the default check box, OK,
// Cancel and "&Browse...", which asks the network's browse dialog (SELECTCOMPUTER).
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace brivon::serverpick {

class Pick16Dialog : public QDialog {
  Q_OBJECT

 public:
  // browse: the computer the browse dialog chose, or nullopt.
  Pick16Dialog(QWidget* owner, const QString& initial, bool show_default,
               std::function<std::optional<QString>(QWidget*)> browse);

  QString computerText() const;
  bool saveDefaultTicked() const;

 private:
  QLineEdit* computer_ = nullptr;
  QCheckBox* saveDefault_ = nullptr;
};

}  // namespace brivon::serverpick
