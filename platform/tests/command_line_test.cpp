// The GNU command-line reader: what getopt_long's own state and settings must not change.
#include "brivon/base/command_line.h"

#include <gtest/gtest.h>

#include "brivon/testing/temp_dir.h"

namespace brivon {
namespace {

// The tests rely on this order and these names: options are reported by index, so verbose is 1,
// and "type" and "tag" share a first letter to make "--t" ambiguous while "--ty" is not.
constexpr CommandLineOption kTable[] = {{"help", 'h', false}, {"verbose", 'v', false}, {"type", 't', true}, {"tag", 0, true}};

TEST(CommandLine, OptionsAndOperandsInOrderEvenUnderPosixlyCorrect) {
  // With this variable set, getopt_long by default stops at the first operand, here "convert", and
  // would find no options at all.
  const testing::ScopedEnv posix("POSIXLY_CORRECT", "1");
  // "-vttiff" is -v followed by -t with the value "tiff"; after "--", "-h" is an operand.
  const std::vector<std::string> args = {"convert", "-vttiff", "in", "--ty=pdf", "out", "--", "-h"};
  auto line = parse_command_line(kTable, args);
  ASSERT_TRUE(line) << line.error().text();
  EXPECT_EQ(line->operands, (std::vector<std::string>{"convert", "in", "out", "-h"}));
  ASSERT_EQ(line->options.size(), 3u);
  EXPECT_EQ(line->options[0].typed, "-v");
  EXPECT_EQ(line->options[1].value, "tiff");
  EXPECT_EQ(line->options[2].typed, "--type");
  EXPECT_EQ(line->options[2].value, "pdf");
}

TEST(CommandLine, ACallAfterAnErrorInsideABundleStartsAfresh) {
  // The error at x leaves v unread in the bundle. The next call must not resume there, so it has
  // to report exactly one option.
  auto bad = parse_command_line(kTable, std::vector<std::string>{"-hxv"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(std::string(bad.error().message) + " " + bad.error().detail, "unknown option -x");
  auto good = parse_command_line(kTable, std::vector<std::string>{"-v", "a"});
  ASSERT_TRUE(good) << good.error().text();
  ASSERT_EQ(good->options.size(), 1u);
  EXPECT_EQ(good->options[0].option, 1u);
  EXPECT_EQ(good->operands, std::vector<std::string>{"a"});
}

TEST(CommandLine, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* detail;
  };
  const Case cases[] = {
      {{"--t", "x"}, "ambiguous option", "--t"},
      {{"--nope"}, "unknown option", "--nope"},
      {{"--help=yes"}, "option takes no value", "--help=yes"},
      {{"a", "--type"}, "option needs a value", "--type"},
      {{"-vt"}, "option needs a value", "-t"},
  };
  for (const Case& c : cases) {
    auto line = parse_command_line(kTable, c.args);
    ASSERT_FALSE(line) << c.detail;
    EXPECT_STREQ(line.error().message, c.message);
    // A long option is reported as typed, value included, but a bundle only by the letter at
    // fault: "-vt" gives "-t".
    EXPECT_EQ(line.error().detail, c.detail);
    EXPECT_EQ(line.error().code, kCommandLineUsage);
  }
}

}  // namespace
}  // namespace brivon
