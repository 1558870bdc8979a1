// Image files as documents for people: every page as PDF, or each page as a PNG picture. For
// other modules (the command-line client's fetch); the pixkit tool writes its PNG pages with the
// same code.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/result.h"

namespace brivon::imaging {

// Every page of source as one PDF file at the pages' physical sizes; destination appears whole or
// not at all. The page count, or an error (kErrDamaged and the like for a page that cannot be
// read, kErrCreate for the output).
Result<unsigned> export_pdf_file(const std::string& source, const std::string& destination);

// Each page of source as a 1-bit PNG named base-1.png, base-2.png, ...; the names written, or an
// error (nothing is left behind then).
Result<std::vector<std::string>> export_png_pages(const std::string& source, const std::string& base);

}  // namespace brivon::imaging
