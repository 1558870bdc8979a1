/*
 * Carries out the pixkit commands: run parses the arguments, checks them and calls info, render,
 * convert or convert_pdf. A conversion first finds out what its source is. A PDF is rasterised
 * into a temporary TIFF and the same conversion then starts again from that; text is laid out as
 * fax pages; an image goes to the copy or export code directly. Output is written through
 * AtomicFile under a temporary name and renamed once it is complete. Failures become a Problem,
 * which report prints and turns into the exit code.
 */
#include "pixkit_tool.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "brivon/base/command_line.h"
#include "brivon/imaging/pdf_input.h"
#include "copy.h"
#include "export/page_output.h"
#include "font.h"
#include "image.h"
#include "pdf/pdf_export.h"
#include "store.h"

#ifndef BRIVON_VERSION
// Used by --version when the build defines no version of its own.
#define BRIVON_VERSION "0"
#endif

namespace brivon::imaging::tool {
namespace {

// Printed as it stands, so the limits, defaults and type names here have to be kept in step with
// the checks in run and with copy_params.
constexpr const char* kHelp = R"(usage: pixkit info FILE
       pixkit convert IN OUT [-t|--type TYPE] [-c|--comp CODING] [--fill-order 1|2] [--eol-align]
                      [-w|--width N] [--fine | --normal] [--font FONT]
       pixkit render IN PAGE OUT.pgm|OUT.png
       pixkit --help | --version

info     file type, pages (width, length, compression, fill order, resolution, flags) and tags
convert  copies every page, line band by line band, into a new file; a PDF document is
         rendered into fax pages 1728 pixels wide first (fine unless --normal); a file that is
         not an image is taken as text (UTF-8, or else Windows-1252) and becomes fax pages 1728
         pixels wide
         TYPE:   tiff, tiff-mm (big-endian TIFF), dcx, pcx (one page), mg3 (1728-pixel pages),
                 pdf (one page per fax page at its physical size; no coding or scaling options);
                 without --type, by the extension of OUT (.tif, .tiff, .dcx, .pcx, .mg3, .pdf)
         CODING: none, mh, g3, g3-2d, g4 (tiff: default g4; mg3: default g3, not none);
                 dcx and pcx pages are always PCX run-length coded
         --width N          scales every page to N pixels across (text: pages N pixels wide)
         --fine, --normal   196 or 98 lines per inch: two fine lines ORed into one, or every
                            standard line doubled (text: rows of full or half height)
         --font FONT        the bitmap font for text (default cour12.fnt)
render   one page (numbered from 0) as an 8-bit PGM or a 1-bit PNG, black on white

Options may stand anywhere; short ones may be bundled, long ones abbreviated while unambiguous
(--norm), and "--" ends them.

Output files appear whole or not at all.

exit codes:
  0  success
  1  failure (a file cannot be read or written, the font is missing or unusable)
  2  usage error
  3  the input file is damaged or of a kind or coding that is not read; pages whose coded
     data is damaged are still converted or rendered as far as they decode
)";

// PDF output is written by the tool, not a file type of the library.
constexpr int kPdfType = -1;

// The tool's one message format: "pixkit: OBJECT: cause".
struct Problem {
  Exit exit;
  // What the message is about: usually a path, but also the word "font" or an operand as it was
  // typed.
  std::string where;
  std::string what;
};

// Failing to open or create a file gives exit 1; every other library error, including a code added
// later, counts as a damaged or unsupported input and gives exit 3.
Exit exit_for(const Error& e) {
  switch (e.code) {
    case kErrOpen: return Exit::kFailure;
    case kErrCreate: return Exit::kFailure;
    default: return Exit::kBadFile;
  }
}

Problem problem(const std::string& where, const Error& e) { return {exit_for(e), where, e.text()}; }

// Returns the exit code so that a caller can print and leave in one statement.
int report(std::ostream& err, const Problem& p) {
  err << "pixkit: " << p.where << ": " << p.what << '\n';
  return int(p.exit);
}

std::string type_name(int type) {
  switch (type) {
    case IMG_TIFF_II: return "TIFF, little-endian (0x4949)";
    case IMG_TIFF_MM: return "TIFF, big-endian (0x4D4D)";
    case IMG_DCX: return "DCX (1)";
    case IMG_PCX: return "PCX (2)";
    case IMG_MG3: return "MG3 (4)";
    case IMG_BMP: return "BMP (5)";
    default: return "type " + std::to_string(type);
  }
}

std::string compression_name(const ImgParams& p) {
  std::string n;
  switch (p.compression) {
    case COMP_NONE: n = "none"; break;
    case COMP_MH: n = "MH"; break;
    // The coding number is the same for both kinds of G3; the page's flag tells them apart.
    case COMP_G3: n = p.flags & IMGF_2D ? "G3 2-D" : "G3"; break;
    case COMP_G4: n = "G4"; break;
    case COMP_RLE4: n = "RLE4"; break;
    case COMP_RLE8: n = "RLE8"; break;
    case COMP_PCX: case COMP_PCX_FILE: n = "PCX run-length"; break;
    default: n = "unknown"; break;
  }
  return n + " (" + std::to_string(p.compression) + ")";
}

std::string hex16(unsigned v) {
  // The mask limits the result to four digits, so "0xFFFF" and its ending zero take 7 of the 8
  // bytes.
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}

// Accepts a decimal number up to max with nothing after it. stoul alone would stop at the x of
// "12x" and wrap "-1" round to a huge value, hence the tests of used and of the first character.
// Empty or overflowing text throws and gives false. out may be changed even when the result is
// false.
bool parse_number(const std::string& text, unsigned long max, unsigned long& out) {
  try {
    size_t used = 0;
    out = std::stoul(text, &used);
    return used == text.size() && out <= max && !text.empty() && text[0] != '-' && text[0] != '+';
  } catch (const std::exception&) {
    return false;
  }
}

// The output's type when --type is not given.
int type_by_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // so each character goes through unsigned char first.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".tif" || ext == ".tiff") return IMG_TIFF_II;
  if (ext == ".dcx") return IMG_DCX;
  if (ext == ".pcx") return IMG_PCX;
  if (ext == ".mg3") return IMG_MG3;
  if (ext == ".pdf") return kPdfType;
  // 0 stands for an unknown extension; run then asks for --type.
  return 0;
}

