/*
 * Turns the whole server state into rows and back. Writing puts the two counters first and then
 * lets the account, settings and admin codecs append theirs. Reading hands the rows one by one to
 * the codec that knows them, and the table checks run only after the last row, since one row may
 * refer to another that comes later. The first failure ends the load, so a caller gets a complete
 * model or an error.
 */
#include "state/model.h"

#include <charconv>

#include "brivon/emulator/status_codes.h"

namespace brivon::emulator::state {

Result<u32> parse_u32_field(const std::string& field) {
  u32 v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // from_chars stops at the first character that is not a digit, so "12x" gives 12 and is refused
  // only because end falls short. A value above 32 bits shows up in ec.
  if (field.empty() || ec != std::errc() || end != field.data() + field.size())
    return make_error(kErrStateDamaged, "emulator: state file is damaged", "bad number '" + field + "'");
  return v;
}

Error damaged_row(const Row& row, const char* why) {
  return make_error(kErrStateDamaged, "emulator: state file is damaged", "row '" + row[0] + "': " + why);
}

StateDoc to_doc(const Model& model) {
  StateDoc doc;
  doc.rows.push_back({"counter", "next_user_id", std::to_string(model.counters.next_user_id)});
  doc.rows.push_back({"counter", "next_file_number", std::to_string(model.counters.next_file_number)});
  append_account_rows(model.accounts, doc);
  append_settings_rows(model.settings, doc);
  append_admin_rows(model.admin, doc);
  return doc;
}

Result<Model> from_doc(const StateDoc& doc) {
  Model model;
  bool have_user_counter = false;
  bool have_file_counter = false;
  // Has to outlive the single row: it tells the settings codec whether the default font list was
  // already thrown away.
  bool fonts_read = false;
  for (const Row& row : doc.rows) {
    if (row[0] == "counter") {
      if (row.size() != 3) return damaged_row(row, "expected a name and a value");
      auto v = parse_u32_field(row[2]);
      if (!v) return v.error();
      if (row[1] == "next_user_id" && !have_user_counter) {
        model.counters.next_user_id = *v;
        have_user_counter = true;
      } else if (row[1] == "next_file_number" && !have_file_counter) {
        model.counters.next_file_number = *v;
        have_file_counter = true;
      } else {
        return damaged_row(row, "unknown or repeated counter");
      }
    } else if (row[0] == "account") {
      if (auto ok = load_account_row(model.accounts, row); !ok) return ok.error();
    } else if (auto settings = load_settings_row(model.settings, fonts_read, row); !settings) {
      return settings.error();
    } else if (!*settings) {
      // False from the settings codec means "not my kind of row", which is why the admin codec is
      // asked next.
      auto admin = load_admin_row(model.admin, row);
      if (!admin) return admin.error();
      if (!*admin) return damaged_row(row, "unknown kind of row");
    }
  }
  // Without this a lost row would go unnoticed and next_user_id would start again from its default
  // of 2.
  if (!have_user_counter || !have_file_counter)
    return make_error(kErrStateDamaged, "emulator: state file is damaged", "a counter is missing");
  if (auto ok = check_accounts(model); !ok) return ok.error();
  if (auto ok = check_settings(model.settings); !ok) return ok.error();
  if (auto ok = check_admin(model.admin); !ok) return ok.error();
  return model;
}

}  // namespace brivon::emulator::state
