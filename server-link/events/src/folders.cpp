/*
 * Turns folder work into fax requests on a link: a record is zeroed, filled, sent, and the reply
 * decoded from it. Opening a folder yields a handle that goes into the later requests, so a folder
 * object must exist first and the link must outlive it; its destructor sends the close. Reads go
 * one at a time or as a flow of many, where single refusals reach the sink as entries and a broken
 * connection ends the read. The free functions at the end open a folder with filter 0, do one task
 * and let the folder close on return.
 */
#include "brivon/events/folders.h"

#include <algorithm>
#include <utility>

#include "brivon/base/text.h"
#include "brivon/directory/id_block.h"
#include "brivon/events/codes.h"

namespace brivon::events {
namespace {

// The size follows from the message id, so a record and its request must name the same id. Users
// initialise it with {}, which sends unset fields as zero.
template <u32 Id>
using FbRecord = std::array<u8, fb_size(Id)>;

// The status goes into the error code unchanged, which lets callers pass u32(error.code) back to
// is_broken_connection.
Error refused(u32 status, const char* what) { return make_error(int(status), what); }

std::string text(std::span<const u8> r, Text t) { return get_text(r, t.at, t.width); }
std::string raw_text(std::span<const u8> r, Text t) { return get_raw_text(r, t.at, t.width); }

u16 by_mode(ReadBy by) { return by == ReadBy::Position ? kEnvelopeByPosition : kEnvelopeById; }

// Many reads of one id through the link's window: fill(i, record) makes request i, decode turns
// a reply of status 0 into the entry.
template <typename T, typename Fill, typename Decode>
Status read_many(link::Link& link, u32 id, size_t n, Fill fill, Decode decode, const EntrySink<T>& sink,
                 const char* what) {
  // Set from inside the reply callback, because the callback's bool can only stop the flow, not
  // say why it stopped.
  bool broken = false;
  // The first callback makes requests until it returns false, the second takes replies. A stop
  // asked for by the sink is not turned into an error here, so a sink that stops for its own
  // reasons must keep them itself, as list_send does with its taken status.
  const u16 st = link.fax_flow(
      id,
      [&](size_t i, link::Link::FlowRequest& request) {
        // With n of 0 this is true at once, so nothing is filled.
        if (i >= n) return false;
        fill(i, request.record);
        return true;
      },
      [&](size_t i, const link::Link::FlowReply& reply) {
        if (reply.status == 0) return sink(i, decode(reply.record));
        broken = is_broken_connection(reply.status);
        // The sink is called before broken is tested, so it receives the breaking entry as an
        // error too. A plain refusal leaves the decision to the sink: if entry 3 of 10 is refused
        // and the sink returns true, the flow goes on to the rest.
        return sink(i, refused(reply.status, what)) && !broken;
      });
  if (st != 0) return refused(st, what);
  // Whichever of the connection statuses the reply held, the caller gets kFbPipeFailure, which
  // is_broken_connection recognises.
  if (broken) return refused(link::kFbPipeFailure, what);
  return {};
}


}  // namespace

// Separates a lost connection from the refusal of one entry. Listings and read_whole_job leave out
// a refused entry and go on, but give up when this is true. It takes a u32 because sys_request
// statuses are tested here as well as the u16 fax ones.
bool is_broken_connection(u32 status) {
  return status == link::kFbPipeFailure || status == link::kSysWriteFailure || status == link::kSysReadFailure;
}

// --- Decoders ---

Envelope decode_envelope(std::span<const u8> r) {
  // The values follow the member order of Envelope; swapping two members of the same type there
  // would still compile and mix them up here.
  return Envelope{link::get(r, EnvelopeRec::owner), link::get(r, EnvelopeRec::job_id),
                  link::get(r, EnvelopeRec::destinations), link::get(r, EnvelopeRec::files),
                  link::get(r, EnvelopeRec::flags)};
}

Job decode_job(std::span<const u8> r) {
  Job j;
  j.owner = link::get(r, JobRec::owner);
  j.job_id = link::get(r, JobRec::job_id);
  j.scheduled = link::get(r, JobRec::scheduled);
  j.priority = raw_text(r, JobRec::priority);
  j.cover_page = text(r, JobRec::cover_page);
  j.origin = text(r, JobRec::origin);
  // The origin is kept twice, as text and as the full-width field bytes. copy_n checks no bounds,
  // so origin_bytes must hold at least JobRec::origin.width bytes.
  std::copy_n(r.begin() + JobRec::origin.at, JobRec::origin.width, j.origin_bytes.begin());
  j.subject = text(r, JobRec::subject);
  j.sender = text(r, JobRec::sender);
  j.destinations = link::get(r, JobRec::destinations);
  j.files = link::get(r, JobRec::files);
  j.queue_value = link::get(r, JobRec::queue_value);
  j.flags = link::get(r, JobRec::flags);
  return j;
}

SendEvent decode_send_event(std::span<const u8> r) {
  SendEvent e;
  e.job_id = link::get(r, SendEventRec::job_id);
  e.destination = link::get(r, SendEventRec::destination);
  // The person is a nested record with offsets of its own, so its decoder gets just that part.
  // subspan does not check its range: r must reach at least kPerson + kPersonSize bytes.
  e.person = directory::decode_person(r.subspan(SendEventRec::kPerson, directory::kPersonSize));
  e.dialled = text(r, SendEventRec::dialled);
  e.scheduled = link::get(r, SendEventRec::scheduled);
  e.finished = link::get(r, SendEventRec::finished);
  e.status = link::get(r, SendEventRec::status);
  e.pages = link::get(r, SendEventRec::pages);
  e.connect_seconds = link::get(r, SendEventRec::connect_seconds);
  e.redials = link::get(r, SendEventRec::redials);
  return e;
}

SendFile decode_send_file(std::span<const u8> r) {
  SendFile f;
  f.job_id = link::get(r, SendFileRec::job_id);
  f.file = link::get(r, SendFileRec::file);
  f.document_type = link::get(r, SendFileRec::document_type);
  f.server_name = text(r, SendFileRec::name);
  // The title is derived from the raw name field, not from the server_name decoded just above.
  f.title = file_title(r.subspan(SendFileRec::name.at, SendFileRec::name.width));
  f.scale = link::get(r, SendFileRec::scale);
  f.resolution = link::get(r, SendFileRec::resolution);
  f.no_page_break = link::get(r, SendFileRec::no_page_break);
  f.delete_when_done = link::get(r, SendFileRec::delete_when_done);
  f.shown_number = link::get(r, SendFileRec::shown_number);
  return f;
}

ReceiveEvent decode_receive_event(std::span<const u8> r) {
  ReceiveEvent e;
  // In a request by position this field carries the filter; in the reply it is read as the event's
  // owner.
  e.owner = link::get(r, ReceiveEventRec::owner);
  e.device = link::get(r, ReceiveEventRec::device);
  e.received = link::get(r, ReceiveEventRec::received);
  e.connect_seconds = link::get(r, ReceiveEventRec::connect_seconds);
  e.pages = link::get(r, ReceiveEventRec::pages);
  e.status = link::get(r, ReceiveEventRec::status);
  e.sender = text(r, ReceiveEventRec::sender);
  e.image_file = text(r, ReceiveEventRec::image_file);
  e.routing = text(r, ReceiveEventRec::routing);
  e.event_id = link::get(r, ReceiveEventRec::event_id);
  e.flags = link::get(r, ReceiveEventRec::flags);
  return e;
}

// --- Open folders ---

Result<OpenFolder> OpenFolder::open(link::Link& link, u32 open_id, u32 close_id, u32 filter) {
  // Both folder kinds are opened with this record, sized after the send message; open_id alone
  // tells them apart.
  FbRecord<link::FB_OPEN_SEND_FOLDER> r{};
  link::put(r, FolderRec::owner_filter, filter);
  // A refusal returns before an OpenFolder exists, so no close is sent for a handle that was not
  // given.
  if (const u16 st = link.fax_request(r, open_id); st != 0) return refused(st, "events: folder open refused");
  // Handle and count come from the reply, which has replaced the request in the same record. The
  // filter is kept because envelope and receive reads send it again; the count is the one at
  // opening and is not adjusted by deletes.
  return OpenFolder(link, close_id, filter, link::get(r, FolderRec::handle), link::get(r, FolderRec::count));
}

// Taking the link leaves the source with a null one, so its destructor sends no close and the
// handle is closed once. A moved-from folder may be destroyed or assigned to, but its reads would
// dereference null.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : link_(std::exchange(other.link_, nullptr)), close_id_(other.close_id_), filter_(other.filter_),
      handle_(other.handle_), count_(other.count_) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // Without this test, self-assignment would close the very handle that is to be kept.
  if (this != &other) {
    // The folder held so far is closed first, as its handle is about to be overwritten.
    close();
    link_ = std::exchange(other.link_, nullptr);
    close_id_ = other.close_id_;
    filter_ = other.filter_;
    handle_ = other.handle_;
    count_ = other.count_;
  }
  return *this;
}

