// Field layouts of the configuration, font and cover page messages of the system channel.
// Offsets count from the first byte of the record (system header included).
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::link {

struct ConfigRec {  // SYS_GET_CONFIG reply, SYS_PUT_CONFIG request
  static constexpr Field<u32> date_format{24};     // 0 MM/DD/YY, 1 DD/MM/YY
  static constexpr Field<u32> time_format{28};     // 12 or 24
  static constexpr Field<u32> receive_format{32};  // low 16 bits: 0 DCX, 2 TIFF G3, 3 TIFF G4, 4 TIFF MH
  static constexpr Field<u32> dial_retries{36};    // 0..100
  static constexpr Field<u32> retry_delay{40};     // seconds, 0..1000
  static constexpr Field<u32> force_page{48};      // 1: pages forced to 11 inches
  static constexpr Text interstate_prefix{52, 8};
  static constexpr Text international_prefix{60, 8};
  static constexpr Text area_code{68, 8};
  static constexpr Text country_code{76, 8};
  static constexpr Text trunk_prefix{84, 8};
  static constexpr Text default_logo{92, 16};
  static constexpr Text default_font{108, 16};  // text font of the scheduling library
  static constexpr Text header_message{124, 80};
};
static_assert(ConfigRec::header_message.end() <= sys_size(SYS_GET_CONFIG));
static_assert(sys_size(SYS_GET_CONFIG) == sys_size(SYS_PUT_CONFIG));

struct FontRec {  // SYS_ENUM_FONTS
  static constexpr Field<u32> index{12};
  static constexpr Text file{16, 24};     // reply: font file name, at most 23 characters
  static constexpr Text display{40, 32};  // reply: display name, at most 31 characters
};
static_assert(FontRec::display.end() <= sys_size(SYS_ENUM_FONTS));
inline constexpr size_t kMaxFontFileName = FontRec::file.width - 1;
inline constexpr size_t kMaxFontDisplayName = FontRec::display.width - 1;

struct CoverPageRec {  // SYS_GET_COVER_PAGE
  static constexpr Field<u32> which{12};
  static constexpr Text name{16, 80};  // request: the user name (personal); reply: the cover page name
};
static_assert(CoverPageRec::name.end() <= sys_size(SYS_GET_COVER_PAGE));
inline constexpr u32 kCoverPageDefault = 0;
inline constexpr u32 kCoverPagePersonal = 1;

}  // namespace brivon::link
