// PDF documents as fax pages: rasterised on this machine into a G4 TIFF that any reader of the
// image library (and the server) takes. Pages are 1728 pixels wide, each scaled to fit that width
// and as long as its own height makes it; rendered in bands of bounded size, so a long document
// needs no more memory than a short one.
#pragma once

#include <functional>
#include <string>

#include "brivon/base/result.h"

namespace brivon::imaging::pdf {

// Error::code of rasterise_pdf(); the numbers are the image library's own.
enum PdfInputError : int {
  kPdfUnreadable = 1,   // the file cannot be opened or read
  kPdfWriteFailed = 2,  // the TIFF file cannot be created or written
  kPdfOutOfMemory = 4,  // no memory or no thread for the rendering
  kPdfNoPages = 8,
  kPdfDamaged = 100,    // not a PDF document poppler can read, or a page that cannot be rendered
  kPdfLocked = 103,     // encrypted: it needs a password, or its owner does not allow printing
};

struct RasterOptions {
  bool fine = true;  // 204 x 196 dpi; false: 204 x 98
  // After each page: pages done, pages in the document.
  std::function<void(unsigned done, unsigned pages)> progress;
};

// True when poppler opens the file as a PDF document, locked ones included.
bool opens_as_pdf(const std::string& path);

// True when the file begins with the PDF header "%PDF-".
bool has_pdf_header(const std::string& path);

// Every page of the PDF file into a new G4 TIFF file at tiff_path (replaced if it exists); the
// number of pages. On an error the TIFF file may be partly written; the caller removes it.
Result<unsigned> rasterise_pdf(const std::string& pdf_path, const std::string& tiff_path,
                               const RasterOptions& options = {});

}  // namespace brivon::imaging::pdf
