#include "codec/fax_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <string_view>

#include "codec/reference_decoder.h"
#include "decode_oracle.h"
#include "test_pages.h"

namespace brivon::imaging::codec {
namespace {

using testing::Page;

// Bytes from a bit string typed in from the code tables ("0000 0000 0001 ..."), the last byte
// completed with 0 bits; fill order 2 mirrors every byte.
std::vector<u8> from_bits(std::string_view s, int fill_order = 1) {
  std::vector<u8> out;
  unsigned n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= u8(fill_order == 2 ? 1 << (n % 8) : 0x80 >> (n % 8));
    ++n;
  }
  return out;
}

CodecParams params(Scheme s, unsigned width = 1728, int fill_order = 1, bool eol_align = false) {
  CodecParams p;
  p.scheme = s;
  p.width = width;
  p.fill_order = fill_order;
  p.eol_align = eol_align;
  return p;
}

std::vector<u8> line_of(unsigned width, std::initializer_list<unsigned> black_pixels) {
  std::vector<u8> l((width + 7) / 8);
  for (unsigned x : black_pixels) l[x / 8] |= u8(0x80 >> (x % 8));
  return l;
}

std::vector<u8> encode_lines(const CodecParams& p, const std::vector<std::vector<u8>>& lines) {
  std::vector<u8> out;
  FaxEncoder enc(p, out);
  enc.begin_page();
  for (const auto& l : lines) enc.encode_line(l.data());
  enc.end_page();
  EXPECT_EQ(enc.bytes_written(), out.size());
  return out;
}

// ---- Golden bytes

const std::string kWhite1728 = "010011011 00110101";  // make-up 1728, terminating 0
const std::string kEol = "000000000001";

struct Golden {
  const char* name;
  CodecParams p;
  unsigned lines;  // all-white lines unless `black` is set
  std::vector<unsigned> black;  // black pixels of every line
  std::string expected_bits;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenBytes : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenBytes, MatchTheTables) {
  const Golden& g = GetParam();
  std::vector<u8> l((g.p.width + 7) / 8);
  for (unsigned x : g.black) l[x / 8] |= u8(0x80 >> (x % 8));
  for (int fo : {1, 2}) {
    CodecParams p = g.p;
    p.fill_order = fo;
    EXPECT_EQ(encode_lines(p, std::vector<std::vector<u8>>(g.lines, l)), from_bits(g.expected_bits, fo))
        << "fill order " << fo;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, GoldenBytes,
    ::testing::Values(
        // 17 bits completed to 4D 9A 80
        Golden{"MhWhiteLine", params(Scheme::kMH), 1, {}, kWhite1728},
        Golden{"MhTwoLinesEachCompleted", params(Scheme::kMH), 2, {}, kWhite1728 + "0000000" + kWhite1728},
        // white 0, black 1, white 15
        Golden{"MhBlackFirst", params(Scheme::kMH, 16), 1, {0}, "00110101 010 110101"},
        // common make-up 2560, white 0
        Golden{"MhWhite2560", params(Scheme::kMH, 2560), 1, {}, "000000011111 00110101"},
        // white 1727 = make-up 1664 + 63, black 1: the run crosses a make-up
        Golden{"MhBlackLast", params(Scheme::kMH), 1, {1727}, "011000 00110100 010"},
        Golden{"G3EmptyPage", params(Scheme::kG3), 0, {}, kEol},
        Golden{"G3WhiteLine", params(Scheme::kG3), 1, {}, kEol + kWhite1728 + kEol},
        Golden{"G3AlignedEmptyPage", params(Scheme::kG3, 1728, 1, true), 0, {}, "00000000 00000001"},
        // 17 bits used: the byte is completed (7 zeros, fewer than 4 used), then 01
        Golden{"G3AlignedWhiteLine", params(Scheme::kG3, 1728, 1, true), 1, {},
               "00000000 00000001" + kWhite1728 + "0000000 00000001"},
        // white 0, black 1, white 4: 15 bits, 7 of the last byte used, so one 0x00 more
        Golden{"G3AlignedFourOrMoreBitsUsed", params(Scheme::kG3, 5, 1, true), 1, {0},
               "00000000 00000001 00110101 010 1011 0 00000000 00000001"},
        Golden{"G4WhiteLine", params(Scheme::kG4), 1, {}, "1" + kEol + kEol},  // 80 08 00 80
        // V(0) against white reaches the width at once; EOFB
        Golden{"G4TwoWhiteLines", params(Scheme::kG4), 2, {}, "1 1" + kEol + kEol},
        // horizontal white 3 black 2, V(0) to the width; the same line again is V(0) three times
        Golden{"G4SameLineTwice", params(Scheme::kG4, 8), 2, {3, 4}, "001 1000 11 1" + std::string("1 1 1") + kEol + kEol},
        Golden{"G3Lib2DWhiteLine", params(Scheme::kG3Lib2D), 1, {}, kEol + "1" + kEol},
        // tag bit 1 after the opening EOL, a 1-D line, EOL with tag 0, a 2-D line, EOL with tag 1
        Golden{"G3Std2DTwoLines", params(Scheme::kG3Std2D), 2, {},
               kEol + "1" + kWhite1728 + kEol + "0" + "1" + kEol + "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GoldenBytes, LiteralBytesOfTheFirstCases) {
  EXPECT_EQ(encode_lines(params(Scheme::kMH), {line_of(1728, {})}), (std::vector<u8>{0x4D, 0x9A, 0x80}));
  EXPECT_EQ(encode_lines(params(Scheme::kG4), {line_of(1728, {})}), (std::vector<u8>{0x80, 0x08, 0x00, 0x80}));
  EXPECT_EQ(encode_lines(params(Scheme::kG4, 1728, 2), {line_of(1728, {})}),
            (std::vector<u8>{0x01, 0x10, 0x00, 0x01}));
  const auto g3 = encode_lines(params(Scheme::kG3, 1728, 1, true), {line_of(1728, {})});
  ASSERT_GE(g3.size(), 2u);
  EXPECT_EQ(g3[0], 0x00);
  EXPECT_EQ(g3[1], 0x01);
  const auto g3r = encode_lines(params(Scheme::kG3, 1728, 2, true), {line_of(1728, {})});
  EXPECT_EQ(g3r[0], 0x00);
  EXPECT_EQ(g3r[1], 0x80);
}

TEST(Encoder, MgThreePagesHaveNoOpeningEol) {
  CodecParams p = params(Scheme::kG3);
  p.start_eol = false;
  EXPECT_EQ(encode_lines(p, {line_of(1728, {})}), from_bits(kWhite1728 + kEol));
}

TEST(Encoder, SecondPageIsCodedAgainstWhite) {
  const CodecParams p = params(Scheme::kG4, 64);
  std::vector<u8> out;
  FaxEncoder enc(p, out);
  const auto black = line_of(64, {10, 11, 12, 40});
  const auto white = line_of(64, {});
  enc.begin_page();
  enc.encode_line(black.data());
  enc.end_page();
  const size_t first = out.size();
  enc.begin_page();
  enc.encode_line(white.data());
  enc.end_page();
  EXPECT_EQ(enc.bytes_written(), out.size() - first);
  EXPECT_EQ(std::vector<u8>(out.begin() + long(first), out.end()), encode_lines(p, {white}));
}

TEST(Encoder, OutHoldsEveryCompleteByteAfterEachLine) {
  const CodecParams p = params(Scheme::kG3, 1728);
  std::vector<u8> out;
  FaxEncoder enc(p, out);
  const auto white = line_of(1728, {});
  enc.begin_page();
  EXPECT_EQ(out.size(), 1u);  // 12 bits: one byte complete
  enc.encode_line(white.data());
  EXPECT_EQ(out.size(), 5u);  // 12 + 17 + 12 = 41 bits
  enc.end_page();
  EXPECT_EQ(out.size(), 6u);
}

// ---- Decoder rules, for the fast decoder and the reference decoder alike

template <typename D>
std::vector<std::vector<u8>> decode_all(const CodecParams& p, const std::vector<u8>& data, unsigned max_lines) {
  D dec(p, data);
  std::vector<std::vector<u8>> lines;
  std::vector<u8> l((p.width + 7) / 8);
  while (lines.size() < max_lines && dec.decode_line(l.data()) == LineStatus::kOk) lines.push_back(l);
  return lines;
}

template <typename D>
unsigned decode_lines(const CodecParams& p, std::span<const u8> data, std::span<u8> bits, unsigned max_lines) {
  D dec(p, data);
  const size_t stride = (p.width + 7) / 8;
  unsigned n = 0;
  while (n < max_lines && dec.decode_line(bits.data() + n * stride) == LineStatus::kOk) ++n;
  return n;
}

template <typename D>
class Decoder : public ::testing::Test {};
using Decoders = ::testing::Types<FaxDecoder, ReferenceDecoder>;
struct DecoderNames {
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FaxDecoder> ? "Fast" : "Reference";
  }
};
TYPED_TEST_SUITE(Decoder, Decoders, DecoderNames);

TYPED_TEST(Decoder, G3LineFollowedByTenZerosAndAOneEndsThePageAfterIt) {
  const auto data = from_bits(kEol + kWhite1728 + "0000000000 1" + kWhite1728 + kEol);
  EXPECT_EQ(decode_all<TypeParam>(params(Scheme::kG3), data, 10).size(), 1u);
}

TYPED_TEST(Decoder, EolsBehindFillBitsAreAccepted) {
  // 20 fill bits before the line's EOL, 15 before the one in front of the second line's codes.
  const auto black = line_of(1728, {0});
  const std::string black_line = "00110101 010 010011011 00110100";  // white 0, black 1, white 1727
  const auto data = from_bits(kEol + kWhite1728 + std::string(20, '0') + kEol + std::string(15, '0') + "1" +
                              black_line + kEol);
  const auto lines = decode_all<TypeParam>(params(Scheme::kG3), data, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], line_of(1728, {}));
  EXPECT_EQ(lines[1], black);
}

TYPED_TEST(Decoder, CorruptedCodeInLineFiveEndsThePageAfterFourLines) {
  const Page page = testing::text_page(1728, 100, 5);
  for (Scheme s : {Scheme::kMH, Scheme::kG3, Scheme::kG3Lib2D}) {
    // Byte-aligned lines: each line's codes start on a byte boundary, so line 5 can be found.
    const CodecParams p = params(s, 1728, 1, true);
    std::vector<u8> out;
    FaxEncoder enc(p, out);
    enc.begin_page();
    size_t line5 = 0;
    for (unsigned y = 0; y < page.lines; ++y) {
      if (y == 4) line5 = out.size();
      enc.encode_line(page.bits.data() + y * page.stride());
    }
    enc.end_page();
    out[line5] = 0x00;  // 8 zeros and a 1: no code, no EOL
    out[line5 + 1] = 0x80;
    std::vector<u8> bits(page.bits.size());
    EXPECT_EQ(decode_lines<TypeParam>(p, out, bits, page.lines), 4u) << int(s);
    EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + 4 * long(page.stride()), page.bits.begin())) << int(s);
  }
}