OpenFolder::~OpenFolder() { close(); }

void OpenFolder::close() {
  if (link_ == nullptr) return;
  // The link is cleared before the request goes out, so a second close, such as the destructor's
  // after an assignment, returns at once. The status is dropped since a destructor has no way to
  // report it.
  link::Link& link = *std::exchange(link_, nullptr);
  FbRecord<link::FB_CLOSE_SEND_FOLDER> r{};
  link::put(r, FolderRec::handle, handle_);
  (void)link.fax_request(r, close_id_);
}

// An empty choice succeeds without a message. When a later message is refused, the ids of the
// earlier ones have already been accepted for deletion, and the error does not tell how many.
Status OpenFolder::delete_ids(u32 id, std::span<const u16> ids) {
  // A block's length is a u16; a longer choice goes in several messages.
  while (!ids.empty()) {
    const auto part = ids.first(std::min(ids.size(), directory::kMaxBlockIds));
    // part views the caller's ids, not this span, so it stays valid when ids moves on. With a
    // limit of 3, seven ids would go as 3, 3 and 1.
    ids = ids.subspan(part.size());
    std::vector<u8> block = directory::build_id_block(part);
    FbRecord<link::FB_DELETE_JOBS> r{};
    link::put(r, DeleteRec::handle, handle_);
    link::put(r, DeleteRec::count, u16(part.size()));
    // Jobs and receive events share DeleteRec; the marker is set for receive events and stays 0
    // for jobs.
    if (id == link::FB_DELETE_RECEIVE_EVENTS) link::put(r, DeleteRec::receive_marker, 1);
    if (const u16 st = link_->fax_request_data(r, id, block, link::Direction::Send); st != 0)
      return refused(st, "events: delete refused");
  }
  return {};
}

