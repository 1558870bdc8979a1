/*
 * Runs each folder command as a chain of server requests: open a folder with filter 0, read the
 * entry again, test it, ask the caller, and only then send the change. The first step that fails
 * ends the chain, and its error is turned into a fault that names the step, with a lost connection
 * overriding the step. The open folder is a local object, so every return closes it, a declined
 * question included. The mass deletion first collects the ids of a whole folder and then deletes
 * them together. Account and device lookups go over the system channel and fill in names, so a
 * refusal there leaves a gap rather than failing the details.
 */
#include "brivon/events/event_ops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>

#include "brivon/base/text.h"
#include "brivon/events/codes.h"
#include "brivon/link/local_time.h"
#include "brivon/link/session.h"
#include "brivon/link/string_table.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/admin.h"
#include "brivon/records/link.h"

namespace brivon::events {

namespace {

constexpr const char* kNone = "None";  // string 575

// Document type codes the details tell apart.
constexpr u16 kTypeText = 2;
constexpr u16 kTypeTiff = 3;
constexpr u16 kTypeDcx = 260;
constexpr bool is_unconverted_print(u16 type) { return type == 270 || type == 271 || type == 280 || type == 281; }

// Local errors have negative codes; the sign test keeps them from being converted into large
// unsigned statuses.
bool broken(const Error& e) { return e.code > 0 && is_broken_connection(u32(e.code)); }

// A broken connection overrides f, so callers pass the fault of their own step without testing the
// connection first. A local error's negative code becomes status 0, which text() leaves out.
EventError fault(EventFault f, const Error& e) {
  if (broken(e)) return EventError{EventFault::Broken, u32(e.code), e.message};
  return EventError{f, e.code > 0 ? u32(e.code) : 0u, e.message};
}

// For faults with no failed request behind them, such as unusable rules or an event with the wrong
// status.
EventError found(EventFault f, const char* what) { return EventError{f, 0, what}; }

// The owner's names for a screen: empty when the server does not give them, an error only when the
// connection broke off.
EventResult<Account> owner_names(link::Link& link, u32 user_id) {
  // Id 0 means nobody, so nothing is sent and the empty account counts as success.
  if (user_id == 0) return Account{};
  auto a = read_account(link, user_id);
  if (a) return *a;
  if (broken(a.error())) return fault(EventFault::Broken, a.error());
  // A refusal does not fail the details: the id is kept and the names stay empty.
  return Account{user_id, {}, {}};
}

}  // namespace

std::string EventError::text() const {
  std::string t = what;
  if (status != 0) t += " (status " + std::to_string(status) + ")";
  return t;
}

EventError open_fault(const Error& e) { return fault(EventFault::NotOpened, e); }
EventError read_fault(const Error& e) { return fault(EventFault::Gone, e); }
EventError change_fault(const Error& e) { return fault(EventFault::Refused, e); }

// --- Accounts ---

std::string account_text(const Account& a) {
  return a.full_name.empty() ? a.user : a.user + " (" + a.full_name + ")";
}

Result<Account> read_account(link::Link& link, u32 user_id) {
  std::array<u8, link::sys_size(link::SYS_GET_USER)> r{};
  link::put(r, link::UserRec::user_id, user_id);
  const u32 status = link.sys_request(r, link::SYS_GET_USER);
  Account a{user_id, {}, {}};
  if (status == 0) {
    a.user = get_text(r, link::UserRec::user.at, link::UserRec::user.width);
    a.full_name = get_text(r, link::UserRec::full_name.at, link::UserRec::full_name.width);
  }
  // The record carries the password: only the names are kept.
  link::wipe(r);
  // The status is tested only after the wipe, so the record is cleared on a refusal too. The names
  // had to be copied before it, as they come from the same buffer.
  if (status != 0) return make_error(int(status), "events: account read refused");
  return a;
}

Result<std::vector<Account>> list_accounts(link::Link& link) {
  std::vector<Account> out;
  // The cursor: each request sends the id received last, and the reply brings the account after
  // it.
  u32 after = 0;
  // An id the server gives twice would never end the list.
  for (size_t n = 0; n <= 0xFFFF; ++n) {
    std::array<u8, link::sys_size(link::SYS_ENUM_USERS)> r{};
    link::put(r, link::EnumUsersRec::cursor, after);
    link::put(r, link::EnumUsersRec::kind, link::kEnumUsersKind);
    const u32 status = link.sys_request(r, link::SYS_ENUM_USERS);
    if (status != 0) {
      if (is_broken_connection(status)) return make_error(int(status), "events: account list broke off");
      break;
    }
    const u32 id = link::get(r, link::EnumUsersRec::user_id);
    // The first test also stops on id 0 in the first reply, when the list is still empty; the
    // search catches longer cycles, such as ids 5, 9, 5.
    if (id == after || std::any_of(out.begin(), out.end(), [&](const Account& a) { return a.user_id == id; })) break;
    out.push_back(Account{id, get_text(r, link::EnumUsersRec::user.at, link::EnumUsersRec::user.width),
                          get_text(r, link::EnumUsersRec::full_name.at, link::EnumUsersRec::full_name.width)});
    after = id;
  }
  // The walk needs the server's order for its cursor, so sorting waits until the end. Names that
  // differ only in case keep that order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Account& a, const Account& b) { return to_lower_ascii(a.user) < to_lower_ascii(b.user); });
  return out;
}

// The result points into the caller's list and is valid only while that list stays unchanged. The
// first match wins; null means none.
const Account* find_account(std::span<const Account> accounts, std::string_view user) {
  for (const Account& a : accounts)
    if (equals_ignore_case(a.user, user)) return &a;
  return nullptr;
}

// --- Texts ---

std::string detail_time_text(u32 seconds) {
  if (seconds == 0) return {};
  const link::LocalDate d = link::from_local_epoch(seconds);
  // Months count from 1 and list parts from 0. The part is copied into a string because %s needs a
  // terminating zero, which a piece of a tab list does not have.
  const std::string month(tab_part(link::string_table().text(link::kStrMonths), size_t(d.month - 1)));
  // Only hours above 12 are reduced: 13 becomes 1, 12 stays 12, and five past midnight reads
  // 0:05a.
  const int hour = d.hour > 12 ? d.hour - 12 : d.hour;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%s-%02d %d:%02d%c", d.day, month.c_str(), d.year, hour, d.minute,
                d.hour >= 12 ? 'p' : 'a');
  return buf;
}

