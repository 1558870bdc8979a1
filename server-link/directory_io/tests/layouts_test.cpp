// The four exchange layouts: written bytes against hand-made golden files, the line reader and
// splitter, and what import makes of a file (or where it stops).
#include "brivon/directory_io/layouts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "book_fixture.h"

namespace brivon::directory_io {
namespace {

using testing::groups_of;
using testing::small_book;
using testing::values_of;

// Binary mode keeps the CR LF pairs from being translated on Windows. A file that cannot be opened
// gives an empty string, so the comparison fails rather than passing unnoticed.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(BRIVON_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct GoldenRow {
  const char* file;
  Layout layout;
};

class LayoutGolden : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(LayoutGolden, WritesTheFileByteForByte) {
  const ExportFile f = write_layout(small_book(), kAllFields, GetParam().layout);
  EXPECT_EQ(f.bytes, golden(GetParam().file));
  const bool comma = GetParam().layout == Layout::CommaDelimited || GetParam().layout == Layout::CommaDelimitedQuotes;
  if (comma) {
    EXPECT_TRUE(f.problems.empty());
  } else {
    // One problem stands for the whole file, however many persons and groups it holds. The book's
    // empty values add none, because that check applies only to exports of a single field.
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].what, std::string(layout_name(GetParam().layout)) +
                                      " reads back only with one field and without group members");
  }
}

// Test names may not contain a dot, so the last argument cuts the file name to "comma", "quot",
// "line" or "fixe", which are still distinct.
INSTANTIATE_TEST_SUITE_P(All, LayoutGolden,
                         ::testing::Values(GoldenRow{"comma.txt", Layout::CommaDelimited},
                                           GoldenRow{"quoted.txt", Layout::CommaDelimitedQuotes},
                                           GoldenRow{"line.txt", Layout::LineDelimited},
                                           GoldenRow{"fixed.txt", Layout::FixedLength}),
                         [](const auto& p) { return std::string(p.param.file).substr(0, p.param.file[0] == 'c' ? 5 : 4); });

TEST(LayoutExport, WithoutFieldsWritesOnlyTheGroupSections) {
  const ExportFile f = write_layout(small_book(), {}, Layout::CommaDelimited);
  // Members are written as Last Name, First Name and Company whatever fields are selected. The
  // bytes are Windows-1252: \xFC is ü, \xF6 is ö and \xE9 is é.
  EXPECT_EQ(f.bytes, "[Sales]\r\nbegin\r\nSmith,John,Acme\r\nM\xFCller,J\xF6rg,Caf\xE9 Z\xFCrich\r\nend\r\n[Empty]\r\n");
}

TEST(LayoutExport, ReportsValuesTheLayoutCannotCarryAndKeepsTheFormat) {
  Book b;
  b.persons.push_back(testing::person(1, {"Doe, Jr.", "Ann", "\"Hi\" Co", "", "", "", "", ""}));
  // Of the two signs in the last value only the check mark is missing from Windows-1252; the euro
  // sign alone would raise no problem.
  b.persons.push_back(testing::person(2, {"[Ops]", "Bo", "Line\nbreak", "", "", "", "", "€ ✓"}));
  b.groups.push_back({"A]B", {}});
  const ExportFile comma = write_layout(b, kAllFields, Layout::CommaDelimited);
  // The value goes out unchanged, comma and all: a problem is only reported and never alters the
  // bytes.
  EXPECT_TRUE(comma.bytes.starts_with("Doe, Jr.,Ann,\"Hi\" Co,,,,,\r\n")) << comma.bytes;
  EXPECT_NE(comma.bytes.find("[A]B]\r\n"), std::string::npos);
  std::vector<std::string> seen;
  for (const ExportProblem& p : comma.problems) seen.push_back(p.where + ": " + p.what);
  const std::vector<std::string> want = {
      "person \"Doe, Jr., Ann\", Last Name: a comma splits the value in two",
      "person \"Doe, Jr., Ann\", Company: a leading double quote is read as quoting",
      "person \"[Ops], Bo\", Last Name: a line that begins with \"[\" reads as a group header",
      "person \"[Ops], Bo\", Company: a line break in the value ends the line",
      "person \"[Ops], Bo\", Polling Code: characters outside Windows-1252 are written as \"?\"",
      "group \"A]B\": a \"]\" ends the group name",
  };
  // Comparing the whole list also fixes its order, persons field by field and then groups.
  EXPECT_EQ(seen, want);

  const ExportFile quoted = write_layout(b, kAllFields, Layout::CommaDelimitedQuotes);
  ASSERT_FALSE(quoted.problems.empty());
  // The comma in "Doe, Jr." is harmless inside quotes, so the first problem moves on to the
  // Company value.
  EXPECT_EQ(quoted.problems[0].what, "a double quote ends the quoted value");
  EXPECT_EQ(quoted.problems[0].where, "person \"Doe, Jr., Ann\", Company");
}