TYPED_TEST(Decoder, RtcBehindTheLastLineIsNeverReached) {
  const Page page = testing::random_runs_page(1728, 3, 9);
  auto data = encode_page(params(Scheme::kG3), page.bits, page.lines);
  const size_t before = data.size();
  const auto rtc = from_bits(std::string(4, '0') + kEol + kEol + kEol + kEol + kEol + kEol);
  data.insert(data.end(), rtc.begin(), rtc.end());
  TypeParam dec(params(Scheme::kG3), data);
  std::vector<u8> l(216);
  for (unsigned y = 0; y < 3; ++y) {
    ASSERT_EQ(dec.decode_line(l.data()), LineStatus::kOk);
    EXPECT_TRUE(std::equal(l.begin(), l.end(), page.bits.begin() + y * 216));
  }
  EXPECT_LE(dec.bytes_consumed(), before + 1);
}

TYPED_TEST(Decoder, BehindTheEndEveryByteReadsOnes) {
  // 1111 is white 7, 11 black 2: a 9-pixel line from no data at all.
  const std::vector<u8> none;
  const auto mh = decode_all<TypeParam>(params(Scheme::kMH, 9), none, 3);
  ASSERT_EQ(mh.size(), 3u);
  EXPECT_EQ(mh[2], (std::vector<u8>{0x01, 0x80}));
  // In G3 the EOL skip behind that line then finds a 1 at once and ends the page.
  EXPECT_EQ(decode_all<TypeParam>(params(Scheme::kG3, 9), none, 3).size(), 1u);
}