std::string detail_connect_text(u32 seconds) {
  char buf[32];
  // Minutes are not carried into hours: 3725 seconds give 62:05.
  std::snprintf(buf, sizeof buf, "%02u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  return buf;
}

// --- Details ---

EventResult<SendEventDetails> read_send_event_details(link::Link& link, u16 job_id, u16 destination) {
  SendEventDetails d;
  {
    // The enclosing block closes the folder before owner_names() sends its own request; what is
    // needed later is kept in d.
    auto folder = SendFolder::open(link, 0);
    if (!folder) return open_fault(folder.error());
    auto job = folder->read_envelope(ReadBy::Id, job_id);
    if (!job) return read_fault(job.error());
    auto event = folder->read_send_event(job_id, destination);
    if (!event) return read_fault(event.error());
    d.job = *job;
    d.event = std::move(*event);
    for (u32 i = 0; i < d.job.files; ++i) {
      auto file = folder->read_send_file(job_id, u16(i));
      // A refused file is left out, so a position in d.files can differ from the file's index in
      // the job.
      if (file) d.files.push_back(std::move(*file));
      else if (broken(file.error())) return read_fault(file.error());
    }
  }
  auto owner = owner_names(link, d.job.owner);
  if (!owner) return owner.error();
  d.owner = std::move(*owner);
  return d;
}

EventResult<ReceiveEventDetails> read_receive_event_details(link::Link& link, u16 event_id) {
  ReceiveEventDetails d;
  {
    auto folder = ReceiveFolder::open(link, 0);
    if (!folder) return open_fault(folder.error());
    auto event = folder->read_event(ReadBy::Id, event_id);
    if (!event) return read_fault(event.error());
    d.event = std::move(*event);
  }
  auto owner = owner_names(link, d.event.owner);
  if (!owner) return owner.error();
  d.owner = std::move(*owner);
  // The field holds the device number plus 1: 0 names no device and nothing is asked, 3 asks for
  // device 2.
  if (d.event.device > 0) {
    std::array<u8, link::sys_size(link::SYS_GET_DEVICE)> r{};
    link::put(r, link::DeviceRec::number, u32(d.event.device - 1));
    const u32 status = link.sys_request(r, link::SYS_GET_DEVICE);
    // A plain refusal leaves device_csi unset, which device_text() takes as the sign to print the
    // raw field.
    if (status == 0) d.device_csi = get_text(r, link::DeviceRec::csi.at, link::DeviceRec::csi.width);
    else if (is_broken_connection(status)) return EventError{EventFault::Broken, status, "events: device read broke off"};
  }
  return d;
}

std::string device_text(const ReceiveEventDetails& d) {
  // The two forms count differently: a field of 3 prints as 3 when the device could not be read,
  // but as 2 (None) when it was read and its station id is empty.
  if (!d.device_csi) return std::to_string(d.event.device);
  return std::to_string(d.event.device - 1) + " (" + (d.device_csi->empty() ? std::string(kNone) : *d.device_csi) + ")";
}

EventResult<SendFile> read_send_job_file(link::Link& link, u16 job_id, u16 file) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  auto read = folder->read_send_file(job_id, file);
  if (!read) return read_fault(read.error());
  return std::move(*read);
}

