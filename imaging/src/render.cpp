/*
 * Draws the text tags of an image's first page into its pixels and writes the result as a one-page
 * file. render_file opens the source and the font, render_page builds the whole page in memory,
 * and write_rendered stores it. The destination is created only after rendering succeeded, so an
 * earlier error leaves it untouched.
 */
#include "render.h"

#include <cstring>

#include "copy.h"
#include "escapes.h"

namespace brivon::imaging {

Result<RenderedPage> render_page(Image& src, const BitmapFont& font, const ImgParams& given, const ImgStampInfo& info,
                                 const std::tm& now) {
  auto sel = src.select_page(0);
  if (!sel || !*sel) return make_error(kErrEmpty, "render: the first page cannot be selected");
  const ImgParams source = src.params();
  RenderedPage out;
  out.params = merge_page_params(source, given);
  out.width = source.width;
  const bool half = (given.flags & IMGF_RESOLUTION) && out.params.y_res <= 100;
  // Set before the first read_band, which then gives one line for two source lines; the glyphs are
  // halved to match.
  if (half) src.set_flags(u16(source.flags | IMGF_LINE_PAIRS));
  const unsigned advance = half ? font.height / 2 : font.height;
  const size_t stride = line_bytes(out.width);

  // The whole page, read in one piece; pages whose length is not stored (MG3) until they end.
  unsigned source_lines = source.length;
  if (source_lines > 0) {
    // An odd last line keeps a row of its own: 2201 lines give 1101.
    out.lines = half ? (source_lines + 1) / 2 : source_lines;
    out.bits.assign((out.lines + 1) * stride, 0);
    const unsigned got = src.read_band(out.bits.data(), out.lines);
    // If fewer lines came than the stored length promised, the remaining rows and the spare one
    // are cleared to white.
    std::fill(out.bits.begin() + ptrdiff_t(got * stride), out.bits.end(), 0);
  } else {
    std::vector<u8> band(kCopyBandLines * stride);
    for (unsigned n; (n = src.read_band(band.data(), kCopyBandLines)) > 0; out.lines += n)
      out.bits.insert(out.bits.end(), band.begin(), band.begin() + ptrdiff_t(n * stride));
    out.bits.resize((out.lines + 1) * stride, 0);
    source_lines = src.current_line();
  }

  ImgTag tag{};
  for (bool more = src.enum_tags(0, false, tag); more; more = src.enum_tags(0, true, tag)) {
    if (tag.kind != 1) continue;
    // Positions come from the file: negative ones are damage, and sums are taken wide.
    if (tag.x < 0 || tag.y < 0) continue;
    // Counted in source lines, before any halving: with a font 16 high and 2200 lines, y = 2183 is
    // drawn and 2184 is not.
    if (u64(tag.y) + font.height >= source_lines) continue;
    const u64 x0 = u64(tag.x);
    u64 x = x0, y = half ? u64(tag.y) / 2 : u64(tag.y);
    const std::string text = expand_escapes({tag.text, ::strnlen(tag.text, sizeof tag.text)}, info, now);
    for (char ch : text) {
      if (x + font.width > out.width) continue;  // the pen stops: the rest of the text is dropped
      if (ch == '\r' || ch == '\n') {
        x = x0;
        y += advance;
        continue;
      }
      const unsigned code = u8(ch);
      // Line breaks can carry y past the page; without the test, out.lines - y would wrap around.
      // A space or a code the font lacks still moves the pen.
      if (code != ' ' && font.has(code) && y < out.lines)
        draw_glyph(font, code, out.bits.data() + y * stride, unsigned(stride), unsigned(out.lines - y), unsigned(x),
                   half);
      x += font.width;
    }
  }
  return out;
}

Status write_rendered(Image& dst, const RenderedPage& page) {
  if (auto st = dst.create_page(page.params); !st) return make_error(kErrParam, st.error().message, st.error().detail);
  if (page.lines > 0) dst.write_band(page.bits.data(), page.width, page.lines);
  return dst.end_page();
}

Status render_file(const std::string& dst_path, const std::string& src_path, int file_type, const ImgParams& given,
                   const ImgStampInfo& info, Flavor flavor) {
  auto src = Image::open(src_path, IMG_NONE, false, flavor);
  if (!src) return src.error();
  // The name may fill its array with no terminating zero, so the length is bounded.
  auto font = load_font({given.font_file, ::strnlen(given.font_file, sizeof given.font_file)});
  if (!font) return font.error();
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  ::localtime_r(&t, &now);
  auto page = render_page(**src, *font, given, info, now);
  if (!page) return page.error();
  // Compares the files themselves, so a link to the source is caught too.
  if (same_file(dst_path, src_path)) return make_error(kErrCreate, "render: the destination is the source");
  auto dst = Image::create(dst_path, file_type, flavor);
  if (!dst) return make_error(kErrCreate, dst.error().message, dst.error().detail);
  return write_rendered(**dst, *page);
}

}  // namespace brivon::imaging