Result<SendFolder> SendFolder::open(link::Link& link, u32 owner_filter) {
  auto f = OpenFolder::open(link, link::FB_OPEN_SEND_FOLDER, link::FB_CLOSE_SEND_FOLDER, owner_filter);
  if (!f) return f.error();
  // The move empties the local folder, so its destruction on return does not close the handle just
  // handed over.
  return SendFolder(std::move(*f));
}

namespace {

// The filter is sent in both modes here, unlike in fill_receive_event.
void fill_envelope(std::span<u8> r, u32 filter, u16 handle, ReadBy by, u16 key) {
  link::put(r, EnvelopeRec::owner, filter);
  link::put(r, EnvelopeRec::handle, handle);
  link::put(r, EnvelopeRec::mode, by_mode(by));
  link::put(r, EnvelopeRec::key, key);
}

void fill_send_event(std::span<u8> r, u16 handle, DestinationKey key) {
  link::put(r, SendEventRec::handle, handle);
  link::put(r, SendEventRec::job_id, key.job_id);
  link::put(r, SendEventRec::destination, key.destination);
}

void fill_receive_event(std::span<u8> r, u32 filter, u16 handle, ReadBy by, u16 key) {
  // The filter goes along with a position; a read by id sends 0 instead, even when the folder was
  // opened with a filter.
  link::put(r, ReceiveEventRec::owner, by == ReadBy::Position ? filter : 0);
  link::put(r, ReceiveEventRec::handle, handle);
  link::put(r, ReceiveEventRec::key, key);
  // Receive events have mode constants of their own, so by_mode must not be used here.
  link::put(r, ReceiveEventRec::mode, by == ReadBy::Position ? kReceiveByPosition : kReceiveById);
}

}  // namespace

Result<Envelope> SendFolder::read_envelope(ReadBy by, u16 key) {
  FbRecord<link::FB_READ_ENVELOPE> r{};
  fill_envelope(r, filter_, handle_, by, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_ENVELOPE); st != 0)
    return refused(st, "events: envelope read refused");
  return decode_envelope(r);
}

Result<Job> SendFolder::read_job(ReadBy by, u16 key) {
  FbRecord<link::FB_READ_JOB> r{};
  link::put(r, JobRec::handle, handle_);
  link::put(r, JobRec::mode, by_mode(by));
  link::put(r, JobRec::key, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_JOB); st != 0) return refused(st, "events: job read refused");
  return decode_job(r);
}

Result<SendEvent> SendFolder::read_send_event(u16 job_id, u16 destination) {
  FbRecord<link::FB_READ_SEND_EVENT> r{};
  fill_send_event(r, handle_, {job_id, destination});
  if (const u16 st = link_->fax_request(r, link::FB_READ_SEND_EVENT); st != 0)
    return refused(st, "events: send event read refused");
  return decode_send_event(r);
}

