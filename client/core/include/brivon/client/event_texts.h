// The texts of the event details and event operations (cancel, delete, Delete Folders, forward,
// route), merged into the client's string table.
#pragma once

#include "brivon/link/string_table.h"

namespace brivon::client {

enum EventString : int {
  kStrCancelEventCaption = 510,
  kStrAskCancel = 546,
  kStrAskRoute = 569,  // "%s" is the user name
  kStrRouteCaption = 570,
  kStrAskDelete = 571,
  kStrDeleteCaption = 572,
  kStrNoDeletionRules = 624,
  kStrAskDeleteFolders = 625,
  kStrEventGone = 630,
  kStrForwardFailed = 661,
  kStrRouteFailed = 662,
  kStrUnconvertedPrint = 663,
  kStrDestinationNotDeleted = 920,
  // Texts of this build: outcomes the original screens left unsaid.
  kStrEventRefused = 3920,     // "%s" is the server's status
  kStrEventBroken = 3921,
  kStrNoSuchAccount = 3922,
};

const link::StringTable& event_strings();

}  // namespace brivon::client