TYPED_TEST(Decoder, BehindTheEndOnesAreVZeroCodesThatCopyTheReferenceLine) {
  // A 2-D line with 256 changes, then no more data: every later line is V(0) codes only.
  const CodecParams p = params(Scheme::kG4, 256);
  const std::vector<u8> alternating(32, 0x55);
  std::vector<u8> data;
  FaxEncoder enc(p, data);
  enc.begin_page();
  enc.encode_line(alternating.data());  // no page end: the data stops behind the line
  const auto lines = decode_all<TypeParam>(p, data, 3);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) EXPECT_EQ(l, alternating);
}

TYPED_TEST(Decoder, RunsPastTheWidthAreClipped) {
  // White 1728 on a 10-pixel page; black 1728 on a 10-pixel page after white 3.
  EXPECT_EQ(decode_all<TypeParam>(params(Scheme::kMH, 10), from_bits(kWhite1728), 1)[0], (std::vector<u8>{0, 0}));
  const auto l = decode_all<TypeParam>(params(Scheme::kMH, 10), from_bits("1000 0000001100101 0000110111"), 1);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (std::vector<u8>{0x1F, 0xC0}));
}

TYPED_TEST(Decoder, EolInAWhiteRunIsTakenInButInABlackRunIsBad) {
  EXPECT_EQ(decode_all<TypeParam>(params(Scheme::kMH, 16), from_bits(kEol + "00110101 010 110101"), 1)[0],
            line_of(16, {0}));
  EXPECT_TRUE(decode_all<TypeParam>(params(Scheme::kMH, 16), from_bits("00110101" + kEol + "010 110101"), 1).empty());
}

