/*
 * Counts the fax pages of an uploaded document and lays out plain text and cover sheets as lines
 * per page. count_pages picks a reader by type code; the readers walk the raw bytes and check each
 * offset against the file size before using it. Text is counted by running the real layout without
 * a callback, so the count and the drawn pages cannot differ. layout_cover puts its message
 * through that same layout, and tiff_ifd_offsets gives the page chain to any caller that needs the
 * IFDs themselves.
 */
#include "state/documents.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "brivon/base/text.h"

namespace brivon::emulator::state {
namespace {

constexpr int kErrDocument = 1;

Error unreadable(const char* why) { return make_error(kErrDocument, why); }

bool starts_with(std::span<const u8> b, std::string_view s) {
  return b.size() >= s.size() && std::equal(s.begin(), s.end(), b.begin(), [](char c, u8 x) { return u8(c) == x; });
}

// The byte order of a TIFF file.
struct TiffOrder {
  // Neither reader checks bounds: the caller must have made sure that 2 or 4 bytes exist at the
  // offset.
  bool big = false;
  u16 u16_at(std::span<const u8> b, size_t at) const {
    return big ? u16(b[at] << 8 | b[at + 1]) : get_u16le(b, at);
  }
  u32 u32_at(std::span<const u8> b, size_t at) const {
    return big ? u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3] : get_u32le(b, at);
  }
};

Result<u32> count_dcx(std::span<const u8> f) {
  if (f.size() < 8 || get_u32le(f, 0) != 0x3ADE68B1u) return unreadable("dcx: not a DCX file");
  u32 pages = 0;
  // The loop may count to 1024, one more than allowed, so that a table still running after 1023
  // entries can be told from a full one and refused.
  for (size_t at = 4; at + 4 <= f.size() && pages < 1024; at += 4) {
    const u32 offset = get_u32le(f, at);
    if (offset == 0) break;
    if (offset >= f.size()) return unreadable("dcx: page offset past the end of the file");
    ++pages;
  }
  if (pages == 0 || pages > 1023) return unreadable("dcx: no pages, or a page table without its end");
  return pages;
}

// MG3: behind the u16 10, the first "G3" page mark starts the pages; each page is a 64-byte
// header, u32 N and N bytes; an end record (67 40, u16 64) ends the file.
Result<u32> count_mg3(std::span<const u8> f) {
  if (f.size() < 2 || get_u16le(f, 0) != 10) return unreadable("mg3: not an MG3 file");
  static constexpr u8 kMark[4] = {0x47, 0x33, 0x40, 0x00};
  static constexpr u8 kEnd[4] = {0x67, 0x40, 0x40, 0x00};
  // The search starts behind the leading u16, which the size check above has shown to be there.
  const auto found = std::search(f.begin() + 2, f.end(), std::begin(kMark), std::end(kMark));
  if (found == f.end()) return unreadable("mg3: no page header");
  auto is_end = [&](size_t at) { return at + 4 <= f.size() && std::equal(std::begin(kEnd), std::end(kEnd), f.begin() + at); };
  size_t at = size_t(found - f.begin());
  u32 pages = 0;
  for (;;) {
    if (at + 64 > f.size()) return unreadable("mg3: page header past the end of the file");
    if (is_end(at)) break;
    if (at + 68 > f.size()) return unreadable("mg3: page size past the end of the file");
    const u32 n = get_u32le(f, at + 64);
    // A size above 256000 is not taken as page data: the walk steps over the 64-byte header and
    // the size field and counts nothing.
    if (n > 256000) {
      at += 68;
      continue;
    }
    if (at + 72 > f.size()) return unreadable("mg3: page data past the end of the file");
    // An end record right behind the size field stops the walk before this page is counted.
    if (is_end(at + 68)) break;
    if (++pages > 65535) return unreadable("mg3: more than 65535 pages");
    // 64 header bytes, 4 of size, 4 more and then n: a page at 2 with n = 1000 puts the next at
    // 1074. A step past the end is caught by the check at the top of the loop.
    at += 72 + size_t(n);
  }
  if (pages == 0) return unreadable("mg3: no pages");
  return pages;
}

// A form feed closes a page even if nothing was on it. "A", form feed, "B" gives 2; "A", form
// feed, newline gives 1, because the newline is blank. A file of blanks alone still gives 1.
Result<u32> count_pcl(std::span<const u8> f) {
  if (f.empty()) return unreadable("pcl: empty file");
  u32 pages = 0;
  bool content = false;
  for (u8 b : f) {
    if (b == 0x0C) {
      ++pages;
      content = false;
    } else if (b != ' ' && b != '\r' && b != '\n' && b != '\t') {
      content = true;
    }
  }
  return std::max<u32>(1, pages + (content ? 1 : 0));
}

Result<u32> count_postscript(std::span<const u8> f) {
  if (f.empty()) return unreadable("postscript: empty file");
  static constexpr std::string_view kShowpage = "showpage";
  u32 pages = 0;
  // Each search resumes behind the last match, so the loop moves forward and ends.
  for (auto it = f.begin(); (it = std::search(it, f.end(), kShowpage.begin(), kShowpage.end(),
                                              [](u8 x, char c) { return x == u8(c); })) != f.end();
       it += kShowpage.size())
    ++pages;
  return std::max<u32>(1, pages);
}

}  // namespace

