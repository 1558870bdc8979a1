/*
 * Checks the parts of the picker that need no window: turning typed text into a result and a name,
 * the UTF-8 conversions, the browse list, and finding servers under a pipe root. In the conversion
 * tests the length goes in as capacity and comes back as the size needed, terminator included, and
 * a short buffer stays untouched. The list tests start from sample() and use its row numbers as
 * literals, so changing that tree shifts their expectations. The tests on TempRoot open real
 * listeners in a folder that lasts for one test.
 */
#include "brivon/serverpick/pick_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/serverpick/pipe_browse.h"

namespace brivon::serverpick {
namespace {

struct OkRow {
  const char* name;
  std::wstring field;
  bool save;
  // Capacity and length both count wide characters including the terminator.
  std::uint32_t capacity;
  bool with_buffer;
  std::uint32_t result;
  std::uint32_t length;
  std::wstring returned;  // empty: buffer untouched
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const OkRow& row, std::ostream* os) { *os << row.name; }

class FinishOk : public ::testing::TestWithParam<OkRow> {};

TEST_P(FinishOk, Row) {
  const OkRow& row = GetParam();
  wchar_t buffer[32];
  // The filler makes a stray write visible: rows that return no name require all 32 elements to
  // still be '#'.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  std::uint32_t length = row.capacity;
  EXPECT_EQ(finish_ok(row.field, row.save, row.with_buffer ? buffer : nullptr, &length), row.result);
  EXPECT_EQ(length, row.length);
  if (row.returned.empty()) {
    for (wchar_t c : buffer) ASSERT_EQ(c, L'#');
  } else {
    EXPECT_EQ(std::wstring(buffer), row.returned);
  }
}

// "server1" has 7 characters, so with two backslashes and the terminator it needs 10: capacity 10
// succeeds, 9 fails but still reports 10. One leading backslash is enough to suppress the prefix,
// so "\srv" needs 5. Sixteen letters would need 19; the last one is dropped to stay at 18. An
// empty field counts as cancel and leaves the length alone.
INSTANTIATE_TEST_SUITE_P(
    Rules, FinishOk,
    ::testing::Values(OkRow{"Plain", L"server1", false, 18, true, kPicked, 10, L"\\\\server1"},
                      OkRow{"Ticked", L"server1", true, 18, true, kPickedSaveDefault, 10, L"\\\\server1"},
                      OkRow{"TwoBackslashes", L"\\\\srv", false, 18, true, kPicked, 6, L"\\\\srv"},
                      OkRow{"OneBackslashKept", L"\\srv", false, 18, true, kPicked, 5, L"\\srv"},
                      OkRow{"SixteenCut", L"abcdefghijklmnop", false, 18, true, kPicked, 18, L"\\\\abcdefghijklmno"},
                      OkRow{"ExactFit", L"server1", false, 10, true, kPicked, 10, L"\\\\server1"},
                      OkRow{"OneShort", L"server1", false, 9, true, kMoreData, 10, L""},
                      OkRow{"CapacityFive", L"server1", false, 5, true, kMoreData, 10, L""},
                      OkRow{"NoBuffer", L"server1", true, 18, false, kMoreData, 10, L""},
                      OkRow{"Empty", L"", true, 18, true, kCancelled, 18, L""}),
    [](const auto& p) { return std::string(p.param.name); });

// Without a length the capacity is unknown, so nothing may be written even though a buffer was
// given.
TEST(FinishOk, NoLengthIsMoreData) {
  wchar_t buffer[18] = {};
  EXPECT_EQ(finish_ok(L"server1", false, buffer, nullptr), kMoreData);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(NarrowEntry, ConvertsAndNeverOverflows) {
  const std::wstring name = L"\\\\s\u00e9rv\u00e9r";  // 8 characters, 10 bytes in UTF-8
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  std::uint32_t length = 10;  // room for the characters, not for the bytes
  // The 9 is the wide size with terminator. Each é takes two bytes in UTF-8, so the result needs
  // 10 bytes plus a terminator, one more than would fit.
  EXPECT_EQ(narrow_into(name.c_str(), 9, buffer, &length, kPicked), kMoreData);
  EXPECT_EQ(length, 11u);
  for (char c : buffer) ASSERT_EQ(c, '#');

  length = 11;
  // When the text fits, the status passed in comes back unchanged.
  EXPECT_EQ(narrow_into(name.c_str(), 9, buffer, &length, kPickedSaveDefault), kPickedSaveDefault);
  EXPECT_EQ(length, 11u);
  EXPECT_STREQ(buffer, "\\\\s\xc3\xa9rv\xc3\xa9r");

  length = 18;
  // A null buffer is a size query: it gives kMoreData even though 18 would be enough.
  EXPECT_EQ(narrow_into(name.c_str(), 9, nullptr, &length, kPicked), kMoreData);
  EXPECT_EQ(length, 11u);
}

TEST(NarrowEntry, WidenKeepsSixteenCharactersAndMarksBadBytes) {
  EXPECT_EQ(widen("abcdefghijklmnopqrst", kMaxInitialName), L"abcdefghijklmnop");
  EXPECT_EQ(widen("s\xc3\xa9rv", 16), L"s\u00e9rv");
  // The literal is split because "\xffb" would read as one hex escape. The invalid byte and the
  // sequence cut off at the end each become one U+FFFD.
  EXPECT_EQ(widen("a\xff" "b\xc3", 16), L"a\uFFFDb\uFFFD");
  EXPECT_EQ(narrow(widen("\xe2\x82\xac", 16)), "\xe2\x82\xac");
}

BrowseItem computer(std::string name) { return {ItemKind::Computer, kLevelComputer, std::move(name), {}}; }

std::vector<std::string> names(const BrowseList& l) {
  std::vector<std::string> out;
  for (const BrowseItem& i : l.items()) out.push_back(i.name);
  return out;
}

// The order matters: the second insertion targets row 1, which is "alpha" only because the first
// one sorted it ahead of "Zeta". "Other" follows as a sibling, to show where the subtree of "Net"
// ends.
BrowseList sample() {
  BrowseList l;
  l.assign({{ItemKind::NetworkCollapsed, kLevelNetwork, "Net", {}}, {ItemKind::NetworkCollapsed, kLevelNetwork, "Other", {}}});
  l.insert_children(0, {{ItemKind::DomainCollapsed, 0, "Zeta", {}}, {ItemKind::DomainCollapsed, 0, "alpha", {}}});
  l.insert_children(1, {computer("mike"), computer("Bravo"), computer("alice"), computer("Charlie")});
  return l;
}

TEST(BrowseList, ChildrenSortedByNameIgnoringCaseAndIndented) {
  const BrowseList l = sample();
  EXPECT_EQ(names(l), (std::vector<std::string>{"Net", "alpha", "alice", "Bravo", "Charlie", "mike", "Zeta", "Other"}));
  EXPECT_EQ(l.at(0).kind, ItemKind::NetworkExpanded);
  EXPECT_EQ(l.at(1).kind, ItemKind::DomainExpanded);
  // The domains were inserted with level 0, so this level was set by insert_children from the
  // parent.
  EXPECT_EQ(l.at(1).level, kLevelDomain);
  EXPECT_EQ(l.at(3).level, kLevelComputer);
  EXPECT_EQ(l.at(6).kind, ItemKind::DomainCollapsed);
}

TEST(BrowseList, CollapseRemovesEveryDescendantAndReexpandReplaces) {
  BrowseList l = sample();
  // Removes rows 1 to 6, including the computers two levels down, and stops at "Other", which has
  // the same level as "Net".
  ASSERT_TRUE(l.collapse(0));
  EXPECT_EQ(names(l), (std::vector<std::string>{"Net", "Other"}));
  EXPECT_EQ(l.at(0).kind, ItemKind::NetworkCollapsed);
  EXPECT_FALSE(l.collapse(0));
  ASSERT_TRUE(l.insert_children(1, {{ItemKind::DomainCollapsed, 0, "d", {}}}));
  // The node is already expanded, so its old child "d" is replaced, not joined by "e".
  ASSERT_TRUE(l.insert_children(1, {{ItemKind::DomainCollapsed, 0, "e", {}}}));
  EXPECT_EQ(names(l), (std::vector<std::string>{"Net", "Other", "e"}));
  // Row 7 is past the end of the three rows and must be refused.
  EXPECT_FALSE(l.insert_children(2 + 5, {}));
}

TEST(BrowseList, ComputersAndPlaceholderTakeNoChildren) {
  BrowseList l = sample();
  EXPECT_FALSE(l.insert_children(2, {computer("x")}));
  EXPECT_FALSE(l.collapse(2));
  l.set_working();
  EXPECT_EQ(names(l), std::vector<std::string>{"Working..."});
  EXPECT_FALSE(l.insert_children(0, {computer("x")}));
  EXPECT_EQ(l.field_text(0), "");
  // The placeholder starts with W but cannot be selected by typing.
  EXPECT_FALSE(l.next_starting_with(std::nullopt, U'W'));
}

TEST(BrowseList, TypeAheadWrapsAndIgnoresCase) {
  const BrowseList l = sample();  // Net alpha alice Bravo Charlie mike Zeta Other
  // The search begins after the current row, or at the top when there is none, and tries the
  // current row last.
  EXPECT_EQ(l.next_starting_with(std::nullopt, U'a'), 1u);
  EXPECT_EQ(l.next_starting_with(1, U'A'), 2u);
  EXPECT_EQ(l.next_starting_with(2, U'a'), 1u);  // wraps to the top
  EXPECT_EQ(l.next_starting_with(3, U'b'), 3u);  // the only match is the current item
  EXPECT_EQ(l.next_starting_with(7, U'n'), 0u);
  EXPECT_FALSE(l.next_starting_with(0, U'q'));
}

TEST(BrowseList, FieldTextAndFind) {
  const BrowseList l = sample();
  EXPECT_EQ(l.field_text(3), "\\\\Bravo");
  EXPECT_EQ(l.field_text(1), "");
  // Lookup ignores both case and leading backslashes.
  EXPECT_EQ(l.find_computer("\\\\CHARLIE"), 4u);
  EXPECT_EQ(l.find_computer("charlie"), 4u);
  EXPECT_FALSE(l.find_computer("alpha"));  // a domain, not a computer
  EXPECT_EQ(strip_backslashes("\\\\\\x"), "x");
  EXPECT_EQ(strip_backslashes("\\\\"), "");
}

class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/srvpick-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The listeners go first, while the folder holding their sockets still exists.
    listeners_.clear();
    std::filesystem::remove_all(dir_);
  }
  // Maps \\server\pipe\name to the socket dir_/server/name. The listener is kept until TearDown so
  // that it stays open while the test looks for it.
  void listen(const std::string& server, std::string_view pipe) {
    auto l = platform::PipeListener::listen("\\\\" + server + "\\pipe\\" + std::string(pipe), dir_);
    ASSERT_TRUE(l) << l.error().text();
    listeners_.push_back(std::move(*l));
  }
  std::string dir_;
  std::vector<std::unique_ptr<platform::PipeListener>> listeners_;
};

// A folder counts only when its "brivon" entry is itself a socket: another pipe's socket, a
// regular file and a symlink to a real socket are all passed over.
TEST_F(TempRoot, ServersAreFoldersWithASystemPipeSocket) {
  listen("alpha", "brivon");
  listen("alpha", "faxbios.pip");
  listen("beta", "brivon");
  listen("onlyfax", "faxbios.pip");
  std::filesystem::create_directories(dir_ + "/plainfile");
  std::ofstream(dir_ + "/plainfile/brivon") << "x";
  std::filesystem::create_directories(dir_ + "/linked");
  std::filesystem::create_symlink(dir_ + "/alpha/brivon", dir_ + "/linked/brivon");
  std::vector<std::string> found = servers_under(dir_);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(servers_under(dir_ + "/missing").empty());
}

TEST_F(TempRoot, InitialTreeMergesKnownServers) {
  listen("beta", "brivon");
  listen("alpha", "brivon");
  // "Alpha" merges with the discovered "alpha" and keeps the found spelling, while "gamma" is
  // listed without having a folder.
  PipeRootBrowse browse(dir_, "Alpha; gamma");
  const std::vector<BrowseItem> items = browse.initial();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (BrowseItem{ItemKind::NetworkExpanded, kLevelNetwork, std::string(kNetworkName), {}}));
  EXPECT_EQ(items[1], (BrowseItem{ItemKind::DomainExpanded, kLevelDomain, std::string(kDomainName), {}}));
  EXPECT_EQ(items[2].name, "alpha");
  EXPECT_EQ(items[3].name, "beta");
  EXPECT_EQ(items[4].name, "gamma");
  EXPECT_EQ(browse.children(items[1]).size(), 3u);
  EXPECT_EQ(browse.children(items[0]).size(), 1u);
}

TEST(KnownServers, SeparatorsTrimmingAndInvalidNames) {
  // Empty parts, names with a slash and repeats in another case are dropped, leading backslashes
  // are stripped, and "." becomes this machine's name.
  EXPECT_EQ(parse_known_servers(" alpha ;beta,,ALPHA , ../evil,\\\\gamma,a/b; ."),
            (std::vector<std::string>{"alpha", "beta", "gamma", platform::local_host_name()}));
  EXPECT_TRUE(parse_known_servers("").empty());
}

}  // namespace
}  // namespace brivon::serverpick
