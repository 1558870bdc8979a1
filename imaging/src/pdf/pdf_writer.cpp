/*
 * Writes the PDF in one forward pass, noting where each object starts for the table at the end. A
 * page goes out at once as image, drawing commands and page object; finish() comes last and once,
 * when the list of pages is known.
 */
#include "pdf/pdf_writer.h"

#include <cstdio>
#include <string>

namespace brivon::imaging::pdf {
namespace {

constexpr unsigned kCatalog = 1;
constexpr unsigned kPages = 2;

// Sizes in points, rounded down at the fourth decimal: a renderer at the page's own resolution
// then never makes one pixel more than the page has.
std::string points(double v) {
  // 609.88235 points becomes 6098823 and prints as 609.8823, where plain rounding would give
  // 609.8824.
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", double(u64(v * 10000.0)) / 10000.0);
  return b;
}

}  // namespace

// Three slots, for the unused number 0, the catalog and the page tree, so the first page's image
// gets number 3.
PdfWriter::PdfWriter(std::ostream& out) : out_(out), offsets_(kPages + 1, 0) {
  // The comment of bytes above 127 tells transfer programs that the file is binary.
  write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// at_ must match the bytes sent, so output goes through the two write functions and not to out_
// directly.
void PdfWriter::write(std::string_view s) {
  out_.write(s.data(), std::streamsize(s.size()));
  at_ += s.size();
}

void PdfWriter::write(std::span<const u8> bytes) {
  out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  at_ += bytes.size();
}

void PdfWriter::begin_object(unsigned number) {
  if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
  offsets_[number] = at_;
  write(std::to_string(number) + " 0 obj\n");
}

void PdfWriter::add_page(const FaxPage& p) {
  // Numbers follow from the table's size: 3, 4, 5 for the first page, 6, 7, 8 for the next, as
  // begin_object grows the table.
  const unsigned image = unsigned(offsets_.size()), contents = image + 1, page = image + 2;
  const std::string w = points(p.width_pt), h = points(p.height_pt);
  const std::string cols = std::to_string(p.columns), rows = std::to_string(p.rows);

  begin_object(image);
  // /K -1 selects Group 4. /Length counts the coded bytes alone, not the line break before
  // endstream.
  write("<< /Type /XObject /Subtype /Image /Width " + cols + " /Height " + rows +
        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
        cols + " /Rows " + rows + (p.black_is_1 ? " /BlackIs1 true" : "") + " >> /Length " +
        std::to_string(p.g4.size()) + " >>\nstream\n");
  write(p.g4);
  write("\nendstream\nendobj\n");

  const std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
  begin_object(contents);
  write("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "endstream\nendobj\n");

  begin_object(page);
  write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 " +
        std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");
  pages_.push_back(page);
}

bool PdfWriter::finish() {
  std::string kids;
  for (unsigned p : pages_) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
  begin_object(kPages);
  write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n");
  begin_object(kCatalog);
  write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

  // Taken before the table is written, because startxref must give the offset of its first byte.
  const u64 xref = at_;
  write("xref\n0 " + std::to_string(offsets_.size()) + "\n");
  write("0000000000 65535 f \n");  // every entry is 20 bytes
  for (size_t i = 1; i < offsets_.size(); ++i) {
    char e[24];
    std::snprintf(e, sizeof e, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
    write(e);
  }
  write("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
  // Flushed before the test, so a failure of bytes still buffered is seen too.
  out_.flush();
  return bool(out_);
}

}  // namespace brivon::imaging::pdf
