// Mail gateways and the system configuration.
#include <charconv>

#include "brivon/admin/admin.h"
#include "wire.h"

namespace brivon::admin {

using namespace link;

// --- Gateways ---

Outcome<std::vector<GatewayEntry>> list_gateways(Link& link) {
  std::vector<GatewayEntry> out;
  // The ordinal is a position in the listing and not a gateway id; the id comes back in the
  // answer. kMaxListing bounds the loop should no end be reported.
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    auto r = wire::sys_record(SYS_ENUM_GATEWAYS);
    put(r, EnumGatewaysRec::ordinal, n);
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_ENUM_GATEWAYS), SYS_ENUM_GATEWAYS)) {
      if (!*end) return end->error();
      break;
    }
    out.push_back({get(r, EnumGatewaysRec::id), get(r, EnumGatewaysRec::flags),
                   wire::text(r, EnumGatewaysRec::display_name), wire::text(r, EnumGatewaysRec::name)});
  }
  return out;
}

// Supplies the record bytes that create_gateway requires. The caller still has to set a name, as
// check_gateway refuses an empty one.
Gateway new_gateway() {
  Gateway g;
  g.record = wire::sys_record(SYS_CREATE_GATEWAY);
  return g;
}

Outcome<Gateway> read_gateway(Link& link, u32 id) {
  auto r = wire::sys_record(SYS_GET_GATEWAY);
  put(r, GatewayRec::id, id);
  // The password is not copied into the Gateway below, so write_gateway later sends whatever the
  // caller has put in that field.
  if (auto o = wire::read_without_password(link, r, SYS_GET_GATEWAY, GatewayRec::password); !o) return o.error();
  Gateway g;
  g.id = get(r, GatewayRec::id);
  g.flags = get(r, GatewayRec::flags);
  g.interval = get(r, GatewayRec::interval);
  g.transport = get(r, GatewayRec::transport);
  g.display_name = wire::text(r, GatewayRec::display_name);
  g.name = wire::text(r, GatewayRec::name);
  g.server_path = wire::text(r, GatewayRec::server_path);
  g.record = std::move(r);
  return g;
}

namespace {
// Lays the fields over a copy of the record, so bytes without a field of their own go back
// unchanged. The result carries the password, which is why both callers wipe it after the request.
std::vector<u8> gateway_bytes(const Gateway& g) {
  std::vector<u8> r = g.record;
  put(r, GatewayRec::id, g.id);
  put(r, GatewayRec::flags, g.flags);
  put(r, GatewayRec::interval, spin_value(g.interval, 1, 1000));
  put(r, GatewayRec::transport, g.transport);
  wire::put(r, GatewayRec::display_name, g.display_name);
  // The name is sent in capitals while g keeps its spelling: "sales" goes out as "SALES", so a
  // later read can differ from what the caller holds.
  wire::put(r, GatewayRec::name, to_upper_ascii(g.name));
  wire::put(r, GatewayRec::password, g.password);
  wire::put(r, GatewayRec::server_path, g.server_path);
  return r;
}
// Has to hold before gateway_bytes is called, which writes into a copy of the record without
// checking its size. Creating uses the same test, so both requests rely on the same record size.
bool gateway_bytes_ok(const Gateway& g) { return g.record.size() == sys_size(SYS_PUT_GATEWAY); }
}  // namespace

LinkStatus write_gateway(Link& link, const Gateway& gateway) {
  if (!gateway_bytes_ok(gateway)) return wire::not_read("the gateway record");
  if (check_gateway(gateway)) return wire::invalid("the gateway is not complete");
  auto r = gateway_bytes(gateway);
  auto o = wire::sys(link, r, SYS_PUT_GATEWAY);
  // Done before the status is looked at, so the password bytes are wiped after a failed request
  // too.
  wipe(r);
  return o;
}

