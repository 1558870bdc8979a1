// Text from users' files: which texts are taken as UTF-8 and which stay Windows-1252.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "brivon/base/text.h"

namespace brivon {
namespace {

struct DecodeRow {
  const char* name;
  std::string bytes;
  std::string cp1252;
};
void PrintTo(const DecodeRow& row, std::ostream* os) { *os << row.name; }

class DecodeUserText : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeUserText, GivesWindows1252) { EXPECT_EQ(decode_user_text(GetParam().bytes), GetParam().cp1252); }

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodeUserText,
    ::testing::Values(
        DecodeRow{"Ascii", "Dear Sir,\r\n\tcall.\n", "Dear Sir,\r\n\tcall.\n"},
        DecodeRow{"Empty", "", ""},
        // å ö é — € in UTF-8.
        DecodeRow{"Utf8", "G\xC3\xB6teborg \xE2\x80\x94 \xE2\x82\xAC 5 \xC3\xA5 \xC3\xA9",
                  "G\xF6teborg \x97 \x80 5 \xE5 \xE9"},
        DecodeRow{"Utf8OutsideCodePage", "\xCE\xA9 \xF0\x9F\x93\xA0 x", "? ? x"},
        DecodeRow{"BomDropped", "\xEF\xBB\xBFplain", "plain"},
        DecodeRow{"BomThenUtf8", "\xEF\xBB\xBF\xC3\xA5", "\xE5"},
        // The same letters already in Windows-1252 are not valid UTF-8 and stay as they are.
        DecodeRow{"Windows1252", "G\xF6teborg \x97 \x80", "G\xF6teborg \x97 \x80"},
        // One bad sequence anywhere makes the whole text Windows-1252, the good sequences too.
        DecodeRow{"Utf8WithOneBadByte", "\xC3\xA5 \xFF", "\xC3\xA5 \xFF"},
        DecodeRow{"TruncatedAtEnd", "ab\xE2\x82", "ab\xE2\x82"},
        DecodeRow{"Overlong", "\xC0\xAF", "\xC0\xAF"},
        DecodeRow{"Surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        DecodeRow{"NulKept", std::string("a\0\xC3\xA9", 4), std::string("a\0\xE9", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon
