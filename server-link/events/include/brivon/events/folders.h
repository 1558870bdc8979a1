// The send and receive folders of the server as plain values, and the ways the client reads and
// changes them. An open folder closes itself when it goes out of scope, so every operation that
// opened one closes it again on every path, a failed read included. No folder is held open
// between user actions.
//
// Error::code of a refused request is its reply status (the server's code or the link's 140);
// local errors use the negative codes of brivon/directory/errors.h.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/directory/errors.h"
#include "brivon/directory/person.h"
#include "brivon/link/link.h"
#include "brivon/records/events.h"

namespace brivon::events {

// --- Values read from the folders ---

struct Envelope {
  u32 owner = 0;
  u16 job_id = 0;
  u16 destinations = 0;
  u16 files = 0;
  u16 flags = 0;  // event type in the top four bits
};

struct Job {
  u32 owner = 0;
  u16 job_id = 0;
  u32 scheduled = 0;  // local epoch seconds, 0 = immediately
  std::string priority;  // decimal text "0" .. "3"
  std::string cover_page;
  std::string origin;  // the originating-computer text up to its terminator
  std::array<u8, JobRec::origin.width> origin_bytes{};  // the whole field, bytes behind the text kept
  std::string subject;
  std::string sender;
  u16 destinations = 0;
  u16 files = 0;
  u16 queue_value = 0;
  u16 flags = 0;
  // The first file is a cover message text when the cover page name ends in "@".
  bool has_cover_text() const { return !cover_page.empty() && cover_page.back() == '@'; }
};

struct SendEvent {
  u16 job_id = 0;
  u16 destination = 0;
  directory::Person person;  // name, company, fax number, billing data, ...
  std::string dialled;       // may be empty: the person's fax number is shown then
  u32 scheduled = 0;
  u32 finished = 0;
  u16 status = 0;
  u16 pages = 0;
  u32 connect_seconds = 0;
  u16 redials = 0;
  const std::string& shown_number() const { return dialled.empty() ? person.fax_number : dialled; }
};

struct SendFile {
  u16 job_id = 0;
  u16 file = 0;
  u16 document_type = 0;
  std::string server_name;  // the server's file name
  std::string title;        // what the screens show (the title rule)
  u16 scale = 0;
  u16 resolution = 0;
  u16 no_page_break = 0;
  u16 delete_when_done = 0;
  u16 shown_number = 0;
};

struct ReceiveEvent {
  u32 owner = 0;  // 0 = not yet routed to anybody
  u16 device = 0;  // device number + 1
  u32 received = 0;
  u32 connect_seconds = 0;
  u16 pages = 0;
  u16 status = 0;
  std::string sender;
  std::string image_file;
  std::string routing;
  u16 event_id = 0;
  u16 flags = 0;
};

// Decoders of the reply records (whole records of catalogue size).
Envelope decode_envelope(std::span<const u8> reply);
Job decode_job(std::span<const u8> reply);
SendEvent decode_send_event(std::span<const u8> reply);
SendFile decode_send_file(std::span<const u8> reply);
ReceiveEvent decode_receive_event(std::span<const u8> reply);

// The statuses the link sets itself when the channel fails (140 faxbios, 200 and 201 system): the
// connection broke off, as opposed to the server refusing one request.
bool is_broken_connection(u32 status);

// --- Open folders ---

enum class ReadBy { Position, Id };
enum class Order { Forward, Reverse };  // positions 0 .. count - 1, or count - 1 down to 0

// Takes entry i of a read of many (as the single read would return it: an entry, or the error
// of a refused or broken read); false stops the read.
template <typename T>
using EntrySink = std::function<bool(size_t i, Result<T> entry)>;
// A send event's key: the job and the destination.
struct DestinationKey {
  u16 job_id = 0;
  u16 destination = 0;
};

class OpenFolder {
 public:
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // The close message (status not checked). Idempotent; the destructor calls it.
  void close();
  bool is_open() const { return link_ != nullptr; }
  u16 handle() const { return handle_; }
  u16 count() const { return count_; }
  u32 owner_filter() const { return filter_; }

 protected:
  OpenFolder(link::Link& link, u32 close_id, u32 filter, u16 handle, u16 count)
      : link_(&link), close_id_(close_id), filter_(filter), handle_(handle), count_(count) {}
  static Result<OpenFolder> open(link::Link& link, u32 open_id, u32 close_id, u32 filter);
  // FB_DELETE_JOBS or FB_DELETE_RECEIVE_EVENTS for ids; see delete_jobs() below.
  Status delete_ids(u32 id, std::span<const u16> ids);

  link::Link* link_ = nullptr;  // null once closed
  u32 close_id_ = 0;
  u32 filter_ = 0;
  u16 handle_ = 0;
  u16 count_ = 0;
};

class SendFolder : public OpenFolder {
 public:
  // FB_OPEN_SEND_FOLDER with an owner filter (0 = all users); count() is the number of jobs.
  static Result<SendFolder> open(link::Link& link, u32 owner_filter);

