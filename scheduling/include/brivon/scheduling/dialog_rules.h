// The Schedule Fax dialog's rules without any widget: the date and time fields, the phone list,
// the file list entries, the checks of OK and the cover message text. The Qt dialogs only show these.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/directory/person.h"
#include "brivon/scheduling/job.h"

namespace brivon::scheduling {

// --- Date and time fields ---

inline constexpr int kFirstDialogYear = 1980;

struct DialogDate {
  int month = 1;
  int day = 1;
  int year = kFirstDialogYear;
  bool operator==(const DialogDate&) const = default;
};

// hour 0 to 24: the spin runs 1 to 24 (24 is the midnight that ends the day); 0 only as the clock
// gave it, before the first step.
struct DialogTime {
  int hour = 0;
  int minute = 0;
  bool operator==(const DialogTime&) const = default;
};

struct FieldSelection {
  int start = 0;
  int end = 0;
  bool operator==(const FieldSelection&) const = default;
};

// February has 29 days in every year divisible by 4.
int dialog_month_length(int month, int year);

// "%02d / %02d / %d": month, day, four-digit year.
std::string date_field_text(const DialogDate& date);
// "%02d : %02d %s": the hour as itself up to 12 and less 12 above, "pm" from hour 12 on.
std::string time_field_text(const DialogTime& time, std::string_view am, std::string_view pm);

struct DateStep {
  DialogDate date;
  FieldSelection selected;  // the part that changed
};
struct TimeStep {
  DialogTime time;
  FieldSelection selected;
};

// One step (delta +1 or -1) of the part under the caret: before position 4 the month (1 to 12),
// before 9 the day (1 to the month's length), else the year (1980 to 2099); each wraps. A new month
// or year cuts the day to the month's length.
DateStep step_date(const DialogDate& date, int caret, int delta);
// Before position 4 the hour (1 to 24), else the minute (0 to 59); each wraps.
TimeStep step_time(const DialogTime& time, int caret, int delta);

// The fields as local epoch seconds (hour 24 is midnight at the end of the day).
Result<u32> dialog_scheduled_time(const DialogDate& date, const DialogTime& time);
// The fields' start values from local epoch seconds.
DialogDate dialog_date_from(u32 seconds);
DialogTime dialog_time_from(u32 seconds);

// --- Phone directory list ---

// The high bits of an item's value; the low 16 bits are the record id (or the group id).
inline constexpr u32 kItemMember = 0x10000;        // member of an organisation (indented, blue)
inline constexpr u32 kItemCompany = 0x20000;       // listed under the company name
inline constexpr u32 kItemTab = 0x40000;           // text: company, tab, " first last"
inline constexpr u32 kItemGroup = 0x80000;         // a group (bold)
inline constexpr u32 kItemHeading = 0x1000000;     // organisation heading

struct PhoneListItem {
  std::string text;
  u32 value = 0;
  bool operator==(const PhoneListItem&) const = default;
};

constexpr u16 item_id(u32 value) { return u16(value & 0xFFFF); }
constexpr bool is_group_item(u32 value) { return (value & kItemGroup) != 0; }
constexpr bool is_heading_item(u32 value) { return (value & kItemHeading) != 0; }
constexpr bool is_member_item(u32 value) { return (value & kItemMember) != 0 && !is_heading_item(value); }

// Persons (as "Last, First" and, with a company, under the company too) and groups, sorted by text
// without regard to case, with runs of two or more entries of one company grouped under a heading.
std::vector<PhoneListItem> phone_list_items(std::span<const directory::Person> persons,
                                            std::span<const directory::Group> groups);
// What the list draws: an organisation member shows its name part only.
std::string phone_item_label(const PhoneListItem& item);

// The destination list's text: "First Last"; without a first name the company; without both the
// fax number.
std::string destination_label(const directory::Person& person);

// --- File list ---

// A file while the dialog runs: the local path stays in JobFile::path, apart from the wire name the
// server gives it on upload.
struct DialogFile {
  JobFile file;
  bool scalable = false;  // an image not 1728 pixels wide, or added with the scale flag
  u32 flags = 0;          // kFile* bits as last chosen
};

// Fills the send mode, font and flag fields: for a text file the given font (kDefaultTextFont when
// none), resolution from the send mode, scale from flag 8, disposition 1 or 2 from flags 1 and 2,
// no page break from flag 4.
void apply_file_choices(DialogFile& entry, u32 flags, bool high_resolution, std::string_view font);
// The flags File Parameters shows for an entry: scale, delete (any disposition) and no page break.
u32 stored_file_flags(const JobFile& file);

// A new list entry: type and the detected scalable mark come from the caller (type detection).
DialogFile new_dialog_file(std::string path, std::optional<std::string> title, u16 type, bool detected_scalable,
                           u32 flags, bool high_resolution, std::string_view font);

// --- OK ---

enum class CoverChoice { None = 0, Default = 1, Personal = 2 };

// The message OK shows first, or none: no destinations (55), no files unless a cover page with a
// message goes instead (56), a cover page name too long to take the "@" of its message (102).
std::optional<int> ok_problem(size_t destinations, size_t files, CoverChoice cover, bool has_message,
                              std::string_view cover_name);

// --- Submission ---

// The server's queue folder: the server data path with the text after its last backslash
// replaced by "QUEUE\".
std::string queue_folder(std::string_view server_data_path);
// Forward and resend: a path that begins with the queue folder names a file already on the server.
bool is_queued_file(std::string_view path, std::string_view folder);

// Forward and resend: the files in the queue folder are marked as on the server (sent again
// without an upload). Other modes leave the plan alone.
void mark_queued_files(JobPlan& plan, u32 mode, std::string_view server_data_path);

// The job a confirmed dialog sends: printer-language files in high resolution; for forward and
// resend the queued files marked as on the server. The cover message (plan.cover_message) is
// written, sent and marked by the submission (cover_message.h).
Result<JobPlan> dialog_submission(JobPlan plan, u32 mode, std::string_view server_data_path);

}  // namespace brivon::scheduling
