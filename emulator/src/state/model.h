// The server's state as data: what the state file holds. Each subsystem keeps its own table here
// and its own row kinds in the file (accounts.cpp: "account"; model.cpp: "counter"); later tables
// (phone directories, folders, jobs, devices) are added the same way.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "state/admin.h"
#include "state/settings.h"
#include "state/state_file.h"

namespace brivon::emulator::state {

struct Account {
  u32 id = 0;
  u32 rights = 0;
  std::string user;               // UTF-8
  std::string full_name;          // UTF-8
  std::string password_hash;      // crypto_pwhash_str string
  std::string router_id;          // UTF-8
  std::string default_directory;  // wire bytes as sent, the changed mark in bit 7 of the first byte
};

struct AccountTable {
  std::map<u32, Account> by_id;

  const Account* find(u32 id) const;
  Account* find(u32 id);
  // Logon names are compared ignoring case.
  const Account* find_by_name(std::string_view user) const;
};

struct Counters {
  u32 next_user_id = 2;
  u32 next_file_number = 1;
};

struct Model {
  Counters counters;
  AccountTable accounts;
  Settings settings;
  Admin admin;
};

StateDoc to_doc(const Model& model);
// kErrStateDamaged when a row is malformed or the tables contradict one another.
Result<Model> from_doc(const StateDoc& doc);

// Row codecs of the account table (accounts.cpp).
void append_account_rows(const AccountTable& table, StateDoc& doc);
Status load_account_row(AccountTable& table, const Row& row);
Status check_accounts(const Model& model);

// Field helpers shared by the row codecs.
Result<u32> parse_u32_field(const std::string& field);
Error damaged_row(const Row& row, const char* why);

}  // namespace brivon::emulator::state
