// The fax monitor's held files, hold mode, busy flag and DDE job, with the scheduler, the mail
// system and the print queue replaced.
#include "brivon/faxmonitor/fax_monitor.h"

#include <gtest/gtest.h>

#include "brivon/scheduling/document_type.h"

namespace brivon::faxmonitor {
namespace {

// Stands in for the server connection: it records each request and returns a fixed report, by
// default scheduled with job id 7 and no notices.
struct FakeScheduler : Scheduler {
  std::vector<Request> calls;
  std::function<void()> during;  // runs inside the call, as events do inside the Schedule Fax dialog
  Report answer{true, 7, {}};
  Report send(const Request& r) override {
    // The request is recorded before the hook runs, so a send nested inside the hook would show up
    // as a later entry.
    calls.push_back(r);
    if (during) during();
    return answer;
  }
};

struct FakeMailer : Mailer {
  std::vector<std::vector<std::string>> sent;
  bool send_documents(const std::vector<std::string>& paths) override {
    sent.push_back(paths);
    return false;  // a failure is not reported
  }
};

struct FakePrinter : PrintQueue {
  std::vector<std::string> printed;
  bool works = true;
  Status print(const FaxPrinter&, const std::string& path) override {
    // The path is noted even when the print is then refused, so the list counts attempts, not
    // successes.
    printed.push_back(path);
    if (!works) return make_error(1, "lp: refused");
    return {};
  }
};

// Text files and spool files are documents; anything else is not.
u16 type_by_name(const std::string& path) {
  // The ending is tested first, so a .txt file would be text even inside a spool folder.
  // "/s/spool/fax1" is PostScript, while "/s/other/fax1" and "sheet.ods" are unsupported.
  if (path.ends_with(".txt")) return scheduling::kTypeText;
  if (path.find("/spool/") != std::string::npos) return scheduling::kTypePostscript1;
  return scheduling::kTypeUnsupported;
}

// The monitor points at the fakes held here and is declared last, so it is destroyed before them.
// Removals are only collected in a list; no file on disk is touched.
class Monitor : public ::testing::Test {
 protected:
  Monitor() {
    settings.server_name = "faxsrv";
    settings.user_name = "jsmith";
  }
  // The settings are passed at this moment, so a test that needs other ones changes them before
  // calling make, or uses set_settings afterwards.
  FaxMonitor& make() {
    monitor = std::make_unique<FaxMonitor>(
        FaxMonitor::Parts{&scheduler, &mailer, &printer, type_by_name,
                          [this](const std::string& p) { removed.push_back(p); }},
        settings);
    return *monitor;
  }
  MonitorSettings settings;
  FakeScheduler scheduler;
  FakeMailer mailer;
  FakePrinter printer;
  std::vector<std::string> removed;
  std::unique_ptr<FaxMonitor> monitor;
};

TEST_F(Monitor, HoldModeCollectsCapturesAndReleasesThemInOneCall) {
  FaxMonitor& m = make();
  m.toggle_hold();
  for (const char* doc : {"Letter", "Invoice", "Memo"}) m.on_capture(std::string("/s/spool/") + doc, doc);
  EXPECT_EQ(m.window_title(), "Brivon Fax Monitor - Holding 3 Files");
  EXPECT_TRUE(scheduler.calls.empty());

  // The second toggle ends hold mode and releases the three files in one request, in the order
  // they were captured.
  m.toggle_hold();
  EXPECT_EQ(m.window_title(), "Brivon Fax Monitor");
  ASSERT_EQ(scheduler.calls.size(), 1u);
  const auto& files = scheduler.calls[0].files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].path, "/s/spool/Invoice");
  EXPECT_EQ(files[1].title, std::optional<std::string>("Invoice"));
  EXPECT_EQ(files[1].flags, scheduling::kFileDeleteWhenDone);
  EXPECT_EQ(files[1].type, 0) << "the scheduler detects the type";
  EXPECT_TRUE(scheduler.calls[0].recipients.empty());
  EXPECT_EQ(removed.size(), 3u) << "a remote server: captured files go once handed over";
  EXPECT_TRUE(m.held().empty());
  EXPECT_EQ(m.last_job(), 7);
}