TYPED_TEST(Decoder, TwoDimensionalLinesSkipALeadingEolOnly) {
  // V(0) against white, the page's EOL in front of the line is skipped.
  EXPECT_EQ(decode_all<TypeParam>(params(Scheme::kG4, 64), from_bits(kEol + "1"), 1).size(), 1u);
  // Inside a line an EOL is 14 bits without a code.
  EXPECT_TRUE(decode_all<TypeParam>(params(Scheme::kG4, 64), from_bits("001 1000 11" + kEol + "1"), 1).empty());
  // Fewer than 11 zeros in front: not an EOL, and no mode code either.
  EXPECT_TRUE(decode_all<TypeParam>(params(Scheme::kG4, 64), from_bits("0000000001 1"), 1).empty());
}

TYPED_TEST(Decoder, DamagedTwoDimensionalPositionsStayInRange) {
  // VL3 against b1 = width, then VR3 past the width: clipped there.
  auto l = decode_all<TypeParam>(params(Scheme::kG4, 8), from_bits("0000010 0000011"), 1);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (std::vector<u8>{0x07}));
  // Line 1: H white 0 black 2, V(0). Line 2: VL3 against b1 = 0 clips to 0, then V(0) V(0).
  l = decode_all<TypeParam>(params(Scheme::kG4, 8), from_bits("001 00110101 11 1" "0000010 1 1"), 2);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], (std::vector<u8>{0xC0}));
}

