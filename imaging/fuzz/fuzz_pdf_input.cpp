// Any bytes as a PDF document into fax pages. poppler decides what it can read; our part (page
// geometry, bands, the ordered hand-over between workers, the TIFF writing) must give either an
// error or a TIFF whose every page is 1728 pixels wide, never a crash or a hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brivon/imaging/pdf_input.h"
#include "image.h"

using namespace brivon::imaging;

namespace {

// Never destroyed, so the exit handler can still name the files.
const std::string& base_path() {
  static const std::string& path = *new std::string(
      (std::filesystem::temp_directory_path() / ("fuzz-pdf-input-" + std::to_string(::getpid()))).string());
  static const bool removed_at_exit = std::atexit([] {
    std::filesystem::remove(path + ".pdf");
    std::filesystem::remove(path + ".tif");
  }) == 0;
  (void)removed_at_exit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pdf_path = base_path() + ".pdf", tiff_path = base_path() + ".tif";
  {
    std::ofstream out(pdf_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  pdf::RasterOptions options;
  options.fine = size % 2 == 0;
  const auto pages = pdf::rasterise_pdf(pdf_path, tiff_path, options);
  if (!pages) return 0;
  auto img = Image::open(tiff_path, 0, false);
  if (!img || (*img)->page_count() != *pages) std::abort();
  for (unsigned i = 0; i < *pages; ++i) {
    auto selected = (*img)->select_page(i);
    if (!selected || (*img)->params().width != 1728 || (*img)->params().y_res != (options.fine ? 196 : 98))
      std::abort();
  }
  return 0;
}