// Writes beside the target; the target appears only on commit().
class AtomicFile {
 public:
  // The temporary file lies in the target's directory, so the rename stays within one file system,
  // and the process number keeps parallel runs apart: process 42 writes out.tif as
  // out.tif.pixkit-42.tmp.
  explicit AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    temp_ = target_;
    temp_ += ".pixkit-" + std::to_string(::getpid()) + ".tmp";
  }
  // Lets a function return early at any point without leaving a partial file behind. The
  // error_code overload is needed because a destructor must not throw.
  ~AtomicFile() {
    if (!committed_) {
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
    }
  }
  const std::filesystem::path& path() const { return temp_; }
  // Replaces an existing target. Close the stream on path() first, or data still in its buffer is
  // missing from the renamed file. After a failed rename committed_ stays false and the destructor
  // removes the temporary file.
  bool commit() {
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    committed_ = !ec;
    return committed_;
  }

 private:
  std::filesystem::path target_, temp_;
  bool committed_ = false;
};

// A damaged page does not end the listing: its error is printed in its place and the remaining
// pages follow. The first such error is kept and reported at the end, where it sets the exit code.
int info(const std::string& path, std::ostream& out, std::ostream& err) {
  auto opened = Image::open(path, 0, false);
  if (!opened) return report(err, problem(path, opened.error()));
  Image& img = **opened;
  out << "file: " << path << '\n';
  out << "type: " << type_name(img.file_type()) << '\n';
  out << "pages: " << img.page_count() << '\n';
  std::optional<Problem> damaged;
  for (unsigned i = 0; i < img.page_count(); ++i) {
    auto sel = img.select_page(i);
    out << "page " << i << ": ";
    if (!sel) {
      out << "damaged: " << sel.error().text() << '\n';
      if (!damaged) damaged = problem(path, sel.error()), damaged->what = "page " + std::to_string(i) + ": " + damaged->what;
      continue;
    }
    const ImgParams& p = img.params();
    out << "width " << p.width << ", length " << p.length;
    // An MG3 page does not store its length, so the page is decoded here just to count its lines.
    if (img.file_type() == IMG_MG3 && img.page_readable()) {
      std::vector<u8> bits;
      unsigned lines = 0;
      read_page(img, bits, lines);
      out << " (not stored; " << lines << " lines decoded)";
    }
    out << ", compression " << compression_name(p) << ", fill order " << p.fill_order << ", colour bits "
        << p.color_bits << ", resolution " << p.x_res << "x" << p.y_res << " (unit " << p.res_unit << "), flags "
        << hex16(p.flags);
    if (!img.page_readable()) out << ", not readable: " << (img.why_unreadable() ? img.why_unreadable() : "?");
    out << '\n';
  }
  out << "tags: " << img.tag_count() << '\n';
  ImgTag t{};
  // The first call passes false to start the enumeration, the later ones true to continue it; the
  // loop ends when a call returns false.
  for (bool more = img.enum_tags(-1, false, t); more; more = img.enum_tags(-1, true, t)) {
    // The text comes from the file and may fill its array, so a zero is forced into the last byte
    // before it is printed as a string.
    t.text[sizeof t.text - 1] = 0;
    t.font_name[sizeof t.font_name - 1] = 0;
    out << "tag " << t.id << ": kind " << t.kind << ", selector " << t.selector << ", x " << t.x << ", y " << t.y
        << ", font \"" << t.font_name << "\", text \"" << t.text << "\"\n";
  }
  return damaged ? report(err, *damaged) : int(Exit::kOk);
}

