/*
 * Holds the decisions behind the Schedule Fax dialog, apart from any window or server request.
 * Values come in from the controls, and the functions return new field values, list entries,
 * labels or the number of a message to show. The date and time steppers depend on the exact column
 * layout of the field texts, and the phone list labels depend on the tab and the flag bits that
 * phone_list_items puts into its entries. dialog_submission makes the last changes to the job the
 * user confirmed.
 */
#include "brivon/scheduling/dialog_rules.h"

#include <algorithm>
#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/link/local_time.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/strings.h"
#include "brivon/scheduling/times.h"

namespace brivon::scheduling {
namespace {

// A step past one end lands on the other end, however far it went: 14 in the range 1 to 12 gives
// 1, not 2.
int wrap(int value, int lowest, int highest) {
  if (value > highest) return lowest;
  if (value < lowest) return highest;
  return value;
}

std::string lower(std::string_view s) { return to_lower_ascii(s); }

// Without a tab, find returns npos and the whole text is the company.
std::string_view company_part(std::string_view text) { return text.substr(0, text.find('\t')); }

}  // namespace

// --- Date and time fields ---

int dialog_month_length(int month, int year) { return link::days_in_month(year, month); }

// The fixed widths put the month at columns 0 to 1, the day at 5 to 6 and the year at 10 to 13, as
// in "07 / 04 / 1998". step_date finds its field and its selection by these columns.
std::string date_field_text(const DialogDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d / %02d / %d", date.month, date.day, date.year);
  return text;
}

// Hours above 12 are shown less 12, so 13:05 reads "01 : 05 " and the pm text. Hour 0 is shown as
// 00 with the am text.
std::string time_field_text(const DialogTime& time, std::string_view am, std::string_view pm) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d : %02d ", time.hour <= 12 ? time.hour : time.hour - 12, time.minute);
  return text + std::string(time.hour >= 12 ? pm : am);
}

// The caret column picks the part to change: below 4 the month, 4 to 8 the day, from 9 the year.
// The returned selection marks that part again, so that repeated steps stay on it.
DateStep step_date(const DialogDate& date, int caret, int delta) {
  DateStep s{date, {}};
  DialogDate& d = s.date;
  if (caret < 4) {
    d.month = wrap(d.month + delta, 1, 12);
    s.selected = {0, 2};
  } else if (caret < 9) {
    d.day = wrap(d.day + delta, 1, dialog_month_length(d.month, d.year));
    s.selected = {5, 7};
    return s;
  } else {
    d.year = wrap(d.year + delta, kFirstDialogYear, kLastYear);
    s.selected = {10, 14};
  }
  // A new month or year can be too short for the day: 31 January stepped to February becomes the
  // 28th or 29th, and 29 February 2024 stepped to 2025 becomes the 28th.
  d.day = std::min(d.day, dialog_month_length(d.month, d.year));
  return s;
}

// The parts do not carry into each other: minute 59 plus 1 gives 0 in the same hour.
TimeStep step_time(const DialogTime& time, int caret, int delta) {
  TimeStep s{time, {}};
  if (caret < 4) {
    s.time.hour = wrap(s.time.hour + delta, 1, 24);
    s.selected = {0, 2};
  } else {
    s.time.minute = wrap(s.time.minute + delta, 0, 59);
    s.selected = {5, 7};
  }
  return s;
}

Result<u32> dialog_scheduled_time(const DialogDate& date, const DialogTime& time) {
  auto day = link::to_local_epoch({date.year, date.month, date.day, 0, 0, 0});
  if (!day) return day.error();
  // Added up in 64 bits, so that a sum too large for the 32-bit result is noticed instead of
  // wrapping to an early time.
  const u64 seconds = u64(*day) + u64(time.hour) * 3600 + u64(time.minute) * 60;
  if (seconds > 0xFFFFFFFFu) return make_error(kErrBadRecord, "scheduling: the scheduled time is past the range");
  return u32(seconds);
}

