// The fax monitor's settings (kFaxMonitorSettingsKey) and the rules of its settings dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/faxmonitor/strings.h"
#include "brivon/platform/settings.h"

namespace brivon::faxmonitor {

inline constexpr std::string_view kServerNameValue = "ServerName";
inline constexpr std::string_view kUserNameValue = "UserName";
inline constexpr std::string_view kPrinterValue = "Printer";
inline constexpr std::string_view kMailTransportValue = "MailTransport";

// The 16-bit build keeps the same values in this section of brivon.ini (a store of
// platform::IniSettingsStore over it), without the printer's device settings.
inline constexpr std::string_view kIniFaxMonitorSection = "FaxMonitor";

inline constexpr size_t kMaxSettingText = 79;
// The user name and password fields of SYS_LOGON hold 15 characters.
inline constexpr size_t kMaxUserName = 15;
inline constexpr size_t kMaxPassword = 15;
inline constexpr size_t kMaxServerField = 17;  // "\\" and the name as typed
inline constexpr size_t kMaxComputerName = 15;

// The fax printer: a print queue whose device is the fax port (a "brivon:" device URI, the port
// of the print monitor's backend).
struct FaxPrinter {
  std::string queue;
  std::string driver;
  std::string device;  // the device URI, e.g. "brivon://FAXSRV"
  bool operator==(const FaxPrinter&) const = default;
};

struct MonitorSettings {
  std::string server_name;  // no leading backslashes; "." is this computer
  std::string user_name;
  std::optional<FaxPrinter> printer;
  bool mail_transport = false;
};

// Reads the settings (the key is created when missing). A missing user name becomes os_user (at
// most 15 characters); a server name equal to computer (ignoring case) becomes ".".
MonitorSettings read_monitor_settings(platform::SettingsStore& store, std::string_view computer, std::string_view os_user);
Status write_monitor_settings(platform::SettingsStore& store, const MonitorSettings& settings);

// "%s,%s,%s" of the queue, driver and device, and back (nullopt for a text without two commas).
std::string printer_setting(const FaxPrinter& p);
std::optional<FaxPrinter> parse_printer_setting(std::string_view text);
// "%s on %s": the queue on its device.
std::string printer_display(const FaxPrinter& p);
// Whether a printer's device is a fax port: a "brivon:" device URI (the print monitor's backend),
// or a port whose last component (after its last "\" or "/") is "Brivon", ignoring case.
bool is_fax_port(std::string_view device);

// What the settings dialog shows in its server field: "\\" and the name in capitals (the computer
// name for ".").
std::string server_field_text(std::string_view server_name, std::string_view computer);
// What OK keeps from the typed fields: at most 17 characters of the server field with a leading
// "\\" dropped (a name equal to computer becomes "."), 15 of the user name and of the password.
struct SettingsEntry {
  std::string server_field;
  std::string user_field;
  std::string password_field;
  bool mail_transport = false;
};
struct KeptEntry {
  std::string server_name;
  std::string user_name;
  std::string password;
  bool mail_transport = false;
};
// The notice OK shows (10 no server name, 11 no user name), or the values to keep.
Result<KeptEntry, Notice> accept_settings_entry(const SettingsEntry& entry, std::string_view computer);

}  // namespace brivon::faxmonitor
