/*
 * Hashes and checks passwords with libsodium and limits how many such runs happen together. The
 * free functions do the work; PasswordGate wraps them in a Turn, which waits for a slot when built
 * and gives it back when destroyed, on error returns too. The counts running_ and most_ are shared
 * by the callers' threads and touched only under mu_.
 */
#include "state/passwords.h"

#include <sodium.h>

#include <algorithm>

namespace brivon::emulator::state {

PasswordCost resolve_cost(PasswordHashing hashing, PasswordCost given) {
  const bool fast = hashing == PasswordHashing::FastForTests;
  if (given.ops == 0) given.ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  if (given.memory == 0) given.memory = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  return given;
}

Status check_cost(const PasswordCost& cost) {
  // A zero field fails the lower bound, so resolve_cost has to run before this check.
  if (cost.ops < crypto_pwhash_OPSLIMIT_MIN || cost.ops > crypto_pwhash_OPSLIMIT_MAX)
    return make_error(kErrBadOption, "emulator: the password hash passes are out of range", std::to_string(cost.ops));
  // The upper bound keeps a typo from asking for more memory than a test machine has.
  if (cost.memory < crypto_pwhash_MEMLIMIT_MIN || cost.memory > (size_t(4) << 30))
    return make_error(kErrBadOption, "emulator: the password hash memory is out of range (8 KiB to 4 GiB)",
                      std::to_string(cost.memory));
  return {};
}

Result<std::string> hash_password(std::string_view wire_password, const PasswordCost& cost) {
  if (sodium_init() < 0) return make_error(kErrStateIo, "emulator: libsodium cannot start");
  // The result is a zero-terminated string that carries its own salt and cost, so verify_password
  // needs no cost argument.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, wire_password.data(), wire_password.size(), cost.ops, cost.memory) != 0)
    return make_error(kErrStateIo, "emulator: password hashing ran out of memory");
  return std::string(out);
}

bool verify_password(const std::string& hash, std::string_view wire_password) {
  if (sodium_init() < 0) return false;
  // crypto_pwhash_STRBYTES counts the closing zero, so text of that length or more cannot have
  // come from hash_password.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), wire_password.data(), wire_password.size()) == 0;
}

class PasswordGate::Turn {
 public:
  explicit Turn(PasswordGate& gate) : gate_(gate) {
    std::unique_lock lock(gate_.mu_);
    gate_.free_.wait(lock, [&] { return gate_.running_ < gate_.at_once_; });
    // The caller is counted in before the comparison: with running_ and most_ both 1, a second
    // caller makes both 2.
    gate_.most_ = std::max(gate_.most_, ++gate_.running_);
  }
  ~Turn() {
    {
      std::lock_guard lock(gate_.mu_);
      --gate_.running_;
    }
    // One slot came free, so waking one waiter is enough. The inner block has already released
    // mu_, so the woken thread does not run into this one's lock.
    gate_.free_.notify_one();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  PasswordGate& gate_;
};

Result<std::string> PasswordGate::hash(std::string_view wire_password) {
  Turn turn(*this);
  return hash_password(wire_password, cost_);
}

unsigned PasswordGate::most_at_once() {
  std::lock_guard lock(mu_);
  return most_;
}

bool PasswordGate::verify(const std::string& hash, std::string_view wire_password) {
  Turn turn(*this);
  return verify_password(hash, wire_password);
}

}  // namespace brivon::emulator::state