  Result<Envelope> read_envelope(ReadBy by, u16 key);
  Result<Job> read_job(ReadBy by, u16 key);
  Result<SendEvent> read_send_event(u16 job_id, u16 destination);
  Result<SendFile> read_send_file(u16 job_id, u16 file);
  // The same reads for many keys, in order, with the link's window of requests sent ahead; each
  // reply goes to the sink. An error only when the connection broke off.
  Status read_envelopes(ReadBy by, std::span<const u16> keys, const EntrySink<Envelope>& sink);
  Status read_send_events(std::span<const DestinationKey> keys, const EntrySink<SendEvent>& sink);
  // One destination (scope kCancelOneDestination) or, as the network fax API does, a whole job
  // (kCancelWholeJob with destination 0).
  Status cancel(u16 job_id, u16 destination, u16 scope = kCancelOneDestination);
  // Deletes whole jobs with their destinations and files. Nothing is sent for no ids; more ids
  // than one block can frame go in several messages.
  Status delete_jobs(std::span<const u16> job_ids) { return delete_ids(link::FB_DELETE_JOBS, job_ids); }

 private:
  explicit SendFolder(OpenFolder&& f) : OpenFolder(std::move(f)) {}
};

class ReceiveFolder : public OpenFolder {
 public:
  // FB_OPEN_RECEIVE_FOLDER with an owner filter; count() is the number of receive events.
  static Result<ReceiveFolder> open(link::Link& link, u32 owner_filter);

  // By position the folder's owner filter is sent; by id, 0.
  Result<ReceiveEvent> read_event(ReadBy by, u16 key);
  // read_event() for many keys, as SendFolder::read_envelopes().
  Status read_events(ReadBy by, std::span<const u16> keys, const EntrySink<ReceiveEvent>& sink);
  // Stores owner and flags (the current owner when only the flags change). Returns the status;
  // callers that do not check it may ignore it.
  Status set_event(ReadBy by, u16 key, u32 owner, u16 flags);
  Status delete_events(std::span<const u16> event_ids) {
    return delete_ids(link::FB_DELETE_RECEIVE_EVENTS, event_ids);
  }

 private:
  explicit ReceiveFolder(OpenFolder&& f) : OpenFolder(std::move(f)) {}
};

// --- Access patterns (each opens, works and closes) ---

struct SendEventRow {
  std::optional<Envelope> envelope;  // when asked for
  SendEvent event;
};
// One send event for a row (folder opened with filter 0); with_envelope also reads the job summary
// by id first.
Result<SendEventRow> read_send_event(link::Link& link, u16 job_id, u16 destination, bool with_envelope = false);
// One receive event by id (folder opened with filter 0).
Result<ReceiveEvent> read_receive_event(link::Link& link, u16 event_id);

struct JobDetails {
  Job job;
  std::vector<SendFile> files;               // the ones that could be read, in index order
  std::vector<SendEvent> destinations;       // likewise
};
// A whole job (re-schedule, details, reports): the job, then every file, then every destination.
// A file or destination the server refuses is left out; fails when the folder cannot be opened,
// the job cannot be read, or the connection breaks off on the way.
Result<JobDetails> read_whole_job(link::Link& link, ReadBy by, u16 key);

enum class CancelOutcome { Canceled, NotPending, Declined };
// Cancel of a row: reads the send event and, only while it is pending, asks confirm (when given)
// and sends the cancel. An event that is no longer pending is left alone.
Result<CancelOutcome> cancel_send_event(link::Link& link, u16 job_id, u16 destination,
                                        const std::function<bool()>& confirm = {});

// Delete of chosen ids inside an open folder (filter 0). Nothing at all is sent for no ids.
Status delete_jobs(link::Link& link, std::span<const u16> job_ids);
Status delete_receive_events(link::Link& link, std::span<const u16> event_ids);

// Writes an event's owner and flags, the event named by id.
Status set_receive_event(link::Link& link, u16 event_id, u32 owner, u16 flags);
// The outcome of a receive-event change that read the event first: the event as it should now be
// (owner and flags), and the status of the write, which some screens do not check.
struct ReceiveChange {
  ReceiveEvent event;
  Status written;
};
// View and Print: reads the event by id and stores its owner with add_flags set. Fails when the
// folder or the event cannot be read (nothing is written then).
Result<ReceiveChange> mark_receive_event(link::Link& link, u16 event_id, u16 add_flags);
// Route: re-reads the event by id and gives it to new_owner with the routed flags.
Result<ReceiveChange> reown_receive_event(link::Link& link, u16 event_id, u32 new_owner);

// Texts the folder screens show.
inline constexpr int kStrEventGone = 630;
inline constexpr const char* kTextEventGone =
    "Information for the selected event could not be retrieved from the server. This item may have been "
    "deleted by another workstation.";

}  // namespace brivon::events
