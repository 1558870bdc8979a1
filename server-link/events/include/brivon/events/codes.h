// The small code tables the folder screens show: event status texts (strings 800 + code), event
// types (string 919), priorities (string 927), receive-event flags, and the title rule of a
// job's file names.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/records/events.h"

namespace brivon::events {

// --- Event status ---

// Codes past the table are shown as this one.
inline constexpr u16 kStatusUnknown = 11;
inline constexpr int kStatusStringBase = 800;

struct StatusText {
  std::string_view short_text;  // lists
  std::string_view long_text;   // details
};

inline constexpr std::array<StatusText, 36> kStatusTexts{{
    {"Pending", "Waiting for service"},
    {"Done", "Completed successfully"},
    {"Canceled", "Canceled by user"},
    {"Line error", "Telephone line error"},
    {"Local error", "Local hardware error"},
    {"Fax errror", "Fax communications error"},
    {"Incompatible", "Remote unit incompatible"},
    {"Not G3", "Remote unit not G3 compatible"},
    {"File error", "Internal file error"},
    {"Line busy", "Dialed number was busy"},
    {"No access", "Could not access system"},
    {"Error", "Unknown error encountered"},
    {"Error", "Cannot identify remote unit"},
    {"Error", "Invalid message receieved"},
    {"Error", "Unexpected disconnect"},
    {"No BFT", "Remote unit does not support BFT"},
    {"Error", "Dial retries exceeded"},
    {"Error", "Cannot agree on bit rate"},
    {"Disconnect", "Disconnect after page"},
    {"No response", "No response after page"},
    {"Incompatible", "Remote unit incompatible"},
    {"Error", "No dial tone"},
    {"Error", "Invalid response from device"},
    {"Line busy", "Number dialed was busy"},
    {"Line dead", "Telephone line dead"},
    {"Dial error", "No secondary dial tone"},
    {"Error", "Silence timeout"},
    {"Error", "Invalid command after page"},
    {"Error", "Cannot identify remote unit"},
    {"Error", "Missing data blocks"},
    {"Error", "Receive data overrun"},
    {"Error", "Receive data underrun"},
    {"Timeout", "First line timeout"},
    {"Error", "Scan line too long"},
    {"No answer", "No answer at destination"},
    {"Canceled", "Canceled by user"},
}};

// The code whose texts are shown for a status code.
constexpr u16 shown_status(u16 code) { return code < kStatusTexts.size() ? code : kStatusUnknown; }
// The string-table number of the texts of a status code.
constexpr int status_string_id(u16 code) { return kStatusStringBase + shown_status(code); }
constexpr const StatusText& status_text(u16 code) { return kStatusTexts[shown_status(code)]; }
// Every code of 2 or more counts as an error where the screens filter errors.
constexpr bool is_error_status(u16 code) { return code >= kStatusCanceled; }

// --- Event type and priority ---

inline constexpr int kEventTypeStringId = 919;
inline constexpr std::string_view kEventTypeNames = "Fax\tBinary\tPrint\tMail\tAt Work\tAt Work (BFT)";
inline constexpr int kPriorityStringId = 927;
inline constexpr std::string_view kPriorityNames = "Low\tNormal\tHigh\tUrgent";

// The type's name; empty for types 6 to 15, which have none.
std::string_view event_type_name(u16 job_flags);
// The name of a priority kept as decimal text "0" to "3"; empty for any other text.
std::string_view priority_name(std::string_view priority_text);

// The index-th part of a tab list (empty past its end).
std::string_view tab_part(std::string_view list, size_t index);

// --- Receive-event flags ---

// The flags a routed fax gets: 0x0001, 0x0002 and 0x0010 cleared, 0x0008 set.
constexpr u16 routed_flags(u16 flags) {
  return u16((flags & ~(kReceiveFlag1 | kReceiveViewed | kReceiveAtWork)) | kReceiveRouted);
}

// --- File titles ---

// The name a screen shows for a job's file, from the 80-byte name field of FB_READ_SEND_FILE: the
// text behind the name's terminating zero when the byte after that zero is "~", else the name.
// Never reads past the field.
std::string file_title(std::span<const u8> name_field);

}  // namespace brivon::events
