// What users' address books give and take: vCard 3.0 and 4.0, and CSV with a header row. Both are
// UTF-8. A person carries all eight directory fields; groups travel as group cards (vCard) or as a
// "Groups" column (CSV).
#pragma once

#include <string_view>

#include "brivon/base/result.h"
#include "brivon/directory_io/exchange.h"

namespace brivon::directory_io {

enum class VCardVersion { V3, V4 };

// One card per person, then one group card per group whose members name the persons' UIDs.
ExportFile write_vcards(const Book& book, VCardVersion version);
// Cards of either version. Groups are group cards (KIND:group and MEMBER, or their 3.0 extension
// names) and the CATEGORIES of person cards.
Result<ImportPlan, ImportError> read_vcards(std::string_view text);

// A header row of the eight field names and "Groups", then one row per person; a person's groups
// are named in the "Groups" column, separated by ";".
ExportFile write_csv(const Book& book);
// Columns are taken by their header names (the field names, a few common synonyms, case ignored);
// other columns are passed over.
Result<ImportPlan, ImportError> read_csv(std::string_view text);

}  // namespace brivon::directory_io
