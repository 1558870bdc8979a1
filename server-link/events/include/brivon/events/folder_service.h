// The send and receive folders as one user sees them: the listings with their refresh rules
// ("Show Errors", "Expand All", the reverse order), the owner filters and the owner rule of that
// user's rights, the owner names (one cache per listing) and the further destinations of an
// envelope. Results are plain values; nothing here shows anything. The desktop client builds its
// rows from them and the command-line client prints them.
//
// A listing is all or nothing: an entry the server refuses (a server status on its read) is left
// out and counted, but a connection that breaks off midway ends the listing with an error, so a
// short list is never taken for the whole folder.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"

namespace brivon::events {

// Why a listing gave no result: the folder could not be opened (the server's status), or the
// connection broke off after it was. The error's code is the status of the failed request.
enum class ListingFault { NotOpened, Broken };
ListingFault fault_of(const Error& error);

// Who looks at the folders: the owner filters of the opens and the receive folder's owner rule.
struct Viewer {
  u32 user_id = 0;
  u32 rights = 0;
  bool administrator() const;
  bool routes_inbound() const;
  // 0 (all users) for administrators, else the user's own id.
  u32 send_filter() const;
  // 0 for administrators and holders of "Route In-bound Faxes", else the user's own id.
  u32 receive_filter() const;
  // A holder of "Route In-bound Faxes" who is not an administrator sees only events of nobody and
  // their own; everybody else every event the server returned.
  bool sees_receive_event(u32 owner) const;
};

struct ListOptions {
  bool show_errors = true;   // off: send events of status 2 and up, receive events other than done, left out
  bool expand_all = false;   // every listed destination of a job; off: the first one listed only
  Order order = Order::Forward;
  bool own_only = false;     // the viewer's own entries only (filter = user id), whatever the rights
};

struct SendEntry {
  Envelope job;
  SendEvent event;
  std::string owner_name;  // empty: nobody, unknown, or no name
};

struct SendListing {
  u16 count = 0;       // jobs in the folder as opened
  size_t skipped = 0;  // envelope and destination reads the server refused
  std::vector<SendEntry> entries;
};

struct ReceiveEntry {
  ReceiveEvent event;
  std::string owner_name;  // empty: nobody, unknown, or no name
};

struct ReceiveListing {
  u16 count = 0;       // receive events in the folder as opened
  size_t skipped = 0;  // reads the server refused
  std::vector<ReceiveEntry> entries;
};

struct DestinationListing {
  size_t skipped = 0;
  std::vector<SendEvent> events;
};

// How far a listing got, for a progress display.
class ListProgress {
 public:
  virtual ~ListProgress() = default;
  // The folder is open with count entries; the reads follow.
  virtual void opened(u16 /*count*/) {}
  // Before reading the entry at index (from 0) of count.
  virtual void step(u16 /*index*/, u16 /*count*/) {}
};

// The folders of one logged-on user over one link. Every call opens what it needs and closes it
// again before it returns.
class FolderService {
 public:
  // link must outlive this.
  FolderService(link::Link& link, Viewer viewer) : link_(link), viewer_(viewer) {}

  const Viewer& viewer() const { return viewer_; }
  link::Link& link() { return link_; }

  // Reads the whole send folder: each job by position and its destinations from index 0 up.
  Result<SendListing> list_send(const ListOptions& options, ListProgress* progress = nullptr);
  // Reads the whole receive folder by position; events the owner rule hides are not listed.
  Result<ReceiveListing> list_receive(const ListOptions& options, ListProgress* progress = nullptr);
  // The destinations 1 to destinations - 1 of a job (send folder opened with filter 0), as the
  // rows below an envelope that opens.
  Result<DestinationListing> further_destinations(u16 job_id, u16 destinations, bool show_errors);

 private:
  link::Link& link_;
  Viewer viewer_;
};

}  // namespace brivon::events
