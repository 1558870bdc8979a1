// The administrator's commands: accounts, devices, the fax services, the configuration and CSI
// routes. Each checks the administrator right of the logged-on account first (the server refuses
// the requests anyway: its refusal is exit 77 too) and goes through the administration module.
#include <algorithm>
#include <istream>
#include <ostream>

#include "brivon/admin/admin.h"
#include "brivon/base/text.h"
#include "client.h"
#include "commands.h"
#include "device_watch.h"
#include "render.h"

namespace brivon::cli {
namespace {

using admin::Outcome;
using link::LinkError;
using link::LinkFailure;

// A failed request as its line and exit code: the server's refusal for want of the right is 77.
Exit failed(std::ostream& err, std::string_view object, const LinkError& e) {
  // The status number is compared only when the failure is a server status; any other kind of
  // failure goes on to the cases below and ends with exit 1, not 77.
  if (e.kind == LinkFailure::ServerStatus && e.status == link::kStatusNoRight) {
    report(err, object, "the server refused: the account lacks the right (" + status_text(e.detail, e.status) + ")");
    return Exit::Refused;
  }
  // An Invalid error carries its finished sentence in detail, such as account_named's "no such
  // user account" with status 0, so the detail is printed as it stands and no status text is made
  // from the 0.
  if (e.kind == LinkFailure::Invalid) {
    report(err, object, e.detail);
    return Exit::Failure;
  }
  report(err, object, status_text(e.detail, e.status));
  return Exit::Failure;
}

// Logged on (with the password already read) and an administrator, unless the check is off.
Exit administrator(Client& client, const Context& context, std::ostream& err) {
  // With check_rights off the session is not asked at all. The command then sends its request, and
  // a refusal by the server comes back through failed(), which gives the same exit 77.
  if (!context.check_rights || client.session().is_administrator()) return Exit::Ok;
  report(err, client.session().user_name(), "the account lacks the right \"System Administrator Account\"");
  return Exit::Refused;
}

// The rights are known only once the logon has succeeded, so the two steps cannot change places.
// user_add does the same steps by itself, because it has to read three secrets before it logs on.
Exit admin_logon(Client& client, const Context& context, const Options& o, std::istream& in, std::ostream& err) {
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return e;
  return administrator(client, context, err);
}

// Hands back the Exit and not an int, so that rights_option can pass it on through its reference;
// the commands wrap it in code().
Exit usage(std::ostream& err, std::string_view object, std::string_view cause) {
  report(err, object, cause);
  err << "Try 'brivon --help' for more information.\n";
  return Exit::Usage;
}

// The account of a user name, or its failure.
Outcome<admin::Account> account_named(link::Link& link, std::string_view name) {
  // The result has two layers: the outer one is empty when the request failed, the inner one when
  // the request worked but no account has the name. Both are tested before the double dereference,
  // and the second case becomes an Invalid error so that callers have one failure path.
  auto found = admin::find_account(link, name);
  if (!found) return found.error();
  if (!*found) return LinkError{LinkFailure::Invalid, 0, "no such user account"};
  return **found;
}

// The names come back already encoded by json_string, ready for json_array. A bit that kRightNames
// does not list adds nothing to the result.
std::vector<std::string> right_names(u32 rights) {
  std::vector<std::string> names;
  for (const link::RightName& r : link::kRightNames)
    if (rights & r.bit) names.push_back(json_string(r.text));
  return names;
}

}  // namespace

// --- users, user ---

int users_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto list = admin::list_accounts(client.link());
  if (!list) return code(failed(err, client.server(), list.error()));
  // Table rows and JSON items are gathered side by side and printed only after the loop, so a
  // failure halfway leaves no partial listing on out.
  std::vector<TableRow> rows;
  std::vector<std::string> items;
  for (const admin::Account& a : *list) {
    // The rights come from the user record and not from the account list, which costs one more
    // request for each account. The first record that cannot be read ends the command, with that
    // account named in the message.
    auto user = admin::read_user(client.link(), a.user_id);
    if (!user) return code(failed(err, a.user_name, user.error()));
    rows.push_back({std::to_string(a.user_id), a.user_name, a.full_name, rights_text(user->rights)});
    items.push_back(JsonObject()
                        .number("user_id", a.user_id)
                        .text("user_name", a.user_name)
                        .text("full_name", a.full_name)
                        .raw("rights", json_array(right_names(user->rights)))
                        .flag("disabled", (user->rights & link::kRightLogonDisabled) != 0)
                        .str());
  }
  if (o.json)
    out << JsonObject().raw("users", json_array(items)).str() << '\n';
  else
    print_table(out, {{"ID", true}, {"USER"}, {"FULL NAME"}, {"RIGHTS"}}, rows);
  return code(Exit::Ok);
}

