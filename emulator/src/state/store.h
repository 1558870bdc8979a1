// The data folder: the state file (loaded at open, replaced whole on every commit) and the lock
// that keeps a second emulator out of it.
//
//   <data>/state        the state file (state_file.h)
//   <data>/lock         held with flock() while a server runs
//   <data>/files/       the file area (file_area.h)
//   <data>/uploads/     files being written by clients; moved into files/ when closed
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "brivon/base/result.h"
#include "brivon/emulator/server.h"
#include "state/model.h"

namespace brivon::emulator::state {

class Store {
 public:
  // Locks the folder (creating it when missing) and loads the state. Without a state file the
  // folder is fresh: the `admin` account is made with admin_password (required then) and saved.
  static Result<std::unique_ptr<Store>> open(const std::string& data_dir,
                                             const std::optional<std::string>& admin_password,
                                             const PasswordCost& cost);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Model& model() const { return model_; }
  // Saves next and makes it the model; on failure the model and the file stay as they were.
  Status commit(Model next);

  const std::string& data_dir() const { return data_dir_; }
  std::string files_dir() const { return data_dir_ + "/files"; }
  std::string uploads_dir() const { return data_dir_ + "/uploads"; }
  std::string state_path() const { return data_dir_ + "/state"; }

 private:
  Store(std::string data_dir, int lock_fd) : data_dir_(std::move(data_dir)), lock_fd_(lock_fd) {}

  std::string data_dir_;
  int lock_fd_;
  Model model_;
};

// Every right a user can hold (without the administrator and state bits).
inline constexpr u32 kAllUserRights = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800;

}  // namespace brivon::emulator::state
