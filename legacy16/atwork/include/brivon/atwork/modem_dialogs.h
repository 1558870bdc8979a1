// The provider's two dialogs: choosing a fax server for a new logical modem, and the
// synchronisation interval of dialog 101.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QDialog;

namespace brivon::atwork {

// The server selection dialog (owner window, a 35-character name); the new modem's name,
// "Brivon Fax Messaging Gateway on" and the server, or nothing when none was chosen.
std::optional<std::string> add_modem_dialog(void* owner);

// The name of a modem on a server as the server selection dialog gives it ("\\NAME").
std::string modem_name_for(std::string_view server);

// Dialog 101 titled with the modem name: OK writes the interval (1 to 60 minutes) to "brivon.ini"
// [At Work] "Synchronize Interval"; Cancel writes nothing. Needs a running Qt application; without
// one nothing is shown. The value takes effect at the next client initialisation.
void configure_modem_dialog(void* owner, std::string_view modem_name, const std::string& ini_path);

// Tests: called with each dialog once it is shown; the hook closes it.
void set_configure_dialog_hook(void (*hook)(QDialog&));

}  // namespace brivon::atwork
