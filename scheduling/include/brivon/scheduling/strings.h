// The scheduling library's own texts, by number, and its message boxes. The library keeps its
// table apart from the calling program's, whose numbers mean other texts.
#pragma once

#include <optional>
#include <string_view>

#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"

namespace brivon::scheduling {

enum SchedStringId : int {
  kStrWarning = 1,
  kStrError = 2,
  kStrAm = 6,
  kStrPm = 7,
  kStrMessage = 8,
  kStrNoMessage = 9,
  kStrOutOfMemory = 24,
  kStrDirectoryNotOpened = 29,
  kStrPersonNeedsName = 35,
  kStrDirectoryWriteError = 36,
  kStrDirectoryReadError = 37,
  kStrAddPerson = 39,
  kStrSchedulerNotOpened = 47,
  kStrFileDialogTitle = 49,
  kStrFileFilters = 50,  // pairs of description and pattern, tab-separated
  kStrDefaultExtension = 51,
  kStrTimeChoices = 52,
  kStrPriorityChoices = 53,
  kStrNoDialNumber = 54,
  kStrNoDestinations = 55,
  kStrNoFiles = 56,
  kStrDestinationFailed = 57,
  kStrSubmitFailed = 58,
  kStrSendModes = 60,
  kStrTypeNames = 61,
  kStrColorNotSupported = 84,
  kStrCoverPageChoices = 87,
  kStrSelectOrganization = 88,
  kStrPersonNeedsFaxNumber = 89,
  kStrNotIdentified = 90,
  kStrLoadingDirectory = 91,
  kStrSelectGroup = 93,
  // This build's own.
  kStrDialogUnavailable = 100,
  kStrPriorityNotAllowed = 101,
  kStrCoverNameTooLong = 102,
};

const link::StringTable& qplan_strings();

// Where the library's message boxes go: the service set here, else the program's
// (link::message_service()). A program that loads the shared library installs its service here,
// since the library has its own copy of the link.
void set_message_service(link::MessageService* service);

// Text and caption from qplan_strings(); a caption of 0 is the system's default caption (none of
// the library's own). argument replaces the text's first "%s" (or "%X", given already formatted).
link::Answer show_message(int text_id, int caption_id, link::Buttons buttons, link::Icon icon,
                          std::optional<std::string_view> argument = std::nullopt);

}  // namespace brivon::scheduling
