/*
 * Copies an image file page by page into a new container, or passes a source of no known type to
 * the text conversion. copy_file checks the arguments, detects the source type, opens both ends
 * and calls copy_pages. For each page that can be read, copy_pages merges the parameters, settles
 * scaling and line pairing, creates the destination page and then moves bands of lines through
 * read_band, stretch_blt when scaling, and write_band. Pages that cannot be read are recorded and
 * passed over, while a bad parameter ends the whole copy.
 */
#include "copy.h"

#include <algorithm>
#include <cstdlib>

#include "stretch.h"
#include "text_fax.h"

namespace brivon::imaging {
namespace {

// Both halves keep 16 bits only. The callback gets the total above and the position below: page
// index 1 of 3 is 0x00030001.
u32 pack16(unsigned high, unsigned low) { return u32(high & 0xFFFF) << 16 | (low & 0xFFFF); }

}  // namespace

// Compression, flags, T6 options and fill order are taken even when 0. The length stays the
// source's, also for a page that will be scaled.
ImgParams merge_page_params(const ImgParams& source, const ImgParams& given) {
  ImgParams p = source;
  if (given.width != 0) p.width = given.width;
  p.compression = given.compression;
  p.flags = given.flags;
  p.t6_options = given.t6_options;
  p.fill_order = given.fill_order;
  p.res_unit = given.res_unit != 0 ? given.res_unit : 1;
  if (given.color_bits != 0) p.color_bits = given.color_bits;
  if (given.flags & IMGF_RESOLUTION) {
    if (given.x_res != 0) p.x_res = given.x_res;
    if (given.y_res != 0) p.y_res = given.y_res;
  }
  return p;
}

Status copy_pages(Image& src, Image& dst, const ImgParams& given, ImgProgressProc callback, CopyReport* out) {
  CopyReport scratch;
  CopyReport& report = out ? *out : scratch;
  // Clears what an earlier copy left in a report that is used again.
  report = CopyReport{};
  const unsigned pages = src.page_count();
  std::vector<u8> band, scaled;
  for (unsigned i = 0; i < pages; ++i) {
    auto sel = src.select_page(i);
    if (!sel || !*sel || !src.page_readable()) {
      Error why = !sel    ? sel.error()
                  : !*sel ? make_error(kErrEmpty, "the page has no lines")
                          : make_error(kErrUnsupported, src.why_unreadable() ? src.why_unreadable() : "not read");
      report.skipped.push_back({i, std::move(why)});
      continue;
    }
    const ImgParams source = src.params();
    ImgParams page = merge_page_params(source, given);
    const unsigned sw = source.width;
    if (sw == 0) return make_error(kErrParam, "copy: source page width 0");
    const unsigned nw = page.width;
    const bool scale = (given.flags & IMGF_FIT_WIDTH) && given.width != 0 && sw != given.width;
    // Output lines for a full band, rounded down: 1728 to 864 wide gives 864 * 32 / 1728 = 16. A
    // new width below 1/32 of the old gives 0 and is refused.
    const unsigned c = scale ? nw * kCopyBandLines / sw : kCopyBandLines;
    if (c == 0) return make_error(kErrParam, "copy: the new width gives no lines");

    bool read_pairs = false;
    if (given.flags & IMGF_RESOLUTION) {
      const int s = source.y_res, d = page.y_res;
      // Differences up to 20 count as the same resolution. From 196 to 98 the source is read in
      // pairs; from 98 to 196 the destination writes pairs.
      if (std::abs(s - d) > 20) {
        if (s > 190 && d <= 100)
          read_pairs = true;  // two fine lines ORed into one standard line
        else if (d > 190 && d < 210 && s <= 100)
          page.flags |= IMGF_LINE_PAIRS;  // every standard line written twice
      }
    }
    // The flag is cleared as well as set, so a source page that carries it is not read in pairs
    // unless this copy needs that.
    src.set_flags(u16(read_pairs ? source.flags | IMGF_LINE_PAIRS : source.flags & ~IMGF_LINE_PAIRS));

    if (auto st = dst.create_page(page); !st) {
      // A destination that is full (a PCX file's one page) keeps the pages it took.
      if (report.pages_written > 0 && st.error().code == kErrState) break;
      // Any other refusal ends the copy as kErrParam, whatever its own code, even after pages were
      // written.
      return make_error(kErrParam, st.error().message, st.error().detail);
    }
    const unsigned src_stride = line_bytes(sw), dst_stride = line_bytes(nw);
    band.assign(size_t(src_stride) * (kCopyBandLines + 2), 0);
    if (scale) scaled.assign(size_t(dst_stride + 1) * c, 0);
    for (unsigned n; (n = src.read_band(band.data(), kCopyBandLines)) > 0;) {
      if (!scale) {
        dst.write_band(band.data(), sw, n);
      } else {
        // A short last band is scaled on its own lines only, to its share of c.
        const unsigned lines = n == kCopyBandLines ? c : std::max(1u, c * n / kCopyBandLines);
        // With c = 16, a last band of 5 lines gives 16 * 5 / 32 = 2 lines; a band of 1 line would
        // give 0 and is raised to 1.
        stretch_blt(scaled.data(), nw, lines, dst_stride, band.data(), sw, n, src_stride, false);
        dst.write_band(scaled.data(), nw, lines);
      }
      if (callback) callback(pack16(pages, i), pack16(source.length, src.current_line()));
    }
    // A page cut short is reported but still counts as written.
    if (src.page_cut_short()) report.cut_short.push_back({i, src.current_line(), source.length});
    (void)dst.end_page();
    ++report.pages_written;
  }
  if (report.pages_written == 0) return make_error(kErrEmpty, "copy: no page could be read");
  return {};
}

Status copy_file(const std::string& dst_path, const std::string& src_path, int file_type, const ImgParams& given,
                 ImgProgressProc callback, Flavor flavor, CopyReport* report) {
  if (given.compression == 0) return make_error(kErrParam, "copy: compression 0");
  int detected = IMG_NONE;
  if (auto probe = open_disk_store(src_path, OpenMode::kRead)) detected = detect_file_type(**probe, flavor);
  if (detected == IMG_NONE) {
    if (given.font_file[0] == 0) return make_error(kErrOpen, "copy: not an image file of a known kind", src_path);
    if (report) report->as_text = true;
    return convert_file(dst_path, src_path, file_type, given, callback, flavor);
  }
  // Opened by the detected type, since file_type names the destination's container.
  auto src = Image::open(src_path, detected, false, flavor);
  if (!src) return src.error();
  if ((*src)->page_count() == 0) return make_error(kErrEmpty, "copy: the source has no pages");
  // Must come before Image::create, which would otherwise replace the source while its pages are
  // still to be read.
  if (same_file(dst_path, src_path)) return make_error(kErrCreate, "copy: the destination is the source");
  auto dst = Image::create(dst_path, file_type, flavor);
  if (!dst) return make_error(kErrCreate, dst.error().message, dst.error().detail);
  return copy_pages(**src, **dst, given, callback, report);
}

}  // namespace brivon::imaging
