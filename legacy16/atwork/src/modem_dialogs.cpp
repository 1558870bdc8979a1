/*
 * Asks the user for the two settings of a fax modem: which server it stands for and how many
 * minutes pass between synchronizations. Adding a modem turns the picked server into a modem name
 * and stores nothing. Configuring reads the interval from the ini file, shows it in a modal dialog
 * and writes it back only on OK.
 */
#include "brivon/atwork/modem_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "brivon/atwork/provider.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/platform/ini_file.h"
#include "brivon/serverpick/srvpick16.h"

namespace brivon::atwork {

namespace {
// Called with each configure dialog once its event loop runs; null means no call.
void (*g_hook)(QDialog&) = nullptr;
}

void set_configure_dialog_hook(void (*hook)(QDialog&)) { g_hook = hook; }

std::string modem_name_for(std::string_view server) { return std::string(kModemNamePrefix) + " " + std::string(server); }

std::optional<std::string> add_modem_dialog(void* owner) {
  char name[35] = {};
  uint32_t length = sizeof name;
  // length goes in as the buffer size, 35 bytes with the NUL. An error and an empty name both
  // count as nothing picked.
  const uint32_t r = SERVERENUMDIALOGA(owner, name, &length, nullptr, 0, "");
  if (r != 0 || name[0] == 0) return std::nullopt;
  return modem_name_for(name);
}

void configure_modem_dialog(void* owner, std::string_view modem_name, const std::string& ini_path) {
  if (!QApplication::instance()) return;
  platform::IniFile ini(ini_path);
  int minutes = int(std::strtol(ini.get(kIniSection, kIniInterval).value_or("0").c_str(), nullptr, 10));
  // A missing or non-numeric entry parses as 0, so it gets the default just as 61 does; 60 is
  // kept.
  if (minutes < 1 || minutes > 60) minutes = int(kDefaultIntervalMinutes);

  QDialog dialog(static_cast<QWidget*>(owner));
  dialog.setObjectName("configureModem");
  dialog.setWindowTitle(QString::fromStdString(std::string(modem_name)));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Synchronize with the server every"));
  auto* field = new controls::FxUpDown(&dialog, 1001);
  field->setObjectName("interval");
  field->setRange(1, 60);
  field->setValue(minutes);
  QFont font("Arial");
  font.setPixelSize(std::max(6, dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight) - 5));
  field->setFont(font);
  row->addWidget(field);
  row->addWidget(new QLabel("minutes."));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // The zero timer fires only once exec() below runs the event loop, so the hook gets a complete
  // dialog.
  if (g_hook) QTimer::singleShot(0, &dialog, [&dialog] { g_hook(dialog); });
  if (dialog.exec() != QDialog::Accepted) return;
  // Must come before value(), so that text still being typed is taken into the number that is
  // stored.
  field->finishTyping();
  (void)ini.write_string(kIniSection, kIniInterval, std::to_string(field->value()));
}

}  // namespace brivon::atwork