// Filled by run from the command line. Zero or empty means that the option was not given, except
// for fill_order, whose default is 1.
struct ConvertOptions {
  int type = 0;
  // Set by run for TIFF and MG3 output; left empty for DCX and PCX, where copy_params falls back
  // to COMP_PCX.
  std::optional<unsigned> comp;
  unsigned flags = 0;
  unsigned fill_order = 1;
  unsigned width = 0;  // --width: scale every page to it (text: the page width)
  unsigned y_res = 0;  // --fine, --normal
  std::string font;    // text sources
};

// What ImgCopyFile is asked for.
ImgParams copy_params(const ConvertOptions& o, bool text) {
  ImgParams p{};
  p.compression = u16(o.comp.value_or(COMP_PCX));
  p.color_bits = 1;
  p.fill_order = u16(o.fill_order);
  p.flags = u16(o.flags);
  p.res_unit = 2;
  // The flag marks a width the user asked for. --width 1200 sets 1200 with the flag, whereas the
  // 1728 default for text below is set without it.
  if (o.width) p.width = u16(o.width), p.flags |= IMGF_FIT_WIDTH;
  if (o.y_res) p.y_res = u16(o.y_res), p.flags |= IMGF_RESOLUTION;
  if (text) {
    // Text becomes fax pages: 1728 pixels wide, fine unless --normal asks for half-height rows.
    if (!o.width) p.width = 1728;
    p.x_res = 204;
    // With --normal the value 98 is already in place and must not be overwritten.
    if (!o.y_res) p.y_res = 196;
    const std::string font = o.font.empty() ? kDefaultFont : o.font;
    // snprintf cuts a long name to the field and still terminates it; run has already refused
    // --font names that do not fit.
    std::snprintf(p.font_file, sizeof p.font_file, "%s", font.c_str());
  }
  return p;
}

// A file that is not recognised as an image is taken for text.
Result<bool> is_text(const std::string& path) {
  // A file that cannot be opened gives an error, not false, so callers test the result before they
  // look at its value.
  auto probe = open_disk_store(path, OpenMode::kRead);
  if (!probe) return probe.error();
  return detect_file_type(**probe, Flavor::k32) == IMG_NONE;
}

// The end of a conversion whose output is in place: exit 3 when a page's coded data ended early.
template <typename Report>
int finished(const Report& done, const std::string& in_path, std::ostream& err) {
  // The output has been committed by now and stays, though the exit code is 3. Only the first page
  // cut short is reported. Works with any report type that has a cut_short list.
  if (done.cut_short.empty()) return int(Exit::kOk);
  const auto& c = done.cut_short.front();
  return report(err, {Exit::kBadFile, in_path,
                      "page " + std::to_string(c.page) + ": coded data ends at line " + std::to_string(c.lines_read) +
                          " of " + std::to_string(c.length)});
}

