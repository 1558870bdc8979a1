// Server choice, the logon procedure, logoff, Change Password and the automatic logoff countdown.
#include <gtest/gtest.h>

#include <ostream>

#include <deque>
#include <optional>

#include "brivon/base/text.h"
#include "brivon/link/session.h"
#include "brivon/link/string_table.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"

namespace brivon::link {
namespace {

using platform::kClientSettingsKey;
using testing::FakeChannel;
using testing::FakeTransport;
using testing::ScriptedPeer;
using testing::Wire;

struct Account {
  u32 id;
  // Compared exactly, case included, while the account name is looked up in lower case.
  std::string password;
  u32 rights;
  std::string record_name;  // as the user record spells it
  std::string directory;    // stored with the directory-changed mark set
};

using Kinds = std::vector<LinkFailure>;
using enum LinkFailure;

// The person at the keyboard: typed entries (nullopt = Cancel), answers to question 522, and every
// failed step the procedure told of.
struct ScriptedPrompts {
  // Each dialog takes one entry from the front. An empty queue also counts as Cancel, so a
  // procedure that asks more often than a test planned ends instead of looping.
  std::deque<std::optional<LogonEntry>> entries;
  std::vector<std::string> initial_names;
  // An empty queue answers no.
  std::deque<bool> answers;
  int questions = 0;
  Kinds steps;
  // Runs while the logon dialog is up, before its entry is taken, so a test can look at the state
  // between a logoff and the next logon.
  std::function<void()> during_dialog;

  // The callbacks keep a pointer to this object, so it must stay where it is for as long as the
  // session may call them. The fixture sees to that by declaring ui before session.
  LogonPrompts prompts(std::function<ServerChoice(std::string_view)> chooser) {
    LogonPrompts p;
    p.ask_credentials = [this](std::string_view initial_name) -> std::optional<LogonEntry> {
      // Noted before the entry is taken, so a dialog that ends in Cancel is listed as well.
      initial_names.emplace_back(initial_name);
      if (during_dialog) during_dialog();
      if (entries.empty()) return std::nullopt;
      auto entry = entries.front();
      entries.pop_front();
      return entry;
    };
    p.choose_server = std::move(chooser);
    p.ask_choose_server = [this] {
      ++questions;
      if (answers.empty()) return false;
      const bool yes = answers.front();
      answers.pop_front();
      return yes;
    };
    // Keeps the kind alone; tests that need the status or detail read them from the procedure's
    // result.
    p.step_failed = [this](const LinkError& e) { steps.push_back(e.kind); };
    return p;
  }
};

// The kind a procedure ended with (none when it succeeded).
std::optional<LinkFailure> end_kind(const LinkStatus& s) {
  if (s) return std::nullopt;
  return s.error().kind;
}

class SessionTest : public ::testing::Test {
 public:
  // Public, like the rest of the fixture, because the rows of LogonOutcome reach into it from
  // plain lambdas.
  void SetUp() override {
    // The key is in lower case because the logon handler lowers the name before it looks. The
    // record spells it "JSmith", so a test can tell whether a name came from the keyboard or from
    // the server.
    accounts["jsmith"] = {42, "secret", kRightSchedule | kRightChangePassword, "JSmith", "PERSONAL"};
    accounts["off"] = {43, "pw", kRightLogonDisabled, "OFF", ""};
    server.on(Wire::System, SYS_LOGON, [this](std::span<u8> r) -> u32 {
      const std::string name = to_lower_ascii(get_text(r, LogonRec::user.at, LogonRec::user.width));
      const std::string password = get_text(r, LogonRec::password.at, LogonRec::password.width);
      // Noted before the password is judged, so refused tries are counted and a test can prove
      // that no logon was sent at all.
      logons.push_back({name, password});
      auto it = accounts.find(name);
      // An unknown name and a wrong password give the same status 1. The disabled mark is looked
      // at only after the password matched, so a disabled account with a wrong password is refused
      // like any other.
      if (it == accounts.end() || it->second.password != password) return 1;
      if (it->second.rights & kRightLogonDisabled) return kStatusAccountDisabled;
      // The id and the rights travel back in the request's own record and are filled in only on
      // success. The session then uses the id to ask for the user record.
      put(r, LogonRec::user_id, it->second.id);
      put(r, LogonRec::rights, it->second.rights);
      return 0;
    });
    server.on(Wire::System, SYS_GET_USER, [this](std::span<u8> r) -> u32 {
      // A status set by a test answers before the record is touched, so the caller gets a failure
      // with no user data in it.
      if (get_user_status) return get_user_status;
      const u32 id = get(r, UserRec::user_id);
      for (const auto& [name, a] : accounts) {
        if (a.id != id) continue;
        put(r, UserRec::rights, a.rights);
        put_text(r, UserRec::user.at, UserRec::user.width, a.record_name);
        put_text(r, UserRec::full_name.at, UserRec::full_name.width, "Jane Smith");
        put_text(r, UserRec::default_directory.at, UserRec::default_directory.width, a.directory);
        // The mark is the top bit of the first character: "PERSONAL" starts with 0x50, which goes
        // out as 0xD0. It has to be set after put_text, which writes that byte. An account without
        // a directory gets no mark.
        if (!a.directory.empty()) r[UserRec::default_directory.at] |= 0x80;
        return 0;  // the password field stays empty, as the emulator sends it
      }
      return 3;
    });
    server.on(Wire::System, SYS_PUT_USER, [this](std::span<u8> r) -> u32 {
      // The record is kept even when put_user_status refuses it, so put_records counts the writes
      // attempted and not those accepted.
      put_records.emplace_back(r.begin(), r.end());
      return put_user_status;
    });
    server.on(Wire::Faxbios, FB_GET_SERVER_INFO, [](std::span<u8> r) -> u32 {
      put_text(r, ServerInfoRec::data_path.at, ServerInfoRec::data_path.width, "D:\\FAX\\DATA\\");
      // This path ends in a further part, "X", which server_path_folder() must drop to give the
      // folder.
      put_text(r, ServerInfoRec::directory_path.at, ServerInfoRec::directory_path.width, "D:\\FAX\\PHONE\\X");
      return 0;
    });
    // With a server stored, the logon procedure connects without asking. Tests about choosing a
    // server overwrite or remove this value.
    ASSERT_TRUE(settings.set(kClientSettingsKey, kPreferredServerValue, std::string("fax1")).ok());
  }