namespace {

// o.rights must be set, as it is dereferenced unchecked. On an unknown name the result is empty
// and exit holds the usage status; on success exit is left untouched.
std::optional<u32> rights_option(const Options& o, std::ostream& err, Exit& exit) {
  std::string unknown;
  auto rights = admin::parse_rights(*o.rights, &unknown);
  if (!rights) exit = usage(err, unknown, "not a right (rights are named as whoami prints them)");
  return rights;
}

// The options are checked first, then the names, then all three secrets are read in one go, and
// only then does the logon follow. The new password is judged after the rights check, so an
// account without the right gets exit 77 even if the two new passwords differ.
int user_add(const Context& context, const Options& o, const std::string& name, std::ostream& out, std::ostream& err,
             std::istream& in) {
  if (o.disable || o.enable) return code(usage(err, "user add", "takes --full-name and --rights only"));
  Exit exit = Exit::Ok;
  std::optional<u32> rights;
  // Without --rights the condition stops at its first half and rights stays empty, which later
  // means that the rights of the new record are kept. The assignment runs only when there is text
  // to parse.
  if (o.rights && !(rights = rights_option(o, err, exit))) return code(exit);
  Client client(context, o);
  if (!client.check_names(err)) return code(Exit::Usage);
  Secret password, fresh, retyped;
  if (!read_secrets(o, in, *context.terminal,
                    {{"Password: ", &password}, {"New user's password: ", &fresh}, {"Re-type new password: ", &retyped}},
                    err))
    return code(Exit::Usage);
  if (const Exit e = client.logon(password.text, err); e != Exit::Ok) return code(e);
  if (const Exit e = administrator(client, context, err); e != Exit::Ok) return code(e);
  // From here on the logon has succeeded, yet a bad new password still counts as a usage error
  // with exit 2; passwd answers the same problem with exit 1.
  if (auto problem = new_password_problem(fresh.text)) return code(usage(err, name, *problem));
  if (fresh.text != retyped.text) return code(usage(err, name, "the two new passwords differ"));

  // The record from new_account is the starting point, and only the name, full name, password and,
  // if given, the rights are replaced. Without --full-name the full name becomes empty.
  auto account = admin::new_account(client.link());
  if (!account) return code(failed(err, name, account.error()));
  account->user.user_name = name;
  account->user.full_name = o.full_name.value_or("");
  account->user.password = fresh.text;
  if (rights) account->user.rights = *rights;
  // The profile now holds a second copy of the new password, so each way out from here wipes it
  // first: this one before the message, the other right after create_account, before its result is
  // looked at.
  if (auto problem = admin::check_profile(account->user, fresh.text)) {
    link::wipe(account->user.password);
    return code(usage(err, name, *problem == admin::ProfileProblem::NoUserName ? "the user name is empty"
                                                                               : "a name is longer than the server takes"));
  }
  // create_account can fail after the account itself exists. It reports that through id: still 0
  // means nothing was made, any other value is the user id of an account that was left behind.
  u32 id = 0;
  auto created = admin::create_account(client.link(), *account, &id);
  link::wipe(account->user.password);
  if (!created) {
    // This line comes in addition to the failure below. It tells the administrator that the name
    // is now taken, so that a plain repetition of the command is not the way on.
    if (id != 0) report(err, name, "the account was made (user id " + std::to_string(id) + ") without its routing profile");
    return code(failed(err, name, created.error()));
  }
  out << "user " << name << " added: user id " << *created << ", rights: " << rights_text(account->user.rights) << '\n';
  return code(Exit::Ok);
}

// Handles both set and rm, which share the logon and the search for the account. The options are
// checked against the verb before any password is asked for.
int user_change(const Context& context, const Options& o, const std::string& verb, const std::string& name,
                std::ostream& out, std::ostream& err, std::istream& in) {
  if (o.full_name) return code(usage(err, "user " + verb, "--full-name is taken by user add only"));
  // Counts the options that change something. For example, --disable with --enable gives 2 and is
  // refused for set, as is a bare "user set NAME" with 0; rm accepts only 0.
  const int given = int(o.rights.has_value()) + int(o.disable) + int(o.enable);
  if (verb == "set" && given != 1) return code(usage(err, "user set", "give one of --rights, --disable, --enable"));
  if (verb == "rm" && given != 0) return code(usage(err, "user rm", "takes no options"));
  Exit exit = Exit::Ok;
  std::optional<u32> rights;
  if (o.rights && !(rights = rights_option(o, err, exit))) return code(exit);

  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  // The name is turned into an account first because the requests below go by user id. The
  // messages of success then show the name as the server holds it, not as it was typed.
  auto account = account_named(client.link(), name);
  if (!account) return code(failed(err, name, account.error()));
  if (verb == "rm") {
    if (auto done = admin::delete_account(client.link(), account->user_id); !done)
      return code(failed(err, name, done.error()));
    out << "user " << account->user_name << " removed\n";
    return code(Exit::Ok);
  }
  // The record is read, changed in its rights alone and written back, so the other fields of the
  // account go back as they came.
  auto user = admin::read_user(client.link(), account->user_id);
  if (!user) return code(failed(err, name, user.error()));
  // Exactly one of the three options was given, as the count above made sure, so the last branch
  // can only mean --enable.
  if (rights)  // the rights as given; whether the account may log on stays as it was
    user->rights = *rights | (user->rights & link::kRightLogonDisabled);
  else if (o.disable)
    user->rights |= link::kRightLogonDisabled;
  else
    user->rights &= ~u32(link::kRightLogonDisabled);
  if (auto done = admin::write_user(client.link(), *user); !done) return code(failed(err, name, done.error()));
  out << "user " << user->user_name << ": " << rights_text(user->rights) << '\n';
  return code(Exit::Ok);
}

}  // namespace

