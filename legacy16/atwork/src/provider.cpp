/*
 * Carries out At Work's modem calls against a fax server: sending jobs, listing the queue,
 * reporting finished sends and received faxes, cancelling and rescheduling. init_client sets the
 * paths, names and interval that the other calls rely on. Calls that need the server go through
 * session(), which keeps one connection per task, and fax requests made here go through request().
 * Queue and receive scans fill envelopes_, finished_ and received_, and are repeated only when the
 * interval has passed or a call has reset their time stamp. Results go out as global atoms and
 * memory blocks.
 */
#include "brivon/atwork/provider.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "brivon/atwork/win16.h"
#include "brivon/base/text.h"
#include "brivon/events/folders.h"
#include "brivon/platform/ini_file.h"
#include "brivon/platform/temp_file.h"
#include "brivon/records/events.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"

namespace brivon::atwork {

namespace ev = brivon::events;
namespace sc = brivon::scheduling;
using link::get;
using link::put;

// One task's connection to one server, with the blocks last handed to that task. The blocks stay
// allocated until the next report call of the same kind or the end of the session.
struct Provider::Session {
  u16 task = 0;
  std::string server;
  std::unique_ptr<link::Link> link;
  u16 status_block = 0;  // handed to At Work by the last report calls
  u16 report_block = 0;
};

namespace {

// A zeroed request buffer of exactly the size that belongs to the request id, so fields that are
// not set go out as 0.
template <u32 Id>
std::array<u8, link::fb_size(Id)> record() {
  return {};
}

// A work file made anew: whatever stood there is removed, and the new file is created only if
// nothing took the name in between (no link or file of someone else is ever opened).
int create_exclusive(const std::string& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// A short write counts as failure. Writing at a given offset lets retrieve_queue fill in the file
// header after the records.
bool write_at(int fd, const std::vector<u8>& bytes, off_t at) {
  return ::pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size());
}

}  // namespace

Provider::Provider(ProviderEnvironment env) : env_(std::move(env)) {}

// end_session erases the map entry, so the loop takes the first one afresh each time instead of
// holding an iterator.
Provider::~Provider() {
  while (!sessions_.empty()) end_session(sessions_.begin()->first);
}

// Starts over: sessions, lists, work files and time stamps of an earlier client are dropped. The
// client record is checked last, so paths, names and interval are already set even when kFailed is
// returned.
u16 Provider::init_client(std::string_view spool_dir, std::span<const u8> client_record, std::string_view address,
                          std::string_view name) {
  spool_dir_ = std::string(spool_dir) + "/";
  address_ = address;
  name_ = name;
  while (!sessions_.empty()) end_session(sessions_.begin()->first);
  envelopes_.clear();
  finished_.clear();
  received_.clear();
  computer_ = env_.computer_name;
  user_ = env_.user_name;
  queue_path_ = spool_dir_ + kQueueFileName;
  status_path_ = spool_dir_ + kStatusFileName;
  // Needs the two paths set just above; files left in this spool directory must not pass for a
  // current queue.
  delete_work_files();
  platform::IniFile ini(env_.brivon_ini);
  unsigned minutes = 0;
  if (auto v = ini.get(kIniSection, kIniInterval)) minutes = unsigned(std::strtoul(v->c_str(), nullptr, 10));
  // Text that is no number parses as 0 and gets the default. The upper limit of 1440 minutes gives
  // 86,400,000 ms, which fits in 32 bits.
  if (minutes == 0 || minutes > 24 * 60) minutes = kDefaultIntervalMinutes;
  interval_ms_ = minutes * 60'000;
  last_queue_.reset();
  last_receive_.reset();
  client_record_.clear();
  // The record is as long as its u16 at offset 2 says, which must lie within what was handed over.
  if (client_record.size() < 4) return kFailed;
  const size_t length = get_u16le(client_record, 2);
  // The length counts from the start of the record, so it covers at least the 4 bytes up to its
  // own end. A length of 10 with 8 bytes handed over is refused; 8 with 10 keeps the first 8.
  if (length < 4 || length > client_record.size()) return kFailed;
  client_record_.assign(client_record.begin(), client_record.begin() + long(length));
  return kOk;
}

u16 Provider::deinit_client() {
  client_record_.clear();
  client_record_.shrink_to_fit();
  return kOk;
}

// Offers to enter the mail command in the ini file. Nothing is asked if the exact value is already
// there, nothing is written without consent, and success is told only after the write worked.
void Provider::check_mail_command() {
  platform::IniFile ini(env_.msmail_ini);
  if (ini.get(kMailCommandsSection, kMailCommandKey).value_or("") == kMailCommandValue) return;
  if (!env_.ask_install_command || !env_.ask_install_command()) return;
  if (ini.write_string(kMailCommandsSection, kMailCommandKey, kMailCommandValue) && env_.tell_command_installed)
    env_.tell_command_installed();
}

// The server is what follows the last backslash: "Fax \\HOST\ONE" gives "ONE". Without a backslash
// server_ becomes empty, and session() then yields nothing.
void Provider::take_server_name(std::string_view modem_name) {
  const size_t slash = modem_name.rfind('\\');
  const std::string_view name = slash == std::string_view::npos ? std::string_view{} : modem_name.substr(slash + 1);
  // A name that does not fit is refused rather than cut: a cut name could be another server.
  server_ = name.size() <= kMaxServerName ? std::string(name) : std::string();
}

// Returns the current task's connection to server_, opening it on first use, or null on failure.
// The pointer is owned by sessions_ and is valid until end_session runs for that task. Every
// failure path returns before the map is touched, so the map holds only connected sessions with a
// known user.
Provider::Session* Provider::session() {
  const u16 task = env_.current_task ? env_.current_task() : 1;
  if (auto it = sessions_.find(task); it != sessions_.end()) {
    if (it->second->server == server_) return it->second.get();
    end_session(task);  // the task now works with another server
  }
  if (server_.empty() || !env_.transport) return nullptr;
  auto s = std::make_unique<Session>();
  s->task = task;
  s->server = server_;
  s->link = std::make_unique<link::Link>(*env_.transport);
  if (!s->link->set_server_name(server_)) return nullptr;
  // Up to three attempts, letting other tasks run between them.
  bool connected = false;
  for (int attempt = 0; attempt < 3 && !connected; ++attempt) {
    if (attempt > 0) std::this_thread::yield();
    connected = bool(s->link->connect());
  }
  if (!connected) return nullptr;
  // The faxbios channel acts for the user the system channel named; both stay open together.
  if (user_.empty() || user_.size() > kMaxWorkstationName) return nullptr;
  std::array<u8, link::sys_size(link::SYS_FIND_USER)> find{};
  // The user name goes out in this record and the user id comes back in the same one, so find is
  // read again after the request.
  put_raw_text(find, link::FindUserRec::user.at, link::FindUserRec::user.width, user_);
  if (s->link->sys_request(find, link::SYS_FIND_USER) != 0) {
    s->link->disconnect();
    return nullptr;
  }
  user_id_ = get(find, link::FindUserRec::user_id);
  s->link->set_user_id(user_id_);
  // The task has no entry at this point: either none was found above or end_session removed it, so
  // emplace does insert.
  return sessions_.emplace(task, std::move(s)).first->second.get();
}

// Frees what the last report calls handed out and zeroes the handles, so a second call does
// nothing.
void Provider::release_handouts(Session& s) {
  if (s.status_block) GlobalFree(s.status_block);
  if (s.report_block) {
    // The path atom's number is stored inside the block, so it has to be read and released before
    // the block is freed.
    if (auto* p = static_cast<u8*>(GlobalLock(s.report_block)))
      GlobalDeleteAtom(get_u16le(std::span<const u8>(p, ReceiveReport::kSize), ReceiveReport::path_atom.at));
    GlobalFree(s.report_block);
  }
  s.status_block = s.report_block = 0;
}

// Handouts are released and the link disconnected while the session still exists; erasing destroys
// both. A task without a session is ignored, so callers need not check.
void Provider::end_session(u16 task) {
  auto it = sessions_.find(task);
  if (it == sessions_.end()) return;
  release_handouts(*it->second);
  it->second->link->disconnect();
  sessions_.erase(it);
}

void Provider::task_ended(u16 task) { end_session(task); }

// Stamps the acting user into the record before sending it, so callers leave that field alone. The
// reply is read from the same record; a status of 0 is treated as success.
u16 Provider::request(Session& s, std::span<u8> r, u32 id) {
  put(r, link::kFbActingUser, user_id_);
  return s.link->fax_request(r, id);
}

// No stamp means due at once, which is how other methods force a fresh scan. With an interval of
// 300,000 ms, a scan at tick 1,000,000 is due again from 1,300,000 on.
bool Provider::due(const std::optional<u64>& last) const {
  if (!last) return true;
  const u64 now = env_.tick_ms ? env_.tick_ms() : 0;
  return now - *last >= interval_ms_;
}

void Provider::delete_work_files() {
  // The paths are empty until init_client has run.
  if (!queue_path_.empty()) ::unlink(queue_path_.c_str());
  if (!status_path_.empty()) ::unlink(status_path_.c_str());
}

// Opens the modem for the current task. The session has to exist first, since the block records
// its task and the requests run over its link. The outputs are optional, and the caller receives
// one reference on each atom set.
u16 Provider::init_logical_modem(std::string_view modem_name, u32* handle, u16* user_atom, u16* phone_atom,
                                 std::span<u8> info) {
  check_mail_command();
  take_server_name(modem_name);
  if (server_.empty()) return kFailed;
  Session* s = session();
  if (!s) return kFailed;
  // The 132 bytes are the handle at 0, the task at 2 and 128 bytes of modem name from 4. The
  // handle returned to the caller is this block's number.
  const u16 block = GlobalAlloc(132);
  if (!block) {
    end_session(s->task);
    return kFailed;
  }
  auto* m = static_cast<u8*>(GlobalLock(block));
  std::span<u8> mb(m, 132);
  put_u16le(mb, 0, block);
  put_u16le(mb, 2, s->task);
  put_raw_text(mb, 4, 128, modem_name);
  // Lets deinit_logical_modem end the session of the task that opened the modem, even when another
  // task makes the call.
  modem_blocks_[block] = s->task;
  if (handle) *handle = block;

  auto server_info = record<link::FB_GET_SERVER_INFO>();
  // Only the station request's status is looked at, to decide on the phone number; the other two
  // may fail without failing the call.
  request(*s, server_info, link::FB_GET_SERVER_INFO);
  auto station = record<link::FB_GET_STATION>();
  put(station, StationRec::mode, 1);
  const u16 station_status = request(*s, station, link::FB_GET_STATION);
  auto modem_init = record<link::FB_MODEM_INIT>();
  request(*s, modem_init, link::FB_MODEM_INIT);

  // A buffer that is too small is left untouched rather than filled in part.
  if (info.size() >= kModemInfoSize)
    for (size_t i = 0; i < kModemInfoSize / 2; ++i) put_u16le(info, 2 * i, kModemInfo[i]);
  if (user_atom) *user_atom = GlobalAddAtom(user_.c_str());
  if (phone_atom) {
    const std::string number =
        station_status == 0 ? get_raw_text(station, StationRec::number.at, StationRec::number.width) : "";
    *phone_atom = number.empty() ? 0 : GlobalAddAtom(number.c_str());
  }
  return kOk;
}

// An unknown handle still ends the current task's session and returns kOk. The session is ended
// before the block is freed because the task comes from the map entry.
u16 Provider::deinit_logical_modem(u32 handle) {
  auto it = modem_blocks_.find(u16(handle));
  const u16 task = it != modem_blocks_.end() ? it->second : (env_.current_task ? env_.current_task() : 1);
  end_session(task);
  if (it != modem_blocks_.end()) {
    GlobalFree(it->first);
    modem_blocks_.erase(it);
  }
  delete_work_files();
  return kOk;
}

// Builds the job on the server step by step: create, add files, add destinations, set, submit.
// Once the job exists, any failure, including a record that could not be parsed, leads to the
// discard below, so no half-built job stays behind.
u16 Provider::send_fax(std::span<const u8> bytes) {
  Session* s = session();
  if (!s) return kFailed;
  auto parsed = parse_send_record(bytes);
  auto create = record<link::FB_CREATE_JOB>();
  put(create, sc::CreateJobRec::origin, kAtWorkJobFlags);
  put(create, sc::CreateJobRec::user_id, user_id_);
  if (request(*s, create, link::FB_CREATE_JOB) != 0) return kFailed;
  const u16 job = get(create, sc::CreateJobRec::job_id);

  auto build = [&]() -> bool {
    if (!parsed) return false;  // a record that does not hold together sends nothing
    const SendRequest& r = *parsed;
    for (const SendFile& f : r.files) {
      std::string server_name;
      // The upload fills in server_name, the name by which the job must refer to the file from
      // here on.
      if (!s->link->put_server_file(spool_dir_ + f.name, server_name)) return false;
      auto add = record<link::FB_ADD_FILE>();
      put(add, sc::AddFileRec::job_id, job);
      put(add, sc::AddFileRec::type, sc::kTypeMg3);
      if (!put_raw_text(add, sc::AddFileRec::name.at, sc::AddFileRec::name.width, server_name)) return false;
      if (server_name.size() < 77) {
        // The title goes behind the name's NUL within the same field: a server name of 8
        // characters puts "~" and the spool name 9 bytes in. Long server names go without a title.
        const size_t title_at = sc::AddFileRec::name.at + server_name.size() + 1;
        put_raw_text(add, title_at, sc::AddFileRec::name.end() - title_at, "~" + f.name);
      }
      put(add, sc::AddFileRec::resolution, 1);
      put(add, sc::AddFileRec::disposition, sc::kDispositionDelete);
      if (request(*s, add, link::FB_ADD_FILE) != 0) return false;
    }
    for (const SendRecipient& to : r.recipients) {
      auto dest = record<link::FB_ADD_DESTINATION>();
      put(dest, sc::AddDestinationRec::job_id, job);
      constexpr size_t person = sc::AddDestinationRec::kPerson;
      const auto& company = directory::PersonRec::company;
      put_text(dest, person + company.at, company.width, to.company);
      // Too long a number fails the whole job; cut short, it would dial someone else.
      if (to.fax_number.size() > sc::kMaxDestinationFaxNumber) return false;
      put_text(dest, sc::AddDestinationRec::fax_number.at, sc::AddDestinationRec::fax_number.width, to.fax_number);
      put(dest, sc::AddDestinationRec::kind, sc::kDestinationKind);
      if (request(*s, dest, link::FB_ADD_DESTINATION) != 0) return false;
    }
    auto set = record<link::FB_SET_JOB>();
    put(set, sc::SetJobRec::job_id, job);
    const u32 now = env_.now ? env_.now() : 0;
    // Only hour and minute come with the request, so a timed send is placed on today's date as
    // reckoned from now.
    put(set, sc::SetJobRec::scheduled_time, sends_now(r.time_kind) ? now : today_at(now, r.hour, r.minute, 0));
    put_text(set, sc::SetJobRec::subject.at, 39, r.subject);
    put_text(set, sc::SetJobRec::sender.at, 39, r.sender);
    // The ids travel with the job because abort and reschedule later name it by id1, which
    // retrieve_queue looks for in the job's origin bytes.
    put(set, SetJobIds::id1, r.ids.id1);
    put(set, SetJobIds::id2, r.ids.id2);
    put(set, SetJobIds::id3, r.ids.id3);
    set[SetJobIds::time_kind] = u8(r.time_kind);
    if (request(*s, set, link::FB_SET_JOB) != 0) return false;
    auto submit = record<link::FB_SUBMIT_JOB>();
    put(submit, sc::SubmitJobRec::job_id, job);
    // Submitting comes last, when files, destinations and settings are all in place.
    return request(*s, submit, link::FB_SUBMIT_JOB) == 0;
  };
  if (!build()) {
    auto discard = record<link::FB_DISCARD_JOB>();
    put(discard, sc::DiscardJobRec::job_id, job);
    request(*s, discard, link::FB_DISCARD_JOB);
    return kFailed;
  }
  // Forces the next queue and receive calls to ask the server, so the new job shows up without
  // waiting for the interval.
  last_queue_.reset();
  last_receive_.reset();
  return kOk;
}

// Hands out the queue file's path as an atom, refreshing the file only when due. Each successful
// call with an atom pointer adds a reference that the receiver has to delete. A null modem name
// keeps the current server.
u16 Provider::get_queue_file(const char* modem_name, u16* atom) {
  if (modem_name) take_server_name(modem_name);
  if (!due(last_queue_)) {
    if (atom) *atom = GlobalAddAtom(queue_path_.c_str());
    return kOk;
  }
  last_queue_ = env_.tick_ms ? env_.tick_ms() : 0;
  Session* s = session();
  const u16 result = s ? retrieve_queue(*s) : kFailed;
  // A failed retrieval left no file to hand out: the next call asks the server again.
  if (result != kOk) last_queue_.reset();
  if (result == kOk && atom) *atom = GlobalAddAtom(queue_path_.c_str());
  return result;
}

// Rewrites both work files and rebuilds envelopes_ and finished_ from the server's send folder. It
// is all or nothing: on any failure the lists are emptied and the files deleted.
u16 Provider::retrieve_queue(Session& s) {
  const int queue = create_exclusive(queue_path_);
  // Each step is tried only if the one before succeeded; -1 marks a file not opened and keeps it
  // from being closed below.
  const int status = queue < 0 ? -1 : create_exclusive(status_path_);
  auto folder = status < 0 ? Result<ev::SendFolder>(make_error(-1, "atwork: no work files"))
                           : ev::SendFolder::open(*s.link, user_id_);

  auto run = [&]() -> bool {
    if (!folder) return false;
    envelopes_.clear();
    finished_.clear();
    // Records start right behind the space left for the header, while the status file has no
    // header and starts at 0.
    u32 length = QueueFileHeader::kSize, records = 0, status_length = 0;
    for (u16 pos = 0; pos < folder->count(); ++pos) {
      auto job = folder->read_job(ev::ReadBy::Position, pos);
      if (!job) return false;
      if (ev::event_type(job->flags) != kEventTypeAtWork) continue;
      // The ids ride behind the empty origin text.
      auto id = [&](Field<u32> f) { return get_u32le(job->origin_bytes, f.at - ev::JobRec::origin.at); };
      QueueEntry q;
      q.ids = {id(ReadJobIds::id1), id(ReadJobIds::id2), id(ReadJobIds::id3)};
      q.sender = job->sender;
      q.subject = job->subject;
      q.destinations = job->destinations;
      q.queue_value = job->queue_value;
      q.time_kind = job->origin_bytes[ReadJobIds::time_kind - ev::JobRec::origin.at];
      q.time = job->scheduled;
      std::vector<FinishedDestination> done;
      // One pending destination makes the whole job pending and ends the reading. With three
      // destinations and the second pending, done holds one entry and no status record is written.
      for (u16 d = 0; d < q.destinations; ++d) {
        auto event = folder->read_send_event(job->job_id, d);
        if (!event) return false;
        if (event->status == ev::kStatusPending) {
          q.pending = true;
          break;
        }
        done.push_back({event->status, event->connect_seconds, event->finished});
      }
      const auto qr = queue_record(q);
      if (!write_at(queue, qr, length)) return false;
      length += u32(qr.size());
      ++records;
      if (!q.pending) {
        const auto sr = status_record(q.ids, q.sender, done);
        if (!write_at(status, sr, status_length)) return false;
        // Stores where the record starts, before the length grows: records of 100 and 60 bytes
        // give {0, 100} and {100, 60}. report_send reads them back by these numbers.
        finished_.push_back({status_length, u32(sr.size())});
        status_length += u32(sr.size());
      }
      // Pending jobs are listed too, since those are the ones a caller may want to cancel or move.
      envelopes_.push_back({job->job_id, q.ids, utf8_prefix(q.sender, 33)});
    }
    // Written last because the total length and the number of records are known only now.
    std::vector<u8> header(QueueFileHeader::kSize, 0);
    put(header, QueueFileHeader::magic, kQueueMagic);
    put(header, QueueFileHeader::version, kQueueVersion);
    put(header, QueueFileHeader::length, length);
    put(header, QueueFileHeader::records, records);
    return write_at(queue, header, 0);
  };
  const bool ok = run();
  if (queue >= 0) ::close(queue);
  if (status >= 0) ::close(status);
  if (!ok) {
    envelopes_.clear();
    finished_.clear();
    delete_work_files();
    return kFailed;
  }
  return kOk;
}

// Counts the finished sends or, with bit 2 of flags, hands out the oldest entry of finished_ and
// removes it. The returned memory belongs to the session and is valid until this task's next call
// here.
u16 Provider::report_send(u16 flags, u16* count, void** out) {
  if (count) *count = 0;
  if (out) *out = nullptr;
  Session* s = session();
  if (!s) return kFailed;
  if (s->status_block) GlobalFree(s->status_block);
  s->status_block = 0;
  u16 atom = 0;
  // May fetch the queue anew and so refill finished_; its size is therefore taken only afterwards.
  if (const u16 r = get_queue_file(nullptr, &atom); r != kOk) return r;
  // The path is not needed here, and keeping the reference would raise the atom's count with every
  // call.
  GlobalDeleteAtom(atom);
  const size_t n = finished_.size();
  if (n == 0 || !(flags & 2)) {
    if (count) *count = u16(n);
    return kOk;
  }
  const auto [offset, length] = finished_.front();
  const int fd = ::open(status_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const u16 block = fd < 0 ? 0 : GlobalAlloc(length);
  auto* p = block ? GlobalLock(block) : nullptr;
  // A short read counts as failure. The entry is removed only after a full read, so a failed one
  // stays in the list for the next call.
  const bool read = p && ::pread(fd, p, length, offset) == ssize_t(length);
  if (fd >= 0) ::close(fd);
  if (!read) {
    if (block) GlobalFree(block);
    return kFailed;
  }
  finished_.erase(finished_.begin());
  s->status_block = block;
  // When a record is handed out, count tells how many remain: with three finished it is 2, while a
  // mere query gives 3.
  if (count) *count = u16(n - 1);
  if (out) *out = p;
  return kOk;
}

// Works like report_send for received faxes: bit 2 of flags delivers the first waiting fax as a
// file and returns a report with its path atom. The report and the atom are released at this
// task's next call.
u16 Provider::report_receives(u16 flags, u16* count, void** out) {
  if (count) *count = 0;
  if (out) *out = nullptr;
  Session* s = session();
  if (!s) return kFailed;
  if (s->report_block) {
    if (auto* p = static_cast<u8*>(GlobalLock(s->report_block)))
      GlobalDeleteAtom(get_u16le(std::span<const u8>(p, ReceiveReport::kSize), ReceiveReport::path_atom.at));
    GlobalFree(s->report_block);
    s->report_block = 0;
  }
  if (due(last_receive_)) {
    last_receive_ = env_.tick_ms ? env_.tick_ms() : 0;
    auto folder = ev::ReceiveFolder::open(*s->link, user_id_);
    received_.clear();
    if (!folder) {
      // Dropping the stamp makes the next call scan again, which also clears a list that was only
      // partly filled.
      last_receive_.reset();
      return kFailed;
    }
    for (u16 pos = 0; pos < folder->count(); ++pos) {
      auto event = folder->read_event(ev::ReadBy::Position, pos);
      if (!event) {
        last_receive_.reset();
        return kFailed;
      }
      // Only completed faxes not yet marked by mark_delivered are wanted. The position is kept
      // because the event is addressed by it later.
      if (event->status == ev::kStatusDone && !(event->flags & ev::kReceiveAtWork)) received_.push_back({pos, *event});
    }
  }
  const size_t n = received_.size();
  if (count) *count = u16(n);
  if (n == 0 || !(flags & 2)) return kOk;

  // A copy, because the entry is erased below. If delivery fails it stays in the list and is tried
  // again.
  const Received first = received_.front();
  u16 atom = 0;
  if (!deliver_received(*s, first, atom)) return kFailed;
  const u16 block = GlobalAlloc(ReceiveReport::kSize);
  auto* p = static_cast<u8*>(block ? GlobalLock(block) : nullptr);
  if (!p) {
    GlobalDeleteAtom(atom);
    return kFailed;
  }
  std::span<u8> rr(p, ReceiveReport::kSize);
  put(rr, ReceiveReport::size1, u16(ReceiveReport::kSize));
  put(rr, ReceiveReport::size2, u16(ReceiveReport::kSize));
  put_date_record(rr, ReceiveReport::received, first.event.received);
  put(rr, ReceiveReport::connect_seconds, first.event.connect_seconds);
  put(rr, ReceiveReport::path_atom, atom);
  received_.erase(received_.begin());
  s->report_block = block;
  if (count) *count = u16(n - 1);
  if (out) *out = p;
  return kOk;
}

// Fetches the fax image into a temporary file, claims a spool file, writes the header, appends the
// pages and marks the event on the server. On success atom holds the spool file's path.
bool Provider::deliver_received(Session& s, const Received& r, u16& atom) {
  auto temp = platform::TempFile::create("fax");
  if (!temp) return false;
  if (!s.link->get_server_file(r.event.image_file, temp->path())) return false;

  // The first free name, claimed with an exclusive create so that nothing else is written over.
  std::string mg3;
  int fd = -1;
  for (int tries = 0; tries < 0x10000 && fd < 0; ++tries) {
    // The counter skips 0 and carries on from the last name tried: after 0x1f comes xrcv0020.mg3.
    // Only a name already taken leads to another try; other errors end the search.
    if (++mg3_counter_ == 0) mg3_counter_ = 1;
    char name[16];
    std::snprintf(name, sizeof name, "xrcv%04x.mg3", unsigned(mg3_counter_));
    mg3 = spool_dir_ + name;
    fd = ::open(mg3.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const std::string& sender = r.event.sender;
  const std::string texts[5] = {sender, "Brivon @ " + server_, address_, name_, "Received Fax from " + sender};
  const bool header = env_.write_header && env_.write_header(fd, texts);
  ::close(fd);
  // Runs after the header is written and fd closed, since the pages go behind the header and are
  // added by path.
  const bool copied = header && env_.copy_to_mg3 && env_.copy_to_mg3(mg3, temp->path()) == 0;
  // The event is marked only once the pages are in the file, so a failed copy leaves the fax
  // unmarked on the server.
  if (!copied || !mark_delivered(s, r)) {
    ::unlink(mg3.c_str());
    return false;
  }
  atom = GlobalAddAtom(mg3.c_str());
  if (!atom) ::unlink(mg3.c_str());
  return atom != 0;
}

bool Provider::mark_delivered(Session& s, const Received& r) {
  auto folder = ev::ReceiveFolder::open(*s.link, user_id_);
  if (!folder) return false;
  auto now = folder->read_event(ev::ReadBy::Position, r.position);
  // The folder may have changed since the scan: only the same event is marked.
  if (!now || now->event_id != r.event.event_id) return false;
  // Adds the mark to the flags just read and keeps the owner, so the other settings of the event
  // survive. Later scans in report_receives skip it.
  return bool(folder->set_event(ev::ReadBy::Position, r.position, now->owner, u16(now->flags | ev::kReceiveAtWork)));
}

// Finds the first listed job with this id. The pointer goes into envelopes_ and is valid only
// until that list is rebuilt or cleared.
const Provider::Envelope* Provider::envelope(u32 id1) const {
  for (const auto& e : envelopes_)
    if (e.ids.id1 == id1) return &e;
  return nullptr;
}

// Cancels the whole job, with all its destinations. The id is known only if a queue retrieval has
// listed the job; otherwise the call fails.
u16 Provider::abort_send_job(u32 id1) {
  Session* s = session();
  if (!s) return kFailed;
  const Envelope* e = envelope(id1);
  if (!e) return kFailed;
  auto folder = ev::SendFolder::open(*s->link, user_id_);
  if (!folder) return kFailed;
  return folder->cancel(e->job_id, 0, ev::kCancelWholeJob) ? kOk : kFailed;
}

u16 Provider::reschedule_send_job(u32 id1, std::span<const u8> schedule) {
  Session* s = session();
  if (!s) return kFailed;
  const Envelope* e = envelope(id1);
  auto when = parse_schedule_record(schedule);
  if (!e || !when) return kFailed;
  auto folder = ev::SendFolder::open(*s->link, user_id_);
  if (!folder) return kFailed;
  const u32 now = env_.now ? env_.now() : 0;
  auto re = record<link::FB_RESCHEDULE_JOB>();
  put(re, RescheduleRec::handle, folder->handle());
  // The request refers to the open folder by its handle, so folder has to live until the request
  // is done.
  put(re, RescheduleRec::job_id, e->job_id);
  put(re, RescheduleRec::destinations, kAllDestinations);
  // The new time is on today's date. The last argument is what now leaves over a full minute, 40
  // for a now of 1000, where send_fax passes 0.
  put(re, RescheduleRec::time, today_at(now, when->hour, when->minute, u16(now % 60)));
  put(re, RescheduleRec::marker, 1);
  return request(*s, re, link::FB_RESCHEDULE_JOB) == 0 ? kOk : kFailed;
}

}  // namespace brivon::atwork
