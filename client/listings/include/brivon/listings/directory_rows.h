// The rows of a printed phone directory: the eight fields of a person in fixed text slots.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/directory/person.h"
#include "brivon/listings/scratch_store.h"

namespace brivon::listings {

// Field numbers, in stored order.
enum DirectoryField : int {
  kFieldLastName, kFieldFirstName, kFieldCompany, kFieldBilling,
  kFieldNotes, kFieldFax, kFieldVoice, kFieldPoll, kDirectoryFieldCount
};

// Column widths in characters, slot sizes in bytes (216 in all), and captions.
inline constexpr std::array<int, kDirectoryFieldCount> kDirectoryColumnWidths{19, 19, 31, 21, 31, 31, 31, 20};
inline constexpr std::array<size_t, kDirectoryFieldCount> kDirectorySlotSizes{20, 20, 32, 24, 32, 32, 32, 24};
inline constexpr size_t kDirectoryRowSize = 216;
inline constexpr const char* kDirectoryCaptions = "Last\tFirst\tCompany\tBilling\tNotes\tFax\tVoice\tPoll";

enum class DirectorySort { LastName, Company };

// A person as a row (texts cut to their slot less one byte) and its sort key.
std::vector<u8> directory_row(const directory::Person& person);
std::string directory_key(const directory::Person& person, DirectorySort sort);
// The eight texts of a row.
std::array<std::string, kDirectoryFieldCount> directory_cells(std::span<const u8> row);

// "Group Name:  %s".
std::string group_line(const std::string& name);

}  // namespace brivon::listings
