/*
 * Checks that settings stores keep typed values across writes, reloads, competing writers and
 * damaged files. One group runs the same tests over the registry-like file and the INI file,
 * opening a second store to see what really reached the disk. The file tests then pin down the
 * text format, the errors with their line numbers, and the rule that a write first re-reads the
 * file and then replaces it whole. The closing tests cover default paths, a format and parse round
 * trip, and the reading of on/off texts.
 */
#include "brivon/platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "brivon/base/text.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/ini_file.h"
#include "temp_dir.h"

namespace brivon::platform {
namespace {

const std::string kKey(kClientSettingsKey);

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary that closes with the statement, so a store opened next sees the full
// text. Binary mode keeps CR LF and NUL bytes exactly as given.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Directory order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The step 37 is odd, so the 132 values, taken modulo 256, all differ: 255, 36, 73 and so on. Lost
// or swapped bytes would therefore show.
std::vector<u8> placement_bytes() {
  std::vector<u8> b(132);
  for (size_t i = 0; i < b.size(); ++i) b[i] = u8(i * 37 + 255);
  return b;
}

// ---- every store: values of each type survive a write and a fresh read

struct StoreKind {
  const char* name;
  // Makes a store over dir; called twice to check what a second process would read.
  std::function<std::unique_ptr<SettingsStore>(const std::string& dir)> open;
  // False for the INI store, which refuses a value with a line break; the test then picks another
  // text.
  bool holds_line_breaks;
};

class EveryStore : public ::testing::TestWithParam<StoreKind> {
 protected:
  testing::TempDir dir;
};

TEST_P(EveryStore, RoundTripsEachTypeAndKeepsOtherValues) {
  // The first text needs escapes for a line break, a tab and a control byte. The second has outer
  // blanks instead, which an INI reader would trim unless they were protected.
  const std::string tricky = GetParam().holds_line_breaks ? "a \"quoted\" \\ line\nnext\ttab\x01 caf\xC3\xA9"
                                                          : "  a \"quoted\" \\ caf\xC3\xA9 ";
  {
    // This store ends with the block, so the checks below see only what a new store reads from
    // disk.
    auto s = GetParam().open(dir.path());
    ASSERT_TRUE(s->set(kKey, "Preferred Server", std::string("FAXSRV")));
    ASSERT_TRUE(s->set(kKey, "Login", tricky));
    ASSERT_TRUE(s->set(kKey, "Empty", std::string()));
    ASSERT_TRUE(s->set(kKey, "Refresh Interval", u32(5)));
    ASSERT_TRUE(s->set(kKey, "Big", u32(0xFFFFFFFF)));
    ASSERT_TRUE(s->set(kKey, "Window Placement", placement_bytes()));
    // Replaces the 5 written as "Refresh Interval" and does not add a second value, so 7 is read
    // back.
    ASSERT_TRUE(s->set(kKey, "refresh interval", u32(7)));  // names ignore case
    ASSERT_TRUE(s->remove(kKey, "Empty"));
    // Removing a value that does not exist counts as success.
    ASSERT_TRUE(s->remove(kKey, "Never There"));
  }
  auto s = GetParam().open(dir.path());
  EXPECT_EQ(s->get_text(kKey, "preferred server"), "FAXSRV");
  EXPECT_EQ(s->get_text(kKey, "Login"), tricky);
  EXPECT_EQ(s->get_u32(kKey, "Refresh Interval"), 7u);
  EXPECT_EQ(s->get_u32(kKey, "Big"), 0xFFFFFFFFu);
  EXPECT_EQ(s->get_binary(kKey, "Window Placement"), placement_bytes());
  EXPECT_FALSE(s->get(kKey, "Empty"));
  EXPECT_FALSE(s->get(kKey, "Missing"));
  EXPECT_TRUE(s->key_exists(kKey));
}

TEST_P(EveryStore, WritersAtTheSameMomentKeepEveryChange) {
  // Separate stores stand for separate programs: each re-reads, changes and replaces the file.
  constexpr int kWriters = 4, kValues = 40;
  std::vector<std::thread> writers;
  // Atomic because the threads count failures together; the main thread checks the total after
  // joining them.
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      // Each thread opens its own store, so nothing in memory is shared and only the file connects
      // the writers.
      auto s = GetParam().open(dir.path());
      for (int v = 0; v < kValues; ++v)
        if (!s->set(kKey, "W" + std::to_string(w) + "V" + std::to_string(v), u32(v))) ++failures;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  auto s = GetParam().open(dir.path());
  // A writer that replaced the file from an outdated copy would drop the others' values. Each of
  // the 4 x 40 = 160 values must be there with its own number.
  int missing = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v)
      if (s->get_u32(kKey, "W" + std::to_string(w) + "V" + std::to_string(v)) != u32(v)) ++missing;
  EXPECT_EQ(missing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EveryStore,
    ::testing::Values(
        StoreKind{"file",
                  [](const std::string& dir) { return std::make_unique<FileSettingsStore>(dir + "/registry.conf"); },
                  true},
        StoreKind{"ini",
                  [](const std::string& dir) { return std::make_unique<IniSettingsStore>(dir + "/brivon.ini"); },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryStore, KeysAndTypes) {
  MemorySettingsStore s;
  EXPECT_FALSE(s.key_exists(kKey));
  ASSERT_TRUE(s.create_key(kKey));
  EXPECT_TRUE(s.key_exists("software\\keldan"));  // parents of a key exist
  // Parents are matched by whole path parts, so a mere beginning of "Keldan" is not a key.
  EXPECT_FALSE(s.key_exists("Software\\Kel"));
  // Every part of a key path must be non-empty, which rules out a leading, trailing or doubled
  // backslash. A line break is refused as well.
  for (const char* bad : {"", "\\Software", "Software\\", "Software\\\\Keldan", "Soft\nware"})
    EXPECT_EQ(s.set(bad, "x", u32(1)).error().code, kErrSettingsBadName) << bad;
  ASSERT_TRUE(s.set(kKey, "Toolbar", std::string("1")));
  // Unlike the INI store, this one remembers the type and does not convert the text "1" to a
  // number.
  EXPECT_FALSE(s.get_u32(kKey, "Toolbar"));  // another type reads as absent
  // The map is indexed by the lower-cased path, while the entry keeps the spelling it was created
  // with.
  EXPECT_EQ(s.keys().at(to_lower_ascii(kKey)).path, kKey);
}

// ---- the settings file

class SettingsFile : public ::testing::Test {
 protected:
  std::string path() const { return dir / "registry.conf"; }
  testing::TempDir dir;
};

TEST_F(SettingsFile, ReadsTheDocumentedForm) {
  // Everything a hand edit may bring in: a byte order mark, mixed line ends, blanks around names
  // and equals signs, and both kinds of comment. The escape \x41 is the letter A, so Login reads
  // as JAne "Q". The digits 0012 are decimal and give 12 in spite of the leading zeros.
  write_file(path(),
             "\xEF\xBB\xBF# hand-edited\r\n"
             "[Software\\Keldan\\Brivon\\Settings]\r\n"
             "  \"Toolbar\" = \"0\"\r\n"
             "\"Login\"=\"J\\x41ne \\\"Q\\\"\"\n"
             "; comment\n"
             "\"Refresh Interval\"=u32:0012\n"
             "\"Window Placement\"=hex:00ffAB\n"
             "\n"
             "[Software\\Keldan\\FaxMonitor]\n"
             "\"\"=hex:\n");
  FileSettingsStore s(path());
  ASSERT_TRUE(s.status()) << s.status().error().text();
  EXPECT_EQ(s.get_text(kKey, "Toolbar"), "0");
  EXPECT_EQ(s.get_text(kKey, "Login"), "JAne \"Q\"");
  EXPECT_EQ(s.get_u32(kKey, "Refresh Interval"), 12u);
  EXPECT_EQ(s.get_binary(kKey, "Window Placement"), (std::vector<u8>{0x00, 0xFF, 0xAB}));
  // An empty value name is allowed, and hex: with no digits is a present value of zero bytes, not
  // an absent one.
  EXPECT_EQ(s.get_binary(kFaxMonitorSettingsKey, ""), std::vector<u8>{});
}

TEST_F(SettingsFile, WritesReadableText) {
  FileSettingsStore s(path());
  ASSERT_TRUE(s.set(kKey, "Refresh Interval", u32(5)));
  ASSERT_TRUE(s.set(kKey, "Window Placement", std::vector<u8>{0x0A, 0xFF}));
  ASSERT_TRUE(s.set(kKey, "Login", std::string("a\"b\n")));
  const std::string text = read_file(path());
  EXPECT_NE(text.find("[Software\\Keldan\\Brivon\\Settings]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Refresh Interval\"=u32:5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Window Placement\"=hex:0AFF\n"), std::string::npos) << text;
  // The line break inside the value is written as a backslash and an n, which keeps every value on
  // one line.
  EXPECT_NE(text.find("\"Login\"=\"a\\\"b\\n\"\n"), std::string::npos) << text;
}

struct Damage {
  const char* name;
  std::string body;  // follows a good first key line
  int line;
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base next to the one from SettingsFile.
class DamagedFile : public SettingsFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, IsReportedWithItsLineAndNeverOverwritten) {
  const std::string text = "[Software\\Keldan\\Brivon\\Settings]\n\"Toolbar\"=\"1\"\n" + GetParam().body;
  write_file(path(), text);
  FileSettingsStore s(path());
  ASSERT_FALSE(s.status());
  EXPECT_EQ(s.status().error().code, kErrSettingsDamaged);
  const std::string detail = s.status().error().text();
  EXPECT_NE(detail.find(path() + ", line " + std::to_string(GetParam().line) + ":"), std::string::npos) << detail;
  // Toolbar stands on a good line before the damage, yet it is withheld too: a file is taken whole
  // or not at all.
  EXPECT_FALSE(s.get_text(kKey, "Toolbar"));  // nothing half-read is offered

  // All three kinds of change must refuse, even creating an unrelated key, since saving would
  // replace text that the parser could not understand.
  for (Status st : {s.set(kKey, "Toolbar", std::string("0")), s.remove(kKey, "Toolbar"), s.create_key("A\\B")}) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kErrSettingsDamaged);
  }
  EXPECT_EQ(read_file(path()), text);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"registry.conf"});
}