TEST_F(Monitor, DroppedFilesAreNeverDeletedAndLocalServersKeepSpoolFiles) {
  // "." means a local server, for which the monitor leaves captured files in place after handing
  // them over.
  settings.server_name = ".";
  FaxMonitor& m = make();
  m.on_drop({"/home/a/letter.txt"});
  ASSERT_EQ(scheduler.calls.size(), 1u);
  const auto& f = scheduler.calls[0].files.at(0);
  EXPECT_EQ(f.title, std::nullopt);
  EXPECT_EQ(f.flags, 0u);
  m.on_capture("/s/spool/fax1", "Letter");
  EXPECT_EQ(scheduler.calls.size(), 2u);
  EXPECT_TRUE(removed.empty());

  // Changing to a remote server makes later captured files go.
  MonitorSettings remote = m.settings();
  remote.server_name = "faxsrv";
  m.set_settings(remote);
  // Even with a remote server a dropped file stays, since it is the user's own; the capture that
  // follows is removed.
  m.on_drop({"/home/a/letter.txt"});
  EXPECT_TRUE(removed.empty());
  m.on_capture("/s/spool/fax2", "Letter");
  EXPECT_EQ(removed, std::vector<std::string>{"/s/spool/fax2"});
}

TEST_F(Monitor, ACaptureWhileBusyIsDeletedWithMessage24) {
  FaxMonitor& m = make();
  // The Schedule Fax dialog of the first job is open when the second is printed.
  scheduler.during = [&] { m.on_capture("/s/spool/second", "Second"); };
  m.on_capture("/s/spool/first", "First");
  ASSERT_EQ(scheduler.calls.size(), 1u);
  EXPECT_EQ(scheduler.calls[0].files.size(), 1u);
  // The second file is removed while the first send is still running, and the first only after
  // that send returns, hence the order. The request count of one shows that no nested send was
  // started.
  EXPECT_EQ(removed, (std::vector<std::string>{"/s/spool/second", "/s/spool/first"}));
  const auto notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, kStrBusy);
  EXPECT_FALSE(m.busy());
}

TEST_F(Monitor, AnUnidentifiedSpoolFileShows13AndIsNotKept) {
  FaxMonitor& m = make();
  // Hold mode would keep the file if its type were accepted, so the empty list shows that the type
  // check comes before holding.
  m.toggle_hold();
  m.on_capture("/s/other/fax1", "Photo");
  EXPECT_TRUE(m.held().empty());
  EXPECT_EQ(removed, std::vector<std::string>{"/s/other/fax1"});
  EXPECT_EQ(m.take_notices(), (std::vector<Notice>{{kStrSpoolNotIdentified, std::nullopt, link::Icon::Error}}));
}

