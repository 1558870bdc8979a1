// prnwatch16's capture: jobs a program prints through the spool table to the fax port reach the
// window through PORTCAP16 as held files; a job the program deletes fails a drop that waits for it.
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/portcap16/hooks.h"
#include "brivon/portcap16/portcap16.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/testing/temp_dir.h"
#include "app.h"
#include "brivon/platform/plugin_transport.h"
#include "monitor_window.h"
#include "support/recording_scheduler.h"

namespace brivon::faxmonitor::ui {
namespace {

using testing::RecordingScheduler;

// Prints through the 16-bit spool table and checks what the PORTCAP16 capture source makes of each
// job. The window tests build their own monitor and window over the fixture's temporary directory,
// scripted messages and recording scheduler. Once startServices has registered the hooks, a job
// for the fax port becomes a file in the temporary directory and a held entry, while a deleted job
// ends the wait of a drop. The job table and the hooks outlive a single test, so jobs are cleared
// in TearDown and a hook taken by a test must be released again.
const std::string kPostScript = "%!PS\n/Times findfont 12 scalefont setfont\nshowpage\n";

// Makes the calls in the order a printing program does: open, start page, write, end page, close.
// A job number of 0 or below is a refusal, and write_spool must report the full byte count. A
// failed ASSERT leaves only this helper; the calling test carries on, marked as failed.
void print(const char* port, const char* title, const std::string& data) {
  const int job = spool16::open_job(port, title, 0);
  ASSERT_GT(job, 0);
  spool16::start_spool_page(job);
  ASSERT_EQ(spool16::write_spool(job, data.data(), int(data.size())), int(data.size()));
  spool16::end_spool_page(job);
  ASSERT_EQ(spool16::close_job(job), 1);
}

class Prnwatch16Capture : public ::testing::Test {
 protected:
  // Jobs that the capture lets pass, such as "Invoice", stay in the table and would be counted by
  // the next test.
  void TearDown() override { spool16::clear_system_jobs(); }

