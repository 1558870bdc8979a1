/*
 * Turns the argument list into one command run and its exit status. The public run() passes
 * through run_unchecked, which parses the options, answers help and version at once, fills the
 * unset members of a private copy of the Context and hands over to run_command, which picks the
 * command's function. That function writes to the streams and returns an exit code, which is
 * corrected twice on the way back: to 69 when a request timed out, and from success to failure
 * when the output could not be written. The help text also serves as data, from which the help on
 * a single command is cut.
 */
#include "brivon/cli/cli.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/link.h"
#include "brivon/records/link.h"
#include "brivon/link/session.h"
#include "brivon/link/string_table.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "client.h"
#include "commands.h"
#include "options.h"
#include "render.h"

#ifndef BRIVON_VERSION
// Used when the build does not define the version; --version then prints "brivon 0".
#define BRIVON_VERSION "0"
#endif

namespace brivon::cli {

namespace {

// command_help reads this text by its layout, so edits must keep it. A command entry starts after
// exactly two spaces, the first double space after that ends its usage part, and its further lines
// begin with at least three spaces. An option section starts with "Options of NAME, NAME and
// NAME:" and runs to the next empty line. The text must also end with a line break, on which
// help_lines relies.
constexpr std::string_view kHelp =
    "Usage: brivon [OPTION]... COMMAND [ARGUMENT]...\n"
    "The command-line client of the Brivon fax server.\n"
    "\n"
    "Commands:\n"
    "  servers          list the fax servers with pipes under the pipe root\n"
    "  whoami           log on and show the account: user id, names, rights, server paths\n"
    "  passwd           change the account's password (old, new, re-typed)\n"
    "  status           list the send folder, one row per destination (--receive: the\n"
    "                   receive folder); the account's own events unless --all is given\n"
    "  dirs             list the phone directories: name, shared or private, default mark\n"
    "  persons DIR      list the persons and groups of a phone directory, named by its\n"
    "                   name or base name, or \"default\"\n"
    "  person add|set|rm DIR [PERSON]\n"
    "                   add a person to a phone directory (and print its id), change one\n"
    "                   or remove one; PERSON is a record id or a name as persons shows it\n"
    "  group add|rm DIR NAME\n"
    "                   add a group, or --member persons to it; remove a group, or only\n"
    "                   its --member persons\n"
    "  dir export|import DIR FILE\n"
    "                   write a phone directory to a file, or add a file's persons and\n"
    "                   groups to it (a DIR that does not exist yet is created)\n"
    "  send -d NUMBER... FILE...\n"
    "                   schedule a fax of the files to every number and print its job id;\n"
    "                   --to NAME takes recipients from the phone directory instead (PDF\n"
    "                   files become fax pages here; FILE - is standard input, behind the\n"
    "                   password line with --password-stdin)\n"
    "  covers           list the server's cover pages (default and personal) and text fonts\n"
    "  wait JOB         wait until no destination of the job is pending; print each\n"
    "                   destination's status\n"
    "  cancel JOB [DEST]\n"
    "                   cancel one destination of a job, or all its pending ones\n"
    "  rm JOB...        delete jobs from the send folder\n"
    "  route EVENT USER give a received fax to another account\n"
    "  forward EVENT -d NUMBER...\n"
    "                   send a received fax on (--to NAME: recipients from the phone\n"
    "                   directory); print the new job's id\n"
    "  resend JOB [DEST] send a job's files again to its destinations (or one of them)\n"
    "  reschedule JOB [DEST] --at HH:MM|--on DATE\n"
    "                   as resend, at another time; the earlier job stays as it is\n"
    "  info JOB [DEST]  the Event Information of a destination of a job (--receive: of\n"
    "                   a receive event)\n"
    "  fetch EVENT      save a received fax (default TIFF G4; see Options of fetch)\n"
    "  view EVENT       open a received fax with the desktop's viewer and mark it viewed\n"
    "  users            list the user accounts with their rights (administrators)\n"
    "  user add|set|rm NAME\n"
    "                   add a user account (its password is asked for twice; with\n"
    "                   --password-stdin three lines: your password, the new one twice),\n"
    "                   change one (--rights, --disable or --enable), or remove one\n"
    "  devices          list the fax devices: number, name, type, CSI, on-line or off-line\n"
    "  devices --watch  what every line is doing now (\"Monitor Devices\"), refreshed\n"
    "  device set N     put device N --online or --offline at once\n"
    "  service status|restart\n"
    "                   show the device configuration state, or restart the fax services\n"
    "                   and check the event log for the outcome\n"
    "  config get [KEY] | set KEY VALUE\n"
    "                   show the system configuration (or one field of it), or change\n"
    "                   one field\n"
    "  csi-routes [add CSI USER | rm CSI]\n"
    "                   list the CSI routes, route faxes from a CSI to a user, remove one\n"
    "  report [NAME] [--csv FILE | --pdf FILE]\n"
    "                   run an activity report and print it, or write its rows to FILE;\n"
    "                   --pdf writes the printed pages as fax pages in PDF;\n"
    "                   without NAME, list the reports\n"
    "  help [COMMAND]   show this text, or the part of it about one command\n"
    "\n"
    "Options (anywhere on the line; short ones may be bundled, long ones abbreviated while\n"
    "unambiguous, and \"--\" ends them):\n"
    "  -s, --server NAME    fax server to use (\".\" is this machine); smb://HOST[:PORT], or a\n"
    "                       name the \"Servers\" setting maps to one, reaches it over SMB\n"
    "      --smb-user [DOMAIN\\]USER\n"
    "                       the SMB account (its password: the next line with --password-stdin,\n"
    "                       else asked for); without it only a Kerberos ticket logs on\n"
    "  -u, --user NAME      user name to log on with\n"
    "      --password-stdin read the password from standard input, one line (passwd: three\n"
    "                       lines, old, new and re-typed); without it the password is asked\n"
    "                       for on the terminal, with echo off\n"
    "      --timeout S      wait at most S seconds for each reply of the server (0: for ever;\n"
    "                       default: the \"Reply Timeout\" setting, else 60); wait: also\n"
    "                       give up after S seconds (default 120)\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Options of status, dirs, persons and covers:\n"
    "      --json           one JSON document instead of the table\n"
    "      --receive        (status) the receive folder\n"
    "      --all            (status) every user's events: administrators; for the receive\n"
    "                       folder also users with \"Route In-bound Faxes\"\n"
    "\n"
    "Options of users and devices:\n"
    "      --json           one JSON document instead of the table\n"
    "      --watch          (devices) state, number dialled and page of every line, again\n"
    "                       every --interval S seconds (default 15) until stopped or for\n"
    "                       --count N refreshes; --active lists only the busy lines\n"
    "\n"
    "Options of user:\n"
    "      --full-name TEXT (add) the account's full name\n"
    "      --rights R,...   the rights, named as whoami prints them (add: default the\n"
    "                       server's default rights)\n"
    "      --disable, --enable  (set) refuse or allow the account's logon\n"
    "\n"
    "Options of device:\n"
    "      --online, --offline  (set) take jobs again, or stop taking them\n"
    "\n"
    "Options of send:\n"
    "  -d, --dial NUMBER    fax number of a recipient (at most 36 characters); repeat it for\n"
    "                       more recipients\n"
    "      --name \"FIRST LAST\"  recipient's name     --company TEXT  recipient's company\n"
    "      --subject TEXT   subject of the fax      --billing TEXT  billing code\n"
    "      --at HH:MM       send at this time; also \"now + N minutes\" or \"now + N hours\"\n"
    "      --on MM/DD/YYYY  send on this date; also YYYY-MM-DD\n"
    "                       (either alone: today at that time, or that day at this time)\n"
    "      --high-res       high resolution (204x196) instead of low (204x98)\n"
    "      --to NAME        a person (\"First Last\", \"Last, First\", or a first name, last\n"
    "                       name or company alone) or a group (all its members) of the\n"
    "                       default phone directory; repeat it for more; an unknown or\n"
    "                       ambiguous name is an error listing the candidates\n"
    "      --dir DIR        the phone directory of --to, by name or base name\n"
    "      --priority low|normal|high|urgent  high and urgent need \"Schedule w/Priority\"\n"
    "      --cover NAME     a cover page: \"default\", \"personal\" or its name (see covers)\n"
    "      --message TEXT   the message on the cover page (with --cover; at most 8192\n"
    "                       characters, lines broken at 78)\n"
    "      --message-file F the message read from a file (LF, CR LF or CR end its lines)\n"
    "\n"
    "Options of info:\n"
    "      --json           one JSON document instead of the lines\n"
    "      --receive        EVENT is a receive event, not a job\n"
    "\n"
    "Options of forward:\n"
    "  -d, --to, --dir, --name, --company, --subject, --billing  as for send\n"
    "\n"
    "Options of person:\n"
    "      --last, --first, --company, --billing, --notes, --fax, --voice,\n"
    "      --polling-code TEXT  the fields to set (a person needs a first name or a\n"
    "                       company)\n"
    "\n"
    "Options of group:\n"
    "      --member PERSON  a person to add or remove (record id or name); repeat it\n"
    "\n"
    "Options of dir:\n"
    "      --layout NAME    comma, quoted (the default), line or fixed: Comma Delimited,\n"
    "                       Comma Delimited w/Quotes, Line Delimited, Fixed Length (import\n"
    "                       reads the comma ones)\n"
    "      --fields LIST    the fields of the layout, in order, comma-separated (default\n"
    "                       all eight: last name, first name, company, billing data, notes,\n"
    "                       fax number, voice number, polling code)\n"
    "      --vcard, --vcard3  vCard 4.0 or 3.0 instead    --csv  CSV with a header row\n"
    "      --shared         (import) a new DIR is a shared directory: \"Manage Shared\n"
    "                       Directories\" or administrators\n"
    "\n"
    "Options of reschedule:\n"
    "      --at, --on       the new time, as for send\n"
    "\n"
    "Options of fetch:\n"
    "  -o, --output FILE    where to write (default fax-EVENT and the format's extension);\n"
    "                       png writes one file per page, FILE-1.png, FILE-2.png, ...\n"
    "      --format tiff-g3|tiff-g4|dcx|pcx|pdf|png  the file format (default tiff-g4)\n"
    "\n"