// Some rows are less plain than their names. The duplicate differs from Toolbar only in case,
// which still makes it the same name. In the unclosed name the quote before abc ends the name as
// "A=", and no equals sign follows. The truncated row stops after three hex digits, so its last
// byte is incomplete.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(Damage{"unknown_type", "\"A\"=dword:5\n", 3},
                      Damage{"u32_overflow", "\n\"A\"=u32:4294967296\n", 4},
                      Damage{"u32_negative", "\"A\"=u32:-1\n", 3},
                      Damage{"u32_empty", "\"A\"=u32:\n", 3},
                      Damage{"odd_hex", "\"A\"=hex:ABC\n", 3},
                      Damage{"bad_hex_digit", "\"A\"=hex:0G\n", 3},
                      Damage{"unclosed_quote", "\"A\"=\"abc\n", 3},
                      Damage{"unclosed_name", "\"A=\"abc\"\n", 3},
                      Damage{"bad_escape", "\"A\"=\"a\\qb\"\n", 3},
                      Damage{"short_hex_escape", "\"A\"=\"\\x4\"\n", 3},
                      Damage{"text_after_value", "\"A\"=\"a\" b\n", 3},
                      Damage{"no_equals", "\"A\" \"a\"\n", 3},
                      Damage{"bare_line", "Toolbar=1\n", 3},
                      Damage{"duplicate_name", "\"toolbar\"=\"0\"\n", 3},
                      Damage{"unclosed_key", "[Software\n", 3},
                      Damage{"empty_key_part", "[A\\\\B]\n", 3},
                      Damage{"nul_byte", std::string("\"A\"=\"a\0\"\n", 9), 3},
                      Damage{"truncated_mid_line", "\"Window Placement\"=hex:0A0", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ValueBeforeAnyKeyIsDamage) {
  write_file(path(), "\"A\"=\"1\"\n");
  FileSettingsStore s(path());
  ASSERT_FALSE(s.status());
  EXPECT_NE(s.status().error().detail.find("line 1"), std::string::npos);
}

