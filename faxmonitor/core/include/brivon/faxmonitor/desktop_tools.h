// The desktop's programs behind the fax monitor's interfaces: the mail composer (xdg-email), the
// print queue (lp) and the list of print queues (lpstat). Each runs without a shell, its arguments
// passed as they are.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/faxmonitor/fax_monitor.h"

namespace brivon::faxmonitor {

// Runs program (looked up in PATH) with args and waits; its exit status, or an error when it could
// not be started or was killed.
Result<int> run_program(const std::string& program, const std::vector<std::string>& args);

// xdg-email --attach FILE ... : the composer opens with the files attached.
class XdgEmailMailer : public Mailer {
 public:
  bool send_documents(const std::vector<std::string>& paths) override;
};

// lp -d QUEUE -- FILE
class LpPrintQueue : public PrintQueue {
 public:
  Status print(const FaxPrinter& printer, const std::string& path) override;
};

// The print queues and their devices from "lpstat -v" lines ("device for QUEUE: URI").
std::vector<FaxPrinter> parse_lpstat_devices(std::string_view text);
// Runs lpstat -v; empty when it cannot.
std::vector<FaxPrinter> list_print_queues();

}  // namespace brivon::faxmonitor
