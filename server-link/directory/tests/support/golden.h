// Comparing written records with golden bytes typed in from the layout tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "brivon/base/bytes.h"

namespace brivon::testing {

// Names the first offset where two byte strings differ.
inline ::testing::AssertionResult same_bytes(std::span<const u8> actual, std::span<const u8> expected) {
  const size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "byte " << i << " is " << int(actual[i]) << ", expected "
                                           << int(expected[i]);
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
  return ::testing::AssertionSuccess();
}

}  // namespace brivon::testing