TEST_F(SettingsFile, RepairedFileIsWritableAfterLoad) {
  write_file(path(), "garbage\n");
  FileSettingsStore s(path());
  ASSERT_FALSE(s.status());
  write_file(path(), "[K]\n\"A\"=u32:1\n");
  // The re-read clears the earlier damage, so the new value joins the repaired contents and A
  // becomes visible as well.
  ASSERT_TRUE(s.set("K", "B", u32(2)));  // every write re-reads first
  EXPECT_EQ(s.get_u32("K", "A"), 1u);
}

TEST_F(SettingsFile, ReplacesAtomicallyWithPrivateModeAndNoTemporaries) {
  // Neither folder exists yet; the first write has to create both.
  const std::string nested = dir / "new/folder/registry.conf";
  FileSettingsStore s(nested);
  ASSERT_TRUE(s.status());  // a missing file is an empty store
  for (u32 i = 0; i < 5; ++i) ASSERT_TRUE(s.set(kKey, "N" + std::to_string(i), i));
  EXPECT_EQ(folder_entries(dir / "new/folder"), std::vector<std::string>{"registry.conf"});
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  // The mask leaves the permission bits alone: the owner may read and write, group and others may
  // do nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, WriteFailureLeavesFileAndValues) {
  // A name that leaves no room for the temporary file's suffix: the write fails, even for root.
  const std::string longest = dir / std::string(250, 'r');
  write_file(longest, "[K]\n\"A\"=u32:1\n");
  FileSettingsStore s(longest);
  ASSERT_TRUE(s.status());
  Status st = s.set("K", "B", u32(2));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kErrSettingsIo);
  EXPECT_EQ(read_file(longest), "[K]\n\"A\"=u32:1\n");
  EXPECT_EQ(s.get_u32("K", "A"), 1u);
  // The failed change must not linger in memory either, or the store would offer a value that is
  // not in the file.
  EXPECT_FALSE(s.get("K", "B"));
  EXPECT_EQ(folder_entries(dir.path()).size(), 1u);
}

