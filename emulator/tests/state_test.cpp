// The state under the data folder: survives restarts, is never read back damaged, is never reset.
#include <fstream>
#include <sstream>

#include "emulator_test_support.h"
#include "state/state_file.h"

namespace brivon::emulator::testing {
namespace {

// Checks what a server does with the data folder a previous one left behind. The usual path is to
// destroy the fixture's server, read or replace the bytes of d/state, and start another server on
// the same folder to see whether it accepts or refuses them. The first server has to go first,
// because a second one on a folder in use fails with kErrDataInUse. Files are read and written in
// binary mode so that comparisons cover the exact bytes.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// server reads it.
void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class StateTest : public EmulatorTest {
 protected:
  std::string state_path() { return dir / "d/state"; }
};

TEST_F(StateTest, AccountsAndFilesSurviveARestart) {
  auto smith = server->add_account({.user = "smith", .full_name = "Ann Smith", .password = "smith-pw", .rights = 0x21});
  ASSERT_TRUE(smith.ok());
  {
    auto ch = system();
    ASSERT_EQ(logon(*ch, "smith", "smith-pw"), 0u);
    // The change request starts from the server's own reply, so fields other than the password go
    // back as they were. Message 5 then carries the new password at offset 84.
    Bytes put = get_user(*ch, *smith);
    le32(put, 4, 5);
    put_str(put, 84, "new-pw");
    ASSERT_TRUE(exchange(*ch, put));
    ASSERT_EQ(rd32(put, 8), 0u);
  }
  std::filesystem::create_directories(server->file_area() + "/DATA/LOGO");
  std::ofstream(server->file_area() + "/DATA/LOGO/kept.lgo") << "logo";

  // With the variable unset and the option cleared below, no password reaches the new server, so
  // it can start only from the stored state.
  ScopedEnv no_password("BRIVON_ADMIN_PASSWORD", nullptr);
  // The old server must release the folder and pipes before its successor starts.
  server.reset();
  auto o = options();
  o.admin_password.reset();  // not needed once the state exists
  server = std::make_unique<EmulatorServer>(o, PasswordHashing::FastForTests);
  ASSERT_TRUE(server->start().ok());

  auto ch = system();
  u32 id = 0;
  EXPECT_EQ(logon(*ch, "smith", "new-pw", &id), 0u);
  EXPECT_EQ(id, *smith);
  EXPECT_EQ(str_at(get_user(*ch, id), 36, 48), "Ann Smith");
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  auto next = server->add_account({.user = "jones", .password = "x"});
  ASSERT_TRUE(next.ok());
  // A larger id shows that the id counter was stored along with the accounts.
  EXPECT_GT(*next, *smith) << "user ids are never handed out twice";
  EXPECT_TRUE(std::filesystem::exists(server->file_area() + "/DATA/LOGO/kept.lgo"));
}

TEST_F(StateTest, ThePasswordIsStoredOnlyAsAHash) {
  const std::string text = read_all(state_path());
  EXPECT_EQ(text.find(kAdminPassword), std::string::npos);
  // This also keeps the check above from passing on nothing: read_all gives an empty string for a
  // file it cannot open, which would contain no password either.
  EXPECT_NE(text.find("$argon2id$"), std::string::npos);
}

struct Damage {
  const char* name;
  // A plain function pointer is enough because the lambdas capture nothing. Each gets its own copy
  // of the text, so the good original serves every case.
  std::string (*apply)(std::string);
};

TEST_F(StateTest, ADamagedStateFileIsRefusedAndLeftAlone) {
  server.reset();
  const std::string good = read_all(state_path());
  // The first case turns "admin" into "Admin" and keeps the length, so a size check alone would
  // not notice it. The third cuts the text from its last "END " onwards, and the fourth leaves the
  // valid content whole but adds a line after it.
  const Damage cases[] = {
      {"one_byte_changed", [](std::string s) { s[s.find("admin")] = 'A'; return s; }},
      {"cut_short", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"no_checksum_line", [](std::string s) { return s.substr(0, s.rfind("END ")); }},
      {"garbage_after_the_end", [](std::string s) { return s + "account\t9\n"; }},
      {"empty", [](std::string) { return std::string(); }},
      {"other_format", [](std::string s) { s[0] = 'X'; return s; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = c.apply(good);
    write_all(state_path(), bad);
    EmulatorServer s(options(), PasswordHashing::FastForTests);
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, kErrStateDamaged);
    EXPECT_NE(started.error().text().find("state"), std::string::npos) << started.error().text();
    // A refused start must not repair or rewrite the file, so its bytes are compared with the
    // damaged text.
    EXPECT_EQ(read_all(state_path()), bad);
    EXPECT_FALSE(std::filesystem::exists(dir / "p/faxsrv/brivon")) << "nothing left listening";
  }
}

// These rows are added to a decoded document and encoded again, so format and checksum are right
// and the refusal has to come from checking what the rows say.
TEST_F(StateTest, WellFormedButContradictoryRowsAreDamage) {
  server.reset();
  const auto base = state::decode_state(read_all(state_path()));
  ASSERT_TRUE(base.ok());
  // Each entry is one set of rows appended to the same good base. For example, account 1 is the
  // administrator's id, so "twin" collides by id, while "ADMIN" under id 5 collides by name
  // because case is ignored.
  const std::vector<state::Row> extra[] = {
      {{"account", "1", "0", "twin", "", "$argon2id$x", "", ""}},  // user id used twice
      {{"account", "5", "0", "ADMIN", "", "$argon2id$x", "", ""}},  // name used twice
      {{"account", "50", "0", "late", "", "$argon2id$x", "", ""}},  // id not below next_user_id
      {{"account", "6", "0", "plain", "", "secret", "", ""}},       // not a hash
      {{"account", "x", "0", "bad", "", "$argon2id$x", "", ""}},
      {{"account", "7"}},
      {{"printer", "1"}},
      {{"counter", "next_user_id", "9"}},
      {{"cover_default", "NOPE"}},                          // names no cover page
      {{"cover", "A", "x"}, {"cover", "A", "y"}},           // a cover page twice
      {{"cover", "STANDARD"}, {"cover_personal", "x", "STANDARD"}},
      {{"font", "only-a-file"}},
      {{"config", "zz"}},
      {{"gateway", "9", ""}},                    // id not below next_gateway_id
      {{"csi_route", "1", "0", "ACME"}},          // id not below next_csi_route_id
      {{"device", "3", ""}},                     // the record names device 0
      {{"device", "0", ""}},                     // a device twice (the lines' are there)
      {{"routing", "1", "zz"}},
      {{"admin_counter", "next_device_id", "1"}},
      {{"event", "1", "2"}},
  };
  for (const auto& rows : extra) {
    // Reading rows[0][1] needs at least two fields in the first row of each set, which holds for
    // those listed.
    SCOPED_TRACE(rows[0][0] + " " + rows[0][1]);
    // A fresh copy per round keeps one contradiction from hiding the next.
    state::StateDoc doc = *base;
    doc.rows.insert(doc.rows.end(), rows.begin(), rows.end());
    write_all(state_path(), state::encode_state(doc));
    EmulatorServer s(options(), PasswordHashing::FastForTests);
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, kErrStateDamaged);
  }
}

// The server refuses damage in the job and fax folders with a message and never crashes on it,
// whatever the length of the data folder's path (the sanitizer tree runs these).
TEST_F(StateTest, DamagedJobAndFaxFilesStopTheStartCleanly) {
  server.reset();
  // The header is the state file's first line with its newline, which gives the header_alone case
  // a genuine opening with nothing after it.
  const std::string header = read_all(state_path()).substr(0, read_all(state_path()).find('\n') + 1);
  struct Case {
    const char* name;
    void (*apply)(const std::filesystem::path& file, const std::string& header);
  };
  const Case damage[] = {
      {"empty_file", [](const auto& f, const auto&) { write_all(f, ""); }},
      {"folder_in_its_place", [](const auto& f, const auto&) { std::filesystem::create_directories(f / "x"); }},
      {"header_alone", [](const auto& f, const auto& h) { write_all(f, h); }},
  };
  for (const char* file : {"jobs/J00001", "received/E00001"}) {
    for (const auto& c : damage) {
      SCOPED_TRACE(std::string(file) + " " + c.name);
      const std::filesystem::path path = std::filesystem::path(dir / "d") / file;
      std::filesystem::create_directories(path.parent_path());
      c.apply(path, header);
      EmulatorServer s(options(), PasswordHashing::FastForTests);
      auto started = s.start();
      ASSERT_FALSE(started.ok());
      // The message has to name the damaged file, such as jobs/J00001, so that an operator can
      // find it.
      EXPECT_NE(started.error().text().find(file), std::string::npos) << started.error().text();
      EXPECT_FALSE(std::filesystem::exists(dir / "p/faxsrv/brivon")) << "nothing left listening";
      // Removing the damage means each round meets just its own case, and the last start below
      // meets none. remove_all is needed because one case leaves a folder.
      std::filesystem::remove_all(path);
    }
  }
  // Starting now shows that the earlier refusals came from the damaged files and left the rest of
  // the folder usable.
  EmulatorServer repaired(options(), PasswordHashing::FastForTests);
  EXPECT_TRUE(repaired.start().ok());
}

// The rest of the data folder is still there, so a missing state file counts as damage. Creating a
// new one would silently discard the accounts, hence the check that none appears.
TEST_F(StateTest, ALostStateFileIsNotAFreshStart) {
  server.reset();
  std::filesystem::remove(state_path());
  EmulatorServer s(options(), PasswordHashing::FastForTests);
  auto started = s.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, kErrStateDamaged);
  EXPECT_FALSE(std::filesystem::exists(state_path()));
}

// Uses no fixture, since the fixture's server would already have created the state. The refused
// first start must leave no state file, so the second start on the same folder is still a first
// start and takes its password from the environment.
TEST(FreshDataFolder, NeedsTheAdministratorPassword) {
  TempDir dir;
  ScopedEnv none("BRIVON_ADMIN_PASSWORD", nullptr);
  EmulatorOptions o;
  o.pipe_root = dir / "p";
  o.data_dir = dir / "d";
  o.server_names = {kServer};
  o.log = [](std::string_view) {};
  {
    EmulatorServer s(o, PasswordHashing::FastForTests);
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, kErrNoAdminPassword);
    EXPECT_FALSE(std::filesystem::exists(dir / "d/state"));
  }
  ScopedEnv given("BRIVON_ADMIN_PASSWORD", "from-env");
  EmulatorServer s(o, PasswordHashing::FastForTests);
  ASSERT_TRUE(s.start().ok());
  auto transport = platform::make_socket_transport(dir / "p");
  auto ch = transport->open("\\\\faxsrv\\pipe\\brivon");
  ASSERT_TRUE(ch.ok());
  // A logon by hand: name at 12 and password at 28 go out, and the reply overwrites the same 68
  // bytes with the status at 8, the user id at 44 and the rights at 48.
  Bytes r = sys_record(68, 0);
  put_str(r, 12, "admin");
  put_str(r, 28, "from-env");
  ASSERT_TRUE((*ch)->write_all(r) && (*ch)->read_all(r));
  EXPECT_EQ(rd32(r, 8), 0u);
  EXPECT_EQ(rd32(r, 44), 1u);
  EXPECT_EQ(rd32(r, 48), kAdminRights);
}

