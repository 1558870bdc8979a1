/*
 * Opens a data folder under an exclusive lock and keeps its state in memory as a Model that
 * matches the file on disk. Opening takes the lock first, then either decodes the existing state
 * file or, in a fresh folder, builds a model with one administrator account and saves it through
 * commit. Later changes go through commit too, and the destructor gives up the lock.
 */
#include "state/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "state/folders.h"
#include "state/passwords.h"

namespace brivon::emulator::state {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link also counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

Result<std::unique_ptr<Store>> Store::open(const std::string& data_dir, const std::optional<std::string>& admin_password,
                                           const PasswordCost& cost) {
  if (data_dir.empty()) return make_error(kErrBadOption, "emulator: no data folder given");
  if (auto ok = make_private_folders(data_dir); !ok) return ok.error();
  const std::string lock_path = data_dir + "/lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(kErrStateIo, "emulator: cannot open lock file", lock_path + ": " + std::strerror(errno));
  // LOCK_NB makes a held lock fail at once instead of waiting for the other process to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return make_error(kErrDataInUse, "emulator: another emulator uses this data folder", data_dir);
  }
  // From here the Store owns fd, so the early returns below release the lock through the
  // destructor.
  std::unique_ptr<Store> store(new Store(data_dir, fd));

  auto text = read_file_if_exists(store->state_path());
  if (!text) return text.error();
  if (text->has_value()) {
    auto doc = decode_state(**text);
    if (!doc) return make_error(kErrStateDamaged, doc.error().message, store->state_path() + ": " + doc.error().detail);
    auto model = from_doc(*doc);
    if (!model) return make_error(kErrStateDamaged, model.error().message, store->state_path() + ": " + model.error().detail);
    store->model_ = std::move(*model);
    return store;
  }

  // No state file. A file area means the state was lost, not that the folder is new.
  if (exists(store->files_dir()))
    return make_error(kErrStateDamaged, "emulator: state file is missing but the data folder holds a file area",
                      store->state_path());
  if (!admin_password || admin_password->empty())
    return make_error(kErrNoAdminPassword,
                      "emulator: a new data folder needs the administrator password (BRIVON_ADMIN_PASSWORD)", data_dir);
  const std::string wire = utf8_to_cp1252(*admin_password);
  // The limit counts cp1252 bytes, not UTF-8 ones: a euro sign is three bytes as typed but one
  // here. One byte of the field's width is left for a terminator.
  if (wire.size() > link::LogonRec::password.width - 1)
    return make_error(kErrBadOption, "emulator: the administrator password is longer than 15 characters");
  auto hash = hash_password(wire, cost);
  if (!hash) return hash.error();
  Model model;
  model.accounts.by_id[kAdminUserId] =
      Account{kAdminUserId, link::kRightAdministrator | kAllUserRights, std::string(kAdminUserName), "Administrator",
              *hash, "", ""};
  model.counters.next_user_id = kAdminUserId + 1;
  if (auto ok = store->commit(std::move(model)); !ok) return ok.error();
  return store;
}

Store::~Store() {
  ::flock(lock_fd_, LOCK_UN);
  ::close(lock_fd_);
}

Status Store::commit(Model next) {
  // The disk write comes first: changing model_ before it would leave memory ahead of the file
  // when the write fails.
  if (auto ok = write_file_atomically(state_path(), encode_state(to_doc(next))); !ok) return ok;
  model_ = std::move(next);
  return {};
}

}  // namespace brivon::emulator::state