// The operands must already hold the verb and, for add, set and rm, the account name; they are
// indexed here without a look at their number.
int user_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& verb = o.operands[0];
  if (verb == "add") return user_add(context, o, o.operands[1], out, err, in);
  if (verb == "set" || verb == "rm") return user_change(context, o, verb, o.operands[1], out, err, in);
  return code(usage(err, verb, "user takes add, set or rm"));
}

// --- devices, device ---

int devices_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  // Each of these options alone leads to the watch, so --interval without --watch does too. The
  // branch is taken before a client is made, so watch_devices gets nothing but the options and
  // streams.
  if (o.watch || o.active || o.count || o.interval) return watch_devices(context, o, out, err, in);
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto list = admin::list_devices(client.link());
  if (!list) return code(failed(err, client.server(), list.error()));
  std::vector<TableRow> rows;
  std::vector<std::string> items;
  for (const admin::DeviceEntry& d : *list) {
    // The two-space indent that sets a further line under its device, and the word "None" for an
    // empty CSI, belong to the table only. The JSON below carries the bare name and the empty
    // string.
    rows.push_back({std::to_string(d.number), (d.further_line() ? "  " : "") + d.name, d.type,
                    d.csi.empty() ? "None" : d.csi, d.online() ? "on-line" : "off-line"});
    items.push_back(JsonObject()
                        .number("number", d.number)
                        .text("name", d.name)
                        .text("type", d.type)
                        .text("csi", d.csi)
                        .number("line_count", d.line_count)
                        .flag("online", d.online())
                        .flag("transmit", (d.flags & link::kDeviceTransmit) != 0)
                        .flag("receive", (d.flags & link::kDeviceReceive) != 0)
                        .str());
  }
  if (o.json)
    out << JsonObject().raw("devices", json_array(items)).str() << '\n';
  else
    print_table(out, {{"DEVICE", true}, {"NAME"}, {"TYPE"}, {"CSI"}, {"STATE"}}, rows);
  return code(Exit::Ok);
}

int device_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (o.operands[0] != "set") return code(usage(err, o.operands[0], "device takes set N --online|--offline"));
  // Equality catches both wrong cases at once: neither option given (false and false) and both
  // given (true and true). After it, o.online alone tells the direction.
  if (o.online == o.offline) return code(usage(err, "device set", "give one of --online, --offline"));
  // The number is checked before the logon, with 0xFFFE (65534) as the limit handed to the parser.
  const auto number = parse_decimal(o.operands[1], 0xFFFE);
  if (!number) return code(usage(err, o.operands[1], "not a device number"));
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  const std::string object = "device " + o.operands[1];
  if (auto done = admin::set_device_online(client.link(), u32(*number), o.online); !done)
    return code(failed(err, object, done.error()));
  out << object << (o.online ? " on-line\n" : " off-line\n");
  return code(Exit::Ok);
}

