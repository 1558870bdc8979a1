/*
 * Reads the fax monitor's settings from the store, writes them back, and checks what the user
 * enters in the settings fields. Stored and entered server names both pass through local_name,
 * which turns this computer's own name into ".", the form that stands for a local server. The
 * printer is kept as one comma-separated text, which printer_setting builds and
 * parse_printer_setting takes apart.
 */
#include "brivon/faxmonitor/monitor_settings.h"

#include "brivon/base/text.h"

namespace brivon::faxmonitor {

namespace {

std::string text_value(const platform::SettingsStore& store, std::string_view name) {
  return utf8_prefix(store.get_text(platform::kFaxMonitorSettingsKey, name).value_or(""), kMaxSettingText);
}

// With computer "desk1", the server "DESK1" becomes "." and "faxsrv" stays as it is. The test for
// an empty computer name keeps an empty server from matching it and turning into ".".
std::string local_name(std::string server, std::string_view computer) {
  if (!computer.empty() && equals_ignore_case(server, computer)) return ".";
  return server;
}

}  // namespace

MonitorSettings read_monitor_settings(platform::SettingsStore& store, std::string_view computer, std::string_view os_user) {
  // A failed create is ignored, because each value below has a fallback when it can't be read.
  if (!store.key_exists(platform::kFaxMonitorSettingsKey)) (void)store.create_key(platform::kFaxMonitorSettingsKey);
  MonitorSettings s;
  s.server_name = local_name(text_value(store, kServerNameValue), computer);
  s.user_name = text_value(store, kUserNameValue);
  if (s.user_name.empty()) s.user_name = utf8_prefix(os_user, kMaxUserName);
  s.printer = parse_printer_setting(text_value(store, kPrinterValue));
  // Exactly 1 turns mail transport on; a missing value or another number leaves it off.
  s.mail_transport = store.get_u32(platform::kFaxMonitorSettingsKey, kMailTransportValue).value_or(0) == 1;
  return s;
}

// Stops at the first value that fails and returns its error; values set before it stay written. A
// missing printer is stored as empty text, which parse_printer_setting reads back as no printer.
Status write_monitor_settings(platform::SettingsStore& store, const MonitorSettings& s) {
  const auto key = platform::kFaxMonitorSettingsKey;
  if (auto r = store.set(key, kServerNameValue, s.server_name); !r) return r;
  if (auto r = store.set(key, kUserNameValue, s.user_name); !r) return r;
  if (auto r = store.set(key, kPrinterValue, s.printer ? printer_setting(*s.printer) : std::string()); !r) return r;
  return store.set(key, kMailTransportValue, u32(s.mail_transport ? 1 : 0));
}

std::string printer_setting(const FaxPrinter& p) { return p.queue + "," + p.driver + "," + p.device; }

std::optional<FaxPrinter> parse_printer_setting(std::string_view text) {
  const size_t first = text.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find(',', first + 1);
  if (second == std::string_view::npos || first == 0) return std::nullopt;
  return FaxPrinter{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1)),
                    std::string(text.substr(second + 1))};
}

std::string printer_display(const FaxPrinter& p) { return p.queue + " on " + p.device; }

// Accepts "brivon:" with at least one character after it, or a path whose last part is BRIVON in
// either case, such as "/dev/brivon".
bool is_fax_port(std::string_view device) {
  if (device.size() > 7 && equals_ignore_case(device.substr(0, 7), "brivon:")) return true;
  const size_t last = device.find_last_of("\\/");
  const std::string_view tail = last == std::string_view::npos ? device : device.substr(last + 1);
  return equals_ignore_case(tail, "BRIVON");
}

std::string server_field_text(std::string_view server_name, std::string_view computer) {
  return "\\\\" + to_upper_ascii(server_name == "." ? computer : server_name);
}

Result<KeptEntry, Notice> accept_settings_entry(const SettingsEntry& e, std::string_view computer) {
  // The cut comes before the two leading backslashes are removed, so they count towards
  // kMaxServerField. A field holding just the backslashes ends up empty and gets the server
  // notice.
  std::string server = utf8_prefix(e.server_field, kMaxServerField);
  if (server.starts_with("\\\\")) server.erase(0, 2);
  const std::string user = utf8_prefix(e.user_field, kMaxUserName);
  if (server.empty()) return Notice{kStrNoServerName, std::nullopt, link::Icon::Warning};
  if (user.empty()) return Notice{kStrNoUserName, std::nullopt, link::Icon::Warning};
  return KeptEntry{local_name(std::move(server), computer), user, utf8_prefix(e.password_field, kMaxPassword),
                   e.mail_transport};
}

}  // namespace brivon::faxmonitor
