/*
 * Checks the store that holds a listing's rows in a temporary file and hands them back sorted by
 * key, and the fixed-width rows made from a person. The store tests keep to one order of calls:
 * create, add rows with their keys, sort, then read by sorted position. The file lives as long as
 * the store that owns it. The directory row test needs no store: it packs a person into slots and
 * reads them back as cells.
 */
#include "brivon/listings/scratch_store.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/directory/person.h"
#include "brivon/listings/directory_rows.h"

namespace brivon::listings {
namespace {

// Both helpers copy by range, so a zero byte inside a row does not end it.
std::vector<u8> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<u8>& b) { return {b.begin(), b.end()}; }

std::vector<std::string> rows_in_order(const ScratchStore& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) out.push_back(text(s.row(i).value()));
  return out;
}

// Text keys ignore case: "Adams" comes before "ADAMSON" because it is shorter, although a capital
// D has a lower byte value than a small d.
TEST(ScratchStore, SortsKeysByKindAndOrder) {
  struct Case {
    SortKind kind;
    bool descending;
    std::vector<std::string> keys;
    std::vector<std::string> sorted;
  };
  const std::vector<Case> cases = {
      {SortKind::Text, false, {"smith", "Adams", "baker", "ADAMSON"}, {"Adams", "ADAMSON", "baker", "smith"}},
      {SortKind::Text, true, {"smith", "Adams", "baker"}, {"smith", "baker", "Adams"}},
      // Numbers compare by value, not as text ("9" < "10").
      {SortKind::Number, false, {"10", "9", "100", "0"}, {"0", "9", "10", "100"}},
      {SortKind::Number, true, {"10", "9", "100"}, {"100", "10", "9"}},
  };
  for (const auto& c : cases) {
    // Room for one row only: the index must grow as rows come.
    auto s = ScratchStore::create(c.kind, c.descending, 1);
    ASSERT_TRUE(s) << s.error().text();
    // Row and key differ ("row 10" under "10"), so the result shows that each row moved along with
    // its key.
    for (const auto& k : c.keys) ASSERT_TRUE(s->add(bytes("row " + k), k));
    s->sort();
    std::vector<std::string> want;
    for (const auto& k : c.sorted) want.push_back("row " + k);
    EXPECT_EQ(rows_in_order(*s), want);
  }
}

TEST(ScratchStore, KeepsRowsInTheFileAndDeletesItAtTheEnd) {
  std::string path;
  {
    auto s = ScratchStore::create(SortKind::Text, false, 2);
    ASSERT_TRUE(s);
    path = s->path();
    // rfind() from position 0 can match only at the start, so this tests the prefix of the file
    // name.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("RPT", 0), 0u) << path;
    ASSERT_TRUE(std::filesystem::exists(path));
    // Rows of different lengths, including an empty one, and bytes beyond text.
    const std::vector<u8> binary = {0, 1, 0xFF, 0};
    ASSERT_TRUE(s->add(binary, "b"));
    ASSERT_TRUE(s->add({}, "a"));
    ASSERT_TRUE(s->add(bytes("third"), "c"));
    EXPECT_GE(s->capacity(), 3u);
    // 4 + 0 + 5 bytes: the file holds the rows' bytes alone, without keys or lengths.
    EXPECT_EQ(std::filesystem::file_size(path), 9u);
    s->sort();
    // Key "a" belongs to the empty row. It reads back as a valid empty result, unlike row 3, which
    // does not exist and fails.
    EXPECT_TRUE(s->row(0)->empty());
    EXPECT_EQ(*s->row(1), binary);
    EXPECT_EQ(text(*s->row(2)), "third");
    EXPECT_FALSE(s->row(3));
    // Moving the store keeps one owner of the file.
    ScratchStore moved = std::move(*s);
    EXPECT_EQ(text(*moved.row(2)), "third");
  }
  // The store and the one it was moved into have both gone out of scope here.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScratchStore, CutsKeysAndFailsWithoutAFolder) {
  auto s = ScratchStore::create(SortKind::Text, false, 1);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->add(bytes("x"), std::string(50, 'k')));
  EXPECT_EQ(s->key(0).size(), kMaxKeyChars);

  // A folder that cannot be used comes back as an error with its own code.
  auto missing = ScratchStore::create(SortKind::Text, false, 1, "/nonexistent/listing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, kScratchCreate);
}

TEST(DirectoryRows, SlotsHoldTheEightFieldsCutToTheirWidth) {
  directory::Person p;
  p.last_name = std::string(30, 'L');  // slot of 20: 19 characters kept
  p.first_name = "Ann";
  p.company = "Acme";
  p.billing = "B-1";
  p.notes = "note";
  p.fax_number = "555-0100";
  p.voice_number = "555-0101";
  p.polling_code = "1234";
  const auto row = directory_row(p);
  ASSERT_EQ(row.size(), kDirectoryRowSize);
  // Slots sit at fixed offsets, so the cut 30-letter last name must not run over into this one.
  EXPECT_EQ(row[20], 'A');  // First Name starts at 20
  EXPECT_EQ(row[40], 'A');  // Company at 40
  EXPECT_EQ(row[192], '1');  // Polling Code at 192
  const auto cells = directory_cells(row);
  EXPECT_EQ(cells[kFieldLastName], std::string(19, 'L'));
  EXPECT_EQ(cells[kFieldFirstName], "Ann");
  EXPECT_EQ(cells[kFieldVoice], "555-0101");
  EXPECT_EQ(cells[kFieldPoll], "1234");

  // A cut never splits a UTF-8 letter: 18 ASCII bytes then "é" (2 bytes) leaves 18 bytes.
  p.last_name = std::string(18, 'a') + "\xC3\xA9xyz";
  EXPECT_EQ(directory_cells(directory_row(p))[kFieldLastName], std::string(18, 'a'));
  EXPECT_EQ(directory_key(p, DirectorySort::Company), "Acme");
  // Two blanks follow the colon.
  EXPECT_EQ(group_line("Sales"), "Group Name:  Sales");
}

}  // namespace
}  // namespace brivon::listings