TYPED_TEST(Decoder, EmptyRunsAtTheLineStartCancelCleanly) {
  // Line 1: H white 2 black 2, V(0): pixels 2-3. Line 2: H white 0 black 0 leaves a0 at 0; VL3
  // against b1 = 2 clips to 0 again; V(0) to 4 paints 0-3; V(0) to the width.
  const auto l = decode_all<TypeParam>(params(Scheme::kG4, 8),
                            from_bits("001 0111 11 1" "001 00110101 0000110111 0000010 1 1"), 2);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], (std::vector<u8>{0x30}));
  EXPECT_EQ(l[1], (std::vector<u8>{0xF0}));
}

TYPED_TEST(Decoder, DamagedTwoDimensionalMoveToTheLeftKeepsThePaintedLine) {
  // Line 1: H white 3 black 2, V(0): pixels 3-4. Line 2: V(0) to 3, then VL3 against b1 = 5 moves
  // a0 back to 2; V(0) V(0) V(0) paint 3-4 again. Line 3 reads against the painted line 2.
  const auto l = decode_all<TypeParam>(params(Scheme::kG4, 8), from_bits("001 1000 11 1" "1 0000010 1 1 1" "1 1 1"), 3);
  ASSERT_EQ(l.size(), 3u);
  for (const auto& line : l) EXPECT_EQ(line, (std::vector<u8>{0x18}));
}

TYPED_TEST(Decoder, MovesToTheLeftGoByTheRulesOnNarrowAndBusyLinesAlike) {
  // A reference line with a change at every pixel (1728 wide: a busy one), then V(0) and a VL(3)
  // landing left of a0, which paints nothing and turns a0 white again. Behind the data the ones
  // are V(0) codes that copy the reference line from there.
  for (unsigned width : {8u, 1728u}) {
    std::string bits;
    for (unsigned i = 0; i < width / 2; ++i) bits += "001 000111 010";  // H: white 1, black 1
    bits += "1 0000010";
    const auto lines = decode_all<TypeParam>(params(Scheme::kG4, width), from_bits(bits), 3);
    ASSERT_EQ(lines.size(), 3u) << width;
    for (const auto& l : lines) EXPECT_EQ(l, std::vector<u8>(width / 8, 0x55)) << width;
  }
}

TYPED_TEST(Decoder, FloodsOfZerosOrOnesEnd) {
  for (Scheme s : {Scheme::kMH, Scheme::kG3, Scheme::kG3Lib2D, Scheme::kG3Std2D, Scheme::kG4}) {
    for (u8 fill : {u8(0x00), u8(0xFF)}) {
      const std::vector<u8> flood(100000, fill);
      std::vector<u8> bits(216 * 50);
      EXPECT_LE(decode_lines<TypeParam>(params(s), flood, bits, 50), 50u);
    }
  }
}

TYPED_TEST(Decoder, BytesConsumedCountsTheBytesTaken) {
  const auto data = encode_page(params(Scheme::kMH), std::vector<u8>(216 * 2), 2);
  ASSERT_EQ(data.size(), 6u);
  TypeParam dec(params(Scheme::kMH), data);
  std::vector<u8> l(216);
  EXPECT_EQ(dec.bytes_consumed(), 0u);
  dec.decode_line(l.data());
  EXPECT_EQ(dec.bytes_consumed(), 3u);
  dec.decode_line(l.data());
  EXPECT_EQ(dec.bytes_consumed(), 6u);
  dec.decode_line(l.data());  // behind the end: ones
  EXPECT_EQ(dec.bytes_consumed(), 6u);
}

