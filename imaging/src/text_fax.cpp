/*
 * Lays out text in a fixed-pitch bitmap font and turns it into page bitmaps or coded bytes.
 * convert_file checks its input, decodes the whole text into a memory store and hands that to
 * convert_text, which pulls lines from TextLineReader, draws each into one row buffer and writes
 * it to the image as a band. convert_line shares the geometry and glyph drawing but handles a
 * single row, and runs the PCX or fax coder itself.
 */
#include "text_fax.h"

#include <algorithm>
#include <cstring>

#include "brivon/base/text.h"
#include "codec/fax_codec.h"
#include "pcx.h"

namespace brivon::imaging {
namespace {

// The caller's font name, bounded by its field.
std::string_view font_name(const ImgParams& p) { return {p.font_file, ::strnlen(p.font_file, sizeof p.font_file)}; }

Status check_width(const ImgParams& p) {
  if (p.width == 0 || p.width > kMaxWidth) return make_error(kErrParam, "text: page width must be 1 to 2560");
  return {};
}

}  // namespace

// `col` is the write position and t.size() the highest column reached; col never exceeds the size.
// After a carriage return stored characters replace old ones, so "ab", return, "X" gives "Xb". An
// empty text line is still returned as a line, because its line feed counts as something read.
std::optional<TextLineReader::Line> TextLineReader::next() {
  Line line;
  std::string& t = line.text;
  unsigned col = 0;
  bool read_any = false;
  auto store = [&](char c) {
    if (col < t.size())
      t[col] = c;
    else
      t.push_back(c);
    ++col;
  };
  // The test is on the highest column, not on `col`. The reader stops right after column 128 is
  // filled, and whatever follows, a line feed included, is left for the next call.
  while (t.size() < kTextColumns) {
    const int c = in_.get();
    if (c < 0) {
      if (!read_any) return std::nullopt;
      break;
    }
    read_any = true;
    if (c == '\n') break;
    if (c == '\f') {
      line.form_feed = true;
      break;
    }
    switch (c) {
      case '\b':
        if (col > 0) t[--col] = ' ';
        break;
      case '\t':
        // At least one space is stored, so a tab at column 8 moves on to 16 and one at column 5 to
        // 8. After a carriage return these spaces blank the columns they cross.
        do store(' ');
        while (col % 8 != 0 && col < kTextColumns);
        break;
      case '\r': col = 0; break;
      default: store(char(c)); break;
    }
  }
  return line;
}

Status convert_text(const Store& text, Image& dst, const BitmapFont& font, const ImgParams& params,
                    ImgProgressProc callback) {
  if (auto st = check_width(params); !st) return st;
  const unsigned width = params.width;
  const unsigned stride = line_bytes(width);
  const TextGeometry geo(font, params);
  const unsigned row_lines = geo.row_lines();
  std::vector<u8> row(size_t(stride) * font.height);
  TextLineReader reader(text);
  bool page_open = false, any = false;
  unsigned rows = 0;
  u32 line_no = 0;
  // A page is opened when a line for it has been read, so a text ending in a form feed gets no
  // empty page after it.
  while (auto line = reader.next()) {
    any = true;
    // The cleared buffer serves twice on a new page: first as the blank top row, then as the
    // ground for the glyphs.
    std::fill(row.begin(), row.end(), 0);
    if (!page_open) {
      if (auto st = dst.create_page(params); !st) {
        // A container that is full (a PCX file's one page) keeps what it took.
        if (line_no > 0 && st.error().code == kErrState) return {};
        return make_error(kErrParam, st.error().message, st.error().detail);
      }
      dst.write_band(row.data(), width, row_lines);  // the blank top row
      rows = 1;
      page_open = true;
    }
    unsigned pen = kTextLeftMargin;
    for (char ch : line->text) {
      // A character may end exactly at the right edge: at width 100 and font width 10, pens 50 to
      // 90 give 5 characters. convert_line stops one earlier, at 4, since it also breaks on
      // equality.
      if (pen + font.width > width) break;
      const unsigned code = u8(ch);
      if (code != ' ' && font.has(code)) draw_glyph(font, code, row.data(), stride, row_lines, pen, geo.half);
      pen += font.width;
    }
    dst.write_band(row.data(), width, row_lines);
    ++rows;
    // Counts full character heights even when glyph rows are halved, so both modes hold the same
    // number of rows. With height 16 the page closes at 133 rows, as a further row would need 2144
    // lines.
    if (line->form_feed || (rows + 1) * font.height > kTextPageLines) {
      (void)dst.end_page();
      page_open = false;
      rows = 0;
    }
    if (callback) callback(line_no, rows);
    ++line_no;
  }
  if (!any) return make_error(kErrEmpty, "text: the text is empty");
  if (page_open) (void)dst.end_page();
  return {};
}

// The parameters, the font and the whole text are dealt with before Image::create, so a failure in
// any of them leaves an existing destination as it was.
Status convert_file(const std::string& dst_path, const std::string& text_path, int file_type,
                    const ImgParams& params, ImgProgressProc callback, Flavor flavor) {
  if (params.compression == 0) return make_error(kErrParam, "text: compression 0");
  if (auto st = check_width(params); !st) return st;
  auto font = load_font(font_name(params));
  if (!font) return font.error();
  auto text = open_disk_store(text_path, OpenMode::kRead);
  if (!text) return make_error(kErrOpen, "text: cannot open the text file", text_path);
  if ((*text)->size() == 0) return make_error(kErrEmpty, "text: the text file is empty", text_path);
  // Must come before Image::create, which would otherwise replace the text file.
  if (same_file(dst_path, text_path)) return make_error(kErrCreate, "text: the destination is the text file");
  // The font is Windows-1252; a UTF-8 file is converted to it as a whole, before any line is laid out.
  std::vector<u8> raw(size_t((*text)->size()));
  if (!(*text)->read_exact(0, raw)) return make_error(kErrOpen, "text: cannot read the text file", text_path);
  const std::string decoded = decode_user_text({reinterpret_cast<const char*>(raw.data()), raw.size()});
  const auto decoded_store = make_memory_store(std::vector<u8>(decoded.begin(), decoded.end()), false);
  auto dst = Image::create(dst_path, file_type, flavor);
  if (!dst) return make_error(kErrCreate, dst.error().message, dst.error().detail);
  return convert_text(*decoded_store, **dst, *font, params, callback);
}

Result<size_t> convert_line(std::string_view text, const ImgParams& params, const BitmapFont& font,
                            std::span<u8> out) {
  // kNothing is a success with 0 bytes stored, unlike the unlisted compressions, which are an
  // error.
  enum class Coding { kPcx, kFax, kNothing } coding;
  switch (params.compression) {
    case COMP_NONE: case COMP_RLE8: case COMP_PCX: case COMP_PCX_FILE: coding = Coding::kPcx; break;
    case COMP_MH: case COMP_G3: case COMP_G4: coding = Coding::kFax; break;
    case COMP_RLE4: case 7: coding = Coding::kNothing; break;
    default: return make_error(kErrParam, "text: compression not produced");
  }
  if (auto st = check_width(params); !st) return st.error();
  const unsigned width = params.width;
  const unsigned stride = line_bytes(width);
  const TextGeometry geo(font, params);
  const unsigned rows = geo.row_lines();
  std::vector<u8> bits(size_t(stride) * (font.height + 1));
  unsigned pen = kTextLeftMargin;
  for (char ch : text) {
    if (pen + font.width >= width) break;
    // Codes are compared as signed bytes here: 128 to 255 are never drawn.
    const int code = static_cast<signed char>(ch);
    if (ch != ' ' && code >= int(font.first) && code <= int(font.last))
      draw_glyph(font, unsigned(code), bits.data(), stride, rows, pen, geo.half);
    pen += font.width;
  }
  // Inversion runs over whole bytes and so also sets the padding bits; the masking has to come
  // after it. At width 1725 the last byte has 5 valid bits and the mask is 0xF8.
  if (params.flags & IMGF_INVERT)
    for (size_t i = 0; i < size_t(stride) * rows; ++i) bits[i] = u8(~bits[i]);
  if (width % 8)  // bits past the width stay white, as ImgWriteBand keeps them
    for (unsigned r = 0; r < rows; ++r) bits[size_t(r) * stride + stride - 1] &= u8(0xFF << (8 - width % 8));
  const unsigned repeat = (params.flags & IMGF_LINE_PAIRS) ? 2 : 1;

  std::vector<u8> coded;
  if (coding == Coding::kPcx) {
    for (unsigned r = 0; r < rows; ++r)
      for (unsigned k = 0; k < repeat; ++k) pcx_encode_line(std::span(&bits[size_t(r) * stride], stride), coded);
  } else if (coding == Coding::kFax) {
    codec::CodecParams cp;
    cp.width = width;
    cp.fill_order = params.fill_order == 2 ? 2 : 1;
    cp.eol_align = (params.flags & IMGF_EOL_ALIGN) != 0;
    cp.start_eol = false;
    cp.scheme = params.compression == COMP_MH   ? codec::Scheme::kMH
                : params.compression == COMP_G4 ? codec::Scheme::kG4
                : (params.flags & IMGF_2D)      ? codec::Scheme::kG3Lib2D
                                                : codec::Scheme::kG3;
    codec::FaxEncoder enc(cp, coded);
    enc.begin_page();
    for (unsigned r = 0; r < rows; ++r)
      for (unsigned k = 0; k < repeat; ++k) enc.encode_line(&bits[size_t(r) * stride]);
    // Taken before end_page, while `coded` lacks the unfinished byte. With 5 bits pending, the
    // page end makes 29 bits, or 4 bytes, and one byte beyond `whole` is kept; with none pending
    // it makes 3 and all are dropped.
    const size_t whole = coded.size();
    enc.end_page();  // stores the byte being assembled
    if (cp.scheme == codec::Scheme::kG4) {
      // No EOFB: its 24 bits begin with zeros, so the byte after the whole ones holds the bits
      // that were pending, padded with 0, exactly when the page end took 4 bytes rather than 3.
      coded.resize(coded.size() - whole == 4 ? whole + 1 : whole);
    }
  }
  // Truncation is not reported: a result equal to out.size() can mean an exact fit or a cut.
  const size_t n = std::min(coded.size(), out.size());
  std::copy_n(coded.begin(), n, out.begin());
  return n;
}

}  // namespace brivon::imaging