std::optional<std::string> view_extension(const SendFile& file) {
  // The document type goes before the title, so a TIFF titled report.doc still gives .tif.
  if (file.document_type == kTypeTiff) return ".tif";
  if (file.document_type == kTypeDcx) return ".dcx";
  if (is_unconverted_print(file.document_type)) return std::nullopt;
  const size_t dot = file.title.rfind('.');
  const size_t slash = file.title.find_last_of("\\/:");
  // A dot counts only behind the last separator: in C:\v1.2\memo it belongs to a directory, so the
  // title has no extension of its own.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return file.title.substr(dot);
  // An empty string is still an answer, for a type with no known extension; only the missing value
  // above means that the file cannot be shown yet.
  return file.document_type == kTypeText ? std::string(".txt") : std::string();
}

// --- Cancel and delete ---

EventResult<ActOutcome> cancel_event(link::Link& link, u16 job_id, u16 destination, const Confirm& confirm) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  auto event = folder->read_send_event(job_id, destination);
  if (!event) return read_fault(event.error());
  if (event->status != kStatusPending) return ActOutcome::NotPending;
  // An empty confirm counts as yes. The folder stays open while the question waits, because the
  // change goes through the same open folder.
  if (confirm && !confirm()) return ActOutcome::Declined;
  // The default scope applies here, so the request names this one destination and not the whole
  // job.
  if (auto ok = folder->cancel(job_id, destination); !ok) return change_fault(ok.error());
  return ActOutcome::Done;
}

EventResult<ActOutcome> delete_job(link::Link& link, u16 job_id, const Confirm& confirm) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  // The envelope is read only to learn whether the job is still there; its content is not used.
  if (auto job = folder->read_envelope(ReadBy::Id, job_id); !job) return read_fault(job.error());
  if (confirm && !confirm()) return ActOutcome::Declined;
  const u16 ids[] = {job_id};
  if (auto ok = folder->delete_jobs(ids); !ok) return change_fault(ok.error());
  return ActOutcome::Done;
}

EventResult<ActOutcome> delete_receive_event(link::Link& link, u16 event_id, const Confirm& confirm) {
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  // Unlike cancel_event(), this tests no status: an event received with errors can be deleted as
  // well.
  if (auto event = folder->read_event(ReadBy::Id, event_id); !event) return read_fault(event.error());
  if (confirm && !confirm()) return ActOutcome::Declined;
  const u16 ids[] = {event_id};
  if (auto ok = folder->delete_events(ids); !ok) return change_fault(ok.error());
  return ActOutcome::Done;
}

// --- Delete Folders ---