// Where an error of the copy belongs: the source, the font or the destination.
Problem copy_problem(const Error& e, const std::string& in_path, const std::string& out_path) {
  // Differs from exit_for in also choosing the object named: bad parameters and lack of memory are
  // charged to the output with exit 1, and codes not listed here to the source with exit 3.
  switch (e.code) {
    case kErrOpen: return {Exit::kFailure, in_path, e.text()};
    case kErrNoFont: case kErrBadFont: return {Exit::kFailure, "font", e.text()};
    case kErrCreate: case kErrParam: case kErrMemory: return {Exit::kFailure, out_path, e.text()};
    default: return {Exit::kBadFile, in_path, e.text()};
  }
}

// A PDF document by its header, or a file that is no image but poppler opens.
bool is_pdf(const std::string& path) {
  // The header test comes first. Poppler is tried only on files not recognised as an image, so an
  // image is not handed to it. An unreadable file gives false here, and the caller's own is_text
  // call then reports the error.
  if (pdf::has_pdf_header(path)) return true;
  const auto text = is_text(path);
  return text && *text && pdf::opens_as_pdf(path);
}

using Conversion = int (*)(const std::string& in_path, const std::string& out_path, const ConvertOptions& o,
                          std::ostream& err);

// A PDF source becomes fax pages first, as the send path makes them: a G4 TIFF at the resolution
// asked for (--normal, else fine), removed at the end; the conversion then starts from that.
int from_pdf(const std::string& in_path, const std::string& out_path, const ConvertOptions& o, std::ostream& err,
             Conversion then) {
  // Must outlive the call of then below, which reads this file; the destructor removes it when the
  // function returns.
  AtomicFile pages(out_path + ".pages.tif");  // never committed
  pdf::RasterOptions raster;
  // Without an option y_res is 0 and with --fine it is 196; both give fine pages, and only the 98
  // of --normal does not.
  raster.fine = o.y_res != 98;
  const auto done = pdf::rasterise_pdf(in_path, pages.path().string(), raster);
  if (!done) {
    const Error& e = done.error();
    return report(err, {exit_for(e), e.code == pdf::kPdfWriteFailed ? out_path : in_path, e.message});
  }
  // Only the resolution is cleared, since a second request would set IMGF_RESOLUTION on pages
  // already rendered to it. A --width stays and scales the rendered pages.
  ConvertOptions rest = o;
  rest.y_res = 0;  // the pages are at that resolution already
  // The conversion calls is_pdf again on the new file, but a TIFF has no PDF header and is
  // recognised as an image, so the recursion goes one level deep.
  return then(pages.path().string(), out_path, rest, err);
}

int convert(const std::string& in_path, const std::string& out_path, const ConvertOptions& o, std::ostream& err) {
  if (is_pdf(in_path)) return from_pdf(in_path, out_path, o, err, convert);
  const auto is = is_text(in_path);
  if (!is) return report(err, problem(in_path, is.error()));
  const bool text = *is;
  // The image is opened just for these checks, before any output exists, and closed at the end of
  // the block; copy_file opens the source itself.
  if (!text) {
    auto opened = Image::open(in_path, 0, false);
    if (!opened) return report(err, problem(in_path, opened.error()));
    if ((*opened)->page_count() == 0) return report(err, {Exit::kBadFile, in_path, "the file has no pages"});
    // Counted as a usage error, as the source is sound and another output type would take it.
    if (o.type == IMG_PCX && (*opened)->page_count() > 1)
      return report(err, {Exit::kUsage, out_path,
                          "a PCX file holds one page and " + in_path + " has " +
                              std::to_string((*opened)->page_count())});
  }

  const ImgParams p = copy_params(o, text);

  AtomicFile file(out_path);
  if (o.type == IMG_MG3) {
    // The file's start, written by whoever makes the file: the u16 10.
    std::ofstream start(file.path(), std::ios::binary | std::ios::trunc);
    // The length is given because the second byte is zero and would end a string. The stream
    // closes with this block, so both bytes are on disk before copy_file works on the file.
    start.write("\x0A\x00", 2);
    if (!start) return report(err, {Exit::kFailure, out_path, "cannot create file"});
  }
  CopyReport done;
  // done is looked at before st, so that a skipped page is reported with its number and its own
  // cause instead of the general error of the copy.
  const Status st = copy_file(file.path(), in_path, o.type, p, nullptr, Flavor::k32, &done);
  // A page that could not be read fails the conversion: nothing is written.
  if (!done.skipped.empty()) {
    const auto& s = done.skipped.front();
    return report(err, {exit_for(s.why), in_path, "page " + std::to_string(s.page) + ": " + s.why.text()});
  }
  if (!st) return report(err, copy_problem(st.error(), in_path, out_path));
  // Every return above this line leaves an existing target untouched, since the temporary file is
  // removed instead.
  if (!file.commit()) return report(err, {Exit::kFailure, out_path, "cannot replace the file"});
  return finished(done, in_path, err);
}