    "Environment:\n"
    "  BRIVON_SERVER     server when --server is not given; then the \"Preferred Server\"\n"
    "                    setting, then \".\"\n"
    "  BRIVON_USER       user when --user is not given; then the \"Login\" setting, then the\n"
    "                    account name of this process's user\n"
    "  BRIVON_PIPE_ROOT  folder the server pipes live under\n"
    "  LC_ALL, LC_TIME, LANG  the first one set names the locale of the listings' dates\n"
    "                    and times; C and POSIX keep the day-month and 12-hour forms\n"
    "\n"
    "Exit status:\n"
    "   0  success (wait: every destination is \"Done\"; send: the job was submitted)\n"
    "   1  the server refused or broke off a request, a listing left out entries the\n"
    "      server refused, an import file was faulty (nothing imported), an export holds\n"
    "      values its format cannot carry back, standard output could not be written, a\n"
    "      destination ended\n"
    "      other than \"Done\", wait timed out, or another failure\n"
    "   2  usage error, or no way to read the password\n"
    "  69  the fax server could not be reached (over SMB: nothing answers, or the server has no\n"
    "      such pipe), its pipe may not be opened by this account, it\n"
    "      runs as an account not trusted (the \"Server Account\" setting names one more), or\n"
    "      it did not answer in time\n"
    "  77  logon refused (over SMB: the SMB logon too), account disabled, the account lacks the\n"
    "      right, or the server refused access to another user's job or an administrator's\n"
    "      request\n";

// Shared by the two usage errors that are found before a command runs: options that do not parse,
// and no command at all.
constexpr std::string_view kTryHelp = "Try 'brivon --help' for more information.\n";

// Cuts the help into lines without their line breaks. The views point into the constant text and
// stay valid after the return. For "ab\ncd\n" the first end is 2 and the next start 3, then 5 and
// 6, where the loop stops. Without a final line break find would give npos, end + 1 would wrap
// round to 0 and the loop would start again from the top.
std::vector<std::string_view> help_lines() {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < kHelp.size();) {
    const size_t end = kHelp.find('\n', at);
    lines.push_back(kHelp.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// For a string of spaces only, or an empty one, the search gives npos; the minimum turns that into
// the size, so the result is empty and substr does not throw.
std::string_view trim_left(std::string_view s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); }

// Whether an "Options of status, dirs and persons:" heading names the command.
bool heading_names(std::string_view heading, std::string_view word) {
  // A heading has to have both the opening words and the final colon. "Options (anywhere on the
  // line" therefore does not count, since it lacks the "of".
  constexpr std::string_view kOf = "Options of ";
  if (!heading.starts_with(kOf) || !heading.ends_with(':')) return false;
  std::string names(heading.substr(kOf.size(), heading.size() - kOf.size() - 1));
  // Makes a plain comma list out of the heading, so one separator is left to split on: "status,
  // dirs, persons and covers" becomes "status, dirs, persons, covers". The 5 is the length of "
  // and " with its spaces.
  for (size_t at; (at = names.find(" and ")) != std::string::npos;) names.replace(at, 5, ", ");
  for (size_t at = 0; at <= names.size();) {
    // The last name has no separator behind it, so the end is held to the size of the string; at
    // then becomes size + 2 and the loop ends. Whole names are compared, so "person" does not
    // match "persons".
    const size_t end = std::min(names.find(", ", at), names.size());
    if (std::string_view(names).substr(at, end - at) == word) return true;
    at = end + 2;
  }
  return false;
}

// One command's part of the help: its entry under "Commands:" as a usage line and description,
// then the option sections whose heading names it.
std::string command_help(std::string_view word) {
  // Goes through the help once and gathers the entry and the sections separately, so that the
  // entry comes first in the result. A word without an entry or a section gets just the closing
  // lines.
  const std::vector<std::string_view> lines = help_lines();
  std::string entry, sections;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    // The character after the word must be a space or the end of the line, otherwise "dir" would
    // find the entry of "dirs". The test of l[2] keeps out the further lines of other entries, and
    // entry.empty() lets only the first match count.
    if (l.size() > 2 && l.starts_with("  ") && l[2] != ' ' && l.substr(2).starts_with(word) &&
        (l.size() == 2 + word.size() || l[2 + word.size()] == ' ') && entry.empty()) {
      // In "  servers          list the fax servers" the double space is found at 9, so the seven
      // characters from 2 on, "servers", become the usage line and the rest the description. With
      // no double space, as in "  cancel JOB [DEST]", the whole line is usage and the description
      // comes from the lines below.
      const size_t gap = l.find("  ", 2);
      entry = "Usage: brivon [OPTION]... " + std::string(l.substr(2, gap - 2)) + "\n";
      if (gap != std::string_view::npos) entry += "  " + std::string(trim_left(l.substr(gap))) + "\n";
      while (i + 1 < lines.size() && lines[i + 1].starts_with("   ")) entry += "  " + std::string(trim_left(lines[++i])) + "\n";
    } else if (heading_names(l, word)) {
      // The section is copied with its heading up to the empty line that ends it. The inner loop
      // moves the same index, so the outer one goes on behind the section.
      sections += "\n";
      for (; i < lines.size() && !lines[i].empty(); ++i) sections += std::string(lines[i]) + "\n";
    }
  }
  return entry + sections +
         "\nOptions of every command: -s, --server NAME; -u, --user NAME; --password-stdin; -h, --help;\n"
         "-V, --version. See 'brivon --help' for the environment and the exit status.\n";
}

// Most of what is printed comes from the session after the logon; only the full name needs a
// request of its own. Nothing is printed until each step has succeeded, so a failure leaves no
// half account on out.
int whoami(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);