Outcome<u32> create_gateway(Link& link, const Gateway& gateway) {
  if (!gateway_bytes_ok(gateway)) return wire::invalid("the gateway record is not complete");
  if (check_gateway(gateway)) return wire::invalid("the gateway is not complete");
  auto r = gateway_bytes(gateway);
  // The gateway may be a copy of an existing one, so its old id is cleared. The new id comes back
  // in the same field.
  put(r, GatewayRec::id, 0);
  auto o = wire::sys(link, r, SYS_CREATE_GATEWAY);
  // Taken out before the buffer is wiped, but returned only if the request succeeded.
  const u32 id = get(r, GatewayRec::id);
  wipe(r);
  if (!o) return o.error();
  return id;
}

LinkStatus delete_gateway(Link& link, u32 id) {
  auto r = wire::sys_record(SYS_DELETE_GATEWAY);
  put(r, DeleteRec::key, id);
  return wire::sys(link, r, SYS_DELETE_GATEWAY);
}

// Reports the first problem found: an empty name gives NoName even if another text is too long.
// TooLong does not tell which of the four texts is meant.
std::optional<GatewayProblem> check_gateway(const Gateway& g) {
  if (g.name.empty()) return GatewayProblem::NoName;
  if (!wire::fits(GatewayRec::name, g.name) || !wire::fits(GatewayRec::display_name, g.display_name) ||
      !wire::fits(GatewayRec::password, g.password) || !wire::fits(GatewayRec::server_path, g.server_path))
    return GatewayProblem::TooLong;
  return std::nullopt;
}

// The id is both input and output. A null pointer or -1 means that no gateway is chosen and sends
// no request.
std::string gateway_label(Link& link, i32* gateway_id) {
  if (!gateway_id || *gateway_id == -1) return "<None>";
  auto g = read_gateway(link, u32(*gateway_id));
  // Any failed read, a lost connection included, sets the caller's id to -1, so asking for a label
  // can change the stored choice.
  if (!g) {
    *gateway_id = -1;
    return "<None>";
  }
  return name_with_detail(g->name, g->display_name);
}

// --- Configuration record ---

Outcome<SystemConfig> read_config(Link& link) {
  auto r = wire::sys_record(SYS_GET_CONFIG);
  if (auto o = wire::sys(link, r, SYS_GET_CONFIG); !o) return o.error();
  SystemConfig c;
  c.date_format = get(r, ConfigRec::date_format);
  c.time_format = get(r, ConfigRec::time_format);
  c.receive_format = get(r, ConfigRec::receive_format);
  c.dial_retries = get(r, ConfigRec::dial_retries);
  c.retry_delay = get(r, ConfigRec::retry_delay);
  c.force_page = get(r, ConfigRec::force_page);
  c.interstate_prefix = wire::text(r, ConfigRec::interstate_prefix);
  c.international_prefix = wire::text(r, ConfigRec::international_prefix);
  c.area_code = wire::text(r, ConfigRec::area_code);
  c.country_code = wire::text(r, ConfigRec::country_code);
  c.trunk_prefix = wire::text(r, ConfigRec::trunk_prefix);
  c.default_logo = wire::text(r, ConfigRec::default_logo);
  c.default_font = wire::text(r, ConfigRec::default_font);
  c.header_message = wire::text(r, ConfigRec::header_message);
  // Kept so that write_config can return the bytes that have no field in SystemConfig.
  c.record = std::move(r);
  return c;
}