TEST_F(Monitor, DropsOfUnsupportedFilesGoThroughTheFaxPrinter) {
  FaxMonitor& m = make();
  m.toggle_hold();
  // The .ods file can't be faxed directly and has to be printed through the fax printer. None is
  // set yet, so the supported letter.txt is refused along with it.
  m.on_drop({"/home/a/letter.txt", "/home/a/sheet.ods"});
  EXPECT_EQ(m.take_notices(), (std::vector<Notice>{{kStrNoPrinter, std::nullopt, link::Icon::Error}}));
  EXPECT_TRUE(m.held().empty()) << "the whole drop is refused";

  MonitorSettings with_printer = m.settings();
  with_printer.printer = FaxPrinter{"brivon-fax", "", "brivon://FAXSRV"};
  m.set_settings(with_printer);
  // Now a printer is set but refuses the job, so the notice names the file instead of asking for a
  // printer.
  printer.works = false;
  m.on_drop({"/home/a/letter.txt", "/home/a/sheet.ods"});
  EXPECT_EQ(m.take_notices(),
            (std::vector<Notice>{{kStrNotIdentified, std::string("/home/a/sheet.ods"), link::Icon::Warning}}));
  EXPECT_TRUE(m.held().empty());

  printer.works = true;
  // The print succeeds and the monitor waits for the job to come back as a capture. Until then
  // nothing of the drop counts as held, not even letter.txt, which precedes the printed file.
  m.on_drop({"/home/a/letter.txt", "/home/a/sheet.ods", "/home/a/notes.txt"});
  EXPECT_TRUE(m.take_notices().empty());
  EXPECT_EQ(printer.printed.back(), "/home/a/sheet.ods");
  EXPECT_TRUE(m.waiting_for_print());
  EXPECT_EQ(m.window_title(), "Waiting for Application to Print");
  EXPECT_TRUE(m.held().empty());

  // The printed file's job takes its place; the rest of the drop follows it.
  m.on_capture("/s/spool/fax9", "sheet.ods");
  EXPECT_FALSE(m.waiting_for_print());
  ASSERT_EQ(m.held().size(), 3u);
  // The spool file takes the place of sheet.ods between the two text files, which keeps the order
  // of the drop.
  EXPECT_EQ(m.held()[1], (HeldFile{"/s/spool/fax9", "sheet.ods", scheduling::kTypePostscript1, true}));
  EXPECT_EQ(m.held()[2].path, "/home/a/notes.txt");
  EXPECT_EQ(m.window_title(), "Brivon Fax Monitor - Holding 3 Files");

  // No job in time: message 12 for the printed file, and nothing of the drop is held.
  m.on_drop({"/home/a/notes.txt", "/home/a/sheet.ods"});
  m.print_timed_out();
  EXPECT_EQ(m.take_notices(),
            (std::vector<Notice>{{kStrNotIdentified, std::string("/home/a/sheet.ods"), link::Icon::Warning}}));
  // The three files are those held from the earlier drop; the timed-out one added none.
  EXPECT_EQ(m.held().size(), 3u);

  // A command while waiting ends the wait: the drop is dropped without a further message.
  m.on_drop({"/home/a/sheet.ods"});
  ASSERT_TRUE(m.waiting_for_print());
  // One command does two things here: it ends the wait, losing sheet.ods, and it switches hold
  // off, which sends the three files held before.
  m.toggle_hold();
  EXPECT_FALSE(m.waiting_for_print());
  EXPECT_TRUE(m.take_notices().empty());
  ASSERT_EQ(scheduler.calls.size(), 1u) << "hold off released the three held files";
  EXPECT_EQ(scheduler.calls[0].files.size(), 3u);
}

TEST_F(Monitor, RestoringOpensAnEmptyScheduleFaxDialogOnlyWhenNothingElseRuns) {
  FaxMonitor& m = make();
  m.toggle_hold();
  m.on_drop({"/home/a/letter.txt"});
  m.open_schedule();
  EXPECT_TRUE(scheduler.calls.empty()) << "files are held";
  // Releasing letter.txt makes the first request. With nothing held any more, the next
  // open_schedule makes a second one with no files and no recipients.
  m.toggle_hold();
  ASSERT_EQ(scheduler.calls.size(), 1u);
  m.open_schedule();
  ASSERT_EQ(scheduler.calls.size(), 2u);
  EXPECT_TRUE(scheduler.calls[1].files.empty());
  EXPECT_TRUE(scheduler.calls[1].recipients.empty());
}

// The captured and the dropped file go to the mailer in one call, in the order held, and the
// scheduler stays unused. Only the captured file is removed, and that happens even though the fake
// mailer returns false.
TEST_F(Monitor, MailTransportHandsEveryPathToTheComposer) {
  settings.mail_transport = true;
  FaxMonitor& m = make();
  m.toggle_hold();
  m.on_capture("/s/spool/fax1", "Letter");
  m.on_drop({"/home/a/letter.txt"});
  m.toggle_hold();
  EXPECT_EQ(mailer.sent, (std::vector<std::vector<std::string>>{{"/s/spool/fax1", "/home/a/letter.txt"}}));
  EXPECT_TRUE(scheduler.calls.empty());
  EXPECT_EQ(removed, std::vector<std::string>{"/s/spool/fax1"});
  EXPECT_TRUE(m.take_notices().empty()) << "a failed mail hand-over is not reported";
}

