/*
 * Looks up accounts and converts them to and from rows of the state file. Rows are checked one at
 * a time as they are loaded; check_accounts() needs the whole model, since it compares the ids
 * with a counter kept outside the table.
 */
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/model.h"

namespace brivon::emulator::state {

const Account* AccountTable::find(u32 id) const {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &it->second;
}

Account* AccountTable::find(u32 id) {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &it->second;
}

// Scans the table in id order. Names differing only in case count as the same, here and in the
// duplicate check on loading.
const Account* AccountTable::find_by_name(std::string_view user) const {
  for (const auto& [id, a] : by_id)
    if (equals_ignore_case(a.user, user)) return &a;
  return nullptr;
}

// account <id> <rights> <user> <full name> <password hash> <router id> <default directory bytes>
void append_account_rows(const AccountTable& table, StateDoc& doc) {
  for (const auto& [id, a] : table.by_id)
    doc.rows.push_back({"account", std::to_string(a.id), std::to_string(a.rights), a.user, a.full_name,
                        a.password_hash, a.router_id, a.default_directory});
}

Status load_account_row(AccountTable& table, const Row& row) {
  // Eight cells: the row kind and seven fields.
  if (row.size() != 8) return damaged_row(row, "expected 7 fields");
  auto id = parse_u32_field(row[1]);
  if (!id) return id.error();
  auto rights = parse_u32_field(row[2]);
  if (!rights) return rights.error();
  if (*id == 0) return damaged_row(row, "user id 0");
  if (table.find(*id)) return damaged_row(row, "user id used twice");
  if (row[3].empty()) return damaged_row(row, "empty user name");
  if (table.find_by_name(row[3])) return damaged_row(row, "user name used twice");
  if (!row[5].starts_with("$argon2")) return damaged_row(row, "password is not a hash");
  table.by_id[*id] = Account{*id, *rights, row[3], row[4], row[5], row[6], row[7]};
  return {};
}

// With a next user id of 5, ids up to 4 pass. An account 5 is refused, because the next new
// account would get the same id and overwrite it.
Status check_accounts(const Model& model) {
  for (const auto& [id, a] : model.accounts.by_id)
    if (id >= model.counters.next_user_id)
      return make_error(kErrStateDamaged, "emulator: state file is damaged", "a user id is not below the next user id");
  return {};
}

}  // namespace brivon::emulator::state
