// Stored passwords: Argon2id strings from libsodium's crypto_pwhash_str. Passwords are hashed as
// the bytes the wire carries (Windows-1252), so a seed given in UTF-8 logs on with the same text.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/emulator/server.h"

namespace brivon::emulator::state {

// The cost given, its zero fields filled from the choice of hashing.
PasswordCost resolve_cost(PasswordHashing hashing, PasswordCost given);
// An error naming the field when the cost is outside what the hash function takes.
Status check_cost(const PasswordCost& cost);

Result<std::string> hash_password(std::string_view wire_password, const PasswordCost& cost);
// False for a wrong password and for a hash that is not a valid hash string.
bool verify_password(const std::string& hash, std::string_view wire_password);

// Every hash and check of a server passes here: each holds its memory cost while it runs, so at
// most `at_once` run together and the rest wait their turn (a logon storm queues instead of
// taking memory for every caller at once).
class PasswordGate {
 public:
  PasswordGate(PasswordCost cost, unsigned at_once) : cost_(cost), at_once_(at_once ? at_once : 1) {}
  PasswordGate(const PasswordGate&) = delete;
  PasswordGate& operator=(const PasswordGate&) = delete;

  Result<std::string> hash(std::string_view wire_password);
  bool verify(const std::string& hash, std::string_view wire_password);
  const PasswordCost& cost() const { return cost_; }
  // The most that ran together so far.
  unsigned most_at_once();

 private:
  class Turn;
  const PasswordCost cost_;
  const unsigned at_once_;
  std::mutex mu_;
  std::condition_variable free_;
  unsigned running_ = 0;
  unsigned most_ = 0;
};

}  // namespace brivon::emulator::state
