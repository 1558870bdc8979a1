/*
 * Assembles complete PDF files in memory as strings. A SamplePage, filled by hand or by text_page,
 * is turned into drawing operators by content; build wraps these in numbered objects and writes
 * the cross-reference table from the byte positions noted while appending. make_pdf and
 * make_locked_pdf differ only in the flag they pass to build, and write_file puts the bytes on
 * disk.
 */
#include "sample_pdf.h"

#include <cstdio>
#include <fstream>

namespace brivon::imaging::testing {
namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Unescaped, these three could end or alter the PDF string: "(0123456789)" is written as
    // "\(0123456789\)".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string content(const SamplePage& page) {
  // The ' operator moves down by the leading (13) before it shows a line, so on a 792-point page
  // the first baseline is 792 - 108 - 13 = 671.
  std::string s = "BT /F1 11 Tf 13 TL 72 " + number(page.height - 108) + " Td\n";
  for (const std::string& line : page.lines) s += "(" + escaped(line) + ") '\n";
  s += "ET\n";
  for (const SampleBar& b : page.bars)
    s += number(b.x) + " " + number(b.y) + " " + number(b.w) + " " + number(b.h) + " re f\n";
  // q and Q keep the grey fill to this box; the bars above use the default black.
  if (page.grey_box) s += "q 0.5 g 72 72 144 144 re f Q\n";
  return s;
}

std::string build(const std::vector<SamplePage>& pages, bool locked) {
  // 1 catalog, 2 page tree, 3 font, then a page and its content per page, then /Encrypt.
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i, so two pages give "4 0 R 6 0 R". The push_back
  // order below must match.
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const SamplePage& p = pages[i];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(p.width) + " " + number(p.height) +
                      "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string c = content(p);
    objects.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "endstream");
  }
  if (locked)
    objects.push_back("<< /Filter /Standard /V 1 /R 2 /P -3904 /O <" + std::string(64, 'a') + "> /U <" +
                      std::string(64, 'b') + "> >>");

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t at : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, counting the space before the newline, because readers
    // find entries by multiplication.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (locked)
    pdf += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [<" + std::string(32, 'c') + "> <" +
           std::string(32, 'c') + ">]";
  pdf += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

SamplePage text_page(double width, double height, int page_number, int lines) {
  SamplePage page;
  page.width = width;
  page.height = height;
  page.lines.push_back("Page " + std::to_string(page_number) + " of a sample letter for the fax client.");
  // Starts at 1 because the heading is already a line; even lines = 0 gives that one.
  for (int i = 1; i < lines; ++i)
    page.lines.push_back("Line " + std::to_string(i) +
                         ": The quick brown fox jumps over the lazy dog (0123456789), again and again.");
  page.bars.push_back({72, height - 90, width - 144, 8});
  page.grey_box = true;
  return page;
}

std::string make_pdf(const std::vector<SamplePage>& pages) { return build(pages, false); }
std::string make_locked_pdf(const std::vector<SamplePage>& pages) { return build(pages, true); }

bool write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps every newline one byte, so the offsets in the table stay true.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace brivon::imaging::testing