// The index passed to the sink is the place in keys, not the position or id itself: for keys 9, 4
// the entry of key 4 arrives with index 1. The keys are read while the flow runs and must stay
// valid until the return.
Status SendFolder::read_envelopes(ReadBy by, std::span<const u16> keys, const EntrySink<Envelope>& sink) {
  return read_many<Envelope>(
      *link_, link::FB_READ_ENVELOPE, keys.size(),
      [&](size_t i, std::span<u8> r) { fill_envelope(r, filter_, handle_, by, keys[i]); }, decode_envelope, sink,
      "events: envelope read refused");
}

Status SendFolder::read_send_events(std::span<const DestinationKey> keys, const EntrySink<SendEvent>& sink) {
  return read_many<SendEvent>(
      *link_, link::FB_READ_SEND_EVENT, keys.size(), [&](size_t i, std::span<u8> r) { fill_send_event(r, handle_, keys[i]); },
      decode_send_event, sink, "events: send event read refused");
}

// File numbers count from 0, as read_whole_job's loop shows.
Result<SendFile> SendFolder::read_send_file(u16 job_id, u16 file) {
  FbRecord<link::FB_READ_SEND_FILE> r{};
  link::put(r, SendFileRec::handle, handle_);
  link::put(r, SendFileRec::job_id, job_id);
  link::put(r, SendFileRec::file, file);
  if (const u16 st = link_->fax_request(r, link::FB_READ_SEND_FILE); st != 0)
    return refused(st, "events: send file read refused");
  return decode_send_file(r);
}

Status SendFolder::cancel(u16 job_id, u16 destination, u16 scope) {
  FbRecord<link::FB_CANCEL_SEND_EVENT> r{};
  link::put(r, CancelRec::handle, handle_);
  link::put(r, CancelRec::job_id, job_id);
  link::put(r, CancelRec::scope, scope);
  link::put(r, CancelRec::destination, destination);
  if (const u16 st = link_->fax_request(r, link::FB_CANCEL_SEND_EVENT); st != 0)
    return refused(st, "events: cancel refused");
  return {};
}

Result<ReceiveFolder> ReceiveFolder::open(link::Link& link, u32 owner_filter) {
  auto f = OpenFolder::open(link, link::FB_OPEN_RECEIVE_FOLDER, link::FB_CLOSE_RECEIVE_FOLDER, owner_filter);
  if (!f) return f.error();
  return ReceiveFolder(std::move(*f));
}

Result<ReceiveEvent> ReceiveFolder::read_event(ReadBy by, u16 key) {
  FbRecord<link::FB_READ_RECEIVE_EVENT> r{};
  fill_receive_event(r, filter_, handle_, by, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_RECEIVE_EVENT); st != 0)
    return refused(st, "events: receive event read refused");
  return decode_receive_event(r);
}

Status ReceiveFolder::read_events(ReadBy by, std::span<const u16> keys, const EntrySink<ReceiveEvent>& sink) {
  return read_many<ReceiveEvent>(
      *link_, link::FB_READ_RECEIVE_EVENT, keys.size(),
      [&](size_t i, std::span<u8> r) { fill_receive_event(r, filter_, handle_, by, keys[i]); }, decode_receive_event,
      sink, "events: receive event read refused");
}

// Owner and flags are both sent, so a caller changing one must supply the current value of the
// other; change_receive_event reads the event first for this reason.
Status ReceiveFolder::set_event(ReadBy by, u16 key, u32 owner, u16 flags) {
  FbRecord<link::FB_SET_RECEIVE_EVENT> r{};
  link::put(r, SetReceiveEventRec::owner, owner);
  link::put(r, SetReceiveEventRec::handle, handle_);
  link::put(r, SetReceiveEventRec::mode, by == ReadBy::Position ? kSetByPosition : kSetById);
  link::put(r, SetReceiveEventRec::key, key);
  link::put(r, SetReceiveEventRec::flags, flags);
  if (const u16 st = link_->fax_request(r, link::FB_SET_RECEIVE_EVENT); st != 0)
    return refused(st, "events: receive event change refused");
  return {};
}

// --- Access patterns ---

Result<SendEventRow> read_send_event(link::Link& link, u16 job_id, u16 destination, bool with_envelope) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return folder.error();
  SendEventRow row;
  if (with_envelope) {
    // The envelope is looked up by id, since the caller knows the job's id and not its position.
    // If this read fails, the event is not asked for.
    auto envelope = folder->read_envelope(ReadBy::Id, job_id);
    if (!envelope) return envelope.error();
    row.envelope = *envelope;
  }
  auto event = folder->read_send_event(job_id, destination);
  if (!event) return event.error();
  row.event = std::move(*event);
  return row;
}