// Each rival differs from the running server in one respect: the first has another name but the
// same folder, the second another folder but the same name. The error code therefore tells which
// resource was taken.
TEST_F(StateTest, OneDataFolderAndOnePipeSetPerServer) {
  auto o = options();
  o.server_names = {"other"};
  EmulatorServer same_data(o, PasswordHashing::FastForTests);
  auto started = same_data.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, kErrDataInUse);

  auto o2 = options();
  o2.data_dir = dir / "d2";
  EmulatorServer same_pipes(o2, PasswordHashing::FastForTests);
  started = same_pipes.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, kErrListen);
  auto ch = system();
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword), 0u) << "the first server is untouched";
}

TEST_F(StateTest, EveryNameAnswersWithTheSameState) {
  server.reset();
  auto o = options();
  o.server_names = {kServer, "alias"};
  server = std::make_unique<EmulatorServer>(o, PasswordHashing::FastForTests);
  ASSERT_TRUE(server->start().ok());
  auto id = server->add_account({.user = "smith", .password = "smith-pw"});
  ASSERT_TRUE(id.ok());
  // The name was configured as "alias" and is opened as "ALIAS", so the match ignores case.
  auto ch = transport->open("\\\\ALIAS\\pipe\\brivon");
  ASSERT_TRUE(ch.ok());
  EXPECT_EQ(logon(**ch, "smith", "smith-pw"), 0u);
}

TEST(StateFile, FieldsRoundTripWhateverTheyHold) {
  state::StateDoc doc;
  // The explicit length 3 is needed because the string would otherwise end at its leading zero
  // byte. The row also holds an empty field, a tab and a newline, which must come back as data and
  // not as separators.
  doc.rows.push_back({"kind", "", "tab\there", "new\nline", "100%", std::string("\0\x80\xff", 3), "plain text"});
  doc.rows.push_back({"single"});
  const std::string text = state::encode_state(doc);
  auto back = state::decode_state(text);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->rows, doc.rows);
  // The zero byte must be escaped in the encoded text, not written raw.
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace brivon::emulator::testing