bool known_document_type(u16 type) {
  switch (type) {
    case kTypeText: case kTypeTiff: case kTypePcx: case kTypeDcx: case kTypePcl4: case kTypePcl5:
    case kTypePostscript1: case kTypePostscript2: case kTypeGif: case kTypeMg3: case kTypeBmp:
      return true;
    default:
      return false;
  }
}

// The vector passed to the callback is cleared as soon as it returns, so a callback that wants the
// lines later must copy them.
u32 layout_text(std::span<const u8> bytes, const std::function<void(const std::vector<std::string>&)>& page) {
  const std::string text = decode_user_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  size_t at = 0;
  u32 pages = 0;
  std::vector<std::string> lines;
  auto end_page = [&] {
    if (page) page(lines);
    lines.clear();
    ++pages;
  };
  bool page_open = false;
  for (;;) {
    // One line: columns until LF, FF, the end of the text or 128 columns.
    std::string line;
    size_t col = 0;
    bool any = false;
    bool form_feed = false;
    // The limit is on the line's length, not on the current column. A run of 130 characters gives
    // a line of 128 and one of 2.
    while (at < text.size() && line.size() < kTextColumns) {
      const u8 b = u8(text[at++]);
      any = true;
      if (b == '\n') break;
      if (b == 0x0C) {
        form_feed = true;
        break;
      }
      if (b == '\r') {
        col = 0;
      } else if (b == 8) {
        // Backspace blanks the cell it moves onto but does not shorten the line.
        if (col > 0) line[--col] = ' ';
      } else if (b == '\t') {
        // A tab moves at least one column, from 0 to 8 and from 8 to 16. After a carriage return
        // it blanks the characters it passes over.
        do {
          if (col == line.size()) line += ' ';
          line[col++] = ' ';
        } while (col % 8 != 0 && col < kTextColumns);
      } else {
        if (col == line.size()) line += ' ';
        line[col++] = char(b);
      }
    }
    // Nothing was read, which happens only at the end of the text. An empty line has read its
    // newline and is kept.
    if (!any) break;
    if (!page_open) page_open = true;
    lines.push_back(std::move(line));
    // The line in front of a form feed still belongs to the page being closed. With page_open
    // false, a text that ends in a form feed gets no extra empty page.
    if (form_feed || lines.size() == kTextLinesPerPage) {
      end_page();
      page_open = false;
    }
  }
  if (page_open) end_page();
  return pages;
}

