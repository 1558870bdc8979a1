// The server's configuration, its text fonts and its cover pages: what the schedule dialogs and
// the configuration screens read. Rows of the state file:
//
//   config <configuration record bytes 12..219, hex>
//   font <file name> <display name>                 in enumeration order
//   cover <name> <heading line>...                  a cover page and the lines drawn at its top
//   cover_default <name>                            the server's default cover page
//   cover_personal <user id> <name>                 a user's personal cover page
//
// Texts are wire bytes (Windows-1252). A state file without config or font rows keeps the
// defaults of a fresh server.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/config.h"
#include "state/state_file.h"

namespace brivon::emulator::state {

inline constexpr size_t kConfigAt = 12;
inline constexpr size_t kConfigSize = link::sys_size(link::SYS_GET_CONFIG) - kConfigAt;
inline constexpr size_t kMaxFonts = 16;

struct Font {
  std::string file;     // at most 23 bytes
  std::string display;  // at most 31 bytes
};

struct CoverPage {
  std::string name;                   // at most 78 bytes: FB_SET_JOB adds "@" to it
  std::vector<std::string> heading;  // drawn above the addressing lines
};

struct Settings {
  std::array<u8, kConfigSize> config = default_config();
  std::vector<Font> fonts = {{"cour12.fnt", "Courier 12"}};
  std::map<std::string, CoverPage> cover_pages;  // by name
  std::string default_cover;                     // empty: none
  std::map<u32, std::string> personal_covers;    // user id -> cover page name

  static std::array<u8, kConfigSize> default_config();
  // The configuration record field f, read from or written into the stored bytes.
  u32 get(link::Field<u32> f) const { return get_u32le(config, f.at - kConfigAt); }
  std::string text(link::Text f) const;
  const CoverPage* cover(const std::string& name) const;
};

// Whether a SYS_PUT_CONFIG record holds only values the server takes; the field at fault.
std::optional<const char*> config_problem(std::span<const u8> record);

void append_settings_rows(const Settings& settings, StateDoc& doc);
// False when the row is not a settings row; an error when it is one and is malformed.
Result<bool> load_settings_row(Settings& settings, bool& fonts_read, const Row& row);
Status check_settings(const Settings& settings);

}  // namespace brivon::emulator::state