// Sends the numbers as they stand. The range checks are in set_config_value, so code that sets
// fields directly has to keep to the limits itself.
LinkStatus write_config(Link& link, const SystemConfig& c) {
  if (!c.loaded() || c.record.size() != sys_size(SYS_PUT_CONFIG)) return wire::not_read("the configuration");
  std::vector<u8> r = c.record;
  put(r, ConfigRec::date_format, c.date_format);
  put(r, ConfigRec::time_format, c.time_format);
  put(r, ConfigRec::receive_format, c.receive_format);
  put(r, ConfigRec::dial_retries, c.dial_retries);
  put(r, ConfigRec::retry_delay, c.retry_delay);
  put(r, ConfigRec::force_page, c.force_page);
  wire::put(r, ConfigRec::interstate_prefix, c.interstate_prefix);
  wire::put(r, ConfigRec::international_prefix, c.international_prefix);
  wire::put(r, ConfigRec::area_code, c.area_code);
  wire::put(r, ConfigRec::country_code, c.country_code);
  wire::put(r, ConfigRec::trunk_prefix, c.trunk_prefix);
  wire::put(r, ConfigRec::default_logo, c.default_logo);
  wire::put(r, ConfigRec::default_font, c.default_font);
  wire::put(r, ConfigRec::header_message, c.header_message);
  return wire::sys(link, r, SYS_PUT_CONFIG);
}

// The index is converted back and has to give exactly the stored value. A value that does not
// survive this round trip, or has no table entry, is shown as choice 0.
size_t time_format_choice(u32 stored) {
  const int i = time_format_index(stored);
  return i >= 0 && size_t(i) < std::size(kTimeFormats) && time_format_value(unsigned(i)) == stored ? size_t(i) : 0;
}
u32 time_format_stored(size_t choice) { return time_format_value(unsigned(choice < std::size(kTimeFormats) ? choice : 0)); }

// Only the low 16 bits select the image type, and an unknown type counts as choice 1. The numbers
// are positions that have to agree with kImageFormatCodes and kReceiveFormatNames.
size_t image_type_choice(u32 receive_format) {
  switch (receive_format & 0xFFFF) {
    case kImageTiffG4: return 2;
    case kImageTiffMh: return 3;
    case kImageDcx: return 0;
    default: return 1;
  }
}
bool msb_first(u32 receive_format) { return (receive_format & kReceiveFormatMsbFirst) != 0; }
// Builds the value anew from the choice and the bit order, so nothing else of an earlier value
// survives. DCX never gets the flag: choice 0 with msb set gives plain kImageDcx. A choice beyond
// the table is taken as 1.
u32 receive_format_stored(size_t image_choice, bool msb) {
  const u32 code = kImageFormatCodes[image_choice < std::size(kImageFormatCodes) ? image_choice : 1];
  return code != kImageDcx && msb ? code | kReceiveFormatMsbFirst : code;
}

// --- The System Configuration sheet ---

Outcome<SystemSettings> open_system_settings(Link& link) {
  SystemSettings s;
  // A lost connection or a missing right ends the opening. Any other failure leaves just that part
  // empty, and the remaining parts can still be shown and saved.
  auto broke = [](const LinkError& e) { return is_pipe_failure(e.status) || e.status == kStatusNoRight; };
  if (auto c = read_config(link)) s.config = std::move(*c);
  else if (broke(c.error())) return c.error();
  if (auto v = read_service(link)) s.service = std::move(*v);
  else if (broke(v.error())) return v.error();
  if (auto d = read_default_rights(link)) s.default_rights = *d;
  else if (broke(d.error())) return d.error();
  return s;
}

// The result of the request is dropped, so a failed notice does not turn a completed save into an
// error.
void send_config_changed(Link& link) {
  auto r = wire::fb_record(FB_CONFIG_CHANGED);
  (void)link.fax_request(r, FB_CONFIG_CHANGED);
}

// Tries every part that is present, even after one has failed, and returns the first error. If the
// configuration and the rights both fail, the caller gets the configuration's error.
LinkStatus save_system_settings(Link& link, const SystemSettings& s) {
  LinkStatus first;
  auto keep = [&](LinkStatus o) {
    if (first && !o) first = std::move(o);
  };
  // A part that could not be read is empty and is skipped, so default values never overwrite the
  // settings on the server.
  if (s.config) keep(write_config(link, *s.config));
  if (s.service) keep(write_service(link, *s.service));
  if (s.default_rights) keep(write_default_rights(link, *s.default_rights));
  // Sent after failed writes too, since another part may have been saved.
  send_config_changed(link);
  return first;
}

