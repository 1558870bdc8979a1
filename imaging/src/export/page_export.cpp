/*
 * Turns the pages of an image file into one PDF or into a numbered set of PNG files. Both ways
 * open the source through the same check for zero pages, write under a temporary name beside the
 * target, and rename only once the writing has succeeded, so a half-written file never stands
 * under the final name. The PDF has a single file to discard on failure, while the PNG export also
 * takes back the pages it has already renamed.
 */
#include "brivon/imaging/page_export.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "errors.h"
#include "export/page_output.h"
#include "image.h"
#include "pdf/pdf_export.h"

namespace brivon::imaging {
namespace {

// A file written beside its target under a private name.
std::filesystem::path partial_name(const std::string& target) {
  // For process 812, "out.pdf" gives "out.pdf.partial-812". The name stays in the target's folder,
  // so the later rename does not cross file systems, and the process id keeps two running programs
  // apart.
  return target + ".partial-" + std::to_string(::getpid());
}

Result<std::unique_ptr<Image>> open_pages(const std::string& source) {
  auto opened = Image::open(source, 0, false);
  if (!opened) return opened.error();
  if ((*opened)->page_count() == 0) return make_error(kErrEmpty, "imaging: the file has no pages", source);
  return opened;
}

}  // namespace

Result<unsigned> export_pdf_file(const std::string& source, const std::string& destination) {
  auto opened = open_pages(source);
  if (!opened) return opened.error();
  const std::filesystem::path partial = partial_name(destination);
  std::error_code ec;
  pdf::ExportReport done;
  Status st;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return make_error(kErrCreate, "imaging: cannot create file", destination);
    st = pdf::export_pdf(**opened, out, &done);
    // Closing flushes the last buffered bytes, so a full disk may show only here. The stream is
    // therefore tested after the close, and an earlier export error is kept.
    out.close();
    if (st && !out) st = make_error(kErrCreate, "imaging: cannot write file", destination);
  }
  if (st) std::filesystem::rename(partial, destination, ec);
  if (!st || ec) {
    // This call overwrites ec, so the return below goes by st alone: if st is still good, the
    // rename was what failed.
    std::filesystem::remove(partial, ec);
    return st ? make_error(kErrCreate, "imaging: cannot replace file", destination) : st.error();
  }
  return done.pages;
}

Result<std::vector<std::string>> export_png_pages(const std::string& source, const std::string& base) {
  auto opened = open_pages(source);
  if (!opened) return opened.error();
  Image& img = **opened;
  std::vector<std::string> written;
  // Only renamed pages are in the list; a partial file of the current page is removed at the point
  // of failure, before this is called.
  auto fail = [&](Error e) -> Result<std::vector<std::string>> {
    std::error_code ec;
    for (const auto& w : written) std::filesystem::remove(w, ec);
    return e;
  };
  std::vector<u8> bits;
  for (unsigned page = 0; page < img.page_count(); ++page) {
    auto sel = img.select_page(page);
    if (!sel) return fail(sel.error());
    if (!*sel || !img.page_readable())
      return fail(make_error(kErrDamaged, "imaging: a page cannot be read", std::to_string(page + 1)));
    unsigned lines = 0;
    if (!read_page(img, bits, lines))
      return fail(make_error(kErrDamaged, "imaging: a page's coded data ends early", std::to_string(page + 1)));
    const std::string name = base + "-" + std::to_string(page + 1) + ".png";
    const std::filesystem::path partial = partial_name(name);
    std::error_code ec;
    if (!write_png(partial, img.params().width, lines, bits)) {
      std::filesystem::remove(partial, ec);
      return fail(make_error(kErrCreate, "imaging: cannot write file", name));
    }
    std::filesystem::rename(partial, name, ec);
    if (ec) {
      std::filesystem::remove(partial, ec);
      return fail(make_error(kErrCreate, "imaging: cannot replace file", name));
    }
    written.push_back(name);
  }
  return written;
}

}  // namespace brivon::imaging
