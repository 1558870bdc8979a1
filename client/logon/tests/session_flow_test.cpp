// The dialogs with the session core, against an emulated server on a private pipe root.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "brivon/emulator/fault_plan.h"
#include "brivon/emulator/server.h"
#include "brivon/records/link.h"
#include "brivon/link/string_table.h"
#include "brivon/logon/logon_dialogs.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::logon {
namespace {

using link::testing::ScriptedMessages;
using brivon::testing::child;
using brivon::testing::ModalScript;

// Clears first because keyClicks adds to the text already there, such as a prefilled name. A
// missing field ends only this helper; the calling step goes on.
void fill(QWidget& w, const char* field, const QString& text) {
  auto* edit = child<QLineEdit>(w, field);
  ASSERT_NE(edit, nullptr) << field;
  edit->clear();
  QTest::keyClicks(edit, text);
}

// The click is delivered synchronously: the dialog's handler, with the messages it raises, has
// finished when this returns. Steps can therefore check messages_ on the next line.
void press(QWidget& w, const char* button) { QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton); }

// Puts a session with the real desktop prompts on top of a link to an emulated server. Server and
// transport share the pipe directory under dir_, which is how they find each other. dir_ is
// declared first so that it is destroyed last, after everything that uses its folders.
class SessionFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw",
                                      .rights = link::kRightSchedule | link::kRightChangePassword}));
    // The password is valid, so a refused logon can only come from the disabled flag.
    ASSERT_TRUE(server_->add_account({.user = "lock", .full_name = "Locked Out", .password = "pw", .disabled = true}));

    transport_ = platform::make_socket_transport(dir_ / "pipes");
    link_ = std::make_unique<link::Link>(*transport_);
    ASSERT_TRUE(link_->set_server_name("faxsrv"));
    link::SessionEnvironment env;
    // A fixed name makes the first dialog's prefilled text independent of the account running the
    // tests.
    env.os_user_name = [] { return std::string("osuser"); };
    session_ = std::make_unique<link::Session>(*link_, settings_, desktopLogonPrompts(nullptr, nullptr), env);
  }
  void TearDown() override {
    // Users go before what they use: the session holds a reference to the link, and the link one
    // to the transport.
    session_.reset();
    link_.reset();
    if (server_) server_->stop();
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore settings_;
  std::unique_ptr<link::Session> session_;
  ScriptedMessages messages_;
};

// The second step fills in the password only, so the logon succeeds just because the name typed in
// the refused attempt was kept. The name typed as "SMITH" also shows that user names match without
// regard to case, and that the session reports the account's own spelling.
TEST_F(SessionFlow, RefusedThenLoggedOnWithTheStoredName) {
  QString firstName, secondName;
  ModalScript script({[&](QWidget& w) {
                        firstName = child<QLineEdit>(w, "name")->text();
                        fill(w, "name", "SMITH");
                        fill(w, "password", "wrong");
                        press(w, "ok");
                      },
                      [&](QWidget& w) {
                        secondName = child<QLineEdit>(w, "name")->text();
                        fill(w, "password", "pw");
                        press(w, "ok");
                      }});
  ASSERT_TRUE(runLogonProcedure(*session_));
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(firstName, "osuser");
  EXPECT_EQ(secondName, "SMITH");  // stored as "Login" although refused
  // One refusal, one box; the successful second attempt adds none.
  EXPECT_EQ(messages_.text_ids(), std::vector<int>{563});
  EXPECT_EQ(session_->user_name(), "smith");
}

TEST_F(SessionFlow, DisabledAccountThenCancel) {
  ModalScript script({[](QWidget& w) {
                        fill(w, "name", "lock");
                        fill(w, "password", "pw");
                        press(w, "ok");
                      },
                      [](QWidget& w) { press(w, "cancel"); }});
  EXPECT_FALSE(runLogonProcedure(*session_));
  EXPECT_EQ(script.remaining(), 0u);
  // A disabled account gets its own message, 658 instead of the 563 for a wrong password.
  // Cancelling afterwards adds no closing box.
  EXPECT_EQ(messages_.text_ids(), std::vector<int>{658});
}

// The boxes of the whole procedure, from each way it can go; the dialog answers from a list.
struct BoxesRow {
  // Also becomes the test's name suffix, so it must be unique among the rows and made of letters,
  // digits or underscores.
  const char* name;
  const char* server;  // held server name; empty: none held
  // A fault for the server to act out, as "request:action"; empty for none.
  const char* fault;
  std::vector<std::optional<link::LogonEntry>> typed;  // nullopt: Cancel
  std::vector<link::Answer> answers;                   // to the boxes, in order
  bool logged_on;
  std::vector<int> boxes;
};
// Makes a failure report show the row's name instead of the bytes of the struct.
void PrintTo(const BoxesRow& row, std::ostream* os) { *os << row.name; }