// --- Configuration fields by name ---

namespace {

// Ties a key to a member of SystemConfig and its limits, both inclusive. One row serves reading
// and setting, but the key also needs an entry in config_keys, or the settings functions will not
// pass it on to the configuration.
struct NumberKey {
  const char* name;
  u32 SystemConfig::*field;
  u32 lo, hi;
};
const NumberKey kNumbers[] = {
    {"dial-retries", &SystemConfig::dial_retries, 0, 100},
    {"retry-delay", &SystemConfig::retry_delay, 0, 1000},
    {"force-page", &SystemConfig::force_page, 0, 1},
};
// Also holds the wire field, because its width sets the longest text that set_config_value
// accepts.
struct TextKey {
  const char* name;
  std::string SystemConfig::*field;
  Text wire;
};
const TextKey kTexts[] = {
    {"area-code", &SystemConfig::area_code, ConfigRec::area_code},
    {"country-code", &SystemConfig::country_code, ConfigRec::country_code},
    {"international-prefix", &SystemConfig::international_prefix, ConfigRec::international_prefix},
    {"interstate-prefix", &SystemConfig::interstate_prefix, ConfigRec::interstate_prefix},
    {"trunk-prefix", &SystemConfig::trunk_prefix, ConfigRec::trunk_prefix},
    {"default-logo", &SystemConfig::default_logo, ConfigRec::default_logo},
    {"default-font", &SystemConfig::default_font, ConfigRec::default_font},
    {"header-message", &SystemConfig::header_message, ConfigRec::header_message},
};

// The array size is deduced, so the search covers exactly the table. The result is a position that
// callers store or convert, which makes the order of the tables significant.
template <size_t N>
std::optional<size_t> find_choice(const char* const (&table)[N], std::string_view v) {
  for (size_t i = 0; i < N; ++i)
    if (equals_ignore_case(table[i], v)) return i;
  return std::nullopt;
}

}  // namespace

const std::vector<ConfigKey>& config_keys() {
  // Built once, so the returned reference stays valid. The hints are plain text and are not
  // derived from kNumbers or the wire widths; a changed limit has to be changed here as well.
  static const std::vector<ConfigKey> keys = {
      {"date-format", "\"MM/DD/YY\" or \"DD/MM/YY\""},
      {"time-format", "\"HH:MM (12)\" or \"HH:MM (24)\""},
      {"receive-format", "\"Intel DCX\", \"TIFF (Group 3)\", \"TIFF (Group 4)\" or \"TIFF (MH)\""},
      {"bit-order", "\"LSB\" or \"MSB\" (TIFF receive formats only)"},
      {"dial-retries", "0 to 100"},
      {"retry-delay", "seconds, 0 to 1000"},
      {"force-page", "1: force pages to 11 inches, 0: off"},
      {"area-code", "at most 7 characters"},
      {"country-code", "at most 7 characters"},
      {"international-prefix", "at most 7 characters"},
      {"interstate-prefix", "at most 7 characters"},
      {"trunk-prefix", "at most 7 characters"},
      {"default-logo", "file name, at most 15 characters"},
      {"default-font", "file name, at most 15 characters"},
      {"header-message", "at most 79 characters"},
  };
  return keys;
}

std::optional<std::string> config_value(const SystemConfig& c, std::string_view key) {
  // A date format without a name is shown as its number, so 5 gives "5". The time and receive
  // formats fall back on a named choice instead.
  if (key == "date-format") return c.date_format < 2 ? kDateFormats[c.date_format] : std::to_string(c.date_format);
  if (key == "time-format") return kTimeFormats[time_format_choice(c.time_format)];
  if (key == "receive-format") return kReceiveFormatNames[image_type_choice(c.receive_format)];
  if (key == "bit-order") return msb_first(c.receive_format) ? "MSB" : "LSB";
  for (const NumberKey& k : kNumbers)
    if (key == k.name) return std::to_string(c.*k.field);
  for (const TextKey& k : kTexts)
    if (key == k.name) return c.*k.field;
  return std::nullopt;
}

