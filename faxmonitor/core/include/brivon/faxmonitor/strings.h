// The fax monitor's string table: the texts its screens show, by number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brivon/messages/message_service.h"

namespace brivon::faxmonitor {

inline constexpr std::string_view kProgramTitle = "Brivon Fax Monitor";

enum StringId : int {
  kStrSettingsItem = 1,       // "Se&ttings..."
  kStrHoldItem = 2,           // "&Hold Files"
  kStrHolding = 3,            // "Holding %lu Files"
  kStrNoSystemPipe = 4,
  kStrNoFaxbiosPipe = 5,
  kStrNotAuthenticated = 6,
  kStrDropFailed = 7,
  kStrNoServerName = 10,
  kStrNoUserName = 11,
  kStrNotIdentified = 12,     // "%s could not be identified by the system."
  kStrSpoolNotIdentified = 13,
  kStrCloseQuestion = 15,
  kStrNotAFaxPrinter = 16,    // "%s" is the printer
  kStrWaitingForPrint = 17,
  kStrNone = 18,
  kStrNoPrinter = 20,
  kStrDisabled = 22,
  kStrAccessDenied = 23,
  kStrBusy = 24,
};

// The text of a number (empty for one the table does not have).
std::string_view string_text(int id);

// Something a screen should tell the user: a text by number, its "%s" argument, and its icon.
struct Notice {
  int id = 0;
  std::optional<std::string> argument;
  link::Icon icon = link::Icon::Warning;
  bool operator==(const Notice&) const = default;
};

// The message box of a notice, captioned "Brivon Fax Monitor".
link::MessageRequest message_request(const Notice& notice);

}  // namespace brivon::faxmonitor
