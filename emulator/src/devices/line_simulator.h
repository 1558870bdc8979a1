// The emulator's fax lines and the queue that feeds them. Waiting destinations are taken in
// order of priority (urgent first), then scheduled time, then submission; each idle line takes the
// next one that is due and runs it through its states:
//
//   Dialing (7) 4 s -> Negotiating (5) 3 s -> Sending (8) 8 s per page -> Resetting (2) 1 s -> Idle
//
// (nominal seconds; the lines run `speed` times faster than that, and the connect time recorded
// is the nominal one). The number dialled decides the outcome (digits only; what follows a "#" is
// not dialled):
//
//   the server's own fax number   delivered into the receive folder; needs a second idle line,
//                                 which answers (Answering 4, Receiving 6); none free: "Line busy"
//   ends in 0000                  9 "Line busy" after dialing
//   ends in 9999                  34 "No answer" after 12 s of dialing
//   ends in 1111                  3 "Line error" while negotiating
//   ends in 8888                  18 "Disconnect after page" after the first page
//   no digits at all              25 "Dial error", without taking a line
//   anything else                 1 "Done"
//
// A destination whose files cannot be read (missing, or not of their document type) ends with
// 8 "File error" before dialing. Cancelling a line being used shows Canceling (9) for 1 s.
//
// Everything here runs with Core::mu held.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/clock.h"
#include "state/jobs.h"

namespace brivon::emulator {
class Core;
}

namespace brivon::emulator::devices {

enum LineState : u16 {
  kIdle = 0,
  kUnavailable = 1,
  kResetting = 2,
  kRinging = 3,
  kAnswering = 4,
  kNegotiating = 5,
  kReceiving = 6,
  kDialing = 7,
  kSending = 8,
  kCanceling = 9,
};

// Nominal durations, seconds.
inline constexpr u32 kDialSeconds = 4;
inline constexpr u32 kNoAnswerSeconds = 12;
inline constexpr u32 kNegotiateSeconds = 3;
inline constexpr u32 kPageSeconds = 8;
inline constexpr u32 kHangUpSeconds = 1;

// Event status codes the lines set.
enum EventStatus : u16 {
  kEventDone = 1,
  kEventCanceled = 2,
  kEventLineError = 3,
  kEventFileError = 8,
  kEventLineBusy = 9,
  kEventDisconnectAfterPage = 18,
  kEventDialError = 25,
  kEventNoAnswer = 34,
};

struct LineInfo {
  u32 number = 0;  // device number; requests name it + 1
  std::string name;
  std::string station_id;  // the CSI this line sends (wire text)
};

// What a line may do, from its device record (FB_SET_DEVICE_MODE changes it at once).
struct LineMode {
  bool online = true;
  bool transmit = true;
  bool receive = true;
};

// What FB_GET_DEVICE_STATUS shows for a line (wire texts).
struct LineStatus {
  u16 state = kIdle;
  u32 owner = 0;
  u16 page = 0;
  std::array<u8, 80> file{};
  std::string number;  // sending: the number dialled; receiving: the remote station id
  std::string last_name, first_name, company;
  u16 job_id = 0;
  u16 total_pages = 0;
  u32 connect_seconds = 0;
  u16 destination = 0;
};

struct LineOptions {
  u32 lines = 2;
  u32 speed = 8;                // nominal seconds per real second
  std::string fax_number;       // the server's own number (wire text)
  std::string station_id;       // CSI the lines send
};

class LineSimulator {
 public:
  static constexpr i64 kNever = 0x7FFFFFFFFFFFFFFFLL;

  LineSimulator(Core& core, LineOptions options);

  size_t line_count() const { return lines_.size(); }
  const LineInfo& line_info(size_t i) const { return lines_[i].info; }
  LineStatus status(size_t i) const;
  const LineOptions& options() const { return options_; }

  // An off-line line takes no call and answers none; one without transmit takes no call, one
  // without receive answers none. A call under way runs to its end. The changes count from the
  // next run of the lines (Core::kick_lines).
  void set_mode(size_t i, LineMode mode);
  LineMode mode(size_t i) const { return lines_[i].mode; }
  void set_line(size_t i, std::string name, std::string station_id);
  // While the fax services are stopped no line takes or answers a call.
  void set_running(bool running);
  bool running() const { return running_; }

  // Queues every waiting destination of a stored job.
  void enqueue(const state::Job& job);
  // Cancels a waiting or active destination (status 2); false when it is neither.
  bool cancel(u16 job_id, u16 destination);
  // Queues again, at their new times, the waiting destinations of a job whose times changed; one
  // already being sent goes on.
  void requeue(const state::Job& job);
  // Drops every trace of a job that is being deleted; its lines go idle at once.
  void forget_job(u16 job_id);
  bool busy_with(u16 job_id, u16 destination) const;

  // Runs everything due up to now_ms (each step at its own time) and returns when the next step
  // is due, or kNever.
  i64 run_until(i64 now_ms);

 private:
  enum class Plan { Done, Deliver, Busy, NoAnswer, LineError, Disconnect };
  struct Key {
    i64 due;
    int priority;
    u64 sequence;
    u16 job;
    u16 destination;
  };
  struct ByDue {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct ByPriority {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct Call {
    u16 job = 0;
    u16 destination = 0;
    u32 owner = 0;
    std::string number;
    Plan plan = Plan::Done;
    u32 route_owner = 0;
    std::string routing;
    std::vector<int> page_file;  // per page: file index, -1 for the cover page
    u16 page = 0;                // pages sent or being sent
    u16 pages_sent = 0;
    u32 connect_seconds = 0;     // completed phases
    bool connected = false;
    int peer = -1;               // the line answering a call to the own number
    std::array<u8, state::kPersonBytes> person{};
  };
  struct Line {
    LineInfo info;
    LineMode mode;
    LineState state = kIdle;
    i64 phase_start = 0;
    i64 phase_end = kNever;
    std::optional<Call> call;
    int answering_for = -1;  // receiving side: the line whose call this is
    u16 received_pages = 0;
  };

  i64 duration(u32 nominal_seconds) const;
  void promote();
  void start_calls();
  bool begin(Line& line, size_t index, const Key& key);
  void step(size_t index);
  void hang_up(size_t index);
  void release_peer(Call& call, bool hang_up);
  void finish(u16 job_id, u16 destination, u16 status, u16 pages, u32 connect_seconds, const std::string& dialled);
  void deliver(size_t sender, size_t receiver);
  // Who a fax received on a line goes to when the number named nobody: line routing of the
  // receiving device, then CSI routing; collects a CSI the server has not seen.
  void route_inbound(u32& owner, std::string& routing, size_t receiver, const std::string& sender_csi);
  bool takes_calls(const Line& l) const { return running_ && l.mode.online && l.mode.transmit; }
  bool answers_calls(const Line& l) const { return running_ && l.mode.online && l.mode.receive; }
  void dequeue(u16 job_id, u16 destination);
  i64 next_event() const;

  Core& core_;
  LineOptions options_;
  std::string own_digits_;
  std::vector<Line> lines_;
  std::set<Key, ByDue> waiting_;   // not yet due
  std::set<Key, ByPriority> due_;  // due, best first
  std::map<std::pair<u16, u16>, Key> queued_;
  i64 now_ = 0;
  bool running_ = true;
};

// The digits of a number text up to its first "#".
std::string dialled_digits(std::string_view number);

}  // namespace brivon::emulator::devices