std::vector<std::vector<std::string>> layout_cover(const CoverSheet& sheet) {
  std::vector<std::string> lines = sheet.heading;
  if (!lines.empty()) lines.emplace_back();
  lines.insert(lines.end(), sheet.addressing.begin(), sheet.addressing.end());
  if (sheet.message) {
    lines.emplace_back();
    lines.emplace_back("Message:");
    // The message's pages are joined into one run of lines and cut again below, so a form feed in
    // the message does not start a new cover page. 100 lines in all give pages of 88 and 12.
    layout_text(*sheet.message, [&](const std::vector<std::string>& page) { lines.insert(lines.end(), page.begin(), page.end()); });
  }
  std::vector<std::vector<std::string>> pages;
  for (size_t at = 0; at < lines.size(); at += kTextLinesPerPage)
    pages.emplace_back(lines.begin() + at, lines.begin() + std::min(lines.size(), at + kTextLinesPerPage));
  if (pages.empty()) pages.emplace_back();
  return pages;
}

Result<std::vector<u32>> tiff_ifd_offsets(std::span<const u8> f) {
  if (f.size() < 8) return unreadable("tiff: shorter than its header");
  TiffOrder o;
  if (starts_with(f, "MM")) {
    o.big = true;
  } else if (!starts_with(f, "II")) {
    return unreadable("tiff: not a TIFF file");
  }
  if (o.u16_at(f, 2) != 42) return unreadable("tiff: not a TIFF file");
  std::vector<u32> ifds;
  std::set<u32> seen;
  for (u32 at = o.u32_at(f, 4); at != 0;) {
    // The sums are made in 64 bits, because an offset near the 32-bit limit would wrap round and
    // pass the test.
    if (u64(at) + 2 > f.size()) return unreadable("tiff: IFD offset past the end of the file");
    const u32 n = o.u16_at(f, at);
    if (u64(at) + 2 + 12 * u64(n) + 4 > f.size()) return unreadable("tiff: IFD runs past the end of the file");
    // An offset met before means that the chain would go round for ever.
    if (!seen.insert(at).second) return unreadable("tiff: the IFD chain loops");
    if (ifds.size() >= kMaxTiffPages) return unreadable("tiff: too many pages");
    ifds.push_back(at);
    // The link to the next IFD follows the 2-byte count and n entries of 12 bytes; 0 ends the
    // chain.
    at = o.u32_at(f, at + 2 + 12 * size_t(n));
  }
  if (ifds.empty()) return unreadable("tiff: no pages");
  return ifds;
}

Result<u32> count_pages(u16 type, std::span<const u8> f) {
  switch (type) {
    case kTypeText: {
      const u32 pages = layout_text(f, nullptr);
      if (pages == 0) return unreadable("text: empty file");
      return pages;
    }
    case kTypeTiff: {
      auto ifds = tiff_ifd_offsets(f);
      if (!ifds) return ifds.error();
      return u32(ifds->size());
    }
    case kTypeDcx: return count_dcx(f);
    case kTypeMg3: return count_mg3(f);
    case kTypePcx:
      // The bytes per line at 66 must fit the right edge at 8: an edge of 1727 means 1728 pixels
      // and needs 216. The length test comes first so that both fields can be read.
      if (f.size() < 128 || f[0] != 0x0A || get_u16le(f, 66) != (get_u16le(f, 8) + 1u + 7u) / 8u)
        return unreadable("pcx: not a PCX file");
      return 1u;
    case kTypeGif:
      if (!starts_with(f, "GIF87a") && !starts_with(f, "GIF89a")) return unreadable("gif: not a GIF file");
      return 1u;
    case kTypeBmp:
      if (!starts_with(f, "BM")) return unreadable("bmp: not a BMP file");
      return 1u;
    case kTypePcl4:
    case kTypePcl5: return count_pcl(f);
    case kTypePostscript1:
    case kTypePostscript2: return count_postscript(f);
    default: return unreadable("document: unknown type");
  }
}

}  // namespace brivon::emulator::state
