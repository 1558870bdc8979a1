// Error codes inside the image library. The exports turn them into their own results.
#pragma once

#include "brivon/base/result.h"

namespace brivon::imaging {

enum ErrCode : int {
  kErrOpen = 1,      // the file cannot be opened or read
  kErrCreate = 2,    // the file cannot be created or written
  kErrParam = 3,     // a parameter the operation cannot use
  kErrMemory = 4,
  kErrDamaged = 100,      // the container's bytes fail a check
  kErrUnsupported = 101,  // a valid file of a kind this library does not read
  kErrState = 102,        // not possible now (no page selected, a page still being written, ...)
};

}  // namespace brivon::imaging
