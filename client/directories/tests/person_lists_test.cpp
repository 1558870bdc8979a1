// The Person Directory's letter lists and the Group Members lists, without widgets.
#include "brivon/client/person_lists.h"

#include <gtest/gtest.h>

namespace brivon::client {
namespace {

using directory::Person;
using Kind = PersonRow::Kind;

struct Order {
  const char* name;
  const char* a;
  const char* b;
  int want;  // sign of compare_ignore_case(a, b)
};

class CaseInsensitiveOrder : public ::testing::TestWithParam<Order> {};

TEST_P(CaseInsensitiveOrder, ComparesAsFolded) {
  const Order& o = GetParam();
  const int got = compare_ignore_case(o.a, o.b);
  EXPECT_EQ((got > 0) - (got < 0), o.want);
  const int back = compare_ignore_case(o.b, o.a);
  EXPECT_EQ((back > 0) - (back < 0), -o.want) << "not antisymmetric";
}

INSTANTIATE_TEST_SUITE_P(Table, CaseInsensitiveOrder,
                         ::testing::Values(Order{"SameLetters", "smith", "SMITH", 0},
                                           Order{"CaseDoesNotOrder", "apple", "Banana", -1},
                                           Order{"UpperBeforeLowerIsNotUsed", "Zed", "alpha", 1},
                                           Order{"PrefixFirst", "Sun", "sun corp", -1},
                                           Order{"TabBeforeBlank", "Sun\t x", "Sun Corp", -1},
                                           Order{"LatinOneFolds", "\xC3\x89mile", "\xC3\xA9MILE", 0},
                                           Order{"AccentAfterAscii", "\xC3\xA9", "z", 1},
                                           Order{"MultiplySignNotFolded", "\xC3\x97", "\xC3\xB7", -1},
                                           Order{"Empty", "", "a", -1}),
                         [](const auto& p) { return std::string(p.param.name); });

Person person(u16 id, const char* last, const char* first, const char* company) {
  Person p;
  p.id = id;
  p.last_name = last;
  p.first_name = first;
  p.company = company;
  return p;
}

std::vector<std::string> texts(const PersonLists& l, char letter) {
  std::vector<std::string> out;
  for (const PersonRow& r : l.rows(letter - 'A')) {
    const char* mark = r.kind == Kind::Header ? "# " : r.kind == Kind::Grouped ? "  " : "";
    out.push_back(mark + r.text);
  }
  return out;
}

TEST(PersonLists, EntriesGoUnderTheInitialOfTheirText) {
  PersonLists l;
  l.add(person(1, "Smith", "John", "Sun Corp"));  // twice in S
  l.add(person(2, "", "", "acme"));               // company only: once, under A
  l.add(person(3, "", "Zoe", ""));                // first name only
  l.add(person(4, "3M", "Ann", "42 Ltd"));        // both under Z
  l.add(person(5, "\xC3\x89tienne", "Luc", ""));  // a non-ASCII initial is not a letter A..Z
  EXPECT_EQ(texts(l, 'S'), (std::vector<std::string>{"Smith, John", "Sun Corp"}));
  EXPECT_EQ(texts(l, 'A'), (std::vector<std::string>{"acme"}));
  EXPECT_EQ(texts(l, 'Z'), (std::vector<std::string>{"3M, Ann", "42 Ltd", "Zoe", "\xC3\x89tienne, Luc"}));
  EXPECT_EQ(l.rows('S' - 'A')[1].person, 1);
}

TEST(PersonLists, CompaniesOfTwoOrMoreGroupUnderAHeaderAndUngroupOnRemoval) {
  PersonLists l;
  l.add(person(1, "Smith", "John", "Sun Corp"));
  EXPECT_EQ(texts(l, 'S'), (std::vector<std::string>{"Smith, John", "Sun Corp"}));
  l.add(person(2, "Adams", "Mary", "SUN CORP"));
  l.add(person(3, "", "", "sun corp"));  // no person name: keeps the company text inside the group
  // The header shows the company as the group's first entry spells it.
  EXPECT_EQ(texts(l, 'S'), (std::vector<std::string>{"Smith, John", "# sun corp", "sun corp", "  John Smith",
                                                     "  Mary Adams"}));
  EXPECT_EQ(l.rows('S' - 'A')[1].person, 3);  // the header is the first entry's person
  EXPECT_EQ(l.row_of('S' - 'A', 2), 4u);

  EXPECT_TRUE(l.remove(3));
  EXPECT_TRUE(l.remove(1));
  EXPECT_EQ(texts(l, 'S'), (std::vector<std::string>{"SUN CORP"}));
  EXPECT_FALSE(l.remove(1));
}

TEST(PersonLists, OnlyNamesAndCompanyChangeTheListing) {
  const Person before = person(1, "Smith", "John", "Sun");
  Person notes = before;
  notes.notes = "call after 5";
  notes.fax_number = "555";
  Person recased = person(1, "SMITH", "john", "sun");
  EXPECT_FALSE(changes_listing(before, notes));
  EXPECT_FALSE(changes_listing(before, recased));
  EXPECT_TRUE(changes_listing(before, person(1, "Smyth", "John", "Sun")));
  EXPECT_TRUE(changes_listing(before, person(1, "Smith", "John", "")));
}

TEST(MemberLists, SplitsMovesAndReportsOnlyTheChanges) {
  const std::vector<Person> persons = {person(1, "Smith", "John", ""), person(2, "Adams", "Mary", ""),
                                       person(3, "", "", "Acme"), person(4, "Brown", "Bob", "")};
  // Id 9 was a member whose record is gone: it is neither listed nor removed.
  MemberLists m(persons, {1, 9, 4});
  auto names = [](const std::vector<MemberEntry>& l) {
    std::vector<std::string> out;
    for (const auto& e : l) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(m.members()), (std::vector<std::string>{"Brown, Bob", "Smith, John"}));
  EXPECT_EQ(names(m.non_members()), (std::vector<std::string>{"Acme", "Adams, Mary"}));

  m.add({1, 0, 1});  // both non-members, one of them picked twice
  m.remove({2});     // Brown, Bob is row 2 of Acme, Adams, Brown, Smith
  EXPECT_EQ(names(m.members()), (std::vector<std::string>{"Acme", "Adams, Mary", "Smith, John"}));
  EXPECT_EQ(m.left(), (std::vector<u16>{4}));
  EXPECT_EQ(m.joined(), (std::vector<u16>{3, 2}));

  m.add({0});  // Bob back: he was a member, so nothing is sent for him
  EXPECT_TRUE(m.left().empty());
  m.remove({7});  // out of range: nothing moves
  EXPECT_EQ(m.members().size(), 4u);
}

}  // namespace
}  // namespace brivon::client
