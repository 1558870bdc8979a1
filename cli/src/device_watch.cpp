/*
 * Prints the state of the fax lines round after round over a single logon. watch_devices() checks
 * --count and --interval first, so a bad value is reported before a session exists, then logs on
 * and loops: pause, read the activity rows, print them through print_refresh(). Each round reads
 * afresh and keeps nothing of the round before. The loop ends when the count is reached or a read
 * fails; without a count, only a failed read ends it.
 */
#include "device_watch.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "brivon/admin/device_monitor.h"
#include "client.h"
#include "render.h"

namespace brivon::cli {
namespace {

constexpr unsigned long kDefaultIntervalSeconds = 15;  // the list window's refresh
constexpr unsigned long kMaxIntervalSeconds = 3600;

// JSON output is one complete document per line and refresh, so a reader can parse it line by line
// while the watch still runs.
void print_refresh(std::ostream& out, const std::vector<admin::ActivityEntry>& rows, bool json) {
  if (json) {
    std::vector<std::string> items;
    for (const admin::ActivityEntry& e : rows)
      items.push_back(JsonObject()
                          .number("number", e.device)
                          .text("name", e.name)
                          .flag("online", e.online)
                          .number("state", e.state)
                          .text("state_name", admin::line_state_name(e.state))
                          .text("number_or_id", e.number)
                          .text("page", admin::page_text(e.state, e.page, e.total_pages))
                          .str());
    out << JsonObject().raw("devices", json_array(items)).str() << '\n';
    return;
  }
  // A further line of a device is indented by two spaces under NAME; the JSON form has no such
  // mark.
  std::vector<TableRow> table;
  for (const admin::ActivityEntry& e : rows)
    table.push_back({std::to_string(e.device), (e.further_line ? "  " : "") + e.name, admin::line_state_name(e.state),
                     e.number, admin::page_text(e.state, e.page, e.total_pages)});
  print_table(out, {{"DEVICE", true}, {"NAME"}, {"STATE"}, {"NUMBER"}, {"PAGE"}}, table);
}

}  // namespace

int watch_devices(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  // Left empty when --count is absent, which the loop takes as no limit.
  std::optional<unsigned long> count;
  if (o.count) {
    count = parse_decimal(*o.count, 1000000);
    if (!count || *count == 0) {
      report(err, *o.count, "--count takes a number of refreshes from 1");
      return code(Exit::Usage);
    }
  }
  unsigned long interval = kDefaultIntervalSeconds;
  if (o.interval) {
    const auto i = parse_decimal(*o.interval, kMaxIntervalSeconds);
    if (!i || *i == 0) {
      report(err, *o.interval, "--interval takes seconds from 1 to 3600");
      return code(Exit::Usage);
    }
    interval = *i;
  }
  // A pause supplied by the context replaces the real sleep, so a caller can run the loop without
  // waiting.
  std::function<void(std::uint32_t)> pause = context.pause;
  if (!pause) pause = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  // Watching needs "Monitor Devices", not the administrator; the server checks it again.
  if (context.check_rights && !client.session().is_administrator() &&
      (client.session().rights() & link::kRightMonitor) == 0) {
    report(err, client.session().user_name(), "the account lacks the right \"Monitor Devices\"");
    return code(Exit::Refused);
  }
  for (unsigned long n = 0; !count || n < *count; ++n) {
    if (n > 0) {
      // Skipped in the first round, so --count 3 gives three refreshes and two pauses. The largest
      // interval gives 3600000 ms, well within 32 bits.
      pause(std::uint32_t(interval * 1000));
      if (!o.json) out << '\n';
    }
    auto rows = admin::read_activity(client.link(), o.active);
    if (!rows) {
      report(err, client.server(), status_text(rows.error().detail, rows.error().status));
      return code(rows.error().status == link::kStatusNoRight ? Exit::Refused : Exit::Failure);
    }
    print_refresh(out, *rows, o.json);
    // Without the flush a refresh could stay in the buffer through the whole next pause.
    out.flush();
  }
  return code(Exit::Ok);
}

}  // namespace brivon::cli
