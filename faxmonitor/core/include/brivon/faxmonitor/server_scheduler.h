// The fax monitor's log on and its call of the scheduler: connect to the configured server, check
// the user's password (SYS_LOGON), learn the user id (SYS_FIND_USER) and the account's rights
// (SYS_GET_USER), call ScheduleFax in mode 1 and close the channels again.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "brivon/faxmonitor/fax_monitor.h"
#include "brivon/platform/channel.h"

namespace brivon::faxmonitor {

struct Credentials {
  std::string server_name;  // "." or empty: this computer
  std::string user_name;
  std::string password;  // held for the program's run, never stored
};

class ServerScheduler : public Scheduler {
 public:
  // credentials: the current settings and password; asked again (the settings dialog) when no
  // password was entered in this run, nullopt when the user cancelled.
  ServerScheduler(platform::Transport& transport, std::function<std::optional<Credentials>(bool ask)> credentials,
                  scheduling::Environment env = {});
  Report send(const Request& request) override;

 private:
  platform::Transport& transport_;
  std::function<std::optional<Credentials>(bool ask)> credentials_;
  scheduling::Environment env_;
};

}  // namespace brivon::faxmonitor
