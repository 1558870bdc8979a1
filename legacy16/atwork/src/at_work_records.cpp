/*
 * Turns the raw bytes At Work hands over into checked structures, and builds the queue and status
 * records that go back. On the way in, a small set of bounds helpers guards each variable offset
 * before it is followed, and the first problem ends the parse with an error, so a caller gets a
 * complete request or none. On the way out, a builder sizes a zero-filled buffer first and then
 * writes fields into it, which leaves text terminators and unused fields at zero.
 */
#include "brivon/atwork/at_work_records.h"

#include "brivon/base/text.h"
#include "brivon/link/local_time.h"

namespace brivon::atwork {

namespace {

Error short_record(const char* what) { return make_error(kErrRecordShort, "atwork: record too short", what); }

// Tests the start before subtracting, so r.size() - at cannot wrap. With 10 bytes, at 8 and n 2
// pass, while at 9 and n 2 fail. A zero-length range at the very end passes, which lets an empty
// table sit there.
bool has(std::span<const u8> r, size_t at, size_t n) { return at <= r.size() && n <= r.size() - at; }

Result<u16> u16_at(std::span<const u8> r, size_t at, const char* what) {
  if (!has(r, at, 2)) return short_record(what);
  return get_u16le(r, at);
}

// A NUL-terminated text starting at `at`, which must end inside the record.
Result<std::string> text_at(std::span<const u8> r, size_t at, const char* what) {
  // A start at or past the end is a short record; a start inside without a later NUL is the
  // separate unterminated error. A NUL right at the start is a valid empty text.
  if (at >= r.size()) return short_record(what);
  for (size_t i = at; i < r.size(); ++i)
    if (r[i] == 0) return std::string(reinterpret_cast<const char*>(r.data() + at), i - at);
  return make_error(kErrTextUnterminated, "atwork: text without its end", what);
}

}  // namespace

bool safe_file_name(std::string_view name) {
  // Any ".." is refused wherever it stands, so "a..b" fails too. The fuzz target traps if a parsed
  // file name does not pass this same test.
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

SendRecipient split_address(std::string_view address) {
  // Only the first "@" splits: "ACME@555@9" gives company "ACME" and number "555@9".
  const size_t at = address.find('@');
  if (at == std::string_view::npos) return {{}, std::string(address)};
  return {std::string(address.substr(0, at)), std::string(address.substr(at + 1))};
}

Result<Schedule> parse_schedule_record(std::span<const u8> r) {
  if (r.size() < ScheduleRec::kSize) return short_record("schedule record");
  return Schedule{link::get(r, ScheduleRec::time_kind), link::get(r, ScheduleRec::hour),
                  link::get(r, ScheduleRec::minute)};
}

Result<SendRequest> parse_send_record(std::span<const u8> r) {
  using R = SendRec;
  // The fixed part must be present before the link::get reads below, which take their fields from
  // it without a check of their own.
  if (r.size() < R::kFixedSize) return short_record("send record");
  SendRequest s;
  auto sender = text_at(r, link::get(r, R::sender), "sender");
  if (!sender) return sender.error();
  auto subject = text_at(r, link::get(r, R::subject), "subject");
  if (!subject) return subject.error();
  s.sender = std::move(*sender);
  s.subject = std::move(*subject);
  s.ids = {link::get(r, R::id1), link::get(r, R::id2), link::get(r, R::id3)};

  const size_t schedule_at = link::get(r, R::schedule);
  // The schedule offset comes from the record, so it is checked before subspan, which has
  // undefined behaviour when its offset lies past the end.
  if (!has(r, schedule_at, ScheduleRec::kSize)) return short_record("schedule record");
  auto schedule = parse_schedule_record(r.subspan(schedule_at));
  if (!schedule) return schedule.error();
  s.time_kind = schedule->time_kind;
  s.hour = schedule->hour;
  s.minute = schedule->minute;

  const size_t files = link::get(r, R::files);
  const size_t first_file = link::get(r, R::first_file);
  if (!has(r, first_file, files * FileEntry::kSize)) return short_record("file entries");
  for (size_t i = 0; i < files; ++i) {
    const auto entry = r.subspan(first_file + i * FileEntry::kSize, FileEntry::kSize);
    if (link::get(entry, FileEntry::kind) != kFileKindImage)
      return make_error(kErrFileKind, "atwork: file entry of an unknown kind");
    // The name field takes the rest of the entry, so its limit is the entry size less the name's
    // offset.
    const std::string name = get_raw_text(entry, FileEntry::name, FileEntry::kSize - FileEntry::name);
    if (!safe_file_name(name)) return make_error(kErrFileName, "atwork: file name refused", name);
    s.files.push_back({name});
  }

  // The recipient offset has no fixed place: it moves 4 bytes for each file, so two files put it 8
  // bytes after the first_file field. It can therefore lie beyond the fixed part and needs the
  // checked read.
  auto recipient_at = u16_at(r, R::first_file.at + 4 * files, "recipient offset");
  if (!recipient_at) return recipient_at.error();
  size_t at = *recipient_at;
  const size_t recipients = link::get(r, R::recipients);
  for (size_t i = 0; i < recipients; ++i) {
    if (!has(r, at, RecipientEntry::kFixedSize)) return short_record("recipient entry");
    const auto entry = r.subspan(at);
    const size_t length = link::get(entry, RecipientEntry::length);
    // The minimum length makes each round move forward, and the maximum keeps the next start
    // within the record.
    if (length < RecipientEntry::kFixedSize || length > entry.size()) return short_record("recipient length");
    // The address offset counts from the start of this entry, not from the start of the record.
    auto address = text_at(r, at + link::get(entry, RecipientEntry::address), "address");
    if (!address) return address.error();
    s.recipients.push_back(split_address(*address));
    at += length;
  }
  return s;
}

void put_date_record(std::span<u8> r, size_t at, u32 seconds) {
  const link::LocalDate d = link::from_local_epoch(seconds);
  // Eight 16-bit words, 16 bytes in all, with the weekday between month and day as in a Windows
  // SYSTEMTIME. The caller provides the room.
  const u16 values[8] = {u16(d.year),   u16(d.month),  u16(link::weekday(seconds)), u16(d.day),
                         u16(d.hour),   u16(d.minute), u16(d.second),               0};
  for (size_t i = 0; i < 8; ++i) put_u16le(r, at + 2 * i, values[i]);
}

u32 today_at(u32 now, u16 hour, u16 minute, u16 second) {
  // With now 100000, midnight is 86400; 25:61:00 then wraps to 01:01:00 and gives 90060.
  const u32 midnight = now - now % 86'400;
  return midnight + u32(hour % 24) * 3600 + u32(minute % 60) * 60 + u32(second % 60);
}

std::vector<u8> queue_record(const QueueEntry& e) {
  using R = QueueRecord;
  // The strings follow the fixed part, each with a NUL, and the tail follows them. Sender "ANN"
  // and subject "Hi" put the subject at kStrings + 4 and the end at kStrings + 7.
  const size_t subject_at = R::kStrings + e.sender.size() + 1;
  const size_t end = subject_at + e.subject.size() + 1;
  std::vector<u8> out(end + R::kTailSize, 0);
  link::put(out, R::strings_at, u16(R::kStrings));
  link::put(out, R::length, u16(out.size()));
  link::put(out, R::id1, e.ids.id1);
  link::put(out, R::id2, e.ids.id2);
  link::put(out, R::sender, u16(R::kStrings));
  link::put(out, R::subject, u16(subject_at));
  link::put(out, R::id3, e.ids.id3);
  link::put(out, R::destinations, e.destinations);
  link::put(out, R::state, e.pending ? kQueuePending : kQueueFinished);
  link::put(out, R::queue_value, e.queue_value);
  link::put(out, R::strings_end, u16(end));
  std::copy(e.sender.begin(), e.sender.end(), out.begin() + R::kStrings);
  std::copy(e.subject.begin(), e.subject.end(), out.begin() + long(subject_at));
  // The time kind and date have no fixed offset; they are placed relative to the end of the
  // strings.
  put_u16le(out, end + R::kTimeKindFromEnd, e.time_kind);
  put_date_record(out, end + R::kDateFromEnd, e.time);
  return out;
}

std::vector<u8> status_record(const JobIds& ids, std::string_view sender, std::span<const FinishedDestination> d) {
  std::vector<u8> out(StatusRecord::kDestinations + StatusEntry::kSize * d.size(), 0);
  link::put(out, StatusRecord::id1, ids.id1);
  link::put(out, StatusRecord::id2, ids.id2);
  put_raw_text(out, StatusRecord::sender.at, StatusRecord::sender.width, sender);
  for (size_t i = 0; i < d.size(); ++i) {
    auto e = std::span(out).subspan(StatusRecord::kDestinations + i * StatusEntry::kSize, StatusEntry::kSize);
    link::put(e, StatusEntry::size1, u16(StatusEntry::kSize));
    link::put(e, StatusEntry::size2, u16(StatusEntry::kSize));
    const bool sent = d[i].status == events::kStatusDone;
    link::put(e, StatusEntry::sent, sent ? 1 : 0);
    link::put(e, StatusEntry::result,
              sent ? kResultSent : d[i].status == events::kStatusCanceled ? kResultCancelled : kResultFailed);
    // Connect time and finish date are filled in only for a sent destination; for a failed or
    // cancelled one they stay zero.
    if (sent) {
      link::put(e, StatusEntry::connect_seconds, d[i].connect_seconds);
      put_date_record(e, StatusEntry::finished, d[i].finished);
    }
  }
  return out;
}

}  // namespace brivon::atwork