// No value means success; a string is the message for the user. Each check comes before its
// assignment, so a refused value leaves the configuration as it was.
std::optional<std::string> set_config_value(SystemConfig& c, std::string_view key, std::string_view value) {
  if (key == "date-format") {
    auto i = find_choice(kDateFormats, value);
    if (!i) return "the date format is \"MM/DD/YY\" or \"DD/MM/YY\"";
    c.date_format = u32(*i);
    return std::nullopt;
  }
  if (key == "time-format") {
    auto i = find_choice(kTimeFormats, value);
    // The short forms are tried after the full names: "12" selects entry 0 and "24" entry 1.
    if (!i && (value == "12" || value == "24")) i = value == "12" ? 0 : 1;
    if (!i) return "the time format is \"HH:MM (12)\" or \"HH:MM (24)\"";
    c.time_format = time_format_stored(*i);
    return std::nullopt;
  }
  if (key == "receive-format") {
    auto i = find_choice(kReceiveFormatNames, value);
    if (!i) return "the receive format is one of \"Intel DCX\", \"TIFF (Group 3)\", \"TIFF (Group 4)\", \"TIFF (MH)\"";
    // The bit order is carried over to the new format, so MSB survives a change from Group 3 to
    // Group 4. A change to DCX drops it.
    c.receive_format = receive_format_stored(*i, msb_first(c.receive_format));
    return std::nullopt;
  }
  if (key == "bit-order") {
    const bool msb = equals_ignore_case(value, "MSB");
    if (!msb && !equals_ignore_case(value, "LSB")) return "the bit order is \"LSB\" or \"MSB\"";
    // With DCX as the current format, a TIFF format has to be set before the bit order can become
    // MSB.
    if (msb && image_type_choice(c.receive_format) == 0) return "an Intel DCX receive format has no bit order";
    // The format passes through its choice number, so an unknown type is stored as choice 1 here.
    c.receive_format = receive_format_stored(image_type_choice(c.receive_format), msb);
    return std::nullopt;
  }
  for (const NumberKey& k : kNumbers) {
    if (key != k.name) continue;
    u32 v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The whole text has to be one number in range. "12x" stops at the x, empty text and "-1" do
    // not parse, and a value too large for u32 gives an error code. For dial-retries, "101" parses
    // but exceeds the limit of 100.
    if (ec != std::errc() || end != value.data() + value.size() || v < k.lo || v > k.hi)
      return std::string(k.name) + " takes a number from " + std::to_string(k.lo) + " to " + std::to_string(k.hi);
    c.*k.field = v;
    return std::nullopt;
  }
  for (const TextKey& k : kTexts) {
    if (key != k.name) continue;
    // The message allows one character less than the field width, so a width of 8 gives "at most
    // 7".
    if (!wire::fits(k.wire, value))
      return std::string(k.name) + " takes at most " + std::to_string(k.wire.width - 1) + " characters";
    c.*k.field = std::string(value);
    return std::nullopt;
  }
  return "no configuration field " + std::string(key);
}

namespace {

// Other words, such as "yes", give no value, so the caller can report them instead of taking them
// as off.
std::optional<bool> on_off(std::string_view v) {
  if (equals_ignore_case(v, "on") || v == "1") return true;
  if (equals_ignore_case(v, "off") || v == "0") return false;
  return std::nullopt;
}

// Joins the names with commas, the form that the default-rights key takes. Rights of 0 give an
// empty string, and bits without an entry in kRightNames are left out.
std::string rights_names(u32 rights) {
  std::string out;
  for (const RightName& r : kRightNames)
    if (rights & r.bit) out += (out.empty() ? "" : ",") + std::string(r.text);
  return out;
}

// Decides whether a key goes to the configuration part. It searches config_keys and not
// settings_keys, which also holds the service and rights keys. The case has to match.
bool is_config_key(std::string_view key) {
  for (const ConfigKey& k : config_keys())
    if (key == k.name) return true;
  return false;
}

}  // namespace

