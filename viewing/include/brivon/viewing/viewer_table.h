// The viewers the client started: 16 slots, each a running program and the temporary file to
// remove when it ends. Every viewer gets a watcher thread that only waits for it, removes its file
// and frees its slot; only the owner's thread fills slots.
//
// A viewer is started without a shell, from an argument vector. When no slot is free nothing is
// started (so no temporary file can outlive its viewer unwatched). The destructor asks the
// viewers still running to close and removes their files, also when a viewer ignores the request.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "brivon/platform/temp_file.h"
#include "brivon/viewing/associations.h"

namespace brivon::viewing {

enum class StartFailure {
  TableFull,  // all 16 slots are taken
  Start,      // the program could not be started (detail: why)
};

struct StartError {
  StartFailure kind = StartFailure::Start;
  std::string detail;
};

class ViewerTable {
 public:
  static constexpr size_t kSlots = 16;

  ViewerTable();
  // close_viewers(), a short wait for the viewers to end, then the files of any still running
  // are removed anyway.
  ~ViewerTable();
  ViewerTable(const ViewerTable&) = delete;
  ViewerTable& operator=(const ViewerTable&) = delete;

  bool has_free_slot() const;
  size_t in_use() const;

  // Starts the viewer and hands it the file (empty: nothing to remove). On failure the file is
  // removed before this returns.
  Result<pid_t, StartError> start(const Command& command, platform::TempFile file);

  // Asks every recorded viewer to close (SIGTERM); the watchers remove the files as they end.
  void close_viewers();

  // Waits until no slot is in use; false on timeout.
  bool wait_all_ended(std::chrono::milliseconds timeout) const;

  // The slots, shared with the watchers (which may outlive the table).
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brivon::viewing
