// The commands of brivon beyond logon (status, folders, directories, sending). Each logs on for
// its own run and returns its exit code; its one error line goes to err.
#pragma once

#include <iosfwd>

#include "brivon/cli/cli.h"
#include "options.h"

namespace brivon::cli {

// An exit code of 0 means success; the int is what code() makes of an Exit value, so new commands
// should return through it too.
int status_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int wait_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int cancel_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int rm_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Writes the list before it reports descriptions that could not be read, so the readable entries
// reach out even when the exit code is not Ok.
int dirs_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Needs operands[0] to exist, since it is read without a size check; an empty string there ends as
// Exit::Usage before the logon.
int persons_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// A page or font the server does not return is just absent from the output, and the command still
// ends with Exit::Ok.
int covers_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Takes the event id from operands[0] and the account from operands[1], so both must be present. A
// bad id is caught before the logon, an unknown account only after the account list is read.
int route_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// On success the one line on out is the id of the new job, as for resend and reschedule.
int forward_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Shares its body with reschedule_command but passes no time, so it does not look at o.at or o.on.
int resend_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int reschedule_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// With o.receive set, operands[0] is an event id and a second operand is refused; otherwise it is
// a job id, optionally followed by a destination index.
int info_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int fetch_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int view_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int person_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int group_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int dir_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int send_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Administration (admin_commands.cpp)
int users_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int user_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int devices_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int device_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int service_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int config_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
// Activity reports (report_command.cpp)
int report_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);
int csi_routes_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace brivon::cli
