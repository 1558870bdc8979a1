/*
 * Builds a PDF from an image page by page. Where the source can give a page's coded G4 bytes they
 * are taken over; otherwise its lines are read in bands and coded anew. The writer puts each page
 * out at once, and an error ends the export before finish(), leaving the stream with no trailer.
 */
#include "pdf/pdf_export.h"

#include "codec/fax_codec.h"
#include "pdf/pdf_writer.h"

namespace brivon::imaging::pdf {
namespace {

// Zero is tested before the unit, so the fallback counts per inch even when the unit is 3. A
// stored 77 per centimetre gives 77 * 2.54 = 195.58.
double per_inch(unsigned res, unsigned unit, unsigned if_zero) {
  if (res == 0) return if_zero;
  return unit == 3 ? res * 2.54 : res;  // ResolutionUnit 3: per centimetre
}

}  // namespace

Status export_pdf(Image& src, std::ostream& out, ExportReport* report) {
  ExportReport scratch;
  ExportReport& rep = report ? *report : scratch;
  rep = ExportReport{};
  PdfWriter writer(out);
  std::vector<u8> band, coded;
  for (unsigned i = 0; i < src.page_count(); ++i) {
    auto sel = src.select_page(i);
    if (!sel) return sel.error();
    if (!*sel) return make_error(kErrEmpty, "pdf: the page has no lines");
    if (!src.page_readable())
      return make_error(kErrUnsupported, src.why_unreadable() ? src.why_unreadable() : "pdf: the page is not read");
    const ImgParams p = src.params();
    FaxPage page;
    page.columns = p.width;
    bool black_is_zero = false;
    if (auto g4 = src.coded_g4(black_is_zero)) {
      coded = std::move(*g4);
      page.rows = p.length;
      page.black_is_1 = black_is_zero;
      ++rep.passed_through;
    } else {
      coded.clear();
      codec::CodecParams cp;
      cp.width = p.width;
      cp.scheme = codec::Scheme::kG4;
      codec::FaxEncoder enc(cp, coded);
      enc.begin_page();
      const unsigned stride = line_bytes(p.width);
      band.resize(size_t(stride) * 32);
      // Rows are counted as read, so a page cut short gets the height of its real lines.
      for (unsigned n; (n = src.read_band(band.data(), 32)) > 0; page.rows += n)
        for (unsigned k = 0; k < n; ++k) enc.encode_line(band.data() + size_t(k) * stride);
      enc.end_page();
      if (src.page_cut_short()) rep.cut_short.push_back({i, page.rows, p.length});
      if (page.rows == 0) return make_error(kErrEmpty, "pdf: the page has no lines");
    }
    page.width_pt = page.columns * 72.0 / per_inch(p.x_res, p.res_unit, 204);
    page.height_pt = page.rows * 72.0 / per_inch(p.y_res, p.res_unit, 196);
    // A view into coded, which the next page overwrites; add_page writes the bytes out before
    // that.
    page.g4 = coded;
    writer.add_page(page);
    ++rep.pages;
  }
  if (!writer.finish()) return make_error(kErrCreate, "pdf: write failed");
  return {};
}

}  // namespace brivon::imaging::pdf