TYPED_TEST(Decoder, StandardTwoDimensionalReadsTheTagBits) {
  // Tag 1: a 1-D line (white 3, black 2, white 3); tag 0: a 2-D line that shifts the black run by
  // one (VR1, VR1, V(0)).
  const auto data = from_bits(kEol + "1" + "1000 11 1000" + kEol + "0" + "011 011 1" + kEol + "1");
  const auto lines = decode_all<TypeParam>(params(Scheme::kG3Std2D, 8), data, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<u8>{0x18}));
  EXPECT_EQ(lines[1], (std::vector<u8>{0x0C}));
}

// ---- Round trips

struct PageCase {
  const char* name;
  Page (*make)();
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const PageCase kPages[] = {
    {"Blank", [] { return testing::blank_page(1728, 20); }},
    {"Black", [] { return testing::black_page(1728, 6); }},
    {"Edges", [] { return testing::edges_page(1728, 40); }},
    {"Alternating", [] { return testing::alternating_page(1728, 8); }},
    {"Dither", [] { return testing::dither_page(1728, 12, 1); }},
    {"Runs", [] { return testing::random_runs_page(1728, 40, 2); }},
    {"Text", [] { return testing::text_page(1728, 80, 3); }},
    {"Width1001", [] { return testing::random_runs_page(1001, 30, 4); }},
    {"Width1", [] { return testing::dither_page(1, 40, 5); }},
    {"Width2560Runs", [] { return testing::random_runs_page(2560, 20, 6); }},
    {"Width2560Edges", [] { return testing::edges_page(2560, 12); }},
    {"Width2560Dither", [] { return testing::dither_page(2560, 6, 7); }},
    {"Width13Alternating", [] { return testing::alternating_page(13, 9); }},
    {"PhotoErrorDiffused", [] { return testing::photo_page(1728, 12, 8); }},
    {"Halftone", [] { return testing::halftone_page(1728, 12, 9); }},
    {"ScannedText", [] { return testing::scanned_text_page(1728, 60, 10); }},
};

const char* scheme_name(Scheme s) {
  switch (s) {
    case Scheme::kMH: return "MH";
    case Scheme::kG3: return "G3";
    case Scheme::kG3Lib2D: return "G3Lib2D";
    case Scheme::kG3Std2D: return "G3Std2D";
    case Scheme::kG4: return "G4";
  }
  return "?";
}

using RoundTripParam = std::tuple<PageCase, Scheme, int, bool>;
class RoundTrip : public ::testing::TestWithParam<RoundTripParam> {};

TEST_P(RoundTrip, DecodesWhatWasCoded) {
  const auto& [pc, scheme, fill_order, align] = GetParam();
  const Page page = pc.make();
  CodecParams p = params(scheme, page.width, fill_order, align);
  for (int k : {1, 2, 4}) {
    if (k != 2 && scheme != Scheme::kG3Std2D) continue;
    p.k = k;
    const auto data = encode_page(p, page.bits, page.lines);
    std::vector<u8> bits(page.bits.size() + page.stride(), 0xEE);
    ASSERT_EQ(decode_page(p, data, bits, page.lines), page.lines) << "k " << k;
    bits.resize(page.bits.size());
    EXPECT_EQ(bits, page.bits) << "k " << k;
    // One line more: how the page ends (EOFB, EOLs, fill behind the data) is compared too.
    EXPECT_EQ(testing::oracle_difference(p, data, page.lines + 1), "") << "k " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RoundTrip,
    ::testing::Combine(::testing::ValuesIn(kPages),
                       ::testing::Values(Scheme::kMH, Scheme::kG3, Scheme::kG3Lib2D, Scheme::kG3Std2D, Scheme::kG4),
                       ::testing::Values(1, 2), ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + scheme_name(std::get<1>(info.param)) + "_Fill" +
             std::to_string(std::get<2>(info.param)) + (std::get<3>(info.param) ? "_Aligned" : "");
    });

TEST(RoundTrip, FollowsTheLinesOfOneEncoderAcrossPages) {
  // Two pages through one encoder and one decoder each: the second decodes on its own.
  const Page a = testing::text_page(1728, 30, 11), b = testing::text_page(1728, 30, 12);
  for (Scheme s : {Scheme::kG3Lib2D, Scheme::kG4}) {
    const CodecParams p = params(s);
    std::vector<u8> out;
    FaxEncoder enc(p, out);
    enc.begin_page();
    for (unsigned y = 0; y < a.lines; ++y) enc.encode_line(a.bits.data() + y * a.stride());
    enc.end_page();
    const size_t first = out.size();
    enc.begin_page();
    for (unsigned y = 0; y < b.lines; ++y) enc.encode_line(b.bits.data() + y * b.stride());
    enc.end_page();
    std::vector<u8> bits(b.bits.size());
    ASSERT_EQ(decode_page(p, std::span(out).subspan(first), bits, b.lines), b.lines);
    EXPECT_EQ(bits, b.bits);
  }
}

// ---- The fast decoder against the reference decoder on damaged data

struct Damage {
  const char* name;
  void (*apply)(std::vector<u8>& data, std::mt19937& rng);
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const Damage kDamages[] = {
    {"FlippedBits",
     [](std::vector<u8>& d, std::mt19937& rng) {
       for (int i = 0; i < 3; ++i) d[rng() % d.size()] ^= u8(1 << rng() % 8);
     }},
    {"Truncated", [](std::vector<u8>& d, std::mt19937& rng) { d.resize(rng() % d.size()); }},
    {"ZeroedBytes",
     [](std::vector<u8>& d, std::mt19937& rng) {
       const size_t at = rng() % d.size();
       std::fill(d.begin() + long(at), d.begin() + long(std::min(d.size(), at + 1 + rng() % 4)), u8(0));
     }},
    {"RandomBytes",
     [](std::vector<u8>& d, std::mt19937& rng) {
       const size_t at = rng() % d.size();
       for (size_t i = at; i < std::min(d.size(), at + 8); ++i) d[i] = u8(rng());
     }},
    {"DroppedByte", [](std::vector<u8>& d, std::mt19937& rng) { d.erase(d.begin() + long(rng() % d.size())); }},
};

using DamagedParam = std::tuple<Damage, Scheme, int>;
class DamagedData : public ::testing::TestWithParam<DamagedParam> {};

TEST_P(DamagedData, FastAndReferenceDecodersAgree) {
  const auto& [damage, scheme, fill_order] = GetParam();
  const Page pages[] = {testing::text_page(1728, 60, 31), testing::dither_page(1728, 8, 32),
                        testing::random_runs_page(1001, 30, 33), testing::edges_page(64, 20)};
  std::mt19937 rng(unsigned(scheme) * 10 + unsigned(fill_order));
  for (const Page& page : pages) {
    for (bool align : {false, true}) {
      const CodecParams p = params(scheme, page.width, fill_order, align);
      const auto clean = encode_page(p, page.bits, page.lines);
      for (int round = 0; round < 25; ++round) {
        auto data = clean;
        damage.apply(data, rng);
        EXPECT_EQ(testing::oracle_difference(p, data, page.lines + 2), "") << page.name << " round " << round;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, DamagedData,
    ::testing::Combine(::testing::ValuesIn(kDamages),
                       ::testing::Values(Scheme::kMH, Scheme::kG3, Scheme::kG3Lib2D, Scheme::kG3Std2D, Scheme::kG4),
                       ::testing::Values(1, 2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + scheme_name(std::get<1>(info.param)) + "_Fill" +
             std::to_string(std::get<2>(info.param));
    });

}  // namespace
}  // namespace brivon::imaging::codec