std::optional<RulesProblem> rules_problem(const DeleteRules& r) {
  if (!r.send_folder && !r.receive_folder) return RulesProblem::NoFolder;
  // Returning here means that a day count out of range is no problem when every event goes anyway.
  if (r.all_events) return std::nullopt;
  if (r.older_than_days && (*r.older_than_days < kMinDeleteDays || *r.older_than_days > kMaxDeleteDays))
    return RulesProblem::BadDays;
  if (!r.failed && !r.successful && !r.read_faxes && !r.older_than_days) return RulesProblem::NoRule;
  return std::nullopt;
}

u32 delete_cutoff(const DeleteRules& rules, u32 now) {
  if (!rules.older_than_days) return 0;
  // Within the range rules_problem() accepts, the product is at most 120 * 86400 = 10368000, far
  // inside a u32.
  const u32 span = u32(*rules.older_than_days) * 86'400u;
  // Without the clamp the unsigned difference would wrap to a huge cut-off and nearly every event
  // would count as old; nothing lies before 0. With 30 days, a now of 1000000000 gives 997408000.
  return now > span ? now - span : 0;
}

namespace {

// An event of status 0 matches neither flag, so it goes only by another rule, such as its age.
bool status_chosen(const DeleteRules& r, u16 status) {
  return (r.failed && is_error_status(status)) || (r.successful && status == kStatusDone);
}

// One folder's sweep: reads every entry by position, lets choose() pick ids, deletes them at once.
template <typename Folder, typename Choose>
EventResult<FolderSweep> sweep(Folder& folder, ListProgress* progress, Choose&& choose) {
  FolderSweep out;
  out.count = folder.count();
  if (progress) progress->opened(out.count);
  for (u32 i = 0; i < out.count; ++i) {
    if (progress) progress->step(u16(i), out.count);
    // choose() has three answers: a fault ends the sweep before anything in this folder is
    // deleted, an empty optional keeps the entry, and an id marks it for deletion.
    auto picked = choose(u16(i), out.skipped);
    if (!picked) return picked.error();
    if (*picked) out.chosen.push_back(**picked);
  }
  // Deleting waits until the loop is over because the reads go by position, and removing an entry
  // midway could shift those still to be read.
  if (!out.chosen.empty()) {
    Status deleted = [&] {
      // The two folder types name their delete differently; if constexpr compiles only the call
      // that this Folder has.
      if constexpr (std::is_same_v<Folder, SendFolder>) return folder.delete_jobs(out.chosen);
      else return folder.delete_events(out.chosen);
    }();
    if (!deleted) return change_fault(deleted.error());
  }
  return out;
}

// A read inside a sweep: the value, an entry to leave (counted), or the end of the sweep.
template <typename T>
EventResult<bool> taken(const Result<T>& r, size_t& skipped) {
  if (r) return true;
  if (broken(r.error())) return fault(EventFault::Broken, r.error());
  // Entry and destination reads both count here, so skipped is a number of requests: one job with
  // two refused destinations adds 2.
  ++skipped;
  return false;
}

}  // namespace

// One match takes the whole job: with a failed and two pending destinations, the failed rule
// deletes all three. An empty span matches nothing, so without all_events a job whose destinations
// could not be read stays.
bool job_chosen(const DeleteRules& rules, std::span<const SendEvent> destinations, u32 cutoff) {
  if (rules.all_events) return true;
  return std::any_of(destinations.begin(), destinations.end(), [&](const SendEvent& d) {
    return status_chosen(rules, d.status) || (rules.older_than_days && d.scheduled < cutoff);
  });
}

bool receive_event_chosen(const DeleteRules& rules, const ReceiveEvent& e, u32 cutoff) {
  if (rules.all_events) return true;
  // The rules are alternatives, so a viewed fax goes by read_faxes even when it is newer than the
  // cut-off. Age is measured from the time of receipt, where jobs use the scheduled time.
  return status_chosen(rules, e.status) || (rules.read_faxes && (e.flags & kReceiveViewed)) ||
         (rules.older_than_days && e.received < cutoff);
}

