// A small PDF writer for fax pages: one page per image, the image a CCITT Group 4 stream over the
// whole page, the page as large as the fax page is.
#pragma once

#include <ostream>
#include <span>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::imaging::pdf {

struct FaxPage {
  unsigned columns = 0;
  unsigned rows = 0;
  double width_pt = 0;   // the page in points (1/72 inch)
  double height_pt = 0;
  bool black_is_1 = false;  // the coded black runs are the page's white
  std::span<const u8> g4;   // T.6 data, most significant bit first
};

// Writes to a stream as pages come; finish() writes the page tree, the cross-reference table
// with the byte offset of every object, and the trailer.
class PdfWriter {
 public:
  explicit PdfWriter(std::ostream& out);
  void add_page(const FaxPage& page);
  // false when the stream failed.
  bool finish();

 private:
  void begin_object(unsigned number);
  void write(std::string_view s);
  void write(std::span<const u8> bytes);

  std::ostream& out_;
  u64 at_ = 0;                // bytes written so far
  std::vector<u64> offsets_;  // by object number; 0 = not yet written
  std::vector<unsigned> pages_;
};

}  // namespace brivon::imaging::pdf
