/*
 * Lays a report out as fixed-width text, splits it into pages and makes a PDF of them. report_text
 * builds the title, captions and body lines; report_page_text spreads them over pages of equal
 * line count, each with its own header and parted by form feeds. write_text_pdf has that text
 * drawn into a TIFF file and exports this as the PDF, using two scratch files beside the target.
 */
#include "report_pages.h"

#include <filesystem>
#include <fstream>

#include "brivon/base/text.h"
#include "brivon/imaging/page_export.h"
#include "brivon/imaging/pixkit.h"

namespace brivon::cli {
namespace {

// Columns of a text page: 1728 dots less the margin, at 16 dots a character.
constexpr size_t kPageColumns = 104;

// The code page has one byte for each character, so the size of the converted text is its width.
size_t text_width(const std::string& utf8) { return utf8_to_cp1252(utf8).size(); }

// A cell cut or padded to its column (characters, not bytes), right-aligned where the print is.
std::string column(const std::string& text, size_t width, bool right) {
  std::string cut = utf8_prefix(text, width);
  const size_t n = text_width(cut);
  // The comparison keeps width - n from wrapping if the cut text is wider than its column.
  const std::string pad(width > n ? width - n : 0, ' ');
  return right ? pad + cut : cut + pad;
}

// Removes the file on every way out unless kept.
struct ScratchFile {
  std::string path;
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

ReportText report_text(const reports::ReportDefinition& def, const std::vector<reports::ReportRow>& rows) {
  auto line_of = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      // cells[i] belongs to def.fields[i], so a line must not have more cells than the report has
      // fields.
      const u32 f = def.fields[i];
      line += column(cells[i], reports::field_info(f).width, reports::is_right_aligned(f, i));
      if (i + 1 < cells.size()) line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  ReportText out{def.title, std::nullopt, {}};
  if (def.has(link::kReportShowCaptions)) {
    std::vector<std::string> captions;
    for (u32 f : def.fields) captions.emplace_back(reports::field_info(f).caption);
    out.captions = line_of(captions);
  }
  for (const reports::ReportLine& l : reports::report_lines(def, rows)) {
    if (l.kind == reports::ReportLine::Kind::Row) {
      out.body.push_back(line_of(l.cells));
      continue;
    }
    // Lines other than rows are set off by blank lines; the final one has none after it.
    out.body.emplace_back();
    out.body.push_back(l.text);
    if (l.kind != reports::ReportLine::Kind::Final) out.body.emplace_back();
  }
  return out;
}

std::string report_page_text(const ReportText& report, const std::string& stamp, size_t lines_per_page) {
  const size_t per_page = std::max<size_t>(1, lines_per_page);
  // Rounds up: 61 lines at 60 a page give (61 + 59) / 60 = 2 pages. An empty body still gives one
  // page.
  const size_t pages = std::max<size_t>(1, (report.body.size() + per_page - 1) / per_page);
  std::string text;
  for (size_t page = 0; page < pages; ++page) {
    char label[32];
    std::snprintf(label, sizeof label, "Page %03zu", page + 1);
    std::string header = report.title + "  " + stamp;
    const size_t used = text_width(header) + 2 + std::string_view(label).size();
    // used already counts the least gap of 2, so it is added back: a header of 40 gives used = 40
    // + 2 + 8 = 50 and 104 - 50 + 2 = 56 spaces, and the label ends at column 104. A header too
    // long for this keeps two spaces.
    header += std::string(used < kPageColumns ? kPageColumns - used + 2 : 2, ' ') + label;
    // Without captions their line stays blank, so the body starts at the same height either way.
    text += header + "\n\n" + report.captions.value_or("") + "\n";
    // Short pages are filled with blank lines, so that every page has the same size.
    for (size_t i = page * per_page; i < (page + 1) * per_page; ++i) {
      if (i < report.body.size()) text += report.body[i];
      // A form feed takes the place of the newline at the end of each page except the last.
      text += i + 1 < (page + 1) * per_page || page + 1 == pages ? '\n' : '\f';
    }
  }
  return text;
}

Result<unsigned> write_text_pdf(const std::string& page_text, const std::string& path) {
  // Both are declared ahead of the work, so early returns remove them too, and the TIFF still
  // exists while export_pdf_file runs.
  const ScratchFile text{path + ".pages.txt"};
  const ScratchFile pages{path + ".pages.tif"};
  {
    std::ofstream f(text.path, std::ios::binary | std::ios::trunc);
    f.write(page_text.data(), std::streamsize(page_text.size()));
    if (!f.flush()) return make_error(IMGERR_CREATE, "cannot write the file", path);
  }
  ImgParams p{};
  p.compression = COMP_G4;
  p.color_bits = 1;
  p.fill_order = 1;
  p.res_unit = 2;
  // Goes with kPageColumns: 104 characters of 16 dots take 1664 dots and leave 64 for the margin.
  // Change the two together.
  p.width = 1728;
  p.x_res = 204;
  p.y_res = 196;
  if (const int rc = ImgConvertFile(pages.path.c_str(), text.path.c_str(), IMG_TIFF_II, &p, nullptr); rc != 0)
    return make_error(rc, "cannot make the fax pages of the report", "error " + std::to_string(rc));
  return imaging::export_pdf_file(pages.path, path);
}

}  // namespace brivon::cli
