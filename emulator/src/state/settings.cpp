/*
 * Supplies the default configuration, checks configuration values, and reads and writes the rows
 * for configuration, fonts and cover pages. The configuration is stored as raw record bytes
 * without the first kConfigAt, so reading a stored field shifts its offset, while config_problem
 * expects the whole record and uses offsets unshifted. Loading works in two steps:
 * load_settings_row looks at the form of a single row, and check_settings has to follow once all
 * rows are in, because a row may name a cover page that is read later.
 */
#include "state/settings.h"

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/model.h"
#include "state/record_folder.h"

namespace brivon::emulator::state {
namespace {

using link::ConfigRec;

// Text fields of the record must end within their width.
bool terminated(std::span<const u8> r, link::Text f) {
  // The search stays inside the field, so text that fills the full width without a zero fails even
  // if the next field begins with one.
  for (size_t i = f.at; i < f.end(); ++i) {
    if (r[i] == 0) return true;
  }
  return false;
}

}  // namespace

std::array<u8, kConfigSize> Settings::default_config() {
  // Built as a full record so that the field offsets can be used as they are.
  std::array<u8, link::sys_size(link::SYS_GET_CONFIG)> r{};
  link::put(r, ConfigRec::time_format, 12);
  link::put(r, ConfigRec::receive_format, 2);  // TIFF Group 3
  link::put(r, ConfigRec::dial_retries, 3);
  link::put(r, ConfigRec::retry_delay, 60);
  put_text(r, ConfigRec::international_prefix.at, ConfigRec::international_prefix.width, "011");
  put_text(r, ConfigRec::trunk_prefix.at, ConfigRec::trunk_prefix.width, "1");
  put_text(r, ConfigRec::default_logo.at, ConfigRec::default_logo.width, "None");
  put_text(r, ConfigRec::default_font.at, ConfigRec::default_font.width, "cour12.fnt");
  std::array<u8, kConfigSize> c{};
  // Cuts off the front: byte 12 of the record becomes index 0 of the stored array.
  std::copy(r.begin() + kConfigAt, r.end(), c.begin());
  return c;
}

std::string Settings::text(link::Text f) const {
  // Works only for fields at or after kConfigAt; for a smaller offset the unsigned subtraction
  // would wrap around.
  return get_text(std::span<const u8>(config).subspan(f.at - kConfigAt), 0, f.width);
}

const CoverPage* Settings::cover(const std::string& name) const {
  auto it = cover_pages.find(name);
  return it == cover_pages.end() ? nullptr : &it->second;
}

std::optional<const char*> config_problem(std::span<const u8> r) {
  using link::get;
  if (get(r, ConfigRec::date_format) > 1) return "date format";
  if (const u32 t = get(r, ConfigRec::time_format); t != 12 && t != 24) return "time format";
  const u32 format = get(r, ConfigRec::receive_format);
  // The low 16 bits hold the coding, where 0, 2, 3 and 4 are taken, and bit 16 is a separate flag.
  const u32 coding = format & 0xFFFF;
  if (coding != 0 && (coding < 2 || coding > 4)) return "receive image format";
  // Refuses any bit above bit 16, and bit 16 without a coding: 0x10003 passes, 0x10000 and 0x20002
  // do not.
  if ((format & ~0x1FFFFu) != 0 || ((format & 0x10000) && coding == 0)) return "receive image format";
  if (get(r, ConfigRec::dial_retries) > 100) return "dial retries";
  if (get(r, ConfigRec::retry_delay) > 1000) return "retry delay";
  if (get(r, ConfigRec::force_page) > 1) return "force page";
  for (const link::Text f : {ConfigRec::interstate_prefix, ConfigRec::international_prefix, ConfigRec::area_code,
                             ConfigRec::country_code, ConfigRec::trunk_prefix, ConfigRec::default_logo,
                             ConfigRec::default_font, ConfigRec::header_message}) {
    if (!terminated(r, f)) return "text field";
  }
  return std::nullopt;
}

void append_settings_rows(const Settings& s, StateDoc& doc) {
  doc.rows.push_back({"config", hex_field(s.config)});
  for (const Font& f : s.fonts) doc.rows.push_back({"font", f.file, f.display});
  for (const auto& [name, page] : s.cover_pages) {
    Row row{"cover", name};
    // The heading lines follow as fields of their own, so a page with two lines makes a row of
    // four fields.
    row.insert(row.end(), page.heading.begin(), page.heading.end());
    doc.rows.push_back(std::move(row));
  }
  // No row is written for "none"; on load the member then keeps its empty initial value.
  if (!s.default_cover.empty()) doc.rows.push_back({"cover_default", s.default_cover});
  for (const auto& [id, name] : s.personal_covers) doc.rows.push_back({"cover_personal", std::to_string(id), name});
}

Result<bool> load_settings_row(Settings& s, bool& fonts_read, const Row& row) {
  const std::string& kind = row[0];
  if (kind == "config") {
    if (row.size() != 2) return damaged_row(row, "expected one field");
    auto bytes = parse_hex_field(row[1], kConfigSize);
    if (!bytes) return bytes.error();
    std::copy(bytes->begin(), bytes->end(), s.config.begin());
  } else if (kind == "font") {
    if (row.size() != 3) return damaged_row(row, "expected a file and a display name");
    // Only the first font row clears the defaults. The caller has to keep fonts_read between rows,
    // or each font would wipe out the one before.
    if (!fonts_read) s.fonts.clear();
    fonts_read = true;
    s.fonts.push_back({row[1], row[2]});
  } else if (kind == "cover") {
    if (row.size() < 2) return damaged_row(row, "expected a name");
    // The size check above makes begin() + 2 valid; a row with just a name gives a page without
    // heading lines.
    CoverPage page{row[1], std::vector<std::string>(row.begin() + 2, row.end())};
    // emplace leaves an existing page alone and reports false, so a second row of the same name is
    // an error and does not replace the first.
    if (!s.cover_pages.emplace(row[1], std::move(page)).second) return damaged_row(row, "repeated cover page");
  } else if (kind == "cover_default") {
    if (row.size() != 2) return damaged_row(row, "expected a name");
    s.default_cover = row[1];
  } else if (kind == "cover_personal") {
    if (row.size() != 3) return damaged_row(row, "expected a user id and a name");
    auto id = parse_u32_field(row[1]);
    if (!id) return id.error();
    // Unlike a cover page, a repeated user id is accepted and the last row wins.
    s.personal_covers[*id] = row[2];
  } else {
    // Nothing has been changed at this point, so the caller may offer the row to another codec.
    return false;
  }
  return true;
}

Status check_settings(const Settings& s) {
  const auto bad = [](const std::string& why) { return make_error(kErrStateDamaged, "emulator: state file is damaged", why); };
  if (s.fonts.size() > kMaxFonts) return bad("more than 16 fonts");
  for (const Font& f : s.fonts) {
    // A name as long as its field is already too long, since a closing zero must fit. The file
    // name may not be empty, but the display name may.
    if (f.file.empty() || f.file.size() >= link::FontRec::file.width || f.display.size() >= link::FontRec::display.width)
      return bad("font names out of range");
  }
  for (const auto& [name, page] : s.cover_pages) {
    // Leaves room for the closing zero and one added "@", so the longest name is two bytes shorter
    // than the field.
    if (name.empty() || name.size() + 1 >= link::CoverPageRec::name.width) return bad("cover page name out of range");
  }
  if (!s.default_cover.empty() && !s.cover(s.default_cover)) return bad("default cover page is not a cover page");
  for (const auto& [id, name] : s.personal_covers) {
    // Only the page name is checked; the user id cannot be, as the accounts are not part of
    // Settings.
    if (!s.cover(name)) return bad("personal cover page is not a cover page");
  }
  return {};
}

}  // namespace brivon::emulator::state