  ServerChoice choose(std::string_view current) {
    chooser_calls.emplace_back(current);
    // With nothing queued the default choice is returned, which the session takes as no server
    // chosen.
    if (choices.empty()) return {};
    auto c = choices.front();
    choices.pop_front();
    return c;
  }
  std::optional<std::string> stored(std::string_view name) { return settings.get_text(kClientSettingsKey, name); }
  const std::string sys_path = "\\\\fax1\\pipe\\brivon";

  // Declared in order of use: the server and link need the transport, and the session needs link,
  // settings and ui. Moving session up would hand it members that are not yet constructed.
  FakeTransport transport;
  ScriptedPeer server{transport};
  platform::MemorySettingsStore settings;
  Link link{transport};
  ScriptedPrompts ui;
  std::deque<ServerChoice> choices;
  std::vector<std::string> chooser_calls;
  std::map<std::string, Account> accounts;
  std::vector<std::pair<std::string, std::string>> logons;
  std::vector<std::vector<u8>> put_records;
  u32 get_user_status = 0;
  u32 put_user_status = 0;
  // The two environment functions supply the computer's name and the OS user's name. The first
  // decides whether a chosen server is this computer, the second fills the dialog while no login
  // is stored.
  Session session{link, settings, ui.prompts([this](std::string_view c) { return choose(c); }),
                  SessionEnvironment{[] { return std::string("workstation7"); }, [] { return std::string("jdoe"); }}};
};

TEST_F(SessionTest, LogsOnWithTheStoredServerAndKeepsTheSession) {
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  // Succeeds only after four steps: both channels open, the faxbios session is granted, the logon
  // is accepted, and the user record and server info have been asked for.
  ASSERT_TRUE(session.logon_procedure());

  EXPECT_TRUE(session.logged_on());
  EXPECT_TRUE(link.logged_on());
  EXPECT_EQ(session.user_name(), "JSmith");  // the record's spelling, not the typed one
  EXPECT_EQ(session.user_id(), 42u);
  // The link has to hold the id as well, because it names the acting user in later requests.
  EXPECT_EQ(link.user_id(), 42u);
  EXPECT_EQ(session.rights(), kRightSchedule | kRightChangePassword);
  EXPECT_TRUE(session.has_right(kRightChangePassword));
  EXPECT_FALSE(session.has_right(kRightCancel));
  EXPECT_EQ(session.default_directory(), "PERSONAL");  // directory-changed mark cleared
  EXPECT_EQ(server_path_folder(session.directory_path()), "D:\\FAX\\PHONE\\");
  EXPECT_EQ(session.server_data_path(), "D:\\FAX\\DATA\\");

  EXPECT_EQ(ui.initial_names, std::vector<std::string>{"jdoe"});  // no "Login" yet: the OS user
  // What is stored is the name as typed, although the session shows the record's spelling.
  EXPECT_EQ(stored(kLoginValue), "jsmith");
  // Each list is in order within its own channel; together they do not show how the two channels
  // interleave.
  EXPECT_EQ(server.ids(Wire::System), (std::vector<u32>{SYS_LOGON, SYS_GET_USER}));
  EXPECT_EQ(server.ids(Wire::Faxbios), (std::vector<u32>{FB_OPEN_SESSION, FB_GET_SERVER_INFO}));
  EXPECT_EQ(session.status_user_text(20), "~20\tJSmith");
  EXPECT_TRUE(ui.steps.empty());
}

struct DialogRow {
  const char* name;
  std::vector<std::optional<LogonEntry>> entries;
  Kinds steps;                     // told as they failed
  std::optional<LinkFailure> end;  // none: logged on
  std::vector<std::string> initial_names;
  std::string stored_login;
};
void PrintTo(const DialogRow& row, std::ostream* os) { *os << row.name; }

// The procedure allows three tries and ends with the kind of the last one, so a disabled account
// on the third try ends as Disabled after two refusals. Each new dialog offers the name typed
// before it, and the last typed name stays stored even if it was refused. Cancel ends the
// procedure at once, without being told as a failed step. The long row types 17 letters and keeps
// 15, both in the next dialog and in the settings.
const DialogRow kDialogRows[] = {
    {"WrongThenRight", {LogonEntry{"jsmith", "nope"}, LogonEntry{"jsmith", "secret"}}, {Refused}, std::nullopt,
     {"jdoe", "jsmith"}, "jsmith"},
    {"DisabledAccount", {LogonEntry{"off", "pw"}, std::nullopt}, {Disabled}, Cancelled, {"jdoe", "off"}, "off"},
    {"ThreeRefusals",
     {LogonEntry{"a", "1"}, LogonEntry{"b", "2"}, LogonEntry{"c", "3"}},
     {Refused, Refused, Refused},
     Refused,
     {"jdoe", "a", "b"},
     "c"},
    {"DisabledOnTheLastTry", {LogonEntry{"a", "1"}, LogonEntry{"b", "2"}, LogonEntry{"off", "pw"}},
     {Refused, Refused, Disabled}, Disabled, {"jdoe", "a", "b"}, "off"},
    {"CancelOnThirdTry", {LogonEntry{"a", "1"}, LogonEntry{"b", "2"}, std::nullopt}, {Refused, Refused}, Cancelled,
     {"jdoe", "a", "b"}, "b"},
    {"CancelAtOnce", {std::nullopt}, {}, Cancelled, {"jdoe"}, ""},
    {"LongNameIsCutToFifteen", {LogonEntry{"abcdefghijklmnopq", "x"}, std::nullopt}, {Refused}, Cancelled,
     {"jdoe", "abcdefghijklmno"}, "abcdefghijklmno"},
};

class LogonDialog : public SessionTest, public ::testing::WithParamInterface<DialogRow> {};

TEST_P(LogonDialog, TriesOutcomesAndStoredName) {
  const DialogRow& row = GetParam();
  for (const auto& e : row.entries) ui.entries.push_back(e);
  EXPECT_EQ(end_kind(session.logon_procedure()), row.end);
  // A row without an end kind is a success, so the session must be logged on exactly in those
  // rows.
  EXPECT_EQ(session.logged_on(), !row.end);
  EXPECT_EQ(ui.steps, row.steps);
  EXPECT_EQ(ui.initial_names, row.initial_names);
  // A dialog cancelled at once stores nothing, and value_or turns the missing value into the row's
  // empty string.
  EXPECT_EQ(stored(kLoginValue).value_or(""), row.stored_login);
  // A failed logon leaves the channels open until the next logoff or the end.
  EXPECT_TRUE(link.connected());
}

INSTANTIATE_TEST_SUITE_P(Rows, LogonDialog, ::testing::ValuesIn(kDialogRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, OneTryEndsWithTheRefusal) {
  ui.entries.push_back(LogonEntry{"jsmith", "nope"});
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  // With one try allowed the refusal is returned at once. The second entry, which would have
  // succeeded, stays in the queue.
  const LinkStatus r = session.logon_procedure(1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Refused);
  EXPECT_EQ(r.error().status, 1u);
  EXPECT_EQ(r.error().detail, "jsmith");
  EXPECT_EQ(ui.entries.size(), 1u);
}

// How one try of the procedure ends, as the CLI runs it.
struct OutcomeRow {
  const char* name;
  // Runs on the finished fixture before the procedure starts, so it can replace the handlers SetUp
  // installed.
  std::function<void(SessionTest&)> arrange;
  LogonEntry typed;
  std::optional<LinkFailure> end;
  u32 status;
  std::string detail;
};
void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class LogonOutcome : public SessionTest, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(LogonOutcome, EndsWithATypedError) {
  const OutcomeRow& row = GetParam();
  row.arrange(*this);
  ui.entries.push_back(row.typed);
  const LinkStatus r = session.logon_procedure(1);
  EXPECT_EQ(end_kind(r), row.end);
  // A LinkStatus that succeeded has no error to read, so the status and detail of the "LoggedOn"
  // row are never compared.
  if (!r) {
    EXPECT_EQ(r.error().status, row.status);
    EXPECT_EQ(r.error().detail, row.detail);
  }
  // The session and the link each keep a logged-on flag. They must agree after every outcome, also
  // when the logon was accepted and a later step lost the connection.
  EXPECT_EQ(session.logged_on(), r.ok());
  EXPECT_EQ(link.logged_on(), r.ok());
}

// The detail says what failed: the channel path when a pipe cannot be opened, the request's name
// when the session is refused or the connection breaks, and the typed user name when the account
// is turned away. The first pipe that fails is the one reported.
const OutcomeRow kOutcomeRows[] = {
    {"LoggedOn", [](SessionTest&) {}, {"jsmith", "secret"}, std::nullopt, 0, ""},
    {"SystemPipeMissing", [](SessionTest& t) { t.transport.fail_open(t.sys_path); }, {"jsmith", "secret"},
     Unreachable, 0, "\\\\fax1\\pipe\\brivon"},
    {"FaxbiosPipeMissing", [](SessionTest& t) { t.transport.fail_open("\\\\fax1\\pipe\\faxbios.pip"); },
     {"jsmith", "secret"}, Unreachable, 0, "\\\\fax1\\pipe\\faxbios.pip"},
    {"SessionRefused", [](SessionTest& t) { t.server.on(Wire::Faxbios, FB_OPEN_SESSION, [](std::span<u8>) { return 12u; }); },
     {"jsmith", "secret"}, NoSession, 12, "FB_OPEN_SESSION"},
    {"WrongPassword", [](SessionTest&) {}, {"jsmith", "nope"}, Refused, 1, "jsmith"},
    {"DisabledAccount", [](SessionTest&) {}, {"off", "pw"}, Disabled, kStatusAccountDisabled, "off"},
    {"BrokenMidLogon",
     [](SessionTest& t) {
       // The channel exists only once the procedure has opened it, so the failure is armed from
       // inside the handler. The server answers 0, but that reply is never read, and a logon whose
       // reply is lost must not count.
       t.server.on(Wire::System, SYS_LOGON, [&t](std::span<u8>) -> u32 {
         t.transport.channel(t.sys_path)->fail_next_read();
         return 0;
       });
     },
     {"jsmith", "secret"}, Broken, kSysReadFailure, "SYS_LOGON"},
    // A connection lost after the logon itself is no logon: "kept only on status 0" reads the
    // loss as a failed read.
    {"BrokenAtTheUserRecord", [](SessionTest& t) { t.get_user_status = kSysReadFailure; }, {"jsmith", "secret"},
     Broken, kSysReadFailure, "SYS_GET_USER"},
    {"BrokenAtTheServerInfo",
     [](SessionTest& t) { t.server.on(Wire::Faxbios, FB_GET_SERVER_INFO, [](std::span<u8>) -> u32 { return kFbPipeFailure; }); },
     {"jsmith", "secret"}, Broken, kFbPipeFailure, "FB_GET_SERVER_INFO"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LogonOutcome, ::testing::ValuesIn(kOutcomeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, UnreadableUserRecordKeepsTheTypedName) {
  // An ordinary status here is tolerated: the logon stands and the typed name takes the place of
  // the record's. The same step answering kSysReadFailure ends the logon as Broken.
  get_user_status = 5;
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  EXPECT_EQ(session.user_name(), "jsmith");
  EXPECT_EQ(session.default_directory(), "");
}

TEST_F(SessionTest, FailedServerInfoLeavesNoPaths) {
  server.on(Wire::Faxbios, FB_GET_SERVER_INFO, [](std::span<u8> r) -> u32 {
    // The reply carries text and a failing status together. The path may be taken only on status
    // 0, or "HALF" would become the server's data path.
    put_text(r, ServerInfoRec::data_path.at, ServerInfoRec::data_path.width, "HALF");
    return 5;
  });
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  EXPECT_EQ(session.server_data_path(), "");
  EXPECT_EQ(session.server_info_status(), 5u);
}

TEST_F(SessionTest, FailedConnectOffersTheServerChoice) {
  ASSERT_TRUE(settings.set(kClientSettingsKey, kPreferredServerValue, std::string("gone")).ok());
  transport.fail_open("\\\\gone\\pipe\\brivon");
  // The chooser returns the name with its two leading backslashes, and the link stores it without
  // them.
  choices.push_back({kChooserChosen, "\\\\fax1"});
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  EXPECT_EQ(ui.steps, Kinds{Unreachable});
  // The chooser is given the server that just failed, so it can start from that name.
  EXPECT_EQ(chooser_calls, std::vector<std::string>{"gone"});
  EXPECT_EQ(link.server_name(), "fax1");
  EXPECT_EQ(stored(kPreferredServerValue), "gone");  // chosen for this run only
}

TEST_F(SessionTest, CancelledChoiceAfterAFailedConnectDeniesAccess) {
  transport.fail_open(sys_path);
  // No choice is queued, so the chooser gives none. The procedure then ends with the connect error
  // it already had, and the logon dialog is never shown.
  const LinkStatus r = session.logon_procedure();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Unreachable);
  EXPECT_EQ(r.error().detail, sys_path);
  EXPECT_EQ(ui.steps, Kinds{Unreachable});
  EXPECT_TRUE(ui.initial_names.empty());
}

TEST_F(SessionTest, NoStoredServerAsksAndTheConnectFailsEitherWay) {
  ASSERT_TRUE(settings.remove(kClientSettingsKey, kPreferredServerValue).ok());
  ui.answers.push_back(true);
  // Saying yes to the question opens the chooser and saves "fax1", but this connect still ends as
  // NoServer. The procedure then offers the chooser again, and only that second choice leads to
  // the logon.
  choices.push_back({kChooserChosenSaved, "\\\\fax1"});  // from the question
  choices.push_back({kChooserChosen, "\\\\fax1"});       // from the failed connect
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  EXPECT_EQ(ui.questions, 1);
  EXPECT_EQ(ui.steps, Kinds{NoServer});
  EXPECT_EQ(chooser_calls.size(), 2u);
  // Comes from the first choice, which was to be saved; the second one was not.
  EXPECT_EQ(stored(kPreferredServerValue), "fax1");
}

TEST_F(SessionTest, NoStoredServerAndNoChoiceEndsWithoutConnecting) {
  // A stored value that is not a valid server name is treated like none at all: it leads to the
  // same question and must never become part of a pipe path.
  ASSERT_TRUE(settings.set(kClientSettingsKey, kPreferredServerValue, std::string("..\\x")).ok());  // not a name
  ui.answers.push_back(false);
  EXPECT_EQ(end_kind(session.logon_procedure()), NoServer);
  EXPECT_EQ(ui.questions, 1);
  EXPECT_EQ(chooser_calls.size(), 1u);  // offered once more after the failed connect
  // Without a server name no channel may even be tried.
  EXPECT_TRUE(transport.attempts().empty());
}

TEST_F(SessionTest, ChooseServer) {
  ASSERT_TRUE(link.set_server_name(".").ok());
  // The environment reports "workstation7". The comparison ignores case, so the choice becomes
  // ".", the short form for the local computer, in the link and in the settings.
  choices.push_back({kChooserChosenSaved, "\\\\WorkStation7"});  // this computer, other case
  EXPECT_TRUE(session.choose_server());
  EXPECT_EQ(link.server_name(), ".");
  EXPECT_EQ(stored(kPreferredServerValue), ".");
  EXPECT_EQ(chooser_calls.back(), "");  // "." goes in as no name

  choices.push_back({kChooserChosen, "\\\\FAX9"});
  EXPECT_TRUE(session.choose_server());
  EXPECT_EQ(link.server_name(), "FAX9");
  EXPECT_EQ(stored(kPreferredServerValue), ".");  // not ticked: nothing stored

  // A cancelled chooser may still hand back a name, so its result has to be looked at before the
  // name is.
  choices.push_back({kChooserCancelled, "\\\\OTHER"});
  EXPECT_FALSE(session.choose_server());
  EXPECT_EQ(link.server_name(), "FAX9");
  EXPECT_EQ(chooser_calls.back(), "FAX9");

  // A bad name is refused as a whole: the link keeps its server and nothing is stored, although
  // saving was asked for.
  choices.push_back({kChooserChosenSaved, "\\\\a/b"});  // never a path
  EXPECT_FALSE(session.choose_server());
  EXPECT_EQ(link.server_name(), "FAX9");
  EXPECT_EQ(stored(kPreferredServerValue), ".");
}

TEST_F(SessionTest, LogoffClosesEverythingAndRefusesServerWorkUntilTheNextLogon) {
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  // Taken before the logoff, because the next logon opens a new channel at the same path and a
  // later lookup would return that one.
  auto* old_fb = transport.channel("\\\\fax1\\pipe\\faxbios.pip");

  u32 refused = 0;
  size_t written_during_dialog = 0;
  // Set after the first logon, so it runs once, in the dialog that logoff() brings up.
  ui.during_dialog = [&] {
    EXPECT_FALSE(session.logged_on());
    EXPECT_TRUE(session.is_administrator());  // commands look enabled ...
    std::array<u8, 152> user{};
    auto* sys = transport.channel(sys_path);
    // Both readings are taken inside the dialog, so the difference is exactly what this one
    // request wrote. The write failure must come from the link's own check and not from a server's
    // answer.
    const size_t before = sys->written().size();
    refused = link.sys_request(user, SYS_GET_USER);  // ... but nothing reaches the server
    written_during_dialog = sys->written().size() - before;
    EXPECT_EQ(session.user_name(), "");
  };
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logoff());

  // Closing the session has to be the last thing written before the channel goes, so the server is
  // told and does not just lose the connection.
  EXPECT_EQ(get_u16le(old_fb->writes().back(), fb_header::kFunction), FB_CLOSE_SESSION);
  EXPECT_TRUE(old_fb->closed());
  EXPECT_EQ(refused, kSysWriteFailure);
  EXPECT_EQ(written_during_dialog, 0u);
  EXPECT_TRUE(session.logged_on());
  EXPECT_FALSE(session.is_administrator());  // the logon replaced the rights
}

TEST_F(SessionTest, LogoffWithoutANewLogonEndsTheProgram) {
  ui.entries.push_back(LogonEntry{"jsmith", "secret"});
  ASSERT_TRUE(session.logon_procedure());
  // The single entry was used by the first logon, so the dialog after the logoff finds an empty
  // queue. The result is the logon's own, here Cancelled.
  EXPECT_EQ(end_kind(session.logoff()), Cancelled);  // the dialog is cancelled
  EXPECT_FALSE(link.logged_on());
}

// --- Change Password ---

class ChangePasswordTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ui.entries.push_back(LogonEntry{"jsmith", "secret"});
    ASSERT_TRUE(session.logon_procedure());
    // Forgets the logon made above, so logons holds nothing but the tries made to check an old
    // password.
    logons.clear();
  }
  size_t puts() const { return put_records.size(); }
};

TEST_F(ChangePasswordTest, TheServerJudgesTheOldPassword) {
  PasswordChange change(session);
  // Reads the user record that submit() later writes back. A PasswordChange can be submitted again
  // after a wrong entry without being opened anew.
  ASSERT_TRUE(change.open());
  // The record's password field is empty; the server still knows "secret".
  EXPECT_EQ(change.submit("", "new1", "new1"), PasswordChangeOutcome::WrongOld);
  EXPECT_EQ(change.submit("wrong", "new1", "new1"), PasswordChangeOutcome::WrongOld);
  EXPECT_EQ(puts(), 0u);

  EXPECT_EQ(change.submit("secret", "New1", "New1"), PasswordChangeOutcome::Changed);
  ASSERT_EQ(puts(), 1u);
  const auto& rec = put_records[0];
  EXPECT_EQ(get_text(rec, UserRec::password.at, UserRec::password.width), "New1");
  EXPECT_EQ(get_text(rec, UserRec::full_name.at, UserRec::full_name.width), "Jane Smith");  // rest kept
  // The whole record is written and not just the password, so the id and the other fields must be
  // the ones that open() read.
  EXPECT_EQ(get(rec, UserRec::user_id), 42u);
  // The old password was checked by a real logon under the session's user. The handler lowers
  // names, so this does not show how the name was spelled when sent.
  EXPECT_EQ(logons.back(), (std::pair<std::string, std::string>{"jsmith", "secret"}));
}

TEST_F(ChangePasswordTest, RetypedPasswordMustMatchExactly) {
  PasswordChange change(session);
  ASSERT_TRUE(change.open());
  // The old password is right here, so the mismatch alone stops the change and no record is
  // written.
  EXPECT_EQ(change.submit("secret", "abc", "abd"), PasswordChangeOutcome::Mismatch);
  // Server passwords are case-sensitive: storing "Secret1" for a retyped "secret1" would lock the user out.
  EXPECT_EQ(change.submit("secret", "Secret1", "secret1"), PasswordChangeOutcome::Mismatch);
  EXPECT_EQ(puts(), 0u);
}

TEST_F(ChangePasswordTest, OldPasswordIsTriedOnAConnectionOfItsOwn) {
  // channel() returns the newest channel at a path. Until submit() opens a second one, that is the
  // session's.
  FakeChannel* own = transport.channel(sys_path);
  const size_t own_writes = own->writes().size();
  PasswordChange change(session);
  ASSERT_TRUE(change.open());
  EXPECT_EQ(change.submit("wrong", "new1", "new1"), PasswordChangeOutcome::WrongOld);

  // open() used the session's channel; the logon went to a second one, closed again.
  EXPECT_EQ(own->writes().size(), own_writes + 1);
  FakeChannel* apart = transport.channel(sys_path);
  ASSERT_NE(apart, own);
  EXPECT_TRUE(apart->closed());
  EXPECT_FALSE(own->closed());
  EXPECT_TRUE(session.logged_on());
  EXPECT_EQ(logons.size(), 1u);

  EXPECT_EQ(change.submit("secret", "new1", "new1"), PasswordChangeOutcome::Changed);
  // The second connection is closed after a successful check as well as after a refused one.
  EXPECT_TRUE(transport.channel(sys_path)->closed());
}

TEST_F(ChangePasswordTest, OldPasswordLongerThanTheFieldIsWrong) {
  PasswordChange change(session);
  ASSERT_TRUE(change.open());
  // Cut to 15 it would read "secret" plus nine more: never send a cut password.
  accounts["jsmith"].password = "secretsecretsec";
  // The typed text has 16 characters and the account's password is its first 15, so a cut copy
  // would be accepted. The length is checked before a connection is used, which is why no logon
  // was seen.
  EXPECT_EQ(change.submit("secretsecretsecX", "a", "a"), PasswordChangeOutcome::WrongOld);
  EXPECT_TRUE(logons.empty());
}

TEST_F(ChangePasswordTest, UnreadRecordIsNeverWritten) {
  get_user_status = 5;
  PasswordChange change(session);
  EXPECT_FALSE(change.open());
  EXPECT_EQ(change.status(), 5u);
  // Without a record from open() there is nothing to write back, and submit() says so before it
  // tries the old password.
  EXPECT_EQ(change.submit("secret", "a", "a"), PasswordChangeOutcome::NotOpened);
  EXPECT_EQ(puts(), 0u);
  EXPECT_TRUE(logons.empty());
}

TEST_F(ChangePasswordTest, RefusedWriteIsReported) {
  // The old password passes and the write is refused, so the outcome is Failed and status() gives
  // the server's own number.
  put_user_status = 9;
  PasswordChange change(session);
  ASSERT_TRUE(change.open());
  EXPECT_EQ(change.submit("secret", "a", "a"), PasswordChangeOutcome::Failed);
  EXPECT_EQ(change.status(), 9u);
}

TEST_F(ChangePasswordTest, BrokenPipeIsAFailureNotAWrongPassword) {
  PasswordChange change(session);
  ASSERT_TRUE(change.open());
  // The replacement calls this copy first, because the old callback is what connects a new channel
  // to the scripted server. Channels that are already open, such as the session's, are not
  // affected.
  auto serve = transport.on_open;
  transport.on_open = [&](std::string_view path, FakeChannel& c) {
    serve(path, c);
    // The logon is written but its reply cannot be read. Nothing is known about the password then,
    // so WrongOld would mislead the user.
    c.fail_next_read();
  };
  EXPECT_EQ(change.submit("secret", "a", "a"), PasswordChangeOutcome::Failed);
  EXPECT_EQ(change.status(), kSysReadFailure);
  EXPECT_TRUE(transport.channel(sys_path)->closed());

  transport.on_open = serve;
  // This time the second connection cannot even be opened. It is reported as a write failure,
  // which tells it from the lost reply above.
  transport.fail_open(sys_path);
  EXPECT_EQ(change.submit("secret", "a", "a"), PasswordChangeOutcome::Failed);
  EXPECT_EQ(change.status(), kSysWriteFailure);
  EXPECT_EQ(puts(), 0u);
}

// --- Automatic logoff ---

TEST(AutomaticLogoffTest, FiresOnceAfterFourTicksAMinute) {
  AutomaticLogoff countdown;
  // One minute is four ticks, so a tick stands for 15 seconds.
  countdown.configure(true, 1);
  EXPECT_FALSE(countdown.tick());
  EXPECT_FALSE(countdown.tick());
  EXPECT_FALSE(countdown.tick());
  EXPECT_TRUE(countdown.tick());  // 60 seconds
  // After firing, the countdown stays still until restart() or it would ask for a logoff again at
  // each tick.
  EXPECT_FALSE(countdown.tick());
  EXPECT_FALSE(countdown.tick());
  countdown.restart();
  EXPECT_EQ(countdown.remaining(), 4u);
}

TEST(AutomaticLogoffTest, MouseMovementStartsItAgain) {
  AutomaticLogoff countdown;
  countdown.configure(true, 2);
  // Two minutes are eight ticks, so seven leave one to go. The movement puts all eight back: seven
  // more pass quietly and the eighth fires.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(countdown.tick());
  countdown.mouse_moved();
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(countdown.tick());
  EXPECT_TRUE(countdown.tick());
}

TEST(AutomaticLogoffTest, OffNeverFiresAndZeroCountsAsOneMinute) {
  AutomaticLogoff off;
  off.configure(false, 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(off.tick());
  AutomaticLogoff zero;
  zero.configure(true, 0);
  // Zero minutes is raised to one, which gives four ticks; taken as it stands it would leave no
  // time at all.
  EXPECT_EQ(zero.remaining(), 4u);
}

}  // namespace
}  // namespace brivon::link
