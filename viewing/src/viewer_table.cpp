#include "brivon/viewing/viewer_table.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace brivon::viewing {

struct ViewerTable::State {
  struct Slot {
    pid_t pid = 0;  // 0: free
    bool reaped = false;  // the viewer ended; its file is being removed
    platform::TempFile file;
  };
  mutable std::mutex mu;
  mutable std::condition_variable ended;
  std::array<Slot, kSlots> slots;

  size_t used() const {
    size_t n = 0;
    for (const Slot& s : slots) n += s.pid != 0;
    return n;
  }
};

namespace {

// The watcher: waits for its viewer, then removes the file and frees the slot. It holds the state
// itself, so it may outlive the table.
void watch(std::shared_ptr<ViewerTable::State> state, size_t slot, pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  platform::TempFile file;
  {
    std::lock_guard lock(state->mu);
    file = std::move(state->slots[slot].file);
    state->slots[slot].reaped = true;
  }
  file = platform::TempFile();  // removed here, outside the lock
  {
    // The slot is free only once its file is gone, so whoever waits for the viewers to end
    // finds no file left.
    std::lock_guard lock(state->mu);
    state->slots[slot] = {};
  }
  state->ended.notify_all();
}

Result<pid_t, StartError> spawn(const Command& command) {
  if (command.empty()) return StartError{StartFailure::Start, "no program"};
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The viewer starts with the default signal handling and mask, whatever this process set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return StartError{StartFailure::Start, command[0] + ": " + std::strerror(rc)};
  return pid;
}

}  // namespace

ViewerTable::ViewerTable() : state_(std::make_shared<State>()) {}

ViewerTable::~ViewerTable() {
  close_viewers();
  if (wait_all_ended(std::chrono::seconds(2))) return;
  // Viewers that ignore the request keep running, but their files go now; their watchers still
  // reap them.
  std::array<platform::TempFile, kSlots> left;
  {
    std::lock_guard lock(state_->mu);
    for (size_t i = 0; i < kSlots; ++i) left[i] = std::move(state_->slots[i].file);
  }
}

bool ViewerTable::has_free_slot() const { return in_use() < kSlots; }

size_t ViewerTable::in_use() const {
  std::lock_guard lock(state_->mu);
  return state_->used();
}

Result<pid_t, StartError> ViewerTable::start(const Command& command, platform::TempFile file) {
  std::unique_lock lock(state_->mu);
  size_t slot = kSlots;
  for (size_t i = 0; i < kSlots && slot == kSlots; ++i)
    if (state_->slots[i].pid == 0) slot = i;
  if (slot == kSlots) return StartError{StartFailure::TableFull, {}};
  auto pid = spawn(command);
  if (!pid) return pid.error();  // file removed on the way out
  state_->slots[slot].pid = *pid;
  state_->slots[slot].file = std::move(file);
  lock.unlock();
  try {
    std::thread(watch, state_, slot, *pid).detach();
  } catch (const std::system_error&) {
    // No watcher can be had: end the viewer at once, so that neither slot nor file leaks.
    ::kill(*pid, SIGTERM);
    watch(state_, slot, *pid);
    return StartError{StartFailure::Start, "no thread for the viewer's watcher"};
  }
  return *pid;
}

void ViewerTable::close_viewers() {
  std::lock_guard lock(state_->mu);
  for (const State::Slot& s : state_->slots)
    if (s.pid != 0 && !s.reaped) ::kill(s.pid, SIGTERM);  // a reaped pid may be another process's now
}

bool ViewerTable::wait_all_ended(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->ended.wait_for(lock, timeout, [this] { return state_->used() == 0; });
}

}  // namespace brivon::viewing