Result<ReceiveEvent> read_receive_event(link::Link& link, u16 event_id) {
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return folder.error();
  return folder->read_event(ReadBy::Id, event_id);
}

Result<JobDetails> read_whole_job(link::Link& link, ReadBy by, u16 key) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return folder.error();
  auto job = folder->read_job(by, key);
  if (!job) return job.error();
  JobDetails details{*job, {}, {}};
  for (u32 i = 0; i < job->files; ++i) {
    // Uses the id from the job just read, not key, which may be a position: position 4 may hold
    // job 31, and the files wanted are those of 31.
    auto file = folder->read_send_file(job->job_id, u16(i));
    // A refused file is left out without a trace, so an index in details.files need not be the
    // file number: with file 1 of three refused, the list holds files 0 and 2. Use the entry's own
    // file field.
    if (file) details.files.push_back(std::move(*file));
    else if (is_broken_connection(u32(file.error().code))) return file.error();
  }
  for (u32 d = 0; d < job->destinations; ++d) {
    auto event = folder->read_send_event(job->job_id, u16(d));
    // Same rule as for files: a refused destination is left out, a broken connection fails the
    // whole read.
    if (event) details.destinations.push_back(std::move(*event));
    else if (is_broken_connection(u32(event.error().code))) return event.error();
  }
  return details;
}

Result<CancelOutcome> cancel_send_event(link::Link& link, u16 job_id, u16 destination,
                                        const std::function<bool()>& confirm) {
  auto folder = SendFolder::open(link, 0);
  if (!folder) return folder.error();
  auto event = folder->read_send_event(job_id, destination);
  if (!event) return event.error();
  // Checked before confirm, so nobody is asked about an event that is no longer pending.
  if (event->status != kStatusPending) return CancelOutcome::NotPending;
  // An empty confirm counts as consent. The folder stays open while confirm runs.
  if (confirm && !confirm()) return CancelOutcome::Declined;
  if (auto ok = folder->cancel(job_id, destination); !ok) return ok.error();
  return CancelOutcome::Canceled;
}

Status delete_jobs(link::Link& link, std::span<const u16> job_ids) {
  // An empty choice returns before a folder is opened, so it succeeds without using the link.
  if (job_ids.empty()) return {};
  auto folder = SendFolder::open(link, 0);
  if (!folder) return folder.error();
  return folder->delete_jobs(job_ids);
}

Status delete_receive_events(link::Link& link, std::span<const u16> event_ids) {
  if (event_ids.empty()) return {};
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return folder.error();
  return folder->delete_events(event_ids);
}

Status set_receive_event(link::Link& link, u16 event_id, u32 owner, u16 flags) {
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return folder.error();
  return folder->set_event(ReadBy::Id, event_id, owner, flags);
}

namespace {

// Opens the receive folder, reads the event by id, lets change set its owner and flags, writes them.
template <typename F>
Result<ReceiveChange> change_receive_event(link::Link& link, u16 event_id, F&& change) {
  auto folder = ReceiveFolder::open(link, 0);
  if (!folder) return folder.error();
  auto event = folder->read_event(ReadBy::Id, event_id);
  if (!event) return event.error();
  // This edits the local copy alone; the server learns of it through set_event below.
  change(*event);
  // A refused write is not returned as the function's error but inside ReceiveChange, next to the
  // event. In that case the event shows the wanted owner and flags, not stored ones, so callers
  // must look at the status too.
  Status written = folder->set_event(ReadBy::Id, event_id, event->owner, event->flags);
  return ReceiveChange{std::move(*event), std::move(written)};
}

}  // namespace

Result<ReceiveChange> mark_receive_event(link::Link& link, u16 event_id, u16 add_flags) {
  // Bits can be added but not cleared: flags 0x01 with add_flags 0x04 give 0x05. The owner goes
  // back as it was read.
  return change_receive_event(link, event_id, [&](ReceiveEvent& e) { e.flags = u16(e.flags | add_flags); });
}

Result<ReceiveChange> reown_receive_event(link::Link& link, u16 event_id, u32 new_owner) {
  return change_receive_event(link, event_id, [&](ReceiveEvent& e) {
    e.owner = new_owner;
    // The new flags are derived from those just read, so they are written together with the new
    // owner in one request.
    e.flags = routed_flags(e.flags);
  });
}

}  // namespace brivon::events
