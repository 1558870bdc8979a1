// Dialog 2100 "Preferences": confirmation, notification and the two auto-features with their
// minute fields (gadget32 spin fields, 1 to 60). A value in, a value out.
#pragma once

#include <optional>

#include <QDialog>

#include "brivon/client/client_settings.h"

class QCheckBox;

namespace brivon::controls {
class FxUpDown;
}

namespace brivon::client::ui {

// Object names: "confirmDelete", "confirmCancel", "notify", "sounds", "refresh", "refreshInterval",
// "logoff", "logoffInterval", "ok", "cancel".
class PreferencesDialog : public QDialog {
  Q_OBJECT
 public:
  PreferencesDialog(const Preferences& start, QWidget* parent = nullptr);
  Preferences value() const;

 private:
  QCheckBox* confirmDelete_;
  QCheckBox* confirmCancel_;
  QCheckBox* notify_;
  QCheckBox* sounds_;
  QCheckBox* refresh_;
  QCheckBox* logoff_;
  controls::FxUpDown* refreshInterval_;
  controls::FxUpDown* logoffInterval_;
};

// The dialog run modally: the new values on OK, nullopt on Cancel.
std::optional<Preferences> editPreferences(QWidget* parent, const Preferences& start);

}  // namespace brivon::client::ui
