// The administrator's work on a fax server, apart from any window: user accounts and their routing
// profiles, default rights, fax devices and the restart of the server's fax services, mail
// gateways, the system configuration and CSI routes. The desktop client's dialogs and the
// command-line client both go through here.
//
// Every function returns what happened and shows nothing. Rules kept everywhere:
// - A whole record is written back only from a successful read of it: the record types below keep
//   the bytes as read, and a write of one that was never read fails with Invalid without sending
//   anything, so a failed read can never blank a server record. Bytes the client does not show are
//   written back as read.
// - A write the server refused is an error (ServerStatus with its status), never "done".
// - Passwords are never taken from a record: the password fields of UserProfile and Gateway start
//   empty after a read, and an empty password is written as empty, which the server takes as
//   "unchanged".
// - Listings run until a reply has a non-zero status; one cut short by a broken connection, or
//   refused with link::kStatusNoRight, is an error rather than a short or empty list.
// - Stored values outside a table or a range give a safe index or value (see choice_index and
//   spin_value); nothing indexes outside a table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/link/link.h"
#include "brivon/records/admin.h"

namespace brivon::admin {

using link::Link;
using link::LinkError;
using link::LinkStatus;
template <typename T>
using Outcome = Result<T, LinkError>;

// --- Values shown in tables and up-down fields ---

// The table entry a stored value selects, or nullopt (no entry selected) when it is outside the
// table of count entries.
std::optional<size_t> choice_index(u32 stored, size_t count);
// An up-down field's value: the stored value when it lies in [lo, hi], else the integer mean of
// the bounds (shown, and saved, as such).
u32 spin_value(u32 stored, u32 lo, u32 hi);

// A record's bytes as last read from the server; empty until a read succeeded.
using RecordBytes = std::vector<u8>;

// --- Accounts ---

struct Account {  // one entry of the account list
  u32 user_id = 0;
  std::string user_name;
  std::string full_name;
};
// SYS_ENUM_USERS from cursor 0, each time with the last reply's user id, until a reply has a
// non-zero status; sorted by user name without regard to case. A pipe failure (the connection
// broke off) is an error, so a short list is never taken for the whole one. progress gets the
// number of accounts read so far (the meter's scale is ServiceSettings::account_count).
Outcome<std::vector<Account>> list_accounts(Link& link, const std::function<void(size_t)>& progress = {});
// Finds an account by user name (without regard to case) in a fresh listing; nullopt when none.
Outcome<std::optional<Account>> find_account(Link& link, std::string_view user_name);

struct UserProfile {  // the user record (SYS_GET_USER / SYS_PUT_USER)
  u32 user_id = 0;
  u32 rights = 0;  // rights and the flags 0x20, 0x2000000, 0x4000000
  std::string user_name;
  std::string full_name;
  std::string password;  // never filled by a read; empty: unchanged
  std::string router_id;
  RecordBytes record;    // as read (the default phone directory and its mark are written back from it)
  bool loaded() const { return !record.empty(); }
};

struct RoutingProfile {  // SYS_GET_ROUTING / SYS_PUT_ROUTING
  u32 user_id = 0;
  std::string router_id;
  u32 flags = link::kRoutingNewAccount;
  u32 print_driver = 0;
  u32 print_form = 0;
  u32 print_quality = 0;
  std::string print_path;
  i32 gateway_id = -1;  // -1: none
  std::string mail_address;
  u32 image_format = link::kImageDcx;
  u32 text_format = 0;
  std::string forward_number;
  RecordBytes record;
  bool loaded() const { return !record.empty(); }
};

// SYS_GET_USER; the password field comes back empty whatever the server sent.
Outcome<UserProfile> read_user(Link& link, u32 user_id);
// SYS_PUT_USER of a profile that was read (Invalid otherwise, nothing sent).
LinkStatus write_user(Link& link, const UserProfile& profile);
Outcome<RoutingProfile> read_routing(Link& link, u32 user_id);
// SYS_PUT_ROUTING of a profile that was read, or of a new account's (see new_account()).
LinkStatus write_routing(Link& link, const RoutingProfile& routing);

Outcome<u32> read_default_rights(Link& link);
LinkStatus write_default_rights(Link& link, u32 rights);

// An account's two records, for the profile sheet.
struct AccountRecords {
  UserProfile user;
  RoutingProfile routing;
};
// "Edit": both reads; fails when either fails (nothing to edit then).
Outcome<AccountRecords> open_account(Link& link, u32 user_id);
// Writes the user record, then the routing profile (with the sheet's router id); stops at the
// first refusal.
LinkStatus save_account(Link& link, const AccountRecords& account);

// "Add": an empty profile with the server's default rights and a new routing profile (flags 0x1,
// attachment format 0, no gateway, scanned text format 0). Fails when the default rights cannot
// be read.
Outcome<AccountRecords> new_account(Link& link);
// SYS_CREATE_USER with the profile's names, password, router id and rights, then SYS_PUT_ROUTING
// for the new id. Returns the new user id. When only the routing write fails the account exists:
// the error then has detail "SYS_PUT_ROUTING" and created_id (when given) receives the id.
Outcome<u32> create_account(Link& link, const AccountRecords& account, u32* created_id = nullptr);
LinkStatus delete_account(Link& link, u32 user_id);

// What the profile sheet's "&Ok" refuses.
enum class ProfileProblem {
  NoUserName,        // "A user account cannot be created without a valid logon name."
  PasswordMismatch,  // "The password was not entered correctly." (compared without regard to case)
  TooLong,           // a text does not fit its wire field
};
std::optional<ProfileProblem> check_profile(const UserProfile& profile, std::string_view retyped);

// The eleven rights with check boxes, in the order of the "Access" page.
extern const u32 kAccessRights[11];
// Rights by their names as the client prints them (link::kRightNames), comma separated, without
// regard to case; nullopt naming the first unknown name in *unknown.
std::optional<u32> parse_rights(std::string_view names, std::string* unknown = nullptr);

// --- Devices ---

struct DeviceEntry {  // one line of SYS_ENUM_DEVICES
  u32 number = 0;
  u32 flags = 0;
  u32 line_count = 0;  // 0 on a board's further lines
  std::string name;
  std::string type;
  std::string csi;
  bool online() const { return (flags & link::kDeviceOnline) != 0; }
  bool further_line() const { return line_count == 0; }
};
// Ordinals from 0 until a non-zero status; a pipe failure is an error.
Outcome<std::vector<DeviceEntry>> list_devices(Link& link);

struct DeviceType {
  std::string display_name;
  std::string type;
};
Outcome<std::vector<DeviceType>> list_device_types(Link& link);

struct Capabilities {
  u8 flags = 0;
  u8 address_flags = 0;
  u32 modem_speeds = 0;
  u32 lines = 0;
  u32 base_address = 0;
  std::string display_name;
  std::string type;
  std::string family;
  std::vector<u32> irqs;        // up to the ending 0
  std::vector<u32> dmas;
  std::vector<u32> addresses;
  std::vector<u32> paragraphs;  // address / 16
  bool has(u8 flag) const { return (flags & flag) != 0; }
};
Outcome<Capabilities> read_capabilities(Link& link, std::string_view type);

// The family of the installed devices: the capabilities' family of the first listed device whose
// type can be read; nullopt when none can.
std::optional<std::string> installed_family(Link& link, const std::vector<DeviceEntry>& devices);
// The types "Add Fax Device" offers: every type without a family, else those whose capabilities
// name that family (without regard to case); sorted by display name.
Outcome<std::vector<DeviceType>> offered_device_types(Link& link, const std::optional<std::string>& family);

struct Device {  // the device record
  u32 number = 0;
  u32 line_count = 0;
  u32 flags = 0;
  u32 io_address = 0;
  u32 irq = 0;
  u32 dma = 0;
  u32 answer_rings = 0;
  u32 dial_tone_wait = 0;
  u32 carrier_wait = 0;
  u32 comma_delay = 0;
  u32 dtmf_duration = 0;
  u32 flow_control = 0;
  u32 host_speed = 0;
  u32 modem_speeds = 0;
  u32 speaker_mode = 0;
  u32 volume = 0;
  u32 did_mode = 0;
  u32 routing_digits = 0;
  u32 routing_user = 0;
  u32 line_routing = 0;
  std::string name;
  std::string type;
  std::string family;
  std::string csi;
  RecordBytes record;  // as read; a new device's is its zero record
  bool loaded() const { return !record.empty(); }
  bool further_line_of_board() const { return line_count == 0; }
};
Outcome<Device> read_device(Link& link, u32 number);
LinkStatus write_device(Link& link, const Device& device);
// A new device of a type with the defaults of "Add Fax Device".
Device new_device(const Capabilities& caps);
// SYS_CREATE_DEVICE, then the device configuration state 1 (a failure of that is not reported).
LinkStatus create_device(Link& link, const Device& device);
// SYS_DELETE_DEVICE, then the state 1.
LinkStatus delete_device(Link& link, u32 number);

// The settings sheet's up-down ranges.
struct SpinRange {
  u32 lo, hi;
};
inline constexpr SpinRange kAnswerRings{0, 16}, kDtmfDuration{1, 100}, kDialToneWait{0, 15}, kCarrierWait{15, 90},
    kCommaDelay{1, 10}, kRoutingDigits{2, 8};
// The record as the sheet shows it: every up-down value through spin_value().
Device shown_device(const Device& stored);

// The lists of the settings sheet. Every index is inside its list; nullopt selects no entry.
// "Modem Speed (bps):": one entry per supported speed, lowest first; the device's highest allowed
// speed is selected, and choosing a speed allows it and every lower supported one.
std::vector<u32> modem_speed_choices(u32 supported_bits);
std::optional<size_t> modem_speed_choice(u32 supported_bits, u32 device_bits);
u32 modem_speed_bits(u32 supported_bits, size_t choice);
// "Host Speed (bps):" (link::kHostSpeeds): the stored speed's entry, else 19200's.
size_t host_speed_choice(u32 stored);
// "I/O Address:": the texts, the address each stands for, whether the list is enabled and the
// entry of the stored address.
struct AddressChoices {
  std::vector<std::string> texts;
  std::vector<u32> addresses;
  bool enabled = false;
  std::optional<size_t> selected;
};
AddressChoices address_choices(const Capabilities& caps, const Device& device);
// "Interrupt (IRQ):" and "DMA Level:": the entry equal to the stored value.
std::optional<size_t> value_choice(const std::vector<u32>& choices, u32 stored);
// The routing profile's fax image list (codes 0, 2, 3, 4 in list order).
std::optional<size_t> attachment_format_choice(u32 stored);
u32 attachment_format_stored(size_t choice);

// Whether changing before into after needs the services restarted (the device name and the
// routing page never do; on-line, transmit and receive alone do not).
bool needs_restart(const Device& before, const Device& after);

enum class DeviceSave {
  Saved,           // written; nothing further
  ModeSet,         // written, and the new on-line/transmit/receive took effect at once
  RestartMarked,   // written; the device configuration state is now 1
  ModeFailed,      // written, but FB_SET_DEVICE_MODE failed ("The device mode could not be set...")
};
// The sheet's "&Ok": writes after (read before), then applies the restart rule: a restart needed
// (or the state already 1) sets the state to 1; else a change of on-line, transmit or receive
// sends FB_SET_DEVICE_MODE at once. A refused device write is an error and nothing else is sent.
Outcome<DeviceSave> save_device(Link& link, const Device& before, const Device& after);
// FB_SET_DEVICE_MODE for a device with the mode bits of flags.
LinkStatus set_device_mode(Link& link, u32 number, u32 flags);
// Puts a device on-line or off-line at once: reads it, sets or clears flag 0x1, writes it and sends
// FB_SET_DEVICE_MODE (the state is left as it is).
LinkStatus set_device_online(Link& link, u32 number, bool online);

// --- Service settings, restart and outcome check ---

struct ServiceSettings {
  u32 notify = 0;
  u32 send_interval = 0;
  u32 receive_interval = 0;
  u32 csi_routing = 0;
  u32 device_state = 0;
  u32 account_count = 0;
  std::string send_message;
  std::string error_message;
  std::string receive_message;
  RecordBytes record;
  bool loaded() const { return !record.empty(); }
};
Outcome<ServiceSettings> read_service(Link& link);
LinkStatus write_service(Link& link, const ServiceSettings& service);
// The device configuration state; a failed read counts as 0.
u32 device_state(Link& link);
// Reads the service settings and, when that succeeded, writes them back with the state.
LinkStatus set_device_state(Link& link, u32 state);

// What a restart shows in its "Service Status" window as it goes.
struct RestartProgress {
  std::function<void(std::string_view service, std::string_view status)> show;
};
struct RestartReport {
  bool driver_started = false;   // "$devfax0"; false: "The fax device driver could not be started."
  bool manager_started = false;  // "FaxManager"; false: "The Fax Device Manager could not be started."
  bool succeeded() const { return driver_started && manager_started; }  // then log off
};
// Stops "FaxManager", "$devfax0" and (serial) "Serial", starts them again in reverse and sets the
// state to 2. device_type is what the window shows while the driver is handled. A broken connection
// is an error.
Outcome<RestartReport> restart_services(Link& link, bool serial, std::string_view device_type,
                                        const RestartProgress& progress = {});

struct EventLogEntry {
  u32 count = 0;  // entries in the log, as the reply gives it
  u32 type = 0;   // 1 error
  u32 code = 0;
  std::string source;
  std::string message;
};
// SYS_READ_EVENT_LOG of "Application" from ordinal 0 until a read fails. progress gets (read, count).
Outcome<std::vector<EventLogEntry>> read_event_log(Link& link,
                                                   const std::function<void(u32, u32)>& progress = {});

enum class OutcomeVerdict {
  Started,  // a "FaxManager" entry of code 1: the state is set to 0
  Failed,   // a "FaxManager" entry of type 1 came first: see entry; the state stays 2
  NoEntry,  // the log holds neither; the state stays 2
};
struct RestartOutcome {
  OutcomeVerdict verdict = OutcomeVerdict::NoEntry;
  EventLogEntry entry;  // the entry that stopped the search
  std::string status;   // Remote Diagnostics' "Status:" line (Failed only)
  std::string description;  // its "Description:" (the event text of the code, or empty)
};
// The outcome check: reads the event log, looks at "FaxManager" entries only, and on Started sets
// the device configuration state to 0.
Outcome<RestartOutcome> check_restart_outcome(Link& link, const std::function<void(u32, u32)>& progress = {});
// "Error %d on device %s (%s)", "Error %d on device %s" or "Error %d" for an entry (reads the device
// named at the end of its message).
std::string diagnostics_status(Link& link, const EventLogEntry& entry);
// The event text of a code (string 700 + code); empty for a code without one.
std::string_view event_text(u32 code);

// --- Mail gateways ---

struct GatewayEntry {
  u32 id = 0;
  u32 flags = 0;
  std::string display_name;
  std::string name;
  bool online() const { return (flags & link::kGatewayOnline) != 0; }
};
Outcome<std::vector<GatewayEntry>> list_gateways(Link& link);

struct Gateway {
  u32 id = 0;
  u32 flags = link::kNewGatewayFlags;
  u32 interval = link::kNewGatewayInterval;
  u32 transport = link::kNewGatewayTransport;
  std::string display_name;
  std::string name;      // stored in upper case
  std::string password;  // never filled by a read; empty: unchanged
  std::string server_path;
  RecordBytes record;
  bool loaded() const { return !record.empty(); }
};
// A gateway as "&Add..." starts it (all zero, flags 0x6, interval 15, transport 3).
Gateway new_gateway();
Outcome<Gateway> read_gateway(Link& link, u32 id);
LinkStatus write_gateway(Link& link, const Gateway& gateway);
// SYS_CREATE_GATEWAY; returns the new id.
Outcome<u32> create_gateway(Link& link, const Gateway& gateway);
LinkStatus delete_gateway(Link& link, u32 id);
enum class GatewayProblem {
  NoName,   // "A mail gateway cannot be created without a valid gateway name."
  TooLong,  // a text does not fit its wire field
};
std::optional<GatewayProblem> check_gateway(const Gateway& gateway);
// "%s (%s)" of name and display name, or the name alone when the display name is empty.
std::string name_with_detail(std::string_view name, std::string_view detail);
// The "Gateway:" text of a routing profile's gateway id: "<None>" for -1 or a gateway that cannot
// be read (*gateway_id, when given, then becomes -1).
std::string gateway_label(Link& link, i32* gateway_id);

// --- System configuration ---

struct SystemConfig {  // the configuration record (SYS_GET_CONFIG / SYS_PUT_CONFIG)
  u32 date_format = 0;
  u32 time_format = 12;
  u32 receive_format = 0;
  u32 dial_retries = 0;
  u32 retry_delay = 0;
  u32 force_page = 0;
  std::string interstate_prefix;
  std::string international_prefix;
  std::string area_code;
  std::string country_code;
  std::string trunk_prefix;
  std::string default_logo;
  std::string default_font;
  std::string header_message;
  RecordBytes record;  // the bytes the client does not show are written back from it
  bool loaded() const { return !record.empty(); }
};
Outcome<SystemConfig> read_config(Link& link);
LinkStatus write_config(Link& link, const SystemConfig& config);

// The "Layout" page's lists. Indexes are table indexes, always inside their tables.
size_t time_format_choice(u32 stored);     // 12 -> 0, 24 -> 1; anything else -> 0
u32 time_format_stored(size_t choice);     // 0 -> 12, 1 -> 24
size_t image_type_choice(u32 receive_format);  // 3 -> 2, 4 -> 3, 0 -> 0, any other -> 1
bool msb_first(u32 receive_format);
// The stored receive format: the type's code, with bit 16 only for a TIFF type and MSB chosen.
u32 receive_format_stored(size_t image_choice, bool msb);

// Everything the "System Configuration" sheet edits, with what could be read.
struct SystemSettings {
  std::optional<SystemConfig> config;
  std::optional<ServiceSettings> service;
  std::optional<u32> default_rights;
};
// The three reads; a failed one leaves its member empty (and is not written back on saving).
// Fails only when the connection broke off or a read was refused for want of the right.
Outcome<SystemSettings> open_system_settings(Link& link);
// "&Ok": SYS_PUT_CONFIG, SYS_PUT_SERVICE and SYS_PUT_DEFAULT_RIGHTS for the members that were read,
// then FB_CONFIG_CHANGED (its status is not checked). Returns the first refused write; the later
// writes are still sent.
LinkStatus save_system_settings(Link& link, const SystemSettings& settings);
// FB_CONFIG_CHANGED alone.
void send_config_changed(Link& link);

// The configuration fields a script may get and set by name (brivon config get/set).
struct ConfigKey {
  const char* name;
  const char* about;
};
const std::vector<ConfigKey>& config_keys();
// A field's value as text (tables by their texts: "MM/DD/YY", "HH:MM (24)", "TIFF (Group 4)").
std::optional<std::string> config_value(const SystemConfig& config, std::string_view key);
// Sets a field from text; on failure returns why (unknown key, value outside the range or table,
// too long) and leaves config unchanged.
std::optional<std::string> set_config_value(SystemConfig& config, std::string_view key, std::string_view value);

// The same over everything the sheet edits: the keys above, and csi-routing ("on" or "off"),
// notification ("on" or "off"), send-interval and receive-interval (minutes, 1 to 60) of the
// service settings, and default-rights (names as parse_rights takes them). A key whose record
// could not be read has no value and cannot be set.
const std::vector<ConfigKey>& settings_keys();
std::optional<std::string> settings_value(const SystemSettings& settings, std::string_view key);
std::optional<std::string> set_settings_value(SystemSettings& settings, std::string_view key, std::string_view value);

// --- CSI routes ---

struct CsiRoute {
  u32 association_id = 0;
  u32 user_id = 0;  // 0: none
  std::string csi;
  std::string user_name;  // empty for user id 0 or an account that cannot be read
  std::string full_name;
  // "%s\t%s (%s)" or "%s\t%s" (CSI, user name, full name).
  std::string text() const;
};
// SYS_ENUM_CSI_ROUTES from ordinal 0; routes with an empty CSI are left out; the names are read with
// SYS_GET_USER (once per run of equal user ids). Sorted by text.
Outcome<std::vector<CsiRoute>> list_csi_routes(Link& link);
// SYS_PUT_CSI_ROUTE linking a route's CSI to an account (user id 0: to none).
LinkStatus associate_csi_route(Link& link, u32 association_id, u32 user_id, std::string_view csi);
// SYS_PUT_CSI_ROUTE with association id 0: the server records a route for a CSI it has not
// collected yet (or links the one it has).
LinkStatus add_csi_route(Link& link, std::string_view csi, u32 user_id);
// SYS_GET_CSI_ROUTE: the CSI the server holds for a route (a route another workstation removed
// fails here).
Outcome<std::string> read_csi_route(Link& link, u32 association_id);
// SYS_DELETE_CSI_ROUTE alone, for a caller that read the route and asked in between.
LinkStatus remove_csi_route(Link& link, u32 association_id);
// read_csi_route, then remove_csi_route, with no question between.
LinkStatus delete_csi_route(Link& link, u32 association_id);

}  // namespace brivon::admin
