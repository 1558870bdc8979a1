// Error codes inside the image library. The exports turn them into their own results.
#pragma once

#include "brivon/base/result.h"

namespace brivon::imaging {

// Codes below 100 are the IMGERR_* numbers of the whole-file and bitmap exports.
enum ErrCode : int {
  kErrOpen = 1,       // the file cannot be opened or read
  kErrCreate = 2,     // the file cannot be created or written
  kErrParam = 3,      // a parameter the operation cannot use
  kErrMemory = 4,
  kErrNoFont = 6,     // the bitmap font file is not found
  kErrBadFont = 7,    // the font file is not a usable bitmap font
  kErrEmpty = 8,      // nothing to convert: no page, an empty text
  kErrBitmap = 9,     // a bitmap cannot be made or its bits cannot be set
  kErrBits = 10,      // the bits of a bitmap cannot be read
  kErrNotBitmap = 11, // not a bitmap
  kErrDamaged = 100,      // the container's bytes fail a check
  kErrUnsupported = 101,  // a valid file of a kind this library does not read
  kErrState = 102,        // not possible now (no page selected, a page still being written, ...)
};

// The IMGERR_* result of an error inside.
inline int result_code(const Error& e) {
  if (e.code > 0 && e.code <= kErrNotBitmap) return e.code;
  return e.code == kErrState ? kErrParam : kErrOpen;
}

}  // namespace brivon::imaging
