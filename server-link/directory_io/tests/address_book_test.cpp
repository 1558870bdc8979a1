// vCard and CSV: round trips through our own writer and reader, cards and sheets as other address
// books write them, and files that cannot be imported.
#include "brivon/directory_io/address_book.h"

#include <gtest/gtest.h>

#include "book_fixture.h"

namespace brivon::directory_io {
namespace {

using testing::groups_of;
using testing::person;
using testing::values_of;
using G = std::vector<std::pair<std::string, std::vector<size_t>>>;

// Values that need escaping or quoting in one format or the other, and letters beyond ASCII.
Book awkward_book() {
  Book b;
  // Values follow the order of kAllFields: Last Name, First Name, Company, Billing Data, Notes,
  // Fax Number, Voice Number, Polling Code. The ids 3, 9 and 4 differ from the positions 0, 1 and
  // 2, so a plan that mixed up the two would show.
  b.persons.push_back(person(3, {"Ørsted", "Åsa", "Smith; Sons, Ltd", "B\\1", "two\nlines", "+45 555 0101",
                                 "\"quoted\"", "1234"}));
  b.persons.push_back(person(9, {"Brontë", "Zoë", "", "", "", "555-0109", "", ""}));
  b.persons.push_back(person(4, {"", "", "Café Noir", "", " padded ", "555-0104", "", ""}));
  b.groups.push_back({"Fournisseurs européens", {b.persons[0], b.persons[2]}});
  // Listed against the order of the persons, to show whether a format keeps the member order:
  // vCard does, CSV does not.
  b.groups.push_back({"Everyone", {b.persons[2], b.persons[1], b.persons[0]}});
  return b;
}

// Compares the eight field values only, not the ids. The size check must stop the helper before
// the loop indexes plan.persons.
void expect_same_book(const Book& book, const ImportPlan& plan, const G& groups) {
  ASSERT_EQ(plan.persons.size(), book.persons.size());
  for (size_t i = 0; i < book.persons.size(); ++i) EXPECT_EQ(values_of(plan.persons[i]), values_of(book.persons[i]));
  EXPECT_EQ(groups_of(plan), groups);
  EXPECT_EQ(plan.shortened, 0u);
  EXPECT_EQ(plan.altered, 0u);
}

TEST(VCard, RoundTripsEveryFieldAndGroupInBothVersions) {
  for (const VCardVersion v : {VCardVersion::V3, VCardVersion::V4}) {
    const Book book = awkward_book();
    const ExportFile f = write_vcards(book, v);
    EXPECT_TRUE(f.problems.empty());
    auto plan = read_vcards(f.bytes);
    ASSERT_TRUE(plan) << plan.error().text;
    expect_same_book(book, *plan, {{"Fournisseurs européens", {0, 2}}, {"Everyone", {2, 1, 0}}});
    // The first LF must be the second half of the first CR LF, so the first line cannot end in a
    // bare LF.
    EXPECT_EQ(f.bytes.find('\n') - 1, f.bytes.find("\r\n"));
  }
}

TEST(VCard, FoldsLongLinesWithoutSplittingACharacter) {
  Book b;
  std::string notes = "x";
  for (int i = 0; i < 30; ++i) notes += "€";  // three bytes each: the line folds twice
  // The notes are 31 characters, "x" and 30 euro signs, though 91 bytes in UTF-8. That is as long
  // as notes may be, since the long note in the next test is cut to 31, so nothing may count as
  // shortened here.
  b.persons.push_back(person(1, {"Ä", "Ö", "", "", notes, "", "", ""}));
  const ExportFile f = write_vcards(b, VCardVersion::V4);
  size_t start = 0;
  for (size_t end; (end = f.bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end - start, 75u);
    // In UTF-8 a byte whose top two bits are 10 continues a character and never starts one.
    EXPECT_NE(static_cast<unsigned char>(f.bytes[start]) & 0xC0, 0x80u) << "a line starts inside a character";
  }
  auto plan = read_vcards(f.bytes);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->persons[0].notes, notes);
  EXPECT_EQ(plan->shortened, 0u);
}

TEST(VCard, ReadsCardsAsOtherAddressBooksWriteThem) {
  // The byte order mark is a literal of its own because B and E are hex digits and would otherwise
  // be read as part of the \xBF escape.
  const std::string cards =
      "\xEF\xBB\xBF" "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "UID:a1\n"
      "N:Nguyễn;Thị;;;\n"  // letters Windows-1252 lacks
      "item1.TEL;TYPE=\"work,fax\":tel:+1-555-0100\n"
      "TEL;TYPE=cell:+1-555-0111\n"
      "TEL;TYPE=home:+1-555-0122\n"
      "ORG:Big Org;Dept\n"
      "NOTE:A very long note that goes past what the directory keeps\n"
      " , folded\n"
      "CATEGORIES:Friends,Work\n"
      "END:VCARD\n"
      "BEGIN:VCARD\n"
      "VERSION:3.0\n"
      "FN:Just A Name\n"
      "CATEGORIES:Work\n"
      "END:VCARD\n"
      "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "KIND:group\n"
      "FN:Board\n"
      "MEMBER:a1\n"
      "MEMBER:urn:uuid:unknown\n"
      "END:VCARD\n";
  auto plan = read_vcards(cards);
  ASSERT_TRUE(plan) << plan.error().text;
  // Three cards but two persons: the card with KIND:group becomes a group.
  ASSERT_EQ(plan->persons.size(), 2u);
  const directory::Person& p = plan->persons[0];
  EXPECT_EQ(p.last_name, "Nguyễn");
  // Found despite the "item1." prefix, the quoted type list and the "tel:" scheme, none of which
  // end up in the value.
  EXPECT_EQ(p.fax_number, "+1-555-0100");
  // The cell number comes first and is kept; the later home number finds the field taken.
  EXPECT_EQ(p.voice_number, "+1-555-0111");
  EXPECT_EQ(p.company, "Big Org");
  EXPECT_EQ(p.notes, "A very long note that goes past");
  EXPECT_EQ(plan->shortened, 1u);
  EXPECT_EQ(plan->altered, 2u);  // Last and First Name
  EXPECT_EQ(plan->persons[1].first_name, "Just A Name");
  // The unknown MEMBER stays in the group as an entry without candidates, shown as SIZE_MAX. The
  // group card comes before the groups made from CATEGORIES, although it is last in the file.
  EXPECT_EQ(groups_of(*plan), (G{{"Board", {0, SIZE_MAX}}, {"Friends", {0}}, {"Work", {0, 1}}}));
}

TEST(Csv, RoundTripsEveryFieldAndGroup) {
  const Book book = awkward_book();
  const ExportFile f = write_csv(book);
  EXPECT_TRUE(f.bytes.starts_with(
      "Last Name,First Name,Company,Billing Data,Notes,Fax Number,Voice Number,Polling Code,Groups\r\n"));
  EXPECT_TRUE(f.problems.empty());
  auto plan = read_csv(f.bytes);
  ASSERT_TRUE(plan) << plan.error().text;
  // Groups come back in the order the rows first name them.
  expect_same_book(book, *plan, {{"Fournisseurs européens", {0, 2}}, {"Everyone", {0, 1, 2}}});
}

TEST(Csv, ReportsGroupsItCannotCarry) {
  Book b;
  b.persons.push_back(person(1, {"A", "B", "", "", "", "", "", ""}));
  // The Groups column separates names with ";", so this name would read back as two groups.
  b.groups.push_back({"x;y", {b.persons[0]}});
  b.groups.push_back({"Nobody", {}});
  const ExportFile f = write_csv(b);
  ASSERT_EQ(f.problems.size(), 2u);
  EXPECT_EQ(f.problems[0].where, "group \"x;y\"");
  EXPECT_EQ(f.problems[1].what, "a group without members has no row to name it");
}

TEST(Csv, TakesColumnsByHeaderName) {
  // The headers are other names for known columns, in another order and case. E-mail matches no
  // field and its values are dropped.
  const std::string sheet =
      "\xEF\xBB\xBF" "Given Name,Surname,E-mail,Business Fax,organization,Categories\n"
      "Zoë,Ørsted,z@example.org,555-1,\"Line \"\"A\"\"\",Pals;Work\n"
      "\n"
      "Al,,,555-2,,Work\n";
  auto plan = read_csv(sheet);
  ASSERT_TRUE(plan) << plan.error().text;
  ASSERT_EQ(plan->persons.size(), 2u);
  EXPECT_EQ(values_of(plan->persons[0]),
            (std::array<std::string, 8>{"Ørsted", "Zoë", "Line \"A\"", "", "", "555-1", "", ""}));
  // The blank row makes no person, so Al directly follows Zoë. Al's row also has an empty Surname,
  // which is allowed.
  EXPECT_EQ(plan->persons[1].fax_number, "555-2");
  EXPECT_EQ(groups_of(*plan), (G{{"Pals", {0}}, {"Work", {0, 1}}}));
}

// A file either reader cannot read stops with the line of the fault (0 when it has none), named in
// the text.
TEST(AddressBooks, RefuseFilesTheyCannotRead) {
  struct Row {
    const char* name;
    Result<ImportPlan, ImportError> (*read)(std::string_view);
    std::string text;
    size_t line;
  };
  // An unclosed card is reported at its BEGIN and an unclosed quote at the line where it opens,
  // not at the end of the file. The \xFC and \xE9 bytes are Windows-1252 letters, which are not
  // valid UTF-8 in these places.
  const Row rows[] = {
      {"card_without_end", read_vcards, "BEGIN:VCARD\r\nFN:A\r\n", 1},
      {"end_without_begin", read_vcards, "\r\nEND:VCARD\r\n", 2},
      {"card_inside_card", read_vcards, "BEGIN:VCARD\r\nBEGIN:VCARD\r\n", 2},
      {"not_a_property", read_vcards, "BEGIN:VCARD\r\nhello\r\nEND:VCARD\r\n", 2},
      {"property_outside_a_card", read_vcards, "FN:A\r\n", 1},
      {"card_not_utf8", read_vcards, "BEGIN:VCARD\r\nFN:M\xFCller\r\nEND:VCARD\r\n", 2},
      {"no_known_column", read_csv, "Name,Mail\r\nA,B\r\n", 1},
      {"row_too_long", read_csv, "Fax Number\r\n1\r\n2,3\r\n", 3},
      {"quote_not_closed", read_csv, "Notes\r\n\"open\r\nstill\r\n", 2},
      {"sheet_not_utf8", read_csv, "Company\r\nCaf\xE9\r\n", 2},
      {"empty_sheet", read_csv, "", 0},
  };
  for (const Row& r : rows) {
    auto plan = r.read(r.text);
    ASSERT_FALSE(plan) << r.name;
    EXPECT_EQ(plan.error().line, r.line) << r.name << ": " << plan.error().text;
    // An empty sheet has no line to name, so its text is not searched for a number.
    if (r.line > 0) {
      EXPECT_NE(plan.error().text.find(std::to_string(r.line)), std::string::npos) << r.name;
    }
  }
}

}  // namespace
}  // namespace brivon::directory_io
