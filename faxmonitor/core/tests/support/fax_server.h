// The fax server of the fax monitor's tests: an emulator on a manual clock below a test folder,
// and what the tests read back from it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "brivon/base/text.h"
#include "brivon/emulator/server.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"
#include "brivon/link/local_time.h"
#include "brivon/records/link.h"

namespace brivon::faxmonitor::testing {

// Started, its sockets under folder/pipes and its state under folder/data; null when it did not start.
inline std::unique_ptr<emulator::EmulatorServer> start_fax_server(const std::string& folder, const std::string& server,
                                                                  const std::string& admin_password) {
  auto o = emulator::quiet_options(folder + "/pipes", folder + "/data", {server}, admin_password);
  o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
  auto s = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
  if (!s->start()) return nullptr;
  return s;
}

// The status of a job's first destination, as the administrator sees it.
inline std::optional<u16> destination_status(platform::Transport& transport, const std::string& server,
                                             const std::string& admin_password, u16 job) {
  link::Link admin(transport);
  if (!admin.set_server_name(server) || !admin.connect()) return std::nullopt;
  std::array<u8, link::sys_size(link::SYS_LOGON)> logon{};
  put_text(logon, link::LogonRec::user.at, link::LogonRec::user.width, "admin");
  put_text(logon, link::LogonRec::password.at, link::LogonRec::password.width, admin_password);
  if (admin.sys_request(logon, link::SYS_LOGON) != 0) return std::nullopt;
  admin.set_user_id(link::get(logon, link::LogonRec::user_id));
  admin.set_logged_on(true);
  auto row = events::read_send_event(admin, job, 0);
  if (!row) return std::nullopt;
  return row->event.status;
}

}  // namespace brivon::faxmonitor::testing