EventResult<DeleteFoldersReport> delete_folders(link::Link& link, const DeleteRules& rules, u32 now,
                                                ListProgress* send_progress, ListProgress* receive_progress) {
  // Any rules problem stops the call here, before a folder is opened or a request sent.
  if (rules_problem(rules)) return found(EventFault::Refused, "events: no deletion rule given");
  const u32 cutoff = delete_cutoff(rules, now);
  DeleteFoldersReport report;
  if (rules.send_folder) {
    auto folder = SendFolder::open(link, 0);
    if (!folder) return open_fault(folder.error());
    auto swept = sweep(*folder, send_progress, [&](u16 position, size_t& skipped) -> EventResult<std::optional<u16>> {
      auto job = folder->read_envelope(ReadBy::Position, position);
      auto got = taken(job, skipped);
      if (!got) return got.error();
      if (!*got) return std::optional<u16>();
      // With all_events no destination can change the choice, so those reads are saved.
      if (rules.all_events) return std::optional<u16>(job->job_id);
      std::vector<SendEvent> destinations;
      for (u32 d = 0; d < job->destinations; ++d) {
        auto event = folder->read_send_event(job->job_id, u16(d));
        auto read = taken(event, skipped);
        if (!read) return read.error();
        // A refused destination drops out of the decision, while the ones that were read can still
        // choose the job.
        if (*read) destinations.push_back(std::move(*event));
      }
      return job_chosen(rules, destinations, cutoff) ? std::optional<u16>(job->job_id) : std::nullopt;
    });
    if (!swept) return swept.error();
    report.send = std::move(*swept);
  }
  // By now the send folder is closed and its deletions are done. A fault from here on returns
  // without the report, so the caller does not learn the ids deleted there.
  if (rules.receive_folder) {
    auto folder = ReceiveFolder::open(link, 0);
    if (!folder) return open_fault(folder.error());
    auto swept = sweep(*folder, receive_progress, [&](u16 position, size_t& skipped) -> EventResult<std::optional<u16>> {
      auto event = folder->read_event(ReadBy::Position, position);
      auto got = taken(event, skipped);
      if (!got) return got.error();
      if (!*got) return std::optional<u16>();
      return receive_event_chosen(rules, *event, cutoff) ? std::optional<u16>(event->event_id) : std::nullopt;
    });
    if (!swept) return swept.error();
    report.receive = std::move(*swept);
  }
  return report;
}

// --- Route ---

EventResult<ReceiveEvent> read_received_fax(link::Link& link, u16 event_id) {
  // The folder closes on return, so the caller gets a snapshot. route_fax() therefore makes its
  // own read and keeps its folder open until the change is sent.
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  auto event = folder->read_event(ReadBy::Id, event_id);
  if (!event) return read_fault(event.error());
  if (event->status != kStatusDone) return found(EventFault::NotReceived, "events: the fax was received with errors");
  return std::move(*event);
}

EventResult<RouteOutcome> route_fax(link::Link& link, u16 event_id, u32 target_user,
                                    const std::function<bool(const Account&)>& confirm) {
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return open_fault(folder.error());
  auto event = folder->read_event(ReadBy::Id, event_id);
  if (!event) return read_fault(event.error());
  if (event->status != kStatusDone) return found(EventFault::NotReceived, "events: the fax was received with errors");
  // The account list is what routers may read of other accounts (SYS_GET_USER of another account
  // is for administrators): the target is looked up there afresh.
  auto accounts = list_accounts(link);
  if (!accounts) return fault(EventFault::Broken, accounts.error());
  const auto target = std::find_if(accounts->begin(), accounts->end(),
                                   [&](const Account& a) { return a.user_id == target_user; });
  if (target == accounts->end()) return found(EventFault::NoSuchUser, "events: no such account");
  RouteOutcome out;
  out.target = *target;
  if (confirm && !confirm(out.target)) {
    out.declined = true;
    // The event goes back with its old owner and flags, as nothing was written.
    out.event = std::move(*event);
    return out;
  }
  // Flags 0x0033 become 0x0028. The viewed flag is among those cleared, so the read_faxes rule
  // passes over the fax until it is marked viewed again.
  const u16 flags = routed_flags(event->flags);
  if (auto ok = folder->set_event(ReadBy::Id, event_id, target_user, flags); !ok) return change_fault(ok.error());
  // The local copy changes only after the server has accepted the write, so an outcome showing the
  // new owner means it was stored. The event is not read back.
  event->owner = target_user;
  event->flags = flags;
  out.event = std::move(*event);
  return out;
}

}  // namespace brivon::events