const std::vector<ConfigKey>& settings_keys() {
  // The lambda runs once, on the first call. It copies the 15 configuration keys and adds 5, so
  // the shorter list stays as it is.
  static const std::vector<ConfigKey> keys = [] {
    std::vector<ConfigKey> k = config_keys();
    k.push_back({"csi-routing", "\"on\" or \"off\": route received faxes by the sender's CSI"});
    k.push_back({"notification", "\"on\" or \"off\": message notification events"});
    k.push_back({"send-interval", "send event process interval, minutes, 1 to 60"});
    k.push_back({"receive-interval", "receive event process interval, minutes, 1 to 60"});
    k.push_back({"default-rights", "the rights of new accounts, by name, comma separated"});
    return k;
  }();
  return keys;
}

// No value can mean an unknown key or a part that was not read. Default rights that were read but
// are 0 give an empty string instead, which does count as a value.
std::optional<std::string> settings_value(const SystemSettings& s, std::string_view key) {
  if (is_config_key(key)) return s.config ? config_value(*s.config, key) : std::nullopt;
  if (key == "default-rights") return s.default_rights ? std::optional<std::string>(rights_names(*s.default_rights)) : std::nullopt;
  // Configuration and rights keys have been dealt with by now, so what remains is a service key or
  // unknown.
  if (!s.service) return std::nullopt;
  if (key == "csi-routing") return (s.service->csi_routing & kCsiRoutingOn) ? "on" : "off";
  if (key == "notification") return s.service->notify ? "on" : "off";
  if (key == "send-interval") return std::to_string(s.service->send_interval);
  if (key == "receive-interval") return std::to_string(s.service->receive_interval);
  return std::nullopt;
}

std::optional<std::string> set_settings_value(SystemSettings& s, std::string_view key, std::string_view value) {
  if (is_config_key(key)) {
    if (!s.config) return "the configuration could not be read";
    return set_config_value(*s.config, key, value);
  }
  if (key == "default-rights") {
    if (!s.default_rights) return "the default rights could not be read";
    std::string unknown;
    // On failure the name that was not recognised goes into the message, and the current rights
    // stay in force.
    auto rights = parse_rights(value, &unknown);
    if (!rights) return "not a right: " + unknown;
    s.default_rights = *rights;
    return std::nullopt;
  }
  // The key is checked before the service part, so a misspelled key is reported as such even when
  // the service settings could not be read.
  const bool service_key = key == "csi-routing" || key == "notification" || key == "send-interval" || key == "receive-interval";
  if (!service_key) return "no configuration field " + std::string(key);
  if (!s.service) return "the service settings could not be read";
  if (key == "csi-routing" || key == "notification") {
    auto on = on_off(value);
    if (!on) return std::string(key) + " is \"on\" or \"off\"";
    // The notify value is replaced as a whole by 1 or 0, while CSI routing changes a single bit
    // and keeps the others in its field.
    if (key == "notification") s.service->notify = *on ? 1 : 0;
    else s.service->csi_routing = *on ? (s.service->csi_routing | kCsiRoutingOn) : (s.service->csi_routing & ~kCsiRoutingOn);
    return std::nullopt;
  }
  u32 v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // Both intervals share this check. "0" parses but lies below 1, "61" lies above the limit, and
  // "5 min" fails because text is left after the number.
  if (ec != std::errc() || end != value.data() + value.size() || v < 1 || v > 60)
    return std::string(key) + " takes a number from 1 to 60";
  (key == "send-interval" ? s.service->send_interval : s.service->receive_interval) = v;
  return std::nullopt;
}

}  // namespace brivon::admin
