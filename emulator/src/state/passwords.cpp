#include "state/passwords.h"

#include <sodium.h>

namespace brivon::emulator::state {

Result<std::string> hash_password(std::string_view wire_password, PasswordHashing hashing) {
  if (sodium_init() < 0) return make_error(kErrStateIo, "emulator: libsodium cannot start");
  const bool fast = hashing == PasswordHashing::FastForTests;
  const unsigned long long ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const size_t mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, wire_password.data(), wire_password.size(), ops, mem) != 0)
    return make_error(kErrStateIo, "emulator: password hashing ran out of memory");
  return std::string(out);
}

bool verify_password(const std::string& hash, std::string_view wire_password) {
  if (sodium_init() < 0) return false;
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), wire_password.data(), wire_password.size()) == 0;
}

}  // namespace brivon::emulator::state
