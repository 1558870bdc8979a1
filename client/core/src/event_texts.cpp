/*
 * Supplies the texts of the questions, captions and failure messages shown around fax events,
 * looked up by number. A %s in a text is a gap for the caller to fill: the user in the routing
 * question, the status in the refusal message.
 */
#include "brivon/client/event_texts.h"

#include "brivon/events/folders.h"

namespace brivon::client {

const link::StringTable& event_strings() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The initialisation of a local static is thread-safe.
  static const link::StringTable table{
      {kStrCancelEventCaption, "Cancel Event"},
      {kStrAskCancel, "Do you wish to cancel the selected fax event?"},
      {kStrAskRoute, "Route received fax to user %s?"},
      {kStrRouteCaption, "Route Fax"},
      {kStrAskDelete, "Do you wish to delete the highlighted event?"},
      {kStrDeleteCaption, "Delete Event"},
      {kStrNoDeletionRules, "No deletion actions have been specified."},
      {kStrAskDeleteFolders, "Delete selected events from folders?"},
      {kStrEventGone, events::kTextEventGone},
      {kStrForwardFailed, "You cannot forward a fax that has been received with errors."},
      {kStrRouteFailed, "You cannot route a fax that has been received with errors."},
      {kStrUnconvertedPrint,
       "The file selected is a printer output file that has not yet been converted to a fax image by the fax "
       "server. Please attempt to view this document at a later time."},
      {kStrDestinationNotDeleted, "Destinations cannot be deleted from an envelope."},
      {kStrEventRefused, "The fax server refused the request (status %s)."},
      {kStrEventBroken, "The connection to the fax server broke off. The event was not changed."},
      {kStrNoSuchAccount, "The selected user account could not be found on the fax server."},
  };
  return table;
}

}  // namespace brivon::client
