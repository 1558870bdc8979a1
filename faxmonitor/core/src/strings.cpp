/*
 * Maps ids to the texts the user sees and turns a Notice into the request for a message box. Some
 * texts carry a printf-style placeholder, which message_request fills from the notice's one
 * optional argument. An id without a text yields an empty view rather than an error.
 */
#include "brivon/faxmonitor/strings.h"

namespace brivon::faxmonitor {

// The returned view points into a string literal, so it stays valid for the life of the program
// and the caller has nothing to free.
std::string_view string_text(int id) {
  switch (id) {
    case kStrSettingsItem: return "Se&ttings...";
    case kStrHoldItem: return "&Hold Files";
    case kStrHolding: return "Holding %lu Files";
    case kStrNoSystemPipe: return "Cannot connect to the Keldan Fax Server service.";
    case kStrNoFaxbiosPipe: return "Cannot connect to the Keldan Fax Device Manager service.";
    case kStrNotAuthenticated: return "The current user cannot be authenticated with the fax server.";
    case kStrDropFailed:
      return "\"Dropped\" files could not be successfully processed.  This may be due to insufficient memory.";
    case kStrNoServerName: return "No server name has been specified.";
    case kStrNoUserName: return "No user name has been specified.";
    // With the argument "/home/a/sheet.ods" the user reads "/home/a/sheet.ods could not be
    // identified by the system."
    case kStrNotIdentified: return "%s could not be identified by the system.";
    case kStrSpoolNotIdentified:
      return "The spooled print file could not be identified by the system.  Please verify that a supported printer "
             "type has been configured.";
    case kStrCloseQuestion: return "Closing Brivon Fax Monitor will disable fax capabilities.";
    case kStrNotAFaxPrinter:
      return "The printer selected, %s, is not connected to a port being monitored by the Brivon Fax Monitor.  The "
             "selection will not be saved.";
    case kStrWaitingForPrint: return "Waiting for Application to Print";
    case kStrNone: return "None";
    case kStrNoPrinter:
      return "The Brivon Fax Monitor's current printer has not been set.  A current printer must be selected before "
             "this operation can be completed successfully.";
    case kStrDisabled:
      return "This account has been disabled by the system administrator.  Further access to the system is not "
             "possible.";
    case kStrAccessDenied: return "Access denied.  The current user does not have permission to schedule a fax event.";
    case kStrBusy:
      return "The current print job cannot be processed.  A previously initiated fax operation is still in progress.";
  }
  return {};
}

link::MessageRequest message_request(const Notice& n) {
  link::MessageRequest r;
  r.text_id = n.id;
  // Formatting runs only when the notice has an argument. A notice for a text with %s must bring
  // one, or the placeholder itself is shown.
  r.text = n.argument ? link::format_message(string_text(n.id), *n.argument) : std::string(string_text(n.id));
  r.caption = std::string(kProgramTitle);
  r.buttons = link::Buttons::Ok;
  r.icon = n.icon;
  r.argument = n.argument;
  return r;
}

}  // namespace brivon::faxmonitor
