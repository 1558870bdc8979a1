/*
 * Runs simulated fax calls on the server's lines, from queued destination to recorded outcome. A
 * destination waits in one set until its time comes, moves to a second set ordered by priority,
 * and is then taken by an idle line, whose call advances one phase at a time. Time is the member
 * now_, moved only by run_until, so a late wake-up still plays the phases in order at their own
 * times. A call to the server's own number ties up a second line, which the sending line drives.
 * Each ending is recorded through finish, which changes the job but not the line, so callers set
 * the line state themselves.
 */
#include "devices/line_simulator.h"

#include <algorithm>

#include "brivon/base/text.h"
#include "brivon/records/admin.h"
#include "core.h"
#include "state/documents.h"
#include "state/fax_image.h"
#include "state/record_folder.h"

namespace brivon::emulator::devices {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string wire_text(std::span<const u8> r, size_t at, size_t width) { return get_raw_text(r, at, width); }

// What a page drawn for a document the emulator does not render shows.
std::vector<std::string> stand_in_lines(const std::string& title, u32 page, u32 pages) {
  return {title, "", "Page " + std::to_string(page) + " of " + std::to_string(pages)};
}

// The bytes of a job's file in the file area; empty when it cannot be read.
std::vector<u8> file_bytes(Core& core, const state::JobFile& file) {
  // Each of the three steps may fail, and each failure simply leaves the vector empty. An empty
  // file therefore looks the same as an unreadable one here.
  std::vector<u8> bytes;
  if (auto path = state::parse_server_path(file.server_name())) {
    if (auto host = core.files().find_file(*path)) {
      if (auto text = state::read_file_if_exists(*host); text && text->has_value())
        bytes.assign((*text)->begin(), (*text)->end());
    }
  }
  return bytes;
}

// A cover page name ending in "@" says the job's first file is the cover message text.
bool has_cover_message(const state::Job& job) {
  // The params array begins at kJobParamsAt of the job record, so record offsets are reduced by
  // it. A cover name that is just "@" does not count, and the first file must really be text,
  // because callers go on to use files[0] as the message.
  const std::string cover = get_raw_text(job.params, 28 - state::kJobParamsAt, 80);
  return cover.size() > 1 && cover.back() == '@' && !job.files.empty() && job.files[0].type() == state::kTypeText;
}

// The cover sheet of one destination: the named cover page's heading (a plain "FAX" for a name the
// server does not know), the addressing lines and the cover message.
state::CoverSheet cover_sheet(const state::Settings& settings, const state::Job& job,
                              std::span<const u8> person, size_t pages, const std::vector<u8>* message) {
  state::CoverSheet sheet;
  const state::CoverPage* page = settings.cover(job.cover_page());
  sheet.heading = page ? page->heading : std::vector<std::string>{"FAX"};
  // The person record holds the last name at 2 and the first name at 22, so the first name is
  // printed first.
  const std::string to = wire_text(person, 22, 20) + " " + wire_text(person, 2, 20);
  sheet.addressing = {"To:      " + to, "Company: " + wire_text(person, 42, 32),
                      "From:    " + wire_text(job.params, 308 - state::kJobParamsAt, 40),
                      "Subject: " + wire_text(job.params, 268 - state::kJobParamsAt, 40),
                      "Pages:   " + std::to_string(pages)};
  // The sheet only refers to the message bytes, so the caller's vector must live until the sheet
  // has been laid out.
  if (message) sheet.message = std::span<const u8>(*message);
  return sheet;
}

}  // namespace

