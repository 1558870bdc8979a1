// The four text layouts of directory exchange files: CR LF line ends and Windows-1252 text on
// disk. Export writes any of them; import reads the comma-separated ones.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/directory_io/exchange.h"

namespace brivon::directory_io {

enum class Layout { CommaDelimited, CommaDelimitedQuotes, LineDelimited, FixedLength };

// "Comma Delimited", "Comma Delimited w/Quotes", "Line Delimited", "Fixed Length".
const char* layout_name(Layout layout);
// A layout by its name or a short word: comma, quoted, line, fixed (case ignored).
std::optional<Layout> layout_from_name(std::string_view name);

// The file an export writes: every person's selected fields in order, then the group sections.
ExportFile write_layout(const Book& book, std::span<const Field> fields, Layout layout);

// One record of values (UTF-8 text, export width) in a layout, the last with the line end.
std::string layout_record(std::span<const std::pair<std::string_view, size_t>> values, Layout layout);

// The lines of a file: ends at LF, CR LF or a lone CR; a line over kMaxLineLength characters is
// cut and its rest read as the next line; a byte 0x1A ends the file. Index + 1 is the line number.
inline constexpr size_t kMaxLineLength = 2047;
std::vector<std::string> read_lines(std::string_view bytes);

// The values of one line, left to right. At most kMaxValues are kept; count counts them all.
inline constexpr size_t kMaxValues = 32;
struct LineValues {
  std::vector<std::string> values;
  size_t count = 0;
};
LineValues split_line(std::string_view line);

// Checks the whole file, then builds what the import will write; any fault stops it with the
// line number, before anything is written.
Result<ImportPlan, ImportError> read_layout(std::string_view bytes, std::span<const Field> fields);

// Texts of a failed import ("%d" is the line number).
inline constexpr const char* kTextFieldMismatch =
    "Import field mismatch detected at line %d.\n\nThe number of fields read does not match the number of "
    "fields selected.";
inline constexpr const char* kTextNoBegin = "No BEGIN statement detected at line %d";
inline constexpr const char* kTextNoEnd = "No END statement found at line %d";
inline constexpr const char* kTextUnexpectedEnd = "Unexpected end of file encountered.";
inline constexpr const char* kTextCannotOpenImport = "Selected import file could not be opened.";
inline constexpr const char* kTextWriteFailed = "A system error occurred while writing to the phone directory.";

// A text with its "%d" replaced by a number.
std::string with_line(const char* text, size_t line);

}  // namespace brivon::directory_io