class LogonBoxes : public SessionFlow, public ::testing::WithParamInterface<BoxesRow> {};

TEST_P(LogonBoxes, ShowTheMessagesInOrder) {
  const BoxesRow& row = GetParam();
  if (*row.fault != '\0') {
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(row.fault));
    server_->set_faults(plan);
  }
  if (*row.server != '\0') {
    ASSERT_TRUE(link_->set_server_name(row.server));
  } else {
    // SetUp has already given the link a name, so a row without a server has to remove it.
    link_->clear_server_name();
  }
  // Answers are queued before the procedure starts, since its boxes ask for them while it runs.
  for (link::Answer a : row.answers) messages_.answer_next(a);
  std::deque<std::optional<link::LogonEntry>> typed(row.typed.begin(), row.typed.end());
  link::LogonPrompts prompts = desktopLogonPrompts(nullptr, nullptr);
  // Replaces the logon dialog with the row's list and leaves the other prompts alone. The lambda
  // refers to typed, which is declared before the session and so outlives it.
  prompts.ask_credentials = [&](std::string_view) -> std::optional<link::LogonEntry> {
    // A prompt beyond the list counts as Cancel, so a procedure that asks too often ends and fails
    // the checks instead of waiting for input.
    if (typed.empty()) return std::nullopt;
    auto e = typed.front();
    typed.pop_front();
    return e;
  };
  link::Session session(*link_, settings_, std::move(prompts));
  EXPECT_EQ(runLogonProcedure(session).ok(), row.logged_on);
  EXPECT_EQ(messages_.text_ids(), row.boxes);
  for (const auto& m : messages_.calls()) {
    const bool serverBox = m.text_id == link::kStrServerNotFound || m.text_id == link::kStrNoPreferredServer;
    // Only the two boxes about finding a server are captioned as warnings; the rest are errors.
    EXPECT_EQ(m.caption_id, serverBox ? link::kStrWarning : link::kStrError) << m.text_id;
  }
}

const link::LogonEntry kWrong{"smith", "wrong"};
const link::LogonEntry kRight{"smith", "pw"};

// Three refusals are the limit: each shows its own box, 563 or 658, and 564 then closes the
// procedure, which gives four ids. Cancelling shows nothing at all. A connection dropped during
// SYS_LOGON gives 523 alone, while one dropped at FB_OPEN_SESSION gives 564 alone, so the two rows
// tell apart the stage at which the logon failed.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogonBoxes,
    ::testing::Values(
        BoxesRow{"WrongThenRight", "faxsrv", "", {kWrong, kRight}, {}, true, {563}},
        BoxesRow{"ThreeRefusals", "faxsrv", "", {kWrong, kWrong, kWrong}, {}, false, {563, 563, 563, 564}},
        BoxesRow{"DisabledThreeTimes", "faxsrv", "", {link::LogonEntry{"lock", "pw"}, link::LogonEntry{"lock", "pw"},
                                                      link::LogonEntry{"lock", "pw"}},
                 {}, false, {658, 658, 658, 564}},
        BoxesRow{"CancelAtOnce", "faxsrv", "", {std::nullopt}, {}, false, {}},
        BoxesRow{"UnreachableAndNoChoice", "nosuch", "", {kRight}, {}, false, {523, 564}},
        BoxesRow{"NoServerAndNo", "", "", {kRight}, {link::Answer::No}, false, {522, 564}},
        BoxesRow{"LogonBrokeOff", "faxsrv", "SYS_LOGON:drop", {kRight}, {}, false, {523}},
        BoxesRow{"SessionRefusedAndNoChoice", "faxsrv", "FB_OPEN_SESSION:drop", {kRight}, {}, false, {564}}),
    [](const auto& info) { return std::string(info.param.name); });

