/*
 * Exercises INI parsing, editing in place and the untyped text encodings that a settings store
 * puts on top of them. The reading test parses a string in memory, while the writing tests work on
 * a real file in a temporary folder and compare its exact bytes. A write goes from an IniFile or
 * IniSettingsStore object to disk, and the result is checked through the raw text or through a
 * freshly built object. Since the file carries no type marks, the last test runs both decoders
 * over the same texts.
 */
#include "brivon/platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brivon/platform/channel.h"
#include "temp_dir.h"

namespace brivon::platform {
namespace {

// Binary mode hands back carriage returns untouched, which the CR LF comparison depends on.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each odd line serves one check: a repeated key, a repeated section, quotes in pairs and alone, a
// line without an equals sign and a line with an empty name.
const char* const kSample =
    "; written by hand\n"
    "[Network]\n"
    "Transport = PIPEBRIDGE \n"
    "transport=second\n"
    "\n"
    "[brivon settings]\n"
    "Toolbar=1\n"
    "Login=\"  padded \"\n"
    "Quoted='x'\n"
    "Half=\"x\n"
    "no equals sign here\n"
    "=orphan\n"
    "\n"
    "[Network]\n"
    "Extra=ignored\n";

TEST(IniRead, ProfileStringRules) {
  const IniFile ini = IniFile::parse(kSample);
  EXPECT_EQ(ini.get("network", "TRANSPORT"), "PIPEBRIDGE");  // first of two, blanks trimmed
  EXPECT_EQ(ini.get("Brivon Settings", "Login"), "  padded ");
  EXPECT_EQ(ini.get("Brivon Settings", "Quoted"), "x");
  // Quotes are stripped only as a matching pair. Half opens one and never closes it, so the quote
  // stays part of the value.
  EXPECT_EQ(ini.get("Brivon Settings", "Half"), "\"x");
  EXPECT_FALSE(ini.get("Network", "Extra"));  // the first section of a name is the one that counts
  EXPECT_FALSE(ini.get("Brivon Settings", "no equals sign here"));
  EXPECT_FALSE(ini.get("Missing", "Toolbar"));
  // Keys come in file order with their stored spelling. The line without an equals sign and the
  // one with an empty name are not listed.
  EXPECT_EQ(ini.keys("Brivon Settings"), (std::vector<std::string>{"Toolbar", "Login", "Quoted", "Half"}));
  // The last argument caps the result in characters, so PIPEBRIDGE cut at 4 gives PIPE. The cap
  // applies to the default too: "default" cut at 3 gives "def" below.
  EXPECT_EQ(ini.get_string("Network", "Transport", "", 4), "PIPE");
  EXPECT_EQ(ini.get_string("Network", "Missing", "dflt", 31), "dflt");
  EXPECT_EQ(ini.get_string("Network", "Missing", "default", 3), "def");
  EXPECT_EQ(ini.text(), kSample);  // unchanged lines come back as they were
}

class IniWrite : public ::testing::Test {
 protected:
  std::string path() const { return dir / "brivon.ini"; }
  // Shows that a write leaves nothing beside the INI file itself.
  size_t folder_entries_count() const {
    return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
  testing::TempDir dir;
};

TEST_F(IniWrite, ChangesOneLineAndKeepsTheRest) {
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // IniFile below reads it.
  std::ofstream(path()) << kSample;
  IniFile ini(path());
  ASSERT_TRUE(ini.write_string("NETWORK", "transport", "other"));       // replaces the first, keeps its spelling
  ASSERT_TRUE(ini.write_string("Brivon Settings", "StatusBar", "0"));  // added after the section's last entry
  // A section that does not exist yet goes to the end of the file, set off by a blank line.
  ASSERT_TRUE(ini.write_string("At Work", "Synchronize Interval", "5"));
  ASSERT_TRUE(ini.remove_key("Brivon Settings", "quoted"));
  EXPECT_EQ(read_file(path()),
            "; written by hand\n"
            "[Network]\n"
            "Transport=other\n"
            "transport=second\n"
            "\n"
            "[brivon settings]\n"
            "Toolbar=1\n"
            "Login=\"  padded \"\n"
            "Half=\"x\n"
            "StatusBar=0\n"
            "no equals sign here\n"
            "=orphan\n"
            "\n"
            "[Network]\n"
            "Extra=ignored\n"
            "\n"
            "[At Work]\n"
            "Synchronize Interval=5\n");
  EXPECT_EQ(folder_entries_count(), 1u);
}

TEST_F(IniWrite, ValuesReadBackAsWritten) {
  IniFile ini(path());
  // The reader trims outer blanks and strips one pair of quotes, so the writer has to protect
  // values that have either. Written bare, "  lead" would come back as "lead" and 'single' without
  // its quotes.
  for (const char* v : {"", "  lead", "trail ", "\"both\"", "'single'", "\"open", "a=b;c", "caf\xC3\xA9"}) {
    ASSERT_TRUE(ini.write_string("S", "K", v)) << v;
    // A new IniFile reads from disk, so a value merely remembered by ini would not pass.
    EXPECT_EQ(IniFile(path()).get("S", "K"), v);
  }
  // A line break would end the entry early and turn "lines" into a line of its own.
  EXPECT_EQ(ini.write_string("S", "K", "two\nlines").error().code, kErrSettingsBadValue);
  // These names could not be read back as themselves: "a=b" would split at its equals sign, "[x"
  // looks like a section, ";x" like a comment, and the leading blank would be trimmed.
  for (const char* bad : {"", "a=b", " lead", "[x", ";x", "t\tab"})
    EXPECT_EQ(ini.write_string("S", bad, "v").error().code, kErrSettingsBadName) << bad;
  EXPECT_EQ(ini.write_string("a]b", "K", "v").error().code, kErrSettingsBadName);
}

TEST_F(IniWrite, KeepsCrLfAndRereadsBeforeWriting) {
  std::ofstream(path(), std::ios::binary) << "[S]\r\nA=1\r\n";
  IniFile first(path());
  IniFile second(path());
  ASSERT_TRUE(first.write_string("S", "B", "2"));
  // Had second written out the copy it loaded earlier, B=2 would be lost. The expected text holds
  // both B and C, with CR LF kept on the new lines.
  ASSERT_TRUE(second.write_string("S", "C", "3"));  // second had not seen B
  EXPECT_EQ(read_file(path()), "[S]\r\nA=1\r\nB=2\r\nC=3\r\n");
  // Stray carriage returns at line ends are dropped, so the file reads the same after every write.
  const IniFile stray = IniFile::parse("[S]\nA=1\r\r\n");
  EXPECT_EQ(stray.text(), "[S]\nA=1\n");
  EXPECT_EQ(IniFile::parse(stray.text()).text(), stray.text());
}

// ---- the 16-bit encodings

TEST_F(IniWrite, SettingsStoreUsesTheSixteenBitEncodings) {
  // Numbers are stored as plain decimal and bytes as upper-case hex pairs, with nothing in the
  // file to tell them from text.
  IniSettingsStore s(path());
  const std::string key(kClientSettingsKey);
  ASSERT_TRUE(s.set(key, "Preferred Server", std::string("FAXSRV")));
  ASSERT_TRUE(s.set(key, "Refresh Interval", u32(4000000000u)));
  ASSERT_TRUE(s.set(key, "Window Placement", std::vector<u8>{0x00, 0x0A, 0xFF, 0x7b}));
  EXPECT_EQ(read_file(path()),
            "[Brivon Settings]\n"
            "Preferred Server=FAXSRV\n"
            "Refresh Interval=4000000000\n"
            "Window Placement=000AFF7B\n");
  // An untyped get can only answer with the string. The caller picks the meaning by asking for
  // get_u32, which decodes it.
  EXPECT_EQ(s.get(key, "Refresh Interval"), SettingValue(std::string("4000000000")));
  EXPECT_EQ(s.get_u32(key, "refresh interval"), 4000000000u);
  EXPECT_TRUE(s.key_exists(key));
}

// What each decoder makes of one text; nullopt means that decoder refuses it.
struct Decode {
  const char* text;
  std::optional<u32> number;
  std::optional<std::vector<u8>> bytes;
};

TEST(IniEncodings, DecodeTable) {
  // One text may satisfy both decoders: " 15 " is the number 15 and also the single byte 0x15.
  // 04294967296 satisfies neither, being one past the largest u32 and having an odd count of 11
  // digits. The empty text is no number but a valid run of zero bytes.
  const Decode rows[] = {
      {"5", 5u, std::nullopt},
      {" 15 ", 15u, std::vector<u8>{0x15}},
      {"4294967295", 4294967295u, std::vector<u8>{0x42, 0x94, 0x96, 0x72, 0x95}},
      {"04294967296", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::vector<u8>{}},
      {"0aFf", std::nullopt, std::vector<u8>{0x0A, 0xFF}},
      {"12", 12u, std::vector<u8>{0x12}},
      {"ABC", std::nullopt, std::nullopt},
      {"ZZ", std::nullopt, std::nullopt},
  };
  for (const Decode& r : rows) {
    EXPECT_EQ(ini_decode_u32(r.text), r.number) << '"' << r.text << '"';
    EXPECT_EQ(ini_decode_binary(r.text), r.bytes) << '"' << r.text << '"';
  }
  EXPECT_EQ(ini_encode(SettingValue(u32(0))), "0");
  EXPECT_EQ(ini_encode(SettingValue(std::vector<u8>{0xAB, 0x01})), "AB01");
  EXPECT_EQ(ini_encode(SettingValue(std::string("as is"))), "as is");
}

}  // namespace
}  // namespace brivon::platform
