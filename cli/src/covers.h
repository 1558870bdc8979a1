// The server's cover pages and text fonts, as the Cover Page dialog reads them: the default cover
// page and the account's personal one (SYS_GET_COVER_PAGE), the fonts by index (SYS_ENUM_FONTS).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "brivon/link/link.h"

namespace brivon::cli {

struct CoverChoice {
  std::string choice;  // "default" or "personal"
  std::string name;
};

struct FontChoice {
  std::string file;
  std::string name;
};

struct CoverList {
  std::vector<CoverChoice> covers;  // those the server has, default first
  std::vector<FontChoice> fonts;    // in the server's order, at most 16
};

CoverList read_covers(link::Link& link, const std::string& user_name);

// The cover page a --cover operand names: a choice word or a cover page name (case ignored).
const CoverChoice* find_cover(const CoverList& list, const std::string& wanted);

}  // namespace brivon::cli
