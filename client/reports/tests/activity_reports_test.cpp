// "Activity Reports" against the emulator's demonstration content: a run that exports to the file
// the definition names (asking before it replaces one), and Remove.
#include "brivon/report_windows/activity_reports_window.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <QListWidget>
#include <QPrinter>
#include <gtest/gtest.h>

#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::report_windows {
namespace {

// Gives each test a running emulator with demo content and a session logged on as admin. The
// members are declared in order of dependence, since they are destroyed in reverse.
class ActivityReports : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<emulator::EmulatorServer>(
        emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw"),
        emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    link_ = std::make_unique<link::Link>(*transport_);
    // The server name and the admin password must match those given to the emulator's options
    // above.
    ASSERT_TRUE(link_->set_server_name("faxsrv"));
    session_ = std::make_unique<link::Session>(*link_, settings_, link::LogonPrompts{});
    ASSERT_TRUE(session_->connect());
    ASSERT_TRUE(session_->logon("admin", "admin-pw"));
  }
  // Takes things down from the user's end: the session refers to the link, and the link talks to
  // the server. This also runs after a failed assertion in SetUp, when link_ may still be null.
  void TearDown() override {
    session_.reset();
    if (link_) link_->disconnect();
    if (server_) server_->stop();
  }
  std::string read(const std::string& path) {
    // Binary mode keeps the \r\n line ends that the test looks for.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // Declared first and so destroyed last, after the server and transport that use paths inside it.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore settings_;
  std::unique_ptr<link::Session> session_;
};

TEST_F(ActivityReports, RunAsksBeforeReplacingTheServersExportFile) {
  const std::string path = dir_ / "export.txt";
  { std::ofstream(path) << "kept"; }
  reports::ReportDefinition def;
  def.title = "Export Run";
  def.fields = {reports::kFieldUser, reports::kFieldStatus};
  def.flags = link::kReportShowErrors | link::kReportOverwrite;  // no printer, no prompt for a name
  def.export_format = 1;
  def.export_file = path;
  // The report has to exist before the window is built, as the list is checked straight
  // afterwards.
  ASSERT_TRUE(reports::create_report(*link_, def));

  QPrinter printer;
  ActivityReportsWindow window(*link_, printer);
  ASSERT_EQ(window.list()->count(), 2);  // the demo's report and this one
  window.list()->setCurrentRow(1);

  link::testing::ScriptedMessages messages;
  messages.answer_next(link::Answer::Yes);  // "Run report Export Run?"
  messages.answer_next(link::Answer::No);   // replace the file
  window.runReport();
  ASSERT_EQ(messages.calls().size(), 2u);
  EXPECT_EQ(messages.calls()[0].text, "Run report Export Run?");
  EXPECT_EQ(messages.calls()[0].caption, "Run Report");
  // Looks only for the path, so the rest of the question's wording is left open.
  EXPECT_NE(messages.calls()[1].text.find(path), std::string::npos);
  // Answering No must leave the old content untouched.
  EXPECT_EQ(read(path), "kept");

  // Clearing drops the first run's calls, so that the next check can count from 0 again.
  messages.clear();
  messages.answer_next(link::Answer::Yes);
  messages.answer_next(link::Answer::Yes);
  window.runReport();
  // Status is the last of the two fields, so Done stands at a line's end. The absence of "kept"
  // shows that the file was replaced and not appended to.
  const std::string written = read(path);
  EXPECT_NE(written.find(",Done\r\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("kept"), std::string::npos);

  // Remove asks with the title, then selects the entry now at that place, or the last.
  messages.clear();
  messages.answer_next(link::Answer::Yes);
  // Row 1 is still current. Removing it leaves one entry, so the selection falls back to row 0.
  window.removeReport();
  EXPECT_EQ(messages.calls().at(0).text, "Remove report Export Run from system?");
  EXPECT_EQ(window.list()->count(), 1);
  EXPECT_EQ(window.list()->currentRow(), 0);
  // Asks the server again, to show that the report is gone there and not just from the window.
  EXPECT_EQ(reports::list_reports(*link_)->size(), 1u);
}

}  // namespace
}  // namespace brivon::report_windows