  brivon::testing::TempDir dir_;
  // Members are initialised in order, so dir_ has to come first. With TMPDIR pointing there,
  // captured files land where the tests look for names beginning with "fax".
  brivon::testing::ScopedEnv tmpdir_{"TMPDIR", dir_.path().c_str()};
  link::testing::ScriptedMessages messages_;
  platform::MemorySettingsStore store_;
  RecordingScheduler scheduler_;
};

TEST_F(Prnwatch16Capture, AJobPrintedToTheFaxPortIsHeldAndOthersPassBy) {
  MonitorSettings settings{"faxsrv", "jsmith", std::nullopt, false};
  FaxMonitor monitor({&scheduler_, nullptr, nullptr, {}, [](const std::string&) {}}, settings);
  MonitorWindow window(monitor, store_, {});
  ASSERT_TRUE(window.startServices(dir_ / "dde.socket", make_portcap16_capture_source()));
  EXPECT_TRUE(window.captureConnected());
  window.holdAction()->trigger();

  // Another program prints: one document to the fax port, one to a printer.
  std::thread program([] {
    // The port is spelled BRIVON here and Brivon in CancellingQueue; the capture takes both.
    print("BRIVON", "Quarterly letter", kPostScript);
    print("LPT1:", "Invoice", "plain");
  });
  // The join blocks the window's thread, so both jobs must get through without its event loop. The
  // held entry appears once the loop runs again in the next line.
  program.join();
  QTRY_COMPARE_WITH_TIMEOUT(window.heldList()->count(), 1, 10000);
  const HeldFile held = monitor.held().at(0);
  EXPECT_EQ(held.title, "Quarterly letter");
  EXPECT_TRUE(held.captured);
  EXPECT_TRUE(held.path.starts_with(dir_ / "fax")) << held.path;
  const std::vector<u8> bytes = brivon::testing::read_file(held.path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kPostScript);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivon Fax Monitor - Holding 1 Files"));
  // The captured job has left the table; the one for LPT1: is untouched.
  ASSERT_EQ(spool16::system_jobs().size(), 1u);
  EXPECT_EQ(spool16::system_jobs()[0].title, "Invoice");

  window.holdAction()->trigger();
  ASSERT_EQ(scheduler_.calls.size(), 1u);
  EXPECT_EQ(scheduler_.calls[0].files.at(0).path, held.path);
  // The held file is the capture's own copy, so it goes out marked for deletion when done.
  EXPECT_EQ(scheduler_.calls[0].files.at(0).flags, scheduling::kFileDeleteWhenDone);
}

// A print queue that prints through the spool table and then deletes the job, as a program that
// is cancelled while printing does.
struct CancellingQueue : PrintQueue {
  // Writes the job and deletes it before returning, yet reports success: the monitor can learn of
  // the cancellation only through the capture, not from this result.
  Status print(const FaxPrinter&, const std::string&) override {
    const int job = spool16::open_job("Brivon", "dropped", 0);
    if (job <= 0) return make_error(1, "test: no job");
    (void)spool16::write_spool(job, "x", 1);
    (void)spool16::delete_job(job, 0);
    return {};
  }
};

TEST_F(Prnwatch16Capture, ADropWaitingForACancelledJobFailsAndLeavesNoFile) {
  CancellingQueue queue;
  MonitorSettings settings{"faxsrv", "jsmith", FaxPrinter{"fax", "", "\\\\FAXSRV\\Brivon"}, false};
  // Reporting the type as unsupported sends the dropped file through the print queue instead of
  // straight into the held list.
  FaxMonitor monitor({&scheduler_, nullptr, &queue, [](const std::string&) { return scheduling::kTypeUnsupported; },
                      [](const std::string&) {}},
                     settings);
  MonitorWindow window(monitor, store_, {});
  ASSERT_TRUE(window.startServices(dir_ / "dde.socket", make_portcap16_capture_source()));
  const std::string dropped = dir_.write("sheet.ods", "zip");

  window.dropFiles({QString::fromStdString(dropped)});
  // The wait is still on when dropFiles returns and ends only while events are processed, hence
  // the polling.
  EXPECT_TRUE(monitor.waiting_for_print());
  QTRY_VERIFY_WITH_TIMEOUT(!monitor.waiting_for_print(), 10000);
  EXPECT_EQ(messages_.text_ids(), std::vector<int>{kStrNotIdentified});
  EXPECT_TRUE(monitor.held().empty());
  // The user's own file must survive the failure: "zip" is still 3 bytes long.
  EXPECT_EQ(brivon::testing::read_file(dropped).size(), 3u);
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("fax")) << e.path();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivon Fax Monitor"));
}

int hold_close_job(int) { return 1; }

TEST_F(Prnwatch16Capture, ARegistrationRefusedIsShownAndTheProgramGoesOn) {
  // Another owner takes the CloseJob hook first, so the window's own registration is refused.
  const portcap16::HookHandle other =
      portcap16::set_proc_address(spool16::SpoolFunction::CloseJob, spool16::entry_of(&hold_close_job), true);
  ASSERT_NE(other, portcap16::kNoHook);
  {
    // The inner scope destroys the window and the monitor before the other hook is released.
    FaxMonitor monitor({&scheduler_, nullptr, nullptr, {}, {}}, MonitorSettings{"faxsrv", "jsmith", std::nullopt, false});
    MonitorWindow window(monitor, store_, {});
    // A refused capture does not fail the start: startServices still returns true, and the refusal
    // shows in captureConnected() and in the message.
    ASSERT_TRUE(window.startServices(dir_ / "dde.socket", make_portcap16_capture_source()));
    EXPECT_FALSE(window.captureConnected());
    ASSERT_EQ(messages_.calls().size(), 1u);
    EXPECT_EQ(messages_.calls()[0].text, "Could not register window!");
    EXPECT_EQ(messages_.calls()[0].caption, "gdiHookRegister");
  }
  EXPECT_TRUE(portcap16::set_proc_release(other));
}

TEST_F(Prnwatch16Capture, The16BitBuildStartsFromBrivonIniAndRegistersWithPortcap16) {
  // Must be set before monitorSurroundings is called, so that the store finds brivon/brivon.ini in
  // the temporary directory.
  brivon::testing::ScopedEnv config("XDG_CONFIG_HOME", dir_.path().c_str());
  ::mkdir((dir_ / "brivon").c_str(), 0700);
  dir_.write("brivon/brivon.ini", "[FaxMonitor]\nServerName=FAXSRV\nUserName=ann\n");

  MonitorSurroundings bits16 = monitorSurroundings(Build::Bits16);
  // Values from the file win over the names passed in: the user is ann, not bob.
  const MonitorSettings read = read_monitor_settings(*bits16.store, "desk7", "bob");
  EXPECT_EQ(read.server_name, "FAXSRV");
  EXPECT_EQ(read.user_name, "ann");
  EXPECT_FALSE(platform::is_plugin_transport(*bits16.transport)) << "brivon.ini names no transport";
  ASSERT_TRUE(bits16.capture->start({}));
  EXPECT_TRUE(portcap16::registered());
  bits16.capture->stop();
  EXPECT_FALSE(portcap16::registered());

  MonitorSurroundings bits32 = monitorSurroundings(Build::Bits32);
  // The 32-bit build does not read brivon.ini: with the same directory in place, it finds no
  // server name.
  EXPECT_TRUE(read_monitor_settings(*bits32.store, "desk7", "bob").server_name.empty());
}

}  // namespace
}  // namespace brivon::faxmonitor::ui