// Without a "#" find returns npos, and substr then takes the whole text. Punctuation is dropped:
// "12-34#56" gives "1234".
std::string dialled_digits(std::string_view number) {
  std::string digits;
  for (char c : number.substr(0, number.find('#')))
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Equal times fall back to submission order, then to the position within the job. The job id is
// not compared, and a std::set drops a key that compares equal to one it holds, so different jobs
// rely on having different sequence numbers.
bool LineSimulator::ByDue::operator()(const Key& a, const Key& b) const {
  if (a.due != b.due) return a.due < b.due;
  if (a.sequence != b.sequence) return a.sequence < b.sequence;
  return a.destination < b.destination;
}

// A higher priority value sorts first whatever the times: priority 2 due at 5000 precedes priority
// 1 due at 1000. That is why only keys already due may be put into a set with this order.
bool LineSimulator::ByPriority::operator()(const Key& a, const Key& b) const {
  if (a.priority != b.priority) return a.priority > b.priority;
  return ByDue()(a, b);
}

// The own digits are read from options_, not from the parameter that was just moved from. This
// needs options_ to stay declared before own_digits_ in the class.
LineSimulator::LineSimulator(Core& core, LineOptions options)
    : core_(core), options_(std::move(options)), own_digits_(dialled_digits(options_.fax_number)) {
  // duration divides by the speed, so zero must not get through.
  if (options_.speed == 0) options_.speed = 1;
  for (u32 i = 0; i < options_.lines; ++i) {
    Line line;
    line.info.number = i;
    line.info.name = "Emulated Fax Line " + std::to_string(i + 1);
    line.info.station_id = options_.station_id;
    lines_.push_back(std::move(line));
  }
}

void LineSimulator::set_mode(size_t i, LineMode mode) {
  if (i >= lines_.size()) return;
  lines_[i].mode = mode;
}

void LineSimulator::set_line(size_t i, std::string name, std::string station_id) {
  if (i >= lines_.size()) return;
  lines_[i].info.name = std::move(name);
  lines_[i].info.station_id = std::move(station_id);
}

// Only the start of a call, the search for an answering line and the displayed state look at this
// flag. A call that is still dialing the own number when the services stop finds no line to answer
// and ends as busy.
void LineSimulator::set_running(bool running) {
  running_ = running;
}

// Multiplies in 64 bits before dividing, to keep the milliseconds: 4 nominal seconds at speed 8
// take 4000 / 8 = 500 ms.
i64 LineSimulator::duration(u32 nominal_seconds) const { return i64(nominal_seconds) * 1000 / options_.speed; }

// Status 0 marks a destination that is still waiting. One that is already queued must be dequeued
// first: the map entry would be overwritten, but the sets would keep the old key if its time or
// priority differs.
void LineSimulator::enqueue(const state::Job& job) {
  for (size_t d = 0; d < job.destinations.size(); ++d) {
    const auto& dest = job.destinations[d];
    if (dest.status != 0) continue;
    const Key key{i64(dest.scheduled) * 1000, job.priority(), job.sequence, job.id, u16(d)};
    queued_[{job.id, u16(d)}] = key;
    if (key.due <= now_) {
      due_.insert(key);
    } else {
      waiting_.insert(key);
    }
  }
}

void LineSimulator::requeue(const state::Job& job) {
  for (size_t d = 0; d < job.destinations.size(); ++d) dequeue(job.id, u16(d));
  state::Job waiting = job;
  // A destination being sent still has status 0 in the job, because finish writes the outcome only
  // at the end. Marking it in this copy keeps it from being queued, and sent, a second time.
  for (size_t d = 0; d < waiting.destinations.size(); ++d)
    if (busy_with(job.id, u16(d))) waiting.destinations[d].status = 1;  // skipped by enqueue
  enqueue(waiting);
}

// The map keeps the exact key that was inserted, since the sets can find an entry only by its old
// time, priority and sequence. The key is in one of the two sets, and erasing it from the other
// does nothing.
void LineSimulator::dequeue(u16 job_id, u16 destination) {
  auto it = queued_.find({job_id, destination});
  if (it == queued_.end()) return;
  waiting_.erase(it->second);
  due_.erase(it->second);
  queued_.erase(it);
}

// Stays true while the line is resetting or canceling, because the call is kept until step clears
// it.
bool LineSimulator::busy_with(u16 job_id, u16 destination) const {
  for (const auto& l : lines_)
    if (l.call && l.call->job == job_id && l.call->destination == destination) return true;
  return false;
}

bool LineSimulator::cancel(u16 job_id, u16 destination) {
  if (queued_.contains({job_id, destination})) {
    dequeue(job_id, destination);
    // The empty number leaves the destination's dialled text as it was, since nothing has been
    // dialled.
    finish(job_id, destination, kEventCanceled, 0, 0, "");
    return true;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    // A resetting or canceling line is passed over because the outcome of its call is already
    // recorded and must not be overwritten.
    Line& l = lines_[i];
    if (!l.call || l.call->job != job_id || l.call->destination != destination || l.state == kResetting ||
        l.state == kCanceling)
      continue;
    Call& c = *l.call;
    // Adds the part of the current phase that has passed, turned back into nominal seconds: 500 ms
    // at speed 8 count as 4. Nothing is added while dialing, when there is no connection yet.
    const u32 connect = c.connect_seconds + (c.connected ? u32((now_ - l.phase_start) * options_.speed / 1000) : 0);
    finish(job_id, destination, kEventCanceled, c.pages_sent, connect, c.number);
    // The answering line goes idle at once, while this line keeps its call and shows Canceling
    // until step clears it.
    release_peer(c, false);
    l.state = kCanceling;
    l.phase_start = now_;
    l.phase_end = now_ + duration(kHangUpSeconds);
    return true;
  }
  return false;
}

void LineSimulator::forget_job(u16 job_id) {
  // The map is ordered by job id first, so all destinations of the job lie together, starting at
  // destination 0 or later.
  for (auto it = queued_.lower_bound({job_id, 0}); it != queued_.end() && it->first.first == job_id;) {
    waiting_.erase(it->second);
    due_.erase(it->second);
    it = queued_.erase(it);
  }
  for (auto& l : lines_) {
    if (!l.call || l.call->job != job_id) continue;
    // No outcome is recorded, as the job itself is going away. The peer must be released before
    // the call is reset, because only the call knows which line is answering.
    release_peer(*l.call, false);
    l.call.reset();
    l.state = kIdle;
    l.phase_end = kNever;
  }
}

void LineSimulator::release_peer(Call& c, bool hang_up) {
  if (c.peer < 0) return;
  Line& r = lines_[size_t(c.peer)];
  // After a normal hang-up the answering line resets for its own second and keeps answering_for,
  // so its status can still name the caller; step clears it later. Otherwise it is free
  // immediately.
  if (hang_up) {
    r.state = kResetting;
    r.phase_start = now_;
    r.phase_end = now_ + duration(kHangUpSeconds);
  } else {
    r.state = kIdle;
    r.phase_end = kNever;
    r.answering_for = -1;
  }
  // Clearing the peer makes a second release of the same call do nothing.
  c.peer = -1;
}

void LineSimulator::promote() {
  // The set is ordered by time, so the first key that lies in the future ends the search.
  while (!waiting_.empty() && waiting_.begin()->due <= now_) {
    due_.insert(*waiting_.begin());
    waiting_.erase(waiting_.begin());
  }
}

void LineSimulator::start_calls() {
  for (size_t i = 0; i < lines_.size() && !due_.empty(); ++i) {
    Line& l = lines_[i];
    // Keeps trying destinations for the same line, since begin may end one (a missing file, no
    // digits) without using the line.
    while (takes_calls(l) && l.state == kIdle && l.answering_for < 0 && !due_.empty()) {
      // The key is copied because erasing it from the set would leave a reference dangling. It
      // leaves the queue before begin runs, so a destination is never both queued and on a line.
      const Key key = *due_.begin();
      due_.erase(due_.begin());
      queued_.erase({key.job, key.destination});
      if (begin(l, i, key)) break;
    }
  }
}

// Starts dialing; false when the destination ended without taking the line.
bool LineSimulator::begin(Line& line, size_t, const Key& key) {
  state::Job* job = core_.jobs().find(key.job);
  // Nothing is recorded here: either there is no such destination any more or it already has its
  // outcome.
  if (!job || key.destination >= job->destinations.size()) return false;
  state::Destination& dest = job->destinations[key.destination];
  if (dest.status != 0) return false;

  Call c;
  c.job = job->id;
  c.destination = key.destination;
  c.owner = job->owner;
  c.number = dest.fax_number();
  c.person = dest.person;
  // The cover message is drawn on the cover sheet, not sent as a page of its own.
  const bool message = has_cover_message(*job);
  if (!job->cover_page().empty()) {
    const std::vector<u8> text = message ? file_bytes(core_, job->files[0]) : std::vector<u8>();
    // Only the number of sheets matters here, so the page total is passed as 0. The real total is
    // known once all files are counted, and deliver lays the sheet out again with it.
    const auto sheet = cover_sheet(core_.store().model().settings, *job, c.person, 0, message ? &text : nullptr);
    c.page_file.insert(c.page_file.end(), state::layout_cover(sheet).size(), -1);
  }
  for (size_t f = message ? 1 : 0; f < job->files.size(); ++f) {
    const auto& file = job->files[f];
    auto path = state::parse_server_path(file.server_name());
    // The count is checked for being negative before it is cast to size_t below, where it would
    // become an enormous number of pages.
    if (file.pages < 0 || !path || !core_.files().file_exists(*path)) {
      finish(c.job, c.destination, kEventFileError, 0, 0, "");
      return false;
    }
    c.page_file.insert(c.page_file.end(), size_t(file.pages), int(f));
  }
  // A call needs at least one page, and pages are counted in 16 bits, so 65535 is the most it can
  // have.
  if (c.page_file.empty() || c.page_file.size() > 0xFFFF) {
    finish(c.job, c.destination, kEventFileError, 0, 0, "");
    return false;
  }
  const std::string digits = dialled_digits(c.number);
  if (digits.empty()) {
    finish(c.job, c.destination, kEventDialError, 0, 0, c.number);
    return false;
  }
  u32 dial = kDialSeconds;
  // The own number is tested before the endings, so a server whose number ends in 0000 still
  // receives its own faxes.
  if (digits == own_digits_) {
    c.plan = Plan::Deliver;
    // "<own number>#<user>" routes the fax to that account.
    if (const size_t hash = c.number.find('#'); hash != std::string::npos) {
      // The number is wire text in code page 1252, while account names are looked up in UTF-8. A
      // name that matches no account leaves route_owner at 0, and deliver then tries line and CSI
      // routing.
      const std::string user = cp1252_to_utf8(c.number.substr(hash + 1));
      if (const state::Account* a = core_.store().model().accounts.find_by_name(user)) {
        c.route_owner = a->id;
        c.routing = "Routed to " + utf8_to_cp1252(a->user) + " by number";
      }
    }
  } else if (ends_with(digits, "0000")) {
    c.plan = Plan::Busy;
  } else if (ends_with(digits, "9999")) {
    c.plan = Plan::NoAnswer;
    dial = kNoAnswerSeconds;
  } else if (ends_with(digits, "1111")) {
    c.plan = Plan::LineError;
  } else if (ends_with(digits, "8888")) {
    c.plan = Plan::Disconnect;
  }
  // Must come before the call is moved into the line, which takes the number with it.
  dest.dialled = c.number;
  line.call = std::move(c);
  line.state = kDialing;
  line.phase_start = now_;
  line.phase_end = now_ + duration(dial);
  return true;
}

void LineSimulator::hang_up(size_t index) {
  Line& l = lines_[index];
  // The call itself is kept, so the line's status still shows the job during the reset, and step
  // drops it when the reset ends.
  l.state = kResetting;
  l.phase_start = now_;
  l.phase_end = now_ + duration(kHangUpSeconds);
  if (l.call) release_peer(*l.call, true);
}

void LineSimulator::step(size_t index) {
  Line& l = lines_[index];
  if (l.state == kResetting || l.state == kCanceling) {
    l.state = kIdle;
    l.phase_end = kNever;
    l.call.reset();
    l.answering_for = -1;
    l.received_pages = 0;
    return;
  }
  // An answering line holds no call of its own; the calling line's steps change its state.
  if (!l.call) {
    l.phase_end = kNever;
    return;
  }
  Call& c = *l.call;
  switch (l.state) {
    case kDialing: {
      if (c.plan == Plan::Busy || c.plan == Plan::NoAnswer) {
        finish(c.job, c.destination, c.plan == Plan::Busy ? kEventLineBusy : kEventNoAnswer, 0, 0, c.number);
        hang_up(index);
        return;
      }
      if (c.plan == Plan::Deliver) {
        // The answering line is looked for only when dialing ends, so it stays free for other work
        // until then. The calling line itself is ruled out, as are lines already answering
        // someone.
        for (size_t r = 0; r < lines_.size(); ++r) {
          if (r == index || lines_[r].state != kIdle || lines_[r].answering_for >= 0 || !answers_calls(lines_[r]))
            continue;
          c.peer = int(r);
          lines_[r].answering_for = int(index);
          lines_[r].state = kAnswering;
          lines_[r].phase_start = now_;
          // The receiver has no timer of its own while connected; it waits for the sender to move
          // it on or release it.
          lines_[r].phase_end = kNever;
          break;
        }
        if (c.peer < 0) {  // no line free to answer: the own number is busy
          finish(c.job, c.destination, kEventLineBusy, 0, 0, c.number);
          hang_up(index);
          return;
        }
      }
      // From here on cancel and status count the running phase as connect time.
      c.connected = true;
      l.state = kNegotiating;
      l.phase_start = now_;
      l.phase_end = now_ + duration(kNegotiateSeconds);
      return;
    }
    case kNegotiating:
      // The nominal length is added whatever the speed. A three-page fax thus records 3 + 3 * 8 =
      // 27 seconds.
      c.connect_seconds += kNegotiateSeconds;
      if (c.plan == Plan::LineError) {
        finish(c.job, c.destination, kEventLineError, 0, c.connect_seconds, c.number);
        hang_up(index);
        return;
      }
      c.page = 1;
      l.state = kSending;
      l.phase_start = now_;
      l.phase_end = now_ + duration(kPageSeconds);
      if (c.peer >= 0) {
        lines_[size_t(c.peer)].state = kReceiving;
        lines_[size_t(c.peer)].received_pages = 1;
        lines_[size_t(c.peer)].phase_start = now_;
      }
      return;
    case kSending:
      c.connect_seconds += kPageSeconds;
      c.pages_sent = c.page;
      // Tested before the page count, so even a one-page fax to such a number ends this way, with
      // 1 page and 11 seconds.
      if (c.plan == Plan::Disconnect) {
        finish(c.job, c.destination, kEventDisconnectAfterPage, c.pages_sent, c.connect_seconds, c.number);
        hang_up(index);
        return;
      }
      if (c.page < c.page_file.size()) {
        ++c.page;
        l.phase_start = now_;
        l.phase_end = now_ + duration(kPageSeconds);
        if (c.peer >= 0) lines_[size_t(c.peer)].received_pages = c.page;
        return;
      }
      // Delivery comes before finish, because finishing the last destination calls job_done, which
      // may remove the very files that deliver reads.
      if (c.plan == Plan::Deliver && c.peer >= 0) deliver(index, size_t(c.peer));
      finish(c.job, c.destination, kEventDone, c.pages_sent, c.connect_seconds, c.number);
      hang_up(index);
      return;
    default:
      l.phase_end = kNever;
      return;
  }
}

void LineSimulator::finish(u16 job_id, u16 destination, u16 status, u16 pages, u32 connect_seconds,
                       const std::string& dialled) {
  state::Job* job = core_.jobs().find(job_id);
  if (!job || destination >= job->destinations.size()) return;
  state::Destination& d = job->destinations[destination];
  d.status = status;
  d.pages = pages;
  d.connect_seconds = connect_seconds;
  d.finished = u32(now_ / 1000);
  // An empty text means nothing was dialled and keeps what the destination already holds.
  if (!dialled.empty()) d.dialled = dialled;
  if (auto ok = core_.jobs().save(*job); !ok) core_.log(ok.error().text());
  // Runs only when no destination is left waiting, and after the save, so the stored outcome is
  // written before files are cleaned up.
  if (job->finished()) core_.job_done(*job);
}

void LineSimulator::deliver(size_t sender, size_t receiver) {
  const Call& c = *lines_[sender].call;
  const state::Job* job = core_.jobs().find(c.job);
  if (!job) return;
  state::FaxTiffBuilder image;
  // page_file names a file once per page, but a file is copied whole at its first page; this marks
  // the ones already done.
  std::vector<bool> copied(job->files.size(), false);
  for (size_t p = 0; p < c.page_file.size(); ++p) {
    const int f = c.page_file[p];
    if (f < 0) {
      // The whole sheet at its first page; its further pages were counted in begin().
      if (p > 0 && c.page_file[p - 1] < 0) continue;
      const bool message = has_cover_message(*job);
      const std::vector<u8> text = message ? file_bytes(core_, job->files[0]) : std::vector<u8>();
      const auto sheet =
          cover_sheet(core_.store().model().settings, *job, c.person, c.page_file.size(), message ? &text : nullptr);
      for (const auto& lines : state::layout_cover(sheet)) image.add_page(state::text_page(lines));
      continue;
    }
    if (copied[size_t(f)]) continue;
    copied[size_t(f)] = true;
    const state::JobFile& file = job->files[size_t(f)];
    const u32 pages = u32(file.pages);
    const std::vector<u8> bytes = file_bytes(core_, file);
    const size_t before = image.pages();
    if (file.type() == state::kTypeTiff && image.add_tiff_pages(bytes)) continue;
    if (file.type() == state::kTypeText) {
      state::layout_text(bytes, [&](const std::vector<std::string>& lines) { image.add_page(state::text_page(lines)); });
    }
    // Documents drawn here only as stand-in pages keep their page count.
    const std::string title = file.title();
    for (u32 k = u32(image.pages() - before); k < pages; ++k) image.add_page(state::text_page(stand_in_lines(title, k + 1, pages)));
  }

  const state::ServerPath name = core_.next_image_name();
  auto host = core_.files().place_file(name);
  if (!host) {
    core_.log(host.error().text());
    return;
  }
  const std::vector<u8> tiff = image.finish();
  // The image is written before the fax is recorded, so a failed write leaves no record pointing
  // at a missing file.
  if (auto ok = state::write_file_atomically(*host, std::string_view(reinterpret_cast<const char*>(tiff.data()), tiff.size()));
      !ok) {
    core_.log(ok.error().text());
    return;
  }
  state::ReceivedFax fax;
  fax.owner = c.route_owner;
  fax.routing = c.routing;
  const std::string& sender_csi = lines_[sender].info.station_id;
  // An account named in the dialled number takes precedence; 0 means none was found.
  if (fax.owner == 0) route_inbound(fax.owner, fax.routing, receiver, sender_csi);
  fax.device = u16(lines_[receiver].info.number + 1);
  fax.received = u32(now_ / 1000);
  fax.connect_seconds = c.connect_seconds;
  fax.pages = u16(image.pages());
  fax.status = kEventDone;
  fax.sender = sender_csi;
  fax.image_file = state::client_name(name);
  auto id = core_.received().add(fax);
  if (!id) {
    core_.log(id.error().text());
    return;
  }
  // The index is given the stored record, looked up by its new id, rather than the local one that
  // was built without it.
  core_.file_index().add_fax(*core_.received().find(*id));
}

void LineSimulator::route_inbound(u32& owner, std::string& routing, size_t receiver, const std::string& sender_csi) {
  const state::Model& model = core_.store().model();
  // Changes owner and routing only when the account exists. A line set to route to a deleted
  // account therefore falls through to CSI routing.
  auto routed = [&](u32 user, const char* how) {
    const state::Account* a = model.accounts.find(user);
    if (!a) return false;
    owner = a->id;
    routing = "Routed to " + utf8_to_cp1252(a->user) + how;
    return true;
  };
  const auto device = model.admin.devices.find(lines_[receiver].info.number);
  if (device != model.admin.devices.end()) {
    const u32 line_routing = link::get(device->second, link::DeviceRec::line_routing);
    if ((line_routing & link::kLineRoutingEnabled) &&
        routed(link::get(device->second, link::DeviceRec::routing_user), " by line"))
      return;
  }
  if (sender_csi.empty()) return;
  const state::CsiRoute* route = model.admin.csi_route(sender_csi);
  // A known CSI ends the search even when CSI routing is off, so it is not collected a second
  // time.
  if (route) {
    if (link::get(model.admin.service, link::ServiceRec::csi_routing) & link::kCsiRoutingOn) routed(route->user, " by CSI");
    return;
  }
  // The server collects the CSIs it receives from; an administrator links them to accounts.
  if (sender_csi.size() > link::kMaxCsi || model.admin.csi_routes.size() >= state::kMaxCsiRoutes) return;
  // The store's model is read-only here, so the change is made on a copy and committed as a whole.
  state::Model next = model;
  next.admin.csi_routes[next.admin.next_csi_route_id++] = {0, sender_csi};
  if (auto ok = core_.store().commit(std::move(next)); !ok) core_.log(ok.error().text());
}

// Keys in due_ are left out on purpose: they wait for a free line, and a line becomes free at the
// end of a phase, which is counted here.
i64 LineSimulator::next_event() const {
  i64 next = waiting_.empty() ? kNever : waiting_.begin()->due;
  for (const auto& l : lines_) next = std::min(next, l.phase_end);
  return next;
}

i64 LineSimulator::run_until(i64 now_ms) {
  // Time never runs backwards, even if the caller's clock does.
  const i64 target = std::max(now_ms, now_);
  for (;;) {
    promote();
    start_calls();
    const i64 next = next_event();
    // With no event left up to the target, time moves there and the queue gets one last look. The
    // loop ends only when the next event lies beyond the target, so the returned time is later
    // than now_ms.
    if (next > target) {
      if (now_ == target) break;
      now_ = target;
      continue;
    }
    now_ = std::max(now_, next);
    // Lines whose phase ends at this moment step in index order. The loop then starts over, so a
    // line that has just gone idle can take the next destination at that same time.
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].phase_end <= now_) step(i);
  }
  return next_event();
}