  link::Session& s = client.session();
  // Empty paths are not the account's paths: a failed read of them fails the command.
  if (const u32 st = s.server_info_status(); st != 0) {
    report(err, client.server(), status_text("FB_GET_SERVER_INFO", st));
    return code(Exit::Failure);
  }
  // One buffer serves as request and reply: it starts zeroed, only the user id is filled in, and
  // sys_request leaves the account's record in it.
  std::array<u8, link::sys_size(link::SYS_GET_USER)> user{};
  link::put(user, link::UserRec::user_id, s.user_id());
  const u32 status = client.link().sys_request(user, link::SYS_GET_USER);
  if (status != 0) {
    // The record is wiped on both ways out, here on failure and below once the full name has been
    // taken from it.
    link::wipe(user);
    report(err, client.server(), status_text("SYS_GET_USER", status));
    return code(Exit::Failure);
  }
  // Copied into a string of its own before the wipe, which clears the buffer it comes from.
  const std::string full_name = get_text(user, link::UserRec::full_name.at, link::UserRec::full_name.width);
  link::wipe(user);

  out << "user id: " << s.user_id() << '\n'
      << "user name: " << s.user_name() << '\n'
      << "full name: " << full_name << '\n'
      << "rights: " << rights_text(s.rights()) << '\n'
      << "data path: " << s.server_data_path() << '\n'
      << "directory path: " << s.directory_path() << '\n';
  return code(Exit::Ok);
}

// All three secrets are read and the two new ones checked before the server is contacted, so a
// typing error in the new password causes no logon. The right to change the password is known only
// after the logon and is therefore checked last, before the change is opened.
int passwd(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  // The names are checked before the prompts, so nobody types three passwords for a command line
  // that cannot work.
  if (!client.check_names(err)) return code(Exit::Usage);
  Secret old_password, new_password, retyped;
  if (!read_secrets(o, in, *context.terminal,
                    {{"Old password: ", &old_password}, {"New password: ", &new_password},
                     {"Re-type password: ", &retyped}},
                    err))
    return code(Exit::Usage);
  // Unlike the failure to read the secrets just above, an unsuitable new password is not a usage
  // error here and ends with exit 1.
  if (auto problem = new_password_problem(new_password.text)) {
    report(err, "passwd", *problem);
    return code(Exit::Failure);
  }
  // Server passwords are case-sensitive: the two must be the same text.
  if (new_password.text != retyped.text) {
    report(err, "passwd", link::string_table().text(link::kStrPasswordMismatch));
    return code(Exit::Failure);
  }
  // The old password is the one the logon checks.
  if (const Exit e = client.logon(old_password.text, err); e != Exit::Ok) return code(e);

  link::Session& s = client.session();
  // Missing this right gives exit 77, as a refused logon does, and no change request is started.
  if (!s.has_right(link::kRightChangePassword)) {
    report(err, s.user_name(), "the account may not change its password");
    return code(Exit::Refused);
  }
  // open() has to succeed before submit(). Its failure is reported under the name of the read
  // request, that of submit() under the name of the write request.
  link::PasswordChange change(s);
  if (!change.open()) {
    report(err, client.server(), status_text("SYS_GET_USER", change.status()));
    return code(Exit::Failure);
  }
  // A wrong old password counts as a refusal, exit 77; a mismatch is a plain failure, exit 1. The
  // new password and its repetition were already found equal above, so the Mismatch case only
  // repeats the verdict if submit() reaches it. The two outcomes that leave the switch share the
  // message below it.
  switch (change.submit(old_password.text, new_password.text, retyped.text)) {
    case link::PasswordChangeOutcome::Changed:
      out << "password changed for " << s.user_name() << '\n';
      return code(Exit::Ok);
    case link::PasswordChangeOutcome::WrongOld:
      report(err, s.user_name(), link::string_table().text(link::kStrWrongOldPassword));
      return code(Exit::Refused);
    case link::PasswordChangeOutcome::Mismatch:
      report(err, s.user_name(), link::string_table().text(link::kStrPasswordMismatch));
      return code(Exit::Failure);
    case link::PasswordChangeOutcome::NotOpened:
    case link::PasswordChangeOutcome::Failed:
      break;
  }
  report(err, client.server(), status_text("SYS_PUT_USER", change.status()));
  return code(Exit::Failure);
}

// Needs no account and makes no client; it only looks under the pipe root that run_unchecked has
// filled in. If there are no servers it prints nothing and still succeeds.
int servers(const Context& context, std::ostream& out) {
  for (const std::string& name : platform::list_pipe_servers(context.pipe_root)) out << name << '\n';
  return code(Exit::Ok);
}

// Expects a Context whose defaults are filled in, as the commands dereference its pointers. The
// switch has no default branch; a new command needs its own case here, or it ends silently with
// the usage status.
int run_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  switch (o.command) {
    case Command::Servers: return servers(context, out);
    case Command::Whoami: return whoami(context, o, out, err, in);
    case Command::Passwd: return passwd(context, o, out, err, in);
    case Command::Status: return status_command(context, o, out, err, in);
    case Command::Fetch: return fetch_command(context, o, out, err, in);
    case Command::Report: return report_command(context, o, out, err, in);
    case Command::View: return view_command(context, o, out, err, in);
    case Command::Dirs: return dirs_command(context, o, out, err, in);
    case Command::Persons: return persons_command(context, o, out, err, in);
    case Command::Person: return person_command(context, o, out, err, in);
    case Command::Group: return group_command(context, o, out, err, in);
    case Command::Dir: return dir_command(context, o, out, err, in);
    case Command::Send: return send_command(context, o, out, err, in);
    case Command::Covers: return covers_command(context, o, out, err, in);
    case Command::Wait: return wait_command(context, o, out, err, in);
    case Command::Cancel: return cancel_command(context, o, out, err, in);
    case Command::Rm: return rm_command(context, o, out, err, in);
    case Command::Route: return route_command(context, o, out, err, in);
    case Command::Forward: return forward_command(context, o, out, err, in);
    case Command::Resend: return resend_command(context, o, out, err, in);
    case Command::Reschedule: return reschedule_command(context, o, out, err, in);
    case Command::Info: return info_command(context, o, out, err, in);
    case Command::Users: return users_command(context, o, out, err, in);
    case Command::User: return user_command(context, o, out, err, in);
    case Command::Devices: return devices_command(context, o, out, err, in);
    case Command::Device: return device_command(context, o, out, err, in);
    case Command::Service: return service_command(context, o, out, err, in);
    case Command::Config: return config_command(context, o, out, err, in);
    case Command::CsiRoutes: return csi_routes_command(context, o, out, err, in);
    // run_unchecked answers both of these before it gets here; they are listed so that the switch
    // covers them.
    case Command::None:
    case Command::Help: break;
  }
  return code(Exit::Usage);
}

