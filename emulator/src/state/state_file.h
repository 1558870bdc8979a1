// The state file: rows of tab-separated, escaped fields, a header line and a closing checksum line.
//
//   BRIVON-EMULATOR-STATE 1
//   <kind>\t<field>\t<field>...        one row per record; kinds belong to the state modules
//   END <64 hex digits>                BLAKE2b-256 of every byte before this line
//
// In a field, '%' and every byte outside 0x21..0x7E except the blank are written %XX (hex).
// A file that does not decode exactly (header, escapes, checksum, nothing after END) is damaged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"

namespace brivon::emulator::state {

using Row = std::vector<std::string>;  // Row[0] is the kind

struct StateDoc {
  std::vector<Row> rows;
};

std::string encode_state(const StateDoc& doc);
// Error code kErrStateDamaged with the reason.
Result<StateDoc> decode_state(std::string_view text);

// Writes path.tmp, flushes it to disk, renames it over path and flushes the folder: a reader sees
// either the old or the new content, never a mixture.
Status write_file_atomically(const std::string& path, std::string_view bytes);
// The whole file, or nullopt when it does not exist.
Result<std::optional<std::string>> read_file_if_exists(const std::string& path);

}  // namespace brivon::emulator::state
