// Report definitions stored on the emulator and report rows read from its demonstration send
// folder of all users.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/reports/report_service.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::reports {
namespace {

// Used both to set up the server and to log on as admin, so the two cannot drift apart.
constexpr const char* kAdminPassword = "admin-pw";

// One logged-on client with its own connection. The members refer to one another: link uses the
// transport, session uses link and settings. They are built in order of declaration and destroyed
// in reverse, so that order must stay.
struct Peer {
  Peer(const std::string& pipes, const std::string& user, const std::string& password)
      : transport(platform::make_socket_transport(pipes)), link(*transport), session(link, settings, {}) {
    EXPECT_TRUE(link.set_server_name("faxsrv"));
    // The logon is tried only after a successful connect, so this member holds the first failure
    // and tests can check it alone.
    logon = session.connect();
    if (logon) logon = session.logon(user, password);
  }
  std::unique_ptr<platform::Transport> transport;
  link::Link link;
  platform::MemorySettingsStore settings;
  link::Session session;
  link::LinkStatus logon;
};

class ReportsOnEmulator : public ::testing::Test {
 protected:
  // The order matters: the server must run and hold its demonstration data before the admin client
  // connects. ASSERT stops the setup at the first failure, and the test body is then skipped.
  void SetUp() override {
    server_ = std::make_unique<emulator::EmulatorServer>(
        emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, kAdminPassword),
        emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    admin_ = std::make_unique<Peer>(dir_ / "pipes", "admin", kAdminPassword);
    ASSERT_TRUE(admin_->logon);
  }
  void TearDown() override {
    // The client goes first, so its session ends while the server still answers. The null check
    // covers a setup that failed before the server existed.
    admin_.reset();
    if (server_) server_->stop();
  }
  link::Link& link() { return admin_->link; }

  // Declared first and so destroyed last: the server and the client are gone before their
  // directory is.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<Peer> admin_;
};

TEST_F(ReportsOnEmulator, DefinitionsCreateListChangeRemove) {
  ReportDefinition daily;
  daily.title = "Daily";
  daily.fields = {kFieldActual, kFieldUser, kFieldPages};
  auto id = create_report(link(), daily);
  ASSERT_TRUE(id);
  ReportDefinition weekly = daily;
  weekly.title = "Weekly";
  weekly.sort = kFieldUser | link::kReportDescending;
  auto id2 = create_report(link(), weekly);
  ASSERT_TRUE(id2);
  EXPECT_NE(*id, *id2);

  auto list = list_reports(link());
  ASSERT_TRUE(list);
  // After the demo's own report, in server order.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].title, "Daily Activity");
  EXPECT_EQ((*list)[1].title, "Daily");
  EXPECT_EQ((*list)[2].id, *id2);

  auto read = read_report(link(), *id2);
  ASSERT_TRUE(read);
  // The local copy still has id 0, because create_report only returns the new id. With it filled
  // in, the comparison covers every field, including the descending bit in the sort value.
  weekly.id = *id2;
  EXPECT_EQ(*read, weekly);
  weekly.fields = {kFieldRecipient};
  ASSERT_TRUE(put_report(link(), weekly));
  EXPECT_EQ(read_report(link(), *id2)->fields, weekly.fields);

  auto found = find_report(link(), "WEEKLY");
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->id, *id2);

  ASSERT_TRUE(delete_report(link(), *id));
  // Deleting the same id again must fail, which shows that the first call removed the report on
  // the server.
  EXPECT_FALSE(delete_report(link(), *id));
  EXPECT_EQ(list_reports(link())->size(), 2u);

  ReportDefinition untitled;
  EXPECT_FALSE(create_report(link(), untitled));  // the server takes no report without a title
}

TEST_F(ReportsOnEmulator, OnlyReportingAccountsSeeDefinitions) {
  // The account must exist before its client logs on. It may schedule but has no reporting right,
  // so the very first enumeration request is turned down.
  ASSERT_TRUE(server_->add_account({"pat", "Pat Doe", "Pat-pw1", link::kRightSchedule}));
  Peer pat(dir_ / "pipes", "pat", "Pat-pw1");
  ASSERT_TRUE(pat.logon);
  auto list = list_reports(pat.link);
  ASSERT_FALSE(list);  // refused, not an empty list
  EXPECT_EQ(list.error().kind, link::LinkFailure::ServerStatus);
}

TEST_F(ReportsOnEmulator, RowsFromTheSendFolderOfAllUsers) {
  ReportDefinition def;
  def.title = "All";
  def.fields = {kFieldUser, kFieldStatus};
  // A new definition has "Show Errors in Report" set, so this run holds failed and canceled events
  // as well as sent ones.
  auto with_errors = collect_rows(link(), def);
  ASSERT_TRUE(with_errors) << with_errors.error().text();
  ASSERT_FALSE(with_errors->empty());
  EXPECT_TRUE(std::none_of(with_errors->begin(), with_errors->end(), [](const ReportRow& r) { return r.status == 0; }));
  // Jobs of other users than the one running the report are in it, named.
  EXPECT_TRUE(std::any_of(with_errors->begin(), with_errors->end(),
                          [](const ReportRow& r) { return !r.user.empty() && r.user != "admin"; }));

  // Only the flag changes between the two runs, so the second result should be a subset of the
  // first. The sizes are compared with LE, since the demonstration data need not contain a failed
  // event.
  def.set(link::kReportShowErrors, false);
  auto done_only = collect_rows(link(), def);
  ASSERT_TRUE(done_only);
  EXPECT_TRUE(std::all_of(done_only->begin(), done_only->end(), [](const ReportRow& r) { return r.status == 1; }));
  EXPECT_LE(done_only->size(), with_errors->size());
}

}  // namespace
}  // namespace brivon::reports
