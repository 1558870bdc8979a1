// The cover message file's text: line ends, line breaking at 78 characters, the empty message;
// and the cover page name that must keep room for its "@".
#include "brivon/scheduling/cover_message.h"

#include <gtest/gtest.h>

#include <string>

namespace brivon::scheduling {
namespace {

struct TextRow {
  const char* name;
  std::string message;
  std::string file;
};

void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

class CoverText : public ::testing::TestWithParam<TextRow> {};

TEST_P(CoverText, Lines) { EXPECT_EQ(cover_message_text(GetParam().message), GetParam().file); }

// 100 characters: words of nine letters and a space; the last space within 78 is at 69.
const std::string kWords = [] {
  std::string s;
  while (s.size() < 100) s += "abcdefghi ";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, CoverText,
    ::testing::Values(
        TextRow{"Empty", "", "<No message attached>\r\n"},
        TextRow{"LastLineWithoutEnd", "Hello", "Hello\r\n"},
        TextRow{"LineEnds", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        TextRow{"EmptyLinesKept", "a\n\n\r\rb\r\n", "a\r\n\r\n\r\n\r\nb\r\n"},
        TextRow{"CrLfIsOneEnd", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        TextRow{"SeventyEightUnchanged", std::string(78, 'x'), std::string(78, 'x') + "\r\n"},
        TextRow{"HundredBreaksAfterLastSpaceWithin78", kWords,
                kWords.substr(0, 70) + "\r\n" + kWords.substr(70) + "\r\n"},
        TextRow{"SpaceAfter78IsNotUsed", std::string(80, 'y') + " z", std::string(78, 'y') + "\r\nyy z\r\n"},
        TextRow{"PieceKeepsItsSpace", std::string(70, 'p') + " " + std::string(70, 'q') + " r",
                std::string(70, 'p') + " \r\n" + std::string(70, 'q') + " r\r\n"},
        TextRow{"NoSpaceCutAt78", std::string(160, 'y'),
                std::string(78, 'y') + "\r\n" + std::string(78, 'y') + "\r\n" + std::string(4, 'y') + "\r\n"},
        // 80 two-byte characters: cut at 78 characters, never inside one.
        TextRow{"Utf8CountsCharacters", [] { std::string s; for (int i = 0; i < 80; ++i) s += "\xC3\xA9"; return s; }(),
                [] { std::string s; for (int i = 0; i < 78; ++i) s += "\xC3\xA9"; return s + "\r\n\xC3\xA9\xC3\xA9\r\n"; }()}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CoverName, KeepsRoomForTheMark) {
  EXPECT_TRUE(check_cover_name(std::string(78, 'C'), true).ok());
  const auto refused = check_cover_name(std::string(79, 'C'), true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kErrCoverName);
  EXPECT_TRUE(check_cover_name(std::string(79, 'C'), false).ok()) << "without a message no mark is added";
  EXPECT_FALSE(check_cover_name(std::string(80, 'C'), false).ok());
  // Wire bytes count: 78 two-byte UTF-8 letters are 78 bytes there.
  std::string accents;
  for (int i = 0; i < 78; ++i) accents += "\xC3\xA9";
  EXPECT_TRUE(check_cover_name(accents, true).ok());
}

}  // namespace
}  // namespace brivon::scheduling