DialogDate dialog_date_from(u32 seconds) {
  const link::LocalDate d = link::from_local_epoch(seconds);
  // The year is brought into the range that step_date keeps to.
  return {d.month, d.day, std::clamp(d.year, kFirstDialogYear, kLastYear)};
}

DialogTime dialog_time_from(u32 seconds) {
  const link::LocalDate d = link::from_local_epoch(seconds);
  return {d.hour, d.minute};
}

// --- Phone directory list ---

std::vector<PhoneListItem> phone_list_items(std::span<const directory::Person> persons,
                                            std::span<const directory::Group> groups) {
  // A person can give two entries: Ann Lee of Acme appears as "Lee, Ann" and as "Acme", a tab and
  // " Ann Lee". An entry's value is the id with the kItem bits added, so ids must not reach into
  // those bits.
  std::vector<PhoneListItem> items;
  for (const directory::Person& p : persons) {
    if (!p.first_name.empty())
      items.push_back({p.last_name.empty() ? p.first_name : p.last_name + ", " + p.first_name, p.id});
    if (!p.company.empty()) {
      if (!p.first_name.empty())
        items.push_back({p.company + "\t " + p.first_name + " " + p.last_name, p.id + kItemCompany + kItemTab});
      else
        items.push_back({p.company, p.id + kItemCompany});
    }
  }
  for (const directory::Group& g : groups) items.push_back({g.name, g.id + kItemGroup});
  // Sorting brings entries of one company next to each other, which the grouping below needs. The
  // tab sorts before a space or a letter, so Acme's people come ahead of those of "Acme Ltd".
  // Equal texts are ordered by value.
  std::stable_sort(items.begin(), items.end(), [](const PhoneListItem& a, const PhoneListItem& b) {
    const std::string la = lower(a.text), lb = lower(b.text);
    return la != lb ? la < lb : a.value < b.value;
  });

  // Two or more consecutive company entries of one company (ignoring case) form an organisation.
  std::vector<PhoneListItem> grouped;
  grouped.reserve(items.size());
  for (size_t i = 0; i < items.size();) {
    size_t end = i + 1;
    if (items[i].value & kItemCompany) {
      const std::string company = lower(company_part(items[i].text));
      while (end < items.size() && (items[end].value & kItemCompany) &&
             lower(company_part(items[end].text)) == company)
        ++end;
    }
    // A lone entry is copied as it is and gets no heading.
    if (end - i < 2) {
      grouped.push_back(items[i++]);
      continue;
    }
    // The heading shows the bare company name and borrows the id of its first member; its
    // kItemHeading bit tells the two apart. Two Acme entries thus become three items.
    grouped.push_back({std::string(company_part(items[i].text)), item_id(items[i].value) + kItemHeading + kItemCompany});
    // A company-only entry joins too, so that selecting the organisation does not stop at it.
    for (; i < end; ++i) grouped.push_back({items[i].text, items[i].value | kItemMember});
  }
  return grouped;
}

