// Stored passwords: Argon2id strings from libsodium's crypto_pwhash_str. Passwords are hashed as
// the bytes the wire carries (Windows-1252), so a seed given in UTF-8 logs on with the same text.
#pragma once

#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/emulator/server.h"

namespace brivon::emulator::state {

Result<std::string> hash_password(std::string_view wire_password, PasswordHashing hashing);
// False for a wrong password and for a hash that is not a valid hash string.
bool verify_password(const std::string& hash, std::string_view wire_password);

}  // namespace brivon::emulator::state
