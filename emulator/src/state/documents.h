// Documents of send jobs: their type codes and how many fax pages each becomes. Outside data
// (files users uploaded): every reader is bounded and answers an error for what it cannot read.
//
// Page rules:
//   TIFF (3)        one page per IFD of the chain (at most 10,000; a loop or an IFD past the end
//                   of the file is an error)
//   DCX (260)       one page per non-zero entry of the page table, up to the first 0 (at most 1023)
//   MG3 (330)       the pages found by walking the page headers to the end record
//   PCX, GIF, BMP   one page (the file must start with its signature)
//   text (2)        as the image library lays text out with its default font: lines of at most
//                   128 columns (tabs to multiples of 8, backspace and carriage return move the
//                   column, a longer line continues as the next line), 88 lines below a blank row
//                   on every page, a form feed ends the page after its line; an empty file is an
//                   error
//   HPPCL (270/271) one page per form feed, plus one for anything but blanks after the last
//   PostScript (280/281)  one page per "showpage" (at least one)
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/jobs.h"

namespace brivon::emulator::state {

// The wire codes of FB_ADD_FILE, shared with the client.
using scheduling::kTypeText;
using scheduling::kTypeTiff;
using scheduling::kTypePcx;
using scheduling::kTypeDcx;
using scheduling::kTypePcl4;
using scheduling::kTypePcl5;
using scheduling::kTypePostscript1;
using scheduling::kTypePostscript2;
using scheduling::kTypeGif;
using scheduling::kTypeMg3;
using scheduling::kTypeBmp;
bool known_document_type(u16 type);

inline constexpr size_t kTextColumns = 128;
inline constexpr size_t kTextLinesPerPage = 88;  // below the blank top row: 89 rows of 24 lines fit 2140
inline constexpr u32 kMaxTiffPages = 10000;

// Calls page(lines) for every page of a text file, lines as the image library draws them (a UTF-8
// file converted to Windows-1252 first, one column per character).
// Returns the number of pages (0 for an empty file).
u32 layout_text(std::span<const u8> text, const std::function<void(const std::vector<std::string>&)>& page);

// The pages of a cover sheet: the cover page's heading, the addressing lines, then the cover
// message (a text file, laid out as layout_text does) under "Message:", going on to further pages
// when it does not fit on the first. Always at least one page.
struct CoverSheet {
  std::vector<std::string> heading;
  std::vector<std::string> addressing;
  std::optional<std::span<const u8>> message;
};
std::vector<std::vector<std::string>> layout_cover(const CoverSheet& sheet);

// The offsets of the IFDs of a TIFF file, in chain order.
Result<std::vector<u32>> tiff_ifd_offsets(std::span<const u8> file);

Result<u32> count_pages(u16 type, std::span<const u8> file);

}  // namespace brivon::emulator::state