// PDF: every page at its physical size; text goes through a G4 TIFF of its pages first.
int convert_pdf(const std::string& in_path, const std::string& out_path, const ConvertOptions& o, std::ostream& err) {
  if (is_pdf(in_path)) return from_pdf(in_path, out_path, o, err, convert_pdf);
  const auto is = is_text(in_path);
  if (!is) return report(err, problem(in_path, is.error()));
  const bool text = *is;
  std::string source = in_path;
  AtomicFile pages(out_path + ".pages.tif");  // never committed: removed at the end
  if (text) {
    // The G4 coding is for the temporary TIFF only. run refuses coding, width and resolution
    // options for PDF output, so text pages get the defaults of 1728 pixels and 196 lines per
    // inch.
    ConvertOptions tiff = o;
    tiff.comp = COMP_G4;
    const Status st = copy_file(pages.path(), in_path, IMG_TIFF_II, copy_params(tiff, true), nullptr, Flavor::k32);
    if (!st) return report(err, copy_problem(st.error(), in_path, out_path));
    source = pages.path();
  }
  // Declared after pages, so the image is closed before the temporary TIFF it may be reading is
  // removed.
  auto opened = Image::open(source, 0, false);
  if (!opened) return report(err, problem(in_path, opened.error()));
  if ((*opened)->page_count() == 0) return report(err, {Exit::kBadFile, in_path, "the file has no pages"});
  AtomicFile file(out_path);
  pdf::ExportReport done;
  {
    // The inner block closes this stream before commit renames the file.
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    if (!out) return report(err, {Exit::kFailure, out_path, "cannot create file"});
    const Status st = pdf::export_pdf(**opened, out, &done);
    if (!st) {
      const std::string page = "page " + std::to_string(done.pages) + ": ";
      // kErrCreate here concerns the PDF being written, so it names the output and no page; other
      // errors name the source and the page reached.
      return report(err, st.error().code == kErrCreate ? Problem{Exit::kFailure, out_path, st.error().text()}
                                                        : Problem{exit_for(st.error()), in_path, page + st.error().text()});
    }
  }
  if (!file.commit()) return report(err, {Exit::kFailure, out_path, "cannot replace the file"});
  return finished(done, in_path, err);
}

// Writes the binary PGM form with one byte per pixel. A set bit is black and becomes 0, a clear
// bit 255.
bool write_pgm(const std::filesystem::path& path, unsigned width, unsigned lines, const std::vector<u8>& bits) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P5\n" << width << ' ' << lines << "\n255\n";
  std::vector<char> row(width);
  // The distance between lines in bits; it has to agree with the layout read_page produces.
  const unsigned stride = line_bytes(width);
  for (unsigned y = 0; y < lines; ++y) {
    // The highest bit is the leftmost pixel: x = 10 is tested in byte 1 with mask 0x20.
    for (unsigned x = 0; x < width; ++x) row[x] = (bits[size_t(y) * stride + x / 8] & (0x80 >> (x % 8))) ? 0 : char(255);
    out.write(row.data(), std::streamsize(width));
  }
  // A stream keeps its failed state, so this one test covers the header and all the rows.
  return bool(out);
}