TEST_F(Monitor, APendingDdeJobTakesTheNextCaptureAsItsFirstFile) {
  FaxMonitor& m = make();
  auto& dde = m.dde();
  ASSERT_TRUE(dde.poke(dde::Topic::Transmit, "SendFax", "TEXT",
                       R"(recipient("5550123","","","Ann Smith","Acme","Hi","kw","B7"))"));
  ASSERT_TRUE(dde.poke(dde::Topic::Transmit, "SendFax", "TEXT", R"(attach("/home/a/notes.txt"))"));
  ASSERT_TRUE(dde.poke(dde::Topic::Transmit, "SendFax", "TEXT", R"(setcoverpage("Memo","cour10.fnt"))"));
  // Hold mode is off, yet the capture doesn't go out alone: it joins the pending DDE job ahead of
  // the attachment poked earlier, and the job is sent at once.
  m.on_capture("/s/spool/fax1", "Report");
  ASSERT_EQ(scheduler.calls.size(), 1u);
  const auto& call = scheduler.calls[0];
  ASSERT_EQ(call.files.size(), 2u);
  EXPECT_EQ(call.files[0].path, "/s/spool/fax1");
  EXPECT_EQ(call.files[0].title, std::optional<std::string>("Report"));
  // Files of a DDE job carry their type in the request, unlike files released from hold mode,
  // which go out with type 0.
  EXPECT_EQ(call.files[0].type, scheduling::kTypePostscript1);
  EXPECT_EQ(call.files[1].flags, 0u);
  EXPECT_EQ(call.files[1].type, scheduling::kTypeText);
  ASSERT_EQ(call.recipients.size(), 1u);
  // "B7" is the eighth value of the recipient command; the empty second and third values keep
  // their places.
  EXPECT_EQ(call.recipients[0].billing, "B7");
  ASSERT_TRUE(call.options);
  EXPECT_EQ(call.options->cover_page, std::optional<std::string>("Memo"));
  EXPECT_EQ(call.options->font, std::optional<std::string>("cour10.fnt"));
  // None of the commands above sets a resolution, so 1 is what the job has without one.
  EXPECT_EQ(call.options->resolution, 1u);
  EXPECT_FALSE(dde.job().pending());
  EXPECT_EQ(removed, std::vector<std::string>{"/s/spool/fax1"});
}

TEST_F(Monitor, SendNowIsRefusedWhileAFaxOperationRuns) {
  FaxMonitor& m = make();
  auto& dde = m.dde();
  ASSERT_TRUE(dde.poke(dde::Topic::Transmit, "SendFax", "TEXT", R"(recipient("5550123"))"));
  // Starts as true so that the check below also fails if the hook doesn't run.
  bool inner = true;
  scheduler.during = [&] { inner = dde.execute(dde::Topic::Transmit, "SendNow"); };
  m.on_drop({"/home/a/letter.txt"});
  EXPECT_FALSE(inner);
  // The refused SendNow leaves the recipient in the job, ready for a later attempt.
  EXPECT_TRUE(dde.job().pending());
  // The hook has to go before the next send, or it would call SendNow again from inside that one.
  scheduler.during = nullptr;
  EXPECT_TRUE(dde.execute(dde::Topic::Transmit, "SendNow"));
  EXPECT_EQ(scheduler.calls.back().files.size(), 0u) << "recipients only: the dialog opens with them";
  scheduler.answer.scheduled = false;
  ASSERT_TRUE(dde.poke(dde::Topic::Transmit, "SendFax", "TEXT", R"(recipient("5550123"))"));
  EXPECT_FALSE(dde.execute(dde::Topic::Transmit, "SendNow")) << "a failed send is not acknowledged";
  // A failed send empties the job as well, so a client has to poke its recipients again before
  // retrying.
  EXPECT_FALSE(dde.job().pending());
}

}  // namespace
}  // namespace brivon::faxmonitor