// A server of an account not trusted, and one that never answers: both are the unreachable box.
TEST_F(SessionFlow, AnUntrustedOrSilentServerShowsTheUnreachableBox) {
  // Nothing in this test answers on these two pipes, so a client finds the server "mute" but gets
  // no reply. Both listeners must stay in scope until the loop ends.
  auto silent_sys = platform::PipeListener::listen("\\\\mute\\pipe\\brivon", dir_ / "pipes");
  auto silent_fb = platform::PipeListener::listen("\\\\mute\\pipe\\faxbios.pip", dir_ / "pipes");
  ASSERT_TRUE(silent_sys && silent_fb);
  platform::SocketTransportOptions untrusted;
  // A user id other than the one running the test, so the emulated server's account is not on the
  // list.
  untrusted.trusted_uids = {::geteuid() + 4242};
  platform::SocketTransportOptions hasty;
  // Keeps the silent case short; the test has to sit out this timeout.
  hasty.reply_timeout = std::chrono::milliseconds(100);
  struct Case {
    const char* name;
    const char* server;
    platform::SocketTransportOptions options;
    std::vector<int> boxes;  // no server choice is offered here: access denied follows a refusal
  };
  for (const Case& c : {Case{"untrusted", "faxsrv", untrusted, {523, 564}}, Case{"silent", "mute", hasty, {523}}}) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so the ids of the first do not show up in the second.
    ScriptedMessages messages;
    auto transport = platform::make_socket_transport(dir_ / "pipes", c.options);
    link::Link link(*transport);
    ASSERT_TRUE(link.set_server_name(c.server));
    // The local variable link does not get in the way here: a name before :: is looked up among
    // namespaces and types, not variables.
    link::Session session(link, settings_, desktopLogonPrompts(nullptr, nullptr));
    EXPECT_FALSE(runLogonProcedure(session));
    EXPECT_EQ(messages.text_ids(), c.boxes);
  }
}

// A single script step does all the attempts, because ModalScript does not start another step for
// a window it has already handled. The new password is typed once and stays in its field
// throughout; only the fields that matter to the next attempt are filled again.
TEST_F(SessionFlow, ChangePasswordStaysOnWrongOldAndMismatch) {
  // This test skips the logon procedure, so it has to connect and log on itself before a password
  // can be changed.
  ASSERT_TRUE(link_->connect());
  ASSERT_TRUE(session_->logon("smith", "pw"));
  bool stayed = false;
  ModalScript script({[&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), "Change Password");
    for (const char* f : {"oldPassword", "newPassword", "retypePassword"})
      EXPECT_EQ(child<QLineEdit>(w, f)->echoMode(), QLineEdit::Password) << f;
    fill(w, "oldPassword", "nope");
    fill(w, "newPassword", "fresh");
    fill(w, "retypePassword", "fresh");
    press(w, "ok");
    EXPECT_TRUE(w.isVisible());
    // A wrong old password gives 583 although the two new ones agree.
    EXPECT_EQ(messages_.text_ids(), std::vector<int>{583});

    fill(w, "oldPassword", "pw");
    fill(w, "retypePassword", "frosh");
    press(w, "ok");
    EXPECT_TRUE(w.isVisible());
    // Now the old password is right and "frosh" differs from "fresh", so the mismatch box 565 is
    // added to the list.
    EXPECT_EQ(messages_.text_ids(), (std::vector<int>{583, 565}));
    fill(w, "retypePassword", "FRESH");  // server passwords are case-sensitive
    press(w, "ok");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages_.text_ids(), (std::vector<int>{583, 565, 565}));
    // Set before the last click, which closes the window, to prove that all three failed attempts
    // left it open.
    stayed = true;

    fill(w, "retypePassword", "fresh");
    press(w, "ok");
  }});
  EXPECT_EQ(runChangePassword(nullptr, *session_), link::PasswordChangeOutcome::Changed);
  EXPECT_TRUE(stayed);
  // Checked at the server and not just by the dialog's outcome: the old password must be refused
  // as such, not fail through a broken link, and the new one must work.
  const link::LinkStatus old = session_->logon("smith", "pw");
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().kind, link::LinkFailure::Refused);
  EXPECT_TRUE(session_->logon("smith", "fresh"));
}

// The form is complete and valid, so OK would have changed the password; only Cancel prevents it.
TEST_F(SessionFlow, ChangePasswordCancelWritesNothing) {
  ASSERT_TRUE(link_->connect());
  ASSERT_TRUE(session_->logon("smith", "pw"));
  ModalScript script({[](QWidget& w) {
    fill(w, "oldPassword", "pw");
    fill(w, "newPassword", "other");
    fill(w, "retypePassword", "other");
    press(w, "cancel");
  }});
  // Cancel gives no outcome at all, which callers can tell from a failed change.
  EXPECT_EQ(runChangePassword(nullptr, *session_), std::nullopt);
  EXPECT_TRUE(session_->logon("smith", "pw"));
}

}  // namespace
}  // namespace brivon::logon
