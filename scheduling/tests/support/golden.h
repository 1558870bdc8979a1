// Golden records typed in from the layout tables: a zero record of the catalogue size with the
// bytes of each field placed at its offset, and a comparison that names the first differing byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::scheduling::testing {

class Golden {
 public:
  explicit Golden(size_t size) : bytes_(size, 0) {}
  // Bytes as the table gives them, least significant first for numbers.
  Golden& at(size_t offset, std::initializer_list<u8> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + long(offset));
    return *this;
  }
  // The characters of a text; the zero fill is its terminator.
  Golden& chars(size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes_.begin() + long(offset));
    return *this;
  }
  // The faxbios header and trailer the link writes: length at 0 and size - 2, id, session.
  Golden& faxbios_frame(u16 id, u16 session) {
    const u16 n = u16(bytes_.size());
    at(0, {u8(n), u8(n >> 8)});
    at(2, {u8(id), u8(id >> 8)});
    at(6, {u8(session), u8(session >> 8)});
    at(n - 2, {u8(n), u8(n >> 8)});
    return *this;
  }
  const std::vector<u8>& bytes() const { return bytes_; }
  operator std::span<const u8>() const { return bytes_; }

 private:
  std::vector<u8> bytes_;
};

inline ::testing::AssertionResult same_bytes(std::span<const u8> actual, std::span<const u8> expected) {
  const size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "byte " << i << " is 0x" << std::hex << int(actual[i])
                                           << ", expected 0x" << int(expected[i]);
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
  return ::testing::AssertionSuccess();
}

}  // namespace brivon::scheduling::testing