// --- service ---

namespace {
const char* state_text(u32 state) {
  switch (state) {
    case link::kDeviceStateClean: return "nothing pending";
    case link::kDeviceStateChanged: return "device settings changed: a restart is needed";
    case link::kDeviceStateRestarted: return "services restarted, the outcome not yet checked";
    default: return "unknown";
  }
}
}  // namespace

// The verb is checked before the logon, so a mistyped one costs no password. Past the status
// branch the only verb left is restart.
int service_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& verb = o.operands[0];
  if (verb != "status" && verb != "restart") return code(usage(err, verb, "service takes status or restart"));
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Link& link = client.link();
  // Only status uses the contents, but restart makes the request too: if the service settings
  // cannot be read, the command ends before any service is touched.
  auto settings = admin::read_service(link);
  if (!settings) return code(failed(err, client.server(), settings.error()));

  if (verb == "status") {
    auto log = admin::read_event_log(link);
    if (!log) return code(failed(err, client.server(), log.error()));
    out << "device configuration: " << state_text(settings->device_state) << '\n';
    // The loop stops after the first entry of the manager service, which is the latest one. If the
    // log has none, only the configuration line is printed and the exit is still 0.
    for (const admin::EventLogEntry& e : *log) {  // newest first
      if (!equals_ignore_case(e.source, link::kManagerService)) continue;
      // The built-in text for the event code is preferred; the message from the log entry stands
      // in when there is none for that code.
      out << "last manager event: " << (e.type == link::kEventTypeError ? "error " : "code ") << e.code << ": "
          << (admin::event_text(e.code).empty() ? e.message : std::string(admin::event_text(e.code))) << '\n';
      break;
    }
    return code(Exit::Ok);
  }

  // The serial service goes with a serial fax modem among the devices.
  auto devices = admin::list_devices(link);
  if (!devices) return code(failed(err, client.server(), devices.error()));
  bool serial = false;
  std::string type;
  // One device with the serial capability is enough to include the serial service. A device whose
  // capabilities cannot be read does not stop the restart and simply does not count as serial. The
  // type passed on is the first non-empty one in the list.
  for (const admin::DeviceEntry& d : *devices) {
    if (type.empty()) type = d.type;
    if (auto caps = admin::read_capabilities(link, d.type); caps && caps->has(link::kCapSerial)) serial = true;
  }
  auto report_ = admin::restart_services(link, serial, type);
  if (!report_) return code(failed(err, client.server(), report_.error()));
  // A driver that did not start is reported but does not end the command, since the outcome of the
  // restart is still to be checked in the event log.
  if (!report_->driver_started) report(err, client.server(), "The fax device driver could not be started.");
  auto outcome = admin::check_restart_outcome(link);
  if (!outcome) return code(failed(err, client.server(), outcome.error()));
  // Started alone is not yet success: the exit is 0 only if the restart report also says that it
  // succeeded. NoEntry leaves the switch and ends at the message below it.
  switch (outcome->verdict) {
    case admin::OutcomeVerdict::Started:
      out << "the fax services have been re-started\n";
      return code(report_->succeeded() ? Exit::Ok : Exit::Failure);
    case admin::OutcomeVerdict::Failed:
      report(err, client.server(),
             "The Fax Device Manager could not be started: " + outcome->status +
                 (outcome->description.empty() ? std::string() : ": " + outcome->description));
      return code(Exit::Failure);
    case admin::OutcomeVerdict::NoEntry: break;
  }
  report(err, client.server(), "the event log tells nothing of the Fax Device Manager's start");
  return code(Exit::Failure);
}

// --- config ---

