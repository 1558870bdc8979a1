// libtiff as the second reader and writer: our data through libtiff's decoder, libtiff's data
// through ours, the same pixels both ways.
#include <gtest/gtest.h>

#include <string>

#include "codec/fax_codec.h"
#include "decode_oracle.h"
#include "test_pages.h"
#include "tiff_memory.h"

namespace brivon::imaging::codec {
namespace {

using testing::Page;

struct PageCase {
  const char* name;
  // Called when a test's fixture is built, so listing the pages in kPages draws none of them.
  Page (*make)();
};

// GoogleTest finds this by the argument's type and prints a parameter by its name instead of
// dumping its bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const PageCase kPages[] = {
    {"Text", [] { return testing::text_page(1728, 120, 21); }},
    {"Edges", [] { return testing::edges_page(1728, 30); }},
    {"Alternating", [] { return testing::alternating_page(1728, 6); }},
    {"Dither", [] { return testing::dither_page(1728, 10, 22); }},
    {"Runs2560", [] { return testing::random_runs_page(2560, 40, 23); }},
    {"Width1001", [] { return testing::random_runs_page(1001, 25, 24); }},
    {"Blank", [] { return testing::blank_page(1728, 10); }},
};

struct Coding {
  const char* name;
  Scheme scheme;
  bool eol_align;
};

void PrintTo(const Coding& c, std::ostream* os) { *os << c.name; }

const Coding kCodings[] = {
    {"MH", Scheme::kMH, false},
    {"G3", Scheme::kG3, false},
    {"G3Aligned", Scheme::kG3, true},
    {"G3Std2D", Scheme::kG3Std2D, false},
    {"G3Std2DAligned", Scheme::kG3Std2D, true},
    {"G4", Scheme::kG4, false},
};

using Param = std::tuple<PageCase, Coding, int>;
// One instance per page, coding and fill order. page_ has to stay declared before p_: members are
// initialized in that order, and the lambda for p_ reads page_.width.
class WithLibtiff : public ::testing::TestWithParam<Param> {
 protected:
  Page page_ = std::get<0>(GetParam()).make();
  CodecParams p_ = [&] {
    CodecParams p;
    p.width = page_.width;
    p.scheme = std::get<1>(GetParam()).scheme;
    p.eol_align = std::get<1>(GetParam()).eol_align;
    p.fill_order = std::get<2>(GetParam());
    p.k = 4;
    return p;
  }();
};

TEST_P(WithLibtiff, LibtiffReadsOurData) {
  const auto data = encode_page(p_, page_.bits, page_.lines);
  const auto bits = testing::libtiff_decode(p_, data, page_.lines);
  // A page libtiff fails to read is excused only if it also fails on its own coding of that page.
  // If it can read that one, bits is still empty and the assertion below fails the test.
  if (!bits && !testing::libtiff_decode(p_, testing::libtiff_encode(p_, page_.bits, page_.lines), page_.lines))
    GTEST_SKIP() << "libtiff cannot read its own coding of this page either";  // its 1-D run buffer
  ASSERT_TRUE(bits.has_value());
  EXPECT_EQ(*bits, page_.bits);
}

TEST_P(WithLibtiff, WeReadLibtiffData) {
  const auto data = testing::libtiff_encode(p_, page_.bits, page_.lines);
  ASSERT_FALSE(data.empty());
  std::vector<u8> bits(page_.bits.size());
  // A page that ends early stops the test here, before partly filled pixels are compared.
  ASSERT_EQ(decode_page(p_, data, bits, page_.lines), page_.lines);
  // Whole bytes are compared: in a line of 1001 pixels the last byte holds one pixel, and its
  // other 7 bits must come back 0.
  EXPECT_EQ(bits, page_.bits);
  // Another writer's choices (EOL fill, RTC, its own k) take the same way in both of our decoders.
  EXPECT_EQ(testing::oracle_difference(p_, data, page_.lines + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, WithLibtiff,
                         ::testing::Combine(::testing::ValuesIn(kPages), ::testing::ValuesIn(kCodings),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                  "_Fill" + std::to_string(std::get<2>(info.param));
                         });

// MH and G4 leave the writer no choice (no EOLs, fixed completion): the bytes must agree.
class SameBytesAsLibtiff : public WithLibtiff {};

// Compares the whole stream, so its length and the completion of the last byte count too.
TEST_P(SameBytesAsLibtiff, WhereTheCodingLeavesNoChoice) {
  EXPECT_EQ(encode_page(p_, page_.bits, page_.lines), testing::libtiff_encode(p_, page_.bits, page_.lines));
}

const Coding kFixedCodings[] = {{"MH", Scheme::kMH, false}, {"G4", Scheme::kG4, false}};

// The tests written for WithLibtiff are not run again for the derived suite; only the byte
// comparison is, on 7 x 2 x 2 = 28 parameter sets.
INSTANTIATE_TEST_SUITE_P(Pages, SameBytesAsLibtiff,
                         ::testing::Combine(::testing::ValuesIn(kPages), ::testing::ValuesIn(kFixedCodings),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                  "_Fill" + std::to_string(std::get<2>(info.param));
                         });

}  // namespace
}  // namespace brivon::imaging::codec
