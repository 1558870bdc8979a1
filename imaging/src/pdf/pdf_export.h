// Image files as PDF: one page per fax page at its physical size.
#pragma once

#include <ostream>
#include <vector>

#include "image.h"

namespace brivon::imaging::pdf {

struct ExportReport {
  unsigned pages = 0;
  unsigned passed_through = 0;  // G4 pages whose coded data went in unchanged
  struct CutShort {
    unsigned page;
    unsigned lines_read;
    unsigned length;
  };
  std::vector<CutShort> cut_short;
};

// Every page of `src`: G4 data of one strip with a known line count goes in as it is (bit-reversed
// for fill order 2); other pages are decoded and coded as G4. Page sizes come from the width over
// the x resolution and the lines over the y resolution (204 and 196 per inch when not given;
// centimetres when the unit says so). Errors: a page that cannot be read (kErrDamaged,
// kErrUnsupported, kErrEmpty), a failed write (kErrCreate).
Status export_pdf(Image& src, std::ostream& out, ExportReport* report = nullptr);

}  // namespace brivon::imaging::pdf
