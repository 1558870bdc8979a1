// Field layouts of what the Schedule Fax dialog reads from the system channel: the server's fonts,
// its cover pages, and the text font of its configuration. Offsets count from the first byte of the
// record (system header included).
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::link {

struct EnumFontsRec {  // SYS_ENUM_FONTS
  static constexpr Field<u32> index{12};  // 0, 1, 2, ...; a non-zero status: no such font
  static constexpr Text file_name{16, 24};     // reply
  static constexpr Text display_name{40, 32};  // reply
};
static_assert(EnumFontsRec::display_name.end() <= sys_size(SYS_ENUM_FONTS));
inline constexpr size_t kMaxFontFileName = 23;
inline constexpr size_t kMaxFontDisplayName = 31;

struct CoverPageRec {  // SYS_GET_COVER_PAGE
  static constexpr Field<u32> kind{12};  // kCoverPageDefault or kCoverPagePersonal
  // The user name in the request (personal cover page), the cover page name in the reply.
  static constexpr Text name{16, 96};
};
static_assert(CoverPageRec::name.end() <= sys_size(SYS_GET_COVER_PAGE));
inline constexpr u32 kCoverPageDefault = 0;
inline constexpr u32 kCoverPagePersonal = 1;

struct ConfigTextFontRec {  // SYS_GET_CONFIG: the one field the scheduler reads
  static constexpr Text default_font{108, 16};  // the server's font for text documents
};
static_assert(ConfigTextFontRec::default_font.end() <= sys_size(SYS_GET_CONFIG));

}  // namespace brivon::link