// Members stand under a heading that already names the company, so just the part behind the tab is
// shown. A member without a tab is a company-only entry and keeps its text.
std::string phone_item_label(const PhoneListItem& item) {
  if (!is_member_item(item.value)) return item.text;
  const size_t tab = item.text.find('\t');
  if (tab == std::string::npos) return item.text;
  std::string name = item.text.substr(tab + 1);
  // Drops the space that phone_list_items puts behind the tab. The loop after it removes the one
  // left at the end when the person has no last name.
  if (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Falls back from the name to the company to the fax number. A last name counts only beside a
// first name.
std::string destination_label(const directory::Person& person) {
  if (!person.first_name.empty())
    return person.last_name.empty() ? person.first_name : person.first_name + " " + person.last_name;
  if (!person.company.empty()) return person.company;
  return person.fax_number;
}

// --- File list ---

void apply_file_choices(DialogFile& entry, u32 flags, bool high_resolution, std::string_view font) {
  JobFile& f = entry.file;
  entry.flags = flags;
  // Other document types get an empty font, even when the caller passes one.
  f.font = document_type_index(f.type) == 0 ? std::string(font.empty() ? kDefaultTextFont : font) : std::string();
  f.high_resolution = high_resolution;
  f.scale = (flags & kFileScale) != 0;
  // kFileDispositionOne wins when both disposition flags are set.
  f.disposition = (flags & kFileDispositionOne)  ? kDispositionOne
                  : (flags & kFileDeleteWhenDone) ? kDispositionDelete
                                                  : kDispositionKeep;
  f.no_page_break = (flags & kFileNoPageBreak) != 0;
}

// Not an exact inverse of apply_file_choices: kDispositionOne and kDispositionDelete both come
// back as kFileDeleteWhenDone.
u32 stored_file_flags(const JobFile& file) {
  u32 flags = 0;
  if (file.scale) flags |= kFileScale;
  if (file.disposition != kDispositionKeep) flags |= kFileDeleteWhenDone;
  if (file.no_page_break) flags |= kFileNoPageBreak;
  return flags;
}

DialogFile new_dialog_file(std::string path, std::optional<std::string> title, u16 type, bool detected_scalable,
                           u32 flags, bool high_resolution, std::string_view font) {
  DialogFile entry;
  entry.file.path = std::move(path);
  entry.file.title = title.value_or(std::string());
  entry.file.type = type;
  // A caller that asks for scaling makes the file scalable even if detection did not.
  entry.scalable = detected_scalable || (flags & kFileScale) != 0;
  apply_file_choices(entry, flags, high_resolution, font);
  return entry;
}

// --- OK ---

std::optional<int> ok_problem(size_t destinations, size_t files, CoverChoice cover, bool has_message,
                              std::string_view cover_name) {
  if (destinations == 0) return kStrNoDestinations;
  // A cover message is a document of its own, so a job with one may have no files.
  const bool cover_message = cover != CoverChoice::None && has_message;
  if (files == 0 && !cover_message) return kStrNoFiles;
  // The "@" of a cover message must fit behind the name; a cut name would name another page.
  if (cover_message && utf8_to_cp1252(cover_name).size() + 1 >= SetJobRec::cover_page.width)
    return kStrCoverNameTooLong;
  return std::nullopt;
}

// --- Submission ---

std::string queue_folder(std::string_view server_data_path) {
  // The queue is a sibling of the data folder: "C:\FAX\DATA" gives "C:\FAX\QUEUE\". A path without
  // a backslash gives just "QUEUE\".
  const size_t slash = server_data_path.rfind('\\');
  const std::string_view parent =
      slash == std::string_view::npos ? std::string_view() : server_data_path.substr(0, slash + 1);
  return std::string(parent) + "QUEUE\\";
}

// A case-sensitive prefix test. The folder's closing backslash keeps a neighbour such as "QUEUE2\"
// from matching.
bool is_queued_file(std::string_view path, std::string_view folder) {
  return !folder.empty() && path.substr(0, folder.size()) == folder;
}

void mark_queued_files(JobPlan& plan, u32 mode, std::string_view server_data_path) {
  // In other modes a path that happens to begin with the queue folder still counts as a local
  // file.
  if (mode != kModeForward && mode != kModeResend) return;
  const std::string folder = queue_folder(server_data_path);
  for (JobFile& f : plan.files)
    if (is_queued_file(f.path, folder)) f.on_server = true;
}

// Works on its own copy of the plan. Printer language files are set to high resolution here, which
// agrees with what cover_message_resolution assumes for them.
Result<JobPlan> dialog_submission(JobPlan plan, u32 mode, std::string_view server_data_path) {
  for (JobFile& f : plan.files)
    if (is_printer_language(f.type)) f.high_resolution = true;
  mark_queued_files(plan, mode, server_data_path);
  return plan;
}

}  // namespace brivon::scheduling