TEST_F(SettingsFile, TwoStoresOnOneFileKeepEachOthersValues) {
  FileSettingsStore a(path());
  FileSettingsStore b(path());  // loaded before a writes: stale
  ASSERT_TRUE(a.set(kKey, "FromA", u32(1)));
  // Before writing, b reads the file again and picks up FromA, so its older copy does not erase
  // it.
  ASSERT_TRUE(b.set(kKey, "FromB", u32(2)));
  FileSettingsStore c(path());
  EXPECT_EQ(c.get_u32(kKey, "FromA"), 1u);
  EXPECT_EQ(c.get_u32(kKey, "FromB"), 2u);
}

TEST(SettingsPaths, FollowTheUsersConfigFolder) {
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(FileSettingsStore::default_path(), "/cfg/brivon/registry.conf");
    EXPECT_EQ(IniFile::default_path(), "/cfg/brivon/brivon.ini");
  }
  // Without XDG_CONFIG_HOME the path falls back to .config in the home folder.
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  testing::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(FileSettingsStore::default_path(), "/home/u/.config/brivon/registry.conf");
}

TEST(SettingsText, FormatThenParseIsIdentity) {
  MemorySettingsStore s;
  std::string all_bytes;
  // Starts at 1 because a NUL byte counts as damage in the file. The counter is an int, since a
  // char could not reach the end value 256.
  for (int c = 1; c < 256; ++c) all_bytes += char(c);
  // Used as name and value alike, so quotes, backslashes, equals signs and line breaks have to be
  // escaped on both sides.
  ASSERT_TRUE(s.set("A\\B", all_bytes, all_bytes));
  ASSERT_TRUE(s.set("A\\B", "", u32(0)));
  // A key without values must get its own line in the text, or it would vanish on the way.
  ASSERT_TRUE(s.create_key("Empty Key"));
  // The path contains closing brackets, so a parser that ended the key at the first one would read
  // only "x".
  ASSERT_TRUE(s.set("x]y [z]", "n", std::vector<u8>{}));
  const std::string text = format_settings_text(s);
  auto back = parse_settings_text(text);
  ASSERT_TRUE(back) << back.error().text();
  // Formatting the parsed store again and comparing texts covers every key, value and type at
  // once.
  EXPECT_EQ(format_settings_text(*back), text);
  EXPECT_EQ(back->get_text("a\\b", all_bytes), all_bytes);
  EXPECT_TRUE(back->key_exists("Empty Key"));
  EXPECT_EQ(back->get_binary("x]y [z]", "n"), std::vector<u8>{});
}

// ---- switches

TEST(Switch, Table) {
  // Every text here either starts with 1, as "10" and "1 " do, or is the whole word yes or on in
  // some mix of case.
  for (const char* on : {"1", "10", "1 ", "yes", "YES", "Yes", "on", "ON", "oN"}) EXPECT_TRUE(parse_switch(on)) << on;
  // Near misses read as off: a blank or zero before the 1, a longer word such as "yess", and also
  // "true" and "y".
  for (const char* off : {"0", "2", "", " 1", "y", "true", "no", "off", "yess", "01"})
    EXPECT_FALSE(parse_switch(off)) << off;
}

}  // namespace
}  // namespace brivon::platform
