// The At Work provider behind LANBRIDGE16's entry points: send jobs from At Work's send records,
// the user's At Work jobs as the queue file, finished jobs and received faxes handed back,
// cancel and reschedule. Results are the entry points' numbers (kOk, kNotSupported, kFailed,
// kNoSession); nothing is shown except the question about the mail queue command, which goes to
// the environment's callbacks.
//
// One provider serves every task of the process; each task gets its own link to the server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brivon/atwork/at_work_records.h"
#include "brivon/base/bytes.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"
#include "brivon/platform/channel.h"

namespace brivon::atwork {

inline constexpr u16 kOk = 0;
inline constexpr u16 kNoSession = 1;  // FXNETINITLOGICALMODEM only
inline constexpr u16 kNotSupported = 2;
inline constexpr u16 kFailed = 3;

inline constexpr const char* kQueueFileName = "brivonaw.qfd";
inline constexpr const char* kStatusFileName = "brivonaw.sjc";
inline constexpr const char* kIniSection = "At Work";
inline constexpr const char* kIniInterval = "Synchronize Interval";
inline constexpr unsigned kDefaultIntervalMinutes = 5;
// The mail client's entry for the queue command (section "Custom Commands", key "FaxMgr").
inline constexpr const char* kMailCommandsSection = "Custom Commands";
inline constexpr const char* kMailCommandKey = "FaxMgr";
inline constexpr const char* kMailCommandValue = "3.0;Fax;&Queue...;1;mailpeek.dll;4;;Fax Queue;msfax.hlp;-1;";
// String 1: the start of a logical modem's name.
inline constexpr const char* kModemNamePrefix = "Brivon Fax Messaging Gateway on";

// Workstation names go into char[16] fields: at most 15 characters.
inline constexpr size_t kMaxWorkstationName = 15;
inline constexpr size_t kMaxServerName = 32;

struct ProviderEnvironment {
  platform::Transport* transport = nullptr;
  std::string computer_name;  // the workstation's names (NetWkstaGetInfo)
  std::string user_name;
  std::string brivon_ini;  // paths of "brivon.ini" and "msmail.ini"
  std::string msmail_ini;
  // The question (string 2) whether to install the mail queue command, and the note (string 3)
  // that it was installed.
  std::function<bool()> ask_install_command;
  std::function<void()> tell_command_installed;
  std::function<u64()> tick_ms;          // millisecond tick count
  std::function<u32()> now;              // local epoch seconds
  std::function<u16()> current_task;
  // Writes At Work's header of a received fax into the open, empty file; true when written.
  std::function<bool(int fd, const std::string (&texts)[5])> write_header;
  // IMGCOPYFILE into the prepared MG3 file; 0 on success.
  std::function<int(const std::string& mg3, const std::string& source)> copy_to_mg3;
};

class Provider {
 public:
  explicit Provider(ProviderEnvironment env);
  ~Provider();

  u16 init_client(std::string_view spool_dir, std::span<const u8> client_record, std::string_view address,
                  std::string_view name);
  u16 deinit_client();
  // Out values go where the pointers say, each only when not null.
  u16 init_logical_modem(std::string_view modem_name, u32* handle, u16* user_atom, u16* phone_atom,
                         std::span<u8> info);
  u16 deinit_logical_modem(u32 handle);
  u16 send_fax(std::span<const u8> record);
  u16 get_queue_file(const char* modem_name, u16* atom);
  u16 report_send(u16 flags, u16* count, void** record);
  u16 report_receives(u16 flags, u16* count, void** record);
  u16 abort_send_job(u32 id1);
  u16 reschedule_send_job(u32 id1, std::span<const u8> schedule);
  // A task ended (the notification's code 5): its session ends.
  void task_ended(u16 task);

  // The current server name; empty when there is none.
  const std::string& server_name() const { return server_; }
  unsigned interval_ms() const { return interval_ms_; }

 private:
  struct Session;
  struct Envelope {
    u16 job_id;
    JobIds ids;
    std::string sender;
  };
  struct Received {
    u16 position;  // where the scan found it
    events::ReceiveEvent event;
  };

  void check_mail_command();
  void take_server_name(std::string_view modem_name);
  Session* session();
  void end_session(u16 task);
  void release_handouts(Session& s);
  u16 request(Session& s, std::span<u8> record, u32 id);
  const Envelope* envelope(u32 id1) const;
  u16 retrieve_queue(Session& s);
  bool deliver_received(Session& s, const Received& r, u16& atom);
  bool mark_delivered(Session& s, const Received& r);
  void delete_work_files();
  bool due(const std::optional<u64>& last) const;

  ProviderEnvironment env_;
  std::string spool_dir_, address_, name_;
  std::string computer_, user_;
  std::vector<u8> client_record_;
  std::string queue_path_, status_path_;
  unsigned interval_ms_ = kDefaultIntervalMinutes * 60'000;
  std::string server_;
  u32 user_id_ = 0;
  std::optional<u64> last_queue_, last_receive_;
  std::map<u16, std::unique_ptr<Session>> sessions_;
  std::map<u16, u16> modem_blocks_;  // handle -> task
  std::vector<Envelope> envelopes_;
  std::vector<std::pair<u32, u32>> finished_;  // (offset, length) in the status file
  std::vector<Received> received_;
  u16 mg3_counter_ = 0;
};

}  // namespace brivon::atwork