// The order matters: help, version and a missing command are settled before the settings file is
// opened or the terminal is looked up, so they work even where those are damaged or absent.
int run_unchecked(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in,
                  const Context& given) {
  auto parsed = parse_options(args);
  if (!parsed) {
    report(err, parsed.error().detail, parsed.error().message);
    err << kTryHelp;
    return code(Exit::Usage);
  }
  const Options& o = *parsed;
  if (o.help || o.command == Command::Help) {
    // "help send" takes its topic from the operand and "send --help" from the command itself, and
    // both print the same part. "help" alone, or --help with no command, gives None and so the
    // whole text.
    const Command topic = o.command == Command::Help ? (o.operands.empty() ? Command::None : command_named(o.operands[0]))
                                                     : o.command;
    if (topic == Command::None || topic == Command::Help)
      out << kHelp;
    else
      out << command_help(command_word(topic));
    return code(Exit::Ok);
  }
  if (o.version) {
    out << "brivon " << BRIVON_VERSION << '\n';
    return code(Exit::Ok);
  }
  if (o.command == Command::None) {
    err << "brivon: no command given\n" << kTryHelp;
    return code(Exit::Usage);
  }

  // The caller's Context is const and stays as it was; the defaults go into this copy. The copy
  // also receives pointers to locals of this function, so it must not be kept beyond the command's
  // run.
  Context context = given;
  if (!context.getenv) {
    // Keeps a variable that is not set (no value) apart from one that is set but empty (an empty
    // string); whoever asks decides what an empty one means.
    context.getenv = [](const char* name) -> std::optional<std::string> {
      const char* v = std::getenv(name);
      return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    };
  }
  // The first of LC_ALL, LC_TIME and LANG that is set names the locale, as setlocale reads them.
  std::string time_locale;
  // An empty variable counts as not set: with LC_ALL empty and LC_TIME at "de_DE.UTF-8", LC_TIME
  // is used. The lookup goes through the context, so tests can supply their own environment. If
  // none of the three has a value, an empty name is passed on.
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    if (auto v = context.getenv(name); v && !v->empty()) {
      time_locale = *v;
      break;
    }
  }
  use_listing_locale(time_locale);
  if (context.terminal == nullptr) context.terminal = &standard_terminal();
  if (context.pipe_root.empty()) context.pipe_root = platform::pipe_root();
  // Declared outside the block because the context holds only a plain pointer to the store; inside
  // it, the store would be gone before the command ran.
  std::unique_ptr<platform::FileSettingsStore> file_settings;
  if (context.settings == nullptr) {
    file_settings = std::make_unique<platform::FileSettingsStore>();
    context.settings = file_settings.get();
    // As the desktop client does: the damaged file is left as it is and this run uses the defaults.
    if (!file_settings->status()) {
      // This is a notice and not an error: nothing is returned here, the command still runs and
      // the exit status is not affected.
      const Error& e = file_settings->status().error();
      std::string_view what = e.message;
      // The prefix "settings: " is ten characters long and is cut so that the line does not name
      // the settings twice; a message without it stays whole.
      if (what.starts_with("settings: ")) what.remove_prefix(10);
      // The error's detail names the place if it has one; otherwise the path of the settings file
      // does.
      report(err, e.detail.empty() ? file_settings->path() : e.detail,
             std::string(what) + "; brivon goes on with the default settings");
    }
  }
  // Starts empty for each run. The sessions of the command reach it through the pointer in the
  // context, and an empty request still means that none timed out once the command has returned.
  TimedOutRequest timed_out;
  context.timed_out = &timed_out;
  const int rc = run_command(context, o, out, err, in);
  // A timeout outweighs what the command returned, even a 0, because a command may have taken the
  // missing reply for something else. If it already returned 69, that stands and no second line is
  // written.
  if (timed_out.request.empty() || rc == code(Exit::Unreachable)) return rc;
  report(err, timed_out.server, timed_out_text(timed_out.request));
  return code(Exit::Unreachable);
}

}  // namespace

// The empty Context makes run_unchecked fill in the real environment, terminal, pipe root and
// settings.
int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in) {
  return run(args, out, err, in, Context{});
}

int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in, const Context& given) {
  // The result is kept until the output has been flushed. An earlier write error still marks the
  // stream, so the test below sees that as well. Only a success is turned into a failure; another
  // exit code says more and is passed on.
  const int exit = run_unchecked(args, out, err, in, given);
  // Output that did not reach its reader is no success (a full disk, a closed pipe).
  if (!out.flush() && exit == code(Exit::Ok)) {
    report(err, "standard output", "could not be written");
    return code(Exit::Failure);
  }
  return exit;
}

}  // namespace brivon::cli