int render(const std::string& in_path, const std::string& page_text, const std::string& out_path, std::ostream& err) {
  // Compared as typed, unlike in type_by_extension: ".PNG" is refused here. The arguments are
  // checked before the source is opened.
  const std::string ext = std::filesystem::path(out_path).extension().string();
  if (ext != ".pgm" && ext != ".png") return report(err, {Exit::kUsage, out_path, "the output must end in .pgm or .png"});
  unsigned long page = 0;
  if (!parse_number(page_text, 0xFFFF, page)) return report(err, {Exit::kUsage, page_text, "not a page number"});
  auto opened = Image::open(in_path, 0, false);
  if (!opened) return report(err, problem(in_path, opened.error()));
  Image& img = **opened;
  // For PCX and BMP files the page number is not compared with the count; select_page decides
  // about it.
  if (page >= img.page_count() && img.file_type() != IMG_PCX && img.file_type() != IMG_BMP)
    return report(err, {Exit::kUsage, in_path,
                        "no page " + std::to_string(page) + " (the file has " + std::to_string(img.page_count()) + ")"});
  auto sel = img.select_page(page);
  if (!sel) return report(err, problem(in_path, sel.error()));
  // select_page can fail with an error, handled above, or succeed with false, which is treated
  // here like a page that cannot be read.
  if (!*sel || !img.page_readable())
    return report(err, {Exit::kBadFile, in_path, img.why_unreadable() ? img.why_unreadable() : "the page has no lines"});
  std::vector<u8> bits;
  unsigned lines = 0;
  // False means that the coded data ended early. The lines decoded so far are still written and
  // put in place, and only then is exit 3 returned.
  const bool whole = read_page(img, bits, lines);
  const unsigned width = img.params().width;
  AtomicFile file(out_path);
  // The format follows the extension of the target, as the temporary name ends in .tmp. Commit
  // below is reached only if the writer succeeded.
  const bool written = ext == ".pgm" ? write_pgm(file.path(), width, lines, bits) : write_png(file.path(), width, lines, bits);
  if (!written || !file.commit()) return report(err, {Exit::kFailure, out_path, "cannot write the file"});
  if (!whole)
    return report(err, {Exit::kBadFile, in_path,
                        "page " + std::to_string(page) + ": coded data ends at line " + std::to_string(lines) + " of " +
                            std::to_string(img.params().length)});
  return int(Exit::kOk);
}

// For mistakes in the command line as a whole; mistakes tied to one operand go through report with
// Exit::kUsage.
int usage(std::ostream& err, const std::string& what) {
  err << "pixkit: " << what << "\n" << "Try 'pixkit --help'.\n";
  return int(Exit::kUsage);
}