LineStatus LineSimulator::status(size_t i) const {
  const Line& l = lines_[i];
  LineStatus s;
  // Only an idle line is shown as unavailable; one with a call under way keeps showing its real
  // state.
  s.state = l.state == kIdle && (!l.mode.online || !running_) ? kUnavailable : l.state;
  auto live_connect = [&](u32 done, bool connected) {
    // A resetting or canceling line adds nothing, since its connection is over.
    return done + (connected && l.state != kResetting && l.state != kCanceling
                       ? u32((now_ - l.phase_start) * options_.speed / 1000)
                       : 0);
  };
  if (l.answering_for >= 0) {
    const Line& from = lines_[size_t(l.answering_for)];
    s.page = l.received_pages;
    s.number = from.info.station_id;
    // The caller may have lost its call already, for instance when its job was deleted while this
    // line was resetting.
    if (from.call) s.connect_seconds = live_connect(from.call->connect_seconds, from.call->connected);
    return s;
  }
  if (!l.call) return s;
  const Call& c = *l.call;
  s.owner = c.owner;
  s.page = c.page;
  s.number = c.number;
  s.last_name = wire_text(c.person, 2, 20);
  s.first_name = wire_text(c.person, 22, 20);
  s.company = wire_text(c.person, 42, 32);
  s.job_id = c.job;
  s.destination = c.destination;
  s.total_pages = u16(c.page_file.size());
  s.connect_seconds = live_connect(c.connect_seconds, c.connected);
  // Pages count from 1. With page_file {-1, 0, 0}, page 2 gives file 0 and page 1 the cover. The
  // value -2 means no page has started, as while dialing, and leaves the file text blank.
  const int file = c.page > 0 && c.page <= c.page_file.size() ? c.page_file[c.page - 1] : -2;
  const state::Job* job = core_.jobs().find(c.job);
  if (file >= 0 && job && size_t(file) < job->files.size()) {
    // The fields array begins at kFileFieldsAt of the file record, so record offset 16 is reduced
    // by it.
    std::copy_n(job->files[size_t(file)].fields.begin() + (16 - state::kFileFieldsAt), s.file.size(), s.file.begin());
  } else if (file == -1) {
    put_raw_text(s.file, 0, s.file.size(), "Cover page");
  }
  return s;
}

}  // namespace brivon::emulator::devices