TEST(LayoutExport, OneFieldLineDelimitedReadsBack) {
  Book b = small_book();
  // A group without members keeps the file importable, as its header is one line; any member would
  // bring the whole-file problem.
  b.groups = {{"Nobody", {}}};
  const std::vector<Field> company = {Field::Company};
  const ExportFile f = write_layout(b, company, Layout::LineDelimited);
  EXPECT_TRUE(f.problems.empty());
  auto plan = read_layout(f.bytes, company);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->persons.size(), 2u);
  EXPECT_EQ(plan->persons[1].company, "Café Zürich");

  // A person without that field leaves a blank line, and import would lose the person.
  b.persons.push_back(testing::person(5, {"Ng", "Al", "", "", "", "", "", ""}));
  const ExportFile blank = write_layout(b, company, Layout::LineDelimited);
  ASSERT_EQ(blank.problems.size(), 1u);
  EXPECT_EQ(blank.problems[0].where, "person \"Ng, Al\", Company");
  // The same empty Company is written here as a pair of quotes, which reads back as a value.
  EXPECT_TRUE(write_layout(b, company, Layout::CommaDelimitedQuotes).problems.empty());
}

TEST(LineReader, EndsLinesAtLfCrLfOrLoneCrAndStopsAt1A) {
  struct Row {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Five bytes over the limit, so the reader must return a full line of 2047 and a second one of
  // 5.
  const std::string long_line(2047 + 5, 'x');
  // In the second row the first CR ends "a" and the CR LF after it ends an empty line. The
  // 2047-byte row shows that a line exactly at the limit still takes its own CR LF along, leaving
  // no empty line behind. "\x1A" is split from the text after it because c and e are hex digits.
  const Row rows[] = {
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\r\nb\n\n", {"a", "", "b", ""}},
      {"a\nb\x1A" "c\nd", {"a", "b"}},
      {std::string(2047, 'y') + "\r\nz", {std::string(2047, 'y'), "z"}},
      {long_line + "\n", {std::string(2047, 'x'), "xxxxx"}},
      {"", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(read_lines(r.bytes), r.lines) << r.bytes.substr(0, 20);
}

TEST(LineSplitter, SplitsValuesAsTheExchangeFilesNeed) {
  struct Row {
    const char* line;
    std::vector<std::string> values;
  };
  // White space after an unquoted value survives here; read_layout trims it later for persons. A
  // comma at the end of the line opens one more, empty value, even when only spaces follow it.
  const Row rows[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"  a, b  ,c", {"a", "b  ", "c"}},
      {"\"x, y\"zz,next", {"x, y", "next"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {"a,  ", {"a", ""}},
      {"\"open, to the end", {"open, to the end"}},
      {"\"a\" \"b\"", {"a"}},
      {" \t ", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(split_line(r.line).values, r.values) << r.line;
  std::string many;
  // Forty commas make 41 values, the last one empty. The count must be exact although the stored
  // values stop at kMaxValues.
  for (int i = 0; i < 40; ++i) many += "v,";
  const LineValues lv = split_line(many);
  EXPECT_EQ(lv.count, 41u);
  EXPECT_EQ(lv.values.size(), kMaxValues);
}

TEST(LayoutImport, ReadsBackWhatCommaLayoutsWrote) {
  for (const Layout layout : {Layout::CommaDelimited, Layout::CommaDelimitedQuotes}) {
    const Book book = small_book();
    auto plan = read_layout(write_layout(book, kAllFields, layout).bytes, kAllFields);
    ASSERT_TRUE(plan) << plan.error().text;
    ASSERT_EQ(plan->persons.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(values_of(plan->persons[i]), values_of(book.persons[i]));
    using G = std::vector<std::pair<std::string, std::vector<size_t>>>;
    EXPECT_EQ(groups_of(*plan), (G{{"Sales", {0, 1}}, {"Empty", {}}}));
  }
}

TEST(LayoutImport, TrimsCutsAndMatchesMembersByNameWithoutRegardToCase) {
  const std::vector<Field> fields = {Field::LastName, Field::FirstName, Field::Company};
  // The member lines give no Company and differ in case from the persons, yet must match, accented
  // letters included (\xDC is Ü). The first [Team] has no member list and is followed directly by
  // another header.
  const std::string file =
      "Smith   ,John,\"" + std::string(40, 'C') + "\"\r\n"
      "M\xFCller,J\xF6rg,X\r\n"
      "\r\n"
      "[Team]  trailing ignored\r\n"
      "[Team] second]\r\n"
      "BEGIN\r\n"
      "SMITH,john\r\n"
      "m\xDCller,J\xD6RG\r\n"
      "Nobody,Here\r\n"
      "End\r\n"
      "Late,Person,Co\r\n"
      "[" + std::string(50, 'g') + "\r\n";
  auto plan = read_layout(file, fields);
  ASSERT_TRUE(plan) << plan.error().text;
  ASSERT_EQ(plan->persons.size(), 3u);
  EXPECT_EQ(plan->persons[0].last_name, "Smith");
  EXPECT_EQ(plan->persons[0].company, std::string(31, 'C'));
  // Only the Company cut from 40 to 31 characters counts. Trimming the spaces after "Smith" does
  // not, nor does cutting the last group name from 50 to 39.
  EXPECT_EQ(plan->shortened, 1u);
  EXPECT_EQ(plan->persons[2].last_name, "Late");
  using G = std::vector<std::pair<std::string, std::vector<size_t>>>;
  // Groups of the same name stay separate. "[Team] second]" ends at its first "]", and Nobody,
  // Here matches no person and shows as SIZE_MAX.
  EXPECT_EQ(groups_of(*plan), (G{{"Team", {}}, {"Team", {0, 1, SIZE_MAX}}, {std::string(39, 'g'), {}}}));
}

TEST(LayoutImport, AMemberMayBeAnyImportedPersonOfThatNameInFileOrder) {
  auto plan = read_layout("Ng,Al\r\nNG,AL\r\n[G]\r\nbegin\r\nng,al\r\nend\r\n",
                          std::vector<Field>{Field::LastName, Field::FirstName});
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->groups.size(), 1u);
  // One member with two candidates, not two members: apply_import later picks the first one that
  // was written.
  EXPECT_EQ(plan->groups[0].members, (std::vector<std::vector<size_t>>{{0, 1}}));
}

TEST(LayoutImport, StopsAtTheFirstFaultWithItsLine) {
  struct Row {
    const char* name;
    std::string file;
    size_t line;
    std::string text;
  };
  const Row rows[] = {
      {"too_few_values", "a,b\r\n\r\nc\r\n", 3, with_line(kTextFieldMismatch, 3)},
      {"too_many_values", "a,b,c\r\n", 1, with_line(kTextFieldMismatch, 1)},
      {"person_after_header", "a,b\r\n[G]\r\nc,d\r\n", 3, "No BEGIN statement detected at line 3"},
      {"header_inside_members", "[G]\r\nbegin\r\nx,y\r\n[H]\r\nend\r\n", 4, "No END statement found at line 4"},
      {"members_never_end", "[G]\r\nbegin\r\nx,y\r\n", 3, "Unexpected end of file encountered."},
      {"members_end_at_1a", "[G]\r\nbegin\r\n\x1A" "end\r\n", 2, "Unexpected end of file encountered."},
  };
  for (const Row& r : rows) {
    auto plan = read_layout(r.file, std::vector<Field>{Field::LastName, Field::FirstName});
    ASSERT_FALSE(plan) << r.name;
    EXPECT_EQ(plan.error().line, r.line) << r.name;
    EXPECT_EQ(plan.error().text, r.text) << r.name;
  }
  // The two-character "%d" gives way to a number of any length.
  EXPECT_EQ(with_line(kTextFieldMismatch, 12),
            "Import field mismatch detected at line 12.\n\nThe number of fields read does not match the number "
            "of fields selected.");
}

TEST(LayoutNames, TakeTheShownNamesAndShortWords) {
  // Both the displayed name and the short word are accepted, in any case.
  EXPECT_EQ(layout_from_name("Comma Delimited w/Quotes"), Layout::CommaDelimitedQuotes);
  EXPECT_EQ(layout_from_name("FIXED"), Layout::FixedLength);
  EXPECT_EQ(layout_from_name("line"), Layout::LineDelimited);
  EXPECT_FALSE(layout_from_name("tabs"));
  EXPECT_EQ(field_from_name("fax-number"), Field::FaxNumber);
  EXPECT_EQ(field_from_name("Billing Data"), Field::Billing);
}

}  // namespace
}  // namespace brivon::directory_io