// The options; all but --help and --version are convert's.
enum ToolOption : size_t { kOptHelp, kOptVersion, kOptType, kOptComp, kOptFillOrder, kOptEolAlign, kOptWidth, kOptFine, kOptNormal, kOptFont };
// The position in this table is the number run receives in GivenOption::option, so the order must
// match ToolOption exactly. The fields are the long name, the short letter (0 for none) and
// whether a value follows.
constexpr CommandLineOption kOptions[] = {
    {"help", 'h', false},       {"version", 'V', false}, {"type", 't', true},  {"comp", 'c', true},
    {"fill-order", 0, true},    {"eol-align", 0, false}, {"width", 'w', true}, {"fine", 0, false},
    {"normal", 0, false},       {"font", 0, true},
};

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    auto line = parse_command_line(kOptions, args);
    if (!line) {
      const Error& e = line.error();
      return usage(err, std::string(e.message) + " '" + e.detail + "'");
    }
    // All options are scanned before the command is examined, so --help and --version work
    // anywhere, even beside a wrong command, and help wins over version. Only a parse error comes
    // earlier.
    bool help = false, version = false;
    for (const GivenOption& g : line->options) {
      help |= g.option == kOptHelp;
      version |= g.option == kOptVersion;
    }
    const std::vector<std::string>& words = line->operands;
    if (help || (!words.empty() && words[0] == "help")) {
      out << kHelp;
      return int(Exit::kOk);
    }
    if (version) {
      out << "pixkit " << BRIVON_VERSION << '\n';
      return int(Exit::kOk);
    }
    if (words.empty()) return usage(err, "no command");
    const std::string& cmd = words[0];
    if (cmd != "info" && cmd != "render" && cmd != "convert") return usage(err, "unknown command '" + cmd + "'");
    // Help and version have returned by now, so an option still present can only be one of
    // convert's.
    if (cmd != "convert" && !line->options.empty())
      return usage(err, "'" + line->options[0].typed + "' is an option of convert only");
    if (cmd == "info") {
      if (words.size() != 2) return usage(err, "info takes one file");
      return info(words[1], out, err);
    }
    if (cmd == "render") {
      if (words.size() != 4) return usage(err, "render takes IN PAGE OUT");
      return render(words[1], words[2], words[3], err);
    }

    const std::vector<std::string> files(words.begin() + 1, words.end());
    ConvertOptions o;
    std::string comp;
    static const std::map<std::string, int> kTypes = {{"tiff", IMG_TIFF_II}, {"tiff-mm", IMG_TIFF_MM},
                                                      {"dcx", IMG_DCX},      {"pcx", IMG_PCX},
                                                      {"mg3", IMG_MG3},      {"pdf", kPdfType}};
    // Options apply in the order given and a later one replaces an earlier: --fine --normal ends
    // with 98. Each value of a repeated option is still checked, except for --comp.
    for (const GivenOption& g : line->options) {
      const std::string& v = g.value;
      switch (g.option) {
        case kOptType:
          if (!kTypes.count(v)) return usage(err, "--type takes tiff, tiff-mm, dcx, pcx, mg3 or pdf");
          o.type = kTypes.at(v);
          break;
        // Only stored here, because the valid codings depend on the output type, which may come
        // from a later --type or from the extension of OUT.
        case kOptComp: comp = v; break;
        case kOptFillOrder:
          if (v != "1" && v != "2") return usage(err, "--fill-order takes 1 or 2");
          o.fill_order = v == "2" ? 2 : 1;
          break;
        case kOptEolAlign: o.flags |= IMGF_EOL_ALIGN; break;
        case kOptWidth: {
          unsigned long n = 0;
          // 0 must be refused, since in ConvertOptions it means that no width was asked for.
          if (!parse_number(v, kMaxWidth, n) || n == 0) return usage(err, "--width takes 1 to 2560 pixels");
          o.width = unsigned(n);
          break;
        }
        case kOptFine: o.y_res = 196; break;
        case kOptNormal: o.y_res = 98; break;
        case kOptFont:
          // A length equal to the field's size is refused too, which leaves room for the ending
          // zero.
          if (v.empty() || v.size() >= sizeof(ImgParams{}.font_file))
            return usage(err, "--font takes a font file name of 1 to 63 characters");
          o.font = v;
          break;
        default: break;
      }
    }
    if (files.size() != 2) return usage(err, "convert takes IN and OUT");
    if (o.type == 0) o.type = type_by_extension(files[1]);
    if (o.type == 0) return usage(err, "convert needs --type");
    if (o.type == kPdfType) {
      // An explicit --fill-order 1 equals the default and passes. --font is not refused, because a
      // text source still uses it.
      if (!comp.empty() || o.flags || o.fill_order != 1 || o.width || o.y_res)
        return usage(err, "pdf output takes no coding, scaling or resolution options");
      return convert_pdf(files[0], files[1], o, err);
    }
    const bool coded_type = o.type == IMG_TIFF_II || o.type == IMG_TIFF_MM || o.type == IMG_MG3;
    if (!coded_type && !comp.empty()) return usage(err, "--comp applies to tiff and mg3 files");
    if (coded_type) {
      if (comp.empty()) comp = o.type == IMG_MG3 ? "g3" : "g4";
      // Each name stands for a coding and a flag: g3-2d is COMP_G3 with IMGF_2D. The flag is ORed
      // in below so that --eol-align is kept.
      static const std::map<std::string, std::pair<unsigned, unsigned>> kComps = {
          {"none", {COMP_NONE, 0}}, {"mh", {COMP_MH, 0}}, {"g3", {COMP_G3, 0}}, {"g3-2d", {COMP_G3, IMGF_2D}},
          {"g4", {COMP_G4, 0}}};
      auto c = kComps.find(comp);
      if (c == kComps.end()) return usage(err, "--comp takes none, mh, g3, g3-2d or g4");
      if (o.type == IMG_MG3 && c->second.first == COMP_NONE) return usage(err, "mg3 pages are coded: mh, g3, g3-2d or g4");
      o.comp = c->second.first;
      o.flags |= c->second.second;
    }
    return convert(files[0], files[1], o, err);
  } catch (const std::bad_alloc&) {
    // Written without building a string, as memory has just run out.
    err << "pixkit: out of memory\n";
    return int(Exit::kFailure);
  }
}

}  // namespace brivon::imaging::tool
