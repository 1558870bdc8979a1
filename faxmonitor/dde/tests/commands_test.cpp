// The "SendFax" poke commands: how a command splits into its arguments, and what each does to the
// shared job.
#include "brivon/dde/commands.h"

#include <gtest/gtest.h>

namespace brivon::dde {
namespace {

using Args = std::vector<std::optional<std::string>>;

// One command text and what parse_command() should make of it. When parses is false, command and
// arguments are not compared.
struct ParseRow {
  const char* name;
  std::string text;
  bool parses;
  std::string command;
  // An empty optional is an argument given without a quoted value, which differs from "", a value
  // given as empty.
  Args arguments;
};

class ParseCommand : public ::testing::TestWithParam<ParseRow> {};

// The has_value() check comes first and is fatal, so a row that should parse but does not stops
// before c is dereferenced.
TEST_P(ParseCommand, SplitsAsDdeClientsExpect) {
  const ParseRow& row = GetParam();
  const auto c = parse_command(row.text);
  ASSERT_EQ(c.has_value(), row.parses);
  if (!c) return;
  EXPECT_EQ(c->name, row.command);
  EXPECT_EQ(c->arguments, row.arguments);
}

// Two of these make an argument of 62 characters. The parser must return it whole; shortening is
// left to apply_poke().
const std::string k31(31, 'x');

// Commas separate arguments only outside quotes: "Smith, Ann" stays one value, and the two bare
// commas before it leave two empty positions, so the name is still the fourth argument. A single
// quote, as in "HIGH without its end, is both the first and the last quote and so encloses
// nothing. The rows that fail lack a parenthesis or have the closing one before the opening one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommand,
    ::testing::Values(
        ParseRow{"quoted", R"(recipient("5550123","","","Ann Smith"))", true, "recipient",
                 Args{"5550123", "", "", "Ann Smith"}},
        ParseRow{"comma_in_quotes", R"(recipient("5550123",,,"Smith, Ann"))", true, "recipient",
                 Args{"5550123", std::nullopt, std::nullopt, "Smith, Ann"}},
        // An argument without a double quote is skipped and keeps its position.
        ParseRow{"unquoted_keeps_position", R"(recipient(5550123,"10:30",x,"Ann"))", true, "recipient",
                 Args{std::nullopt, "10:30", std::nullopt, "Ann"}},
        // Text around the quotes is dropped; the value runs from the first to the last quote.
        ParseRow{"text_around_quotes", R"(attach( "C:\a "b".txt" ))", true, "attach", Args{R"(C:\a "b".txt)"}},
        ParseRow{"one_quote_is_no_value", R"(resolution("HIGH))", true, "resolution", Args{std::nullopt}},
        ParseRow{"no_arguments", "SetCoverPage()", true, "SetCoverPage", Args{}},
        // The arguments end at the last ")", so a ")" inside a value stays in it.
        ParseRow{"last_parenthesis", R"x(recipient("555 (0)","x)y"))x", true, "recipient", Args{"555 (0)", "x)y"}},
        ParseRow{"long_item", "recipient(\"" + k31 + k31 + "\")", true, "recipient", Args{k31 + k31}},
        ParseRow{"no_open", R"(recipient "5550123")", false, "", {}},
        ParseRow{"no_close", R"(recipient("5550123")", false, "", {}},
        ParseRow{"close_before_open", R"(recipient)("5550123")", false, "", {}},
        ParseRow{"empty", "", false, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands in for the document check by looking at the name alone, so the paths in these tests need
// not exist on disk.
bool any_text_file(const std::string& path) { return path.ends_with(".txt"); }

// The eight arguments are taken by position: number, time, date, name, company, subject, keywords,
// billing. The number and keywords are made longer than their fields hold, so 60 digits come back
// as 47 and 40 letters as 31. They are cut and the poke still succeeds, unlike an attachment path
// that is too long.
TEST(ApplyPoke, RecipientFieldsKeepTheirWidthLessOne) {
  DdeJob job;
  const std::string number(60, '5');
  const std::string keywords(40, 'k');
  ASSERT_EQ(apply_poke(job, "recipient(\"" + number + "\",\"14:30\",\"3/4/96\",\"Ann Smith\",\"Acme\",\"Hello\",\"" +
                                keywords + "\",\"B-7\")",
                       any_text_file),
            PokeOutcome::Done);
  ASSERT_EQ(job.recipients.size(), 1u);
  const RecipientRecord& r = job.recipients[0];
  EXPECT_EQ(r.fax_number, number.substr(0, 47));
  EXPECT_EQ(r.time, "14:30");
  EXPECT_EQ(r.date, "3/4/96");
  EXPECT_EQ(r.name, "Ann Smith");
  EXPECT_EQ(r.company, "Acme");
  EXPECT_EQ(r.subject, "Hello");
  EXPECT_EQ(r.keywords, keywords.substr(0, 31));
  EXPECT_EQ(r.billing, "B-7");
}

// One poke and its expected outcome; whether the job may change follows from the outcome, so it
// has no column of its own.
struct PokeRow {
  const char* name;
  const char* text;
  PokeOutcome outcome;
};

class Poke : public ::testing::TestWithParam<PokeRow> {};

// A refused poke leaves the job as it was; an accepted one changes it.
TEST_P(Poke, RefusalsLeaveTheJobAlone) {
  // The job starts with values the accepted rows really alter. Low resolution matters here: "high"
  // is the default, so on a fresh job that row would change nothing and the comparison below would
  // fail.
  DdeJob job;
  job.recipients.emplace_back().fax_number = "1";
  job.cover_page = "old";
  job.resolution = kResolutionLow;
  const DdeJob before = job;
  EXPECT_EQ(apply_poke(job, GetParam().text, any_text_file), GetParam().outcome);
  // Both directions are checked at once: Done must leave a different job, and every other outcome
  // an equal one.
  EXPECT_EQ(job == before, GetParam().outcome != PokeOutcome::Done);
}

// Neighbouring rows tell similar refusals apart. An unquoted number is a MissingArgument, while ""
// is present but gives EmptyFaxNumber. The space in "recipient (" becomes part of the name, so the
// text parses and fails as an UnknownCommand, whereas a bare "recipient" has no parentheses and is
// Malformed. Command names and the resolution word match in any case.
INSTANTIATE_TEST_SUITE_P(
    Table, Poke,
    ::testing::Values(PokeRow{"recipient_in_capitals", R"(RECIPIENT("5550123"))", PokeOutcome::Done},
                      PokeRow{"unquoted_number", R"(recipient(5550123,"","","Ann"))", PokeOutcome::MissingArgument},
                      PokeRow{"empty_number", R"(recipient(""))", PokeOutcome::EmptyFaxNumber},
                      PokeRow{"cover_page", R"(setcoverpage("Memo"))", PokeOutcome::Done},
                      PokeRow{"cover_page_missing", "setcoverpage()", PokeOutcome::MissingArgument},
                      PokeRow{"resolution_high", R"(Resolution("high"))", PokeOutcome::Done},
                      PokeRow{"resolution_word", R"(resolution("FINE"))", PokeOutcome::BadResolution},
                      PokeRow{"attach_text", R"(attach("/home/a/letter.txt"))", PokeOutcome::Done},
                      PokeRow{"attach_unknown_type", R"(attach("/home/a/tool.exe"))", PokeOutcome::NotADocument},
                      PokeRow{"unknown_command", R"(dial("5550123"))", PokeOutcome::UnknownCommand},
                      PokeRow{"name_with_space", R"(recipient ("5550123"))", PokeOutcome::UnknownCommand},
                      PokeRow{"malformed", "recipient", PokeOutcome::Malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyPoke, CoverPageKeepsTheFontUnlessOneIsGivenAndLaterPokesReplace) {
  DdeJob job;
  ASSERT_EQ(apply_poke(job, R"(setcoverpage("Memo","cour10.fnt"))", any_text_file), PokeOutcome::Done);
  // With one argument there is no font to set, so the page name is replaced and the font from the
  // first poke remains.
  ASSERT_EQ(apply_poke(job, R"(setcoverpage("Letter"))", any_text_file), PokeOutcome::Done);
  EXPECT_EQ(job.cover_page, "Letter");
  EXPECT_EQ(job.text_font, "cour10.fnt");
  ASSERT_EQ(apply_poke(job, R"(resolution("LOW"))", any_text_file), PokeOutcome::Done);
  EXPECT_EQ(job.resolution, kResolutionLow);
}

TEST(ApplyPoke, AttachmentsAccumulateAndAPathTooLongToHoldIsRefused) {
  DdeJob job;
  ASSERT_EQ(apply_poke(job, R"(attach("/a.txt"))", any_text_file), PokeOutcome::Done);
  ASSERT_EQ(apply_poke(job, R"(attach("/b.txt"))", any_text_file), PokeOutcome::Done);
  // Unlike the cover page, attachments are appended, and they keep the order in which they were
  // poked.
  EXPECT_EQ(job.attachments, (std::vector<std::string>{"/a.txt", "/b.txt"}));
  // Cut to 255 characters it would name another file.
  const std::string longer = "/" + std::string(251, 'd') + ".txt";
  EXPECT_EQ(apply_poke(job, "attach(\"" + longer + "\")", any_text_file), PokeOutcome::TooLong);
  // The refused path was not added in a shortened form either.
  EXPECT_EQ(job.attachments.size(), 2u);
}

}  // namespace
}  // namespace brivon::dde
