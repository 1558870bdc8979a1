// The shared test helpers under this module's test namespace, and a byte pattern for file copies.
#pragma once

#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::link::testing {

using brivon::testing::read_file;
using brivon::testing::TempDir;
using brivon::testing::write_file;

inline std::vector<u8> pattern(size_t n) {
  std::vector<u8> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = u8(i * 7 + i / 251);
  return bytes;
}

}  // namespace brivon::link::testing