int config_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& verb = o.operands[0];
  const size_t n = o.operands.size();
  // n counts the verb as well: "get" is 1, "get KEY" is 2 and "set KEY VALUE" is 3.
  if (!((verb == "get" && n <= 2) || (verb == "set" && n == 3)))
    return code(usage(err, verb, "config takes get [KEY] or set KEY VALUE"));
  const auto& keys = admin::settings_keys();
  // The key must match a known name exactly, including upper and lower case. This happens before
  // the logon, and the error lists the names that would have been accepted.
  if (n >= 2 && std::none_of(keys.begin(), keys.end(), [&](const admin::ConfigKey& k) { return o.operands[1] == k.name; })) {
    std::string names;
    for (const admin::ConfigKey& k : keys) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return code(usage(err, o.operands[1], "not a configuration key (keys: " + names + ")"));
  }
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto s = admin::open_system_settings(client.link());
  if (!s) return code(failed(err, client.server(), s.error()));
  // A part of the settings the server did not give.
  auto unread = [&](std::string_view key) {
    report(err, key, "the server did not give it");
    return Exit::Failure;
  };
  if (verb == "get") {
    // With a key the bare value is printed, which suits scripts; without one each line is "name:
    // value". A value the server did not give ends the listing with exit 1, after the lines before
    // it have already gone out.
    for (const admin::ConfigKey& k : keys) {
      if (n == 2 && o.operands[1] != k.name) continue;
      auto v = admin::settings_value(*s, k.name);
      if (!v) return code(unread(k.name));
      out << (n == 2 ? "" : std::string(k.name) + ": ") << *v << '\n';
    }
    return code(Exit::Ok);
  }
  const std::string& key = o.operands[1];
  // A field that was not read is not overwritten either: the command stops here before it changes
  // or saves anything.
  if (!admin::settings_value(*s, key)) return code(unread(key));
  // The new value is set in the local settings first. A value that is not accepted gives a usage
  // error and never reaches the save.
  if (auto problem = admin::set_settings_value(*s, key, o.operands[2])) return code(usage(err, key, *problem));
  if (auto done = admin::save_system_settings(client.link(), *s); !done) return code(failed(err, key, done.error()));
  // The value is read back from the settings, so the line shows it as they hold it and not as it
  // was typed.
  out << key << ": " << *admin::settings_value(*s, key) << '\n';
  return code(Exit::Ok);
}

// --- csi-routes ---

int csi_routes_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const size_t n = o.operands.size();
  const std::string verb = n > 0 ? o.operands[0] : "";
  if (!(n == 0 || (verb == "add" && n == 3) || (verb == "rm" && n == 2)))
    return code(usage(err, verb, "csi-routes takes no operand, add CSI USER or rm CSI"));
  // The length is counted after conversion to code page 1252, not in UTF-8 bytes: twenty letters
  // "ü" are 40 bytes as typed but 20 after it, and pass. add and rm share this check.
  if (n > 1 && (o.operands[1].empty() || utf8_to_cp1252(o.operands[1]).size() > link::kMaxCsi))
    return code(usage(err, o.operands[1], "a CSI has 1 to 20 characters"));
  Client client(context, o);
  if (const Exit e = admin_logon(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Link& link = client.link();
  // The list is needed for add and rm too, since an existing route is changed or deleted by the
  // association id found in it.
  auto routes = admin::list_csi_routes(link);
  if (!routes) return code(failed(err, client.server(), routes.error()));
  if (n == 0) {
    std::vector<TableRow> rows;
    for (const admin::CsiRoute& r : *routes) rows.push_back({r.csi, r.user_name, r.full_name});
    print_table(out, {{"CSI"}, {"USER"}, {"FULL NAME"}}, rows);
    return code(Exit::Ok);
  }
  const std::string& csi = o.operands[1];
  const auto route = std::find_if(routes->begin(), routes->end(), [&](const admin::CsiRoute& r) { return r.csi == csi; });
  if (verb == "rm") {
    if (route == routes->end()) {
      report(err, csi, "no such CSI route");
      return code(Exit::Failure);
    }
    if (auto done = admin::delete_csi_route(link, route->association_id); !done) return code(failed(err, csi, done.error()));
    out << "CSI " << csi << " removed\n";
    return code(Exit::Ok);
  }
  auto account = account_named(link, o.operands[2]);
  if (!account) return code(failed(err, o.operands[2], account.error()));
  // A CSI that already has a route is moved to the new account and gets no second route. If a CSI
  // goes to one user and add names another, the existing association id is kept and only its user
  // changes.
  auto done = route == routes->end() ? admin::add_csi_route(link, csi, account->user_id)
                                     : admin::associate_csi_route(link, route->association_id, account->user_id, csi);
  if (!done) return code(failed(err, csi, done.error()));
  out << "CSI " << csi << " routed to " << account->user_name << '\n';
  return code(Exit::Ok);
}

}  // namespace brivon::cli
