// brivon32's event commands against the in-process emulator with its demonstration content,
// offscreen: Delete Folders removes exactly what its rules choose, Forward and Re-schedule submit
// the jobs they should through qplan32's dialog, Route and Delete ask first and act on what the
// server holds, and both "Event Information" dialogs show the event (screenshots in the build tree).
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "brivon/base/text.h"
#include "brivon/client/event_texts.h"
#include "brivon/client/folders.h"
#include "brivon/emulator/server.h"
#include "brivon/events/event_ops.h"
#include "brivon/events/folders.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "brivon/viewing/received_fax.h"
#include "brivon/viewing/testing/scripted_associations.h"
#include "folder_model.h"
#include "folder_window.h"
#include "main_window.h"
#include "received_fax_actions.h"
#include "support/demo_shell.h"

namespace brivon::client::ui {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;
using link::Answer;

// Drives the main window as a user would: a test starts a window for a named user, selects a
// folder row, prepares answers and runs one command. Dialogs open and close inside runCommand, so
// the ModalScript steps and the answers in messages_ have to be in place before that call.
// Afterwards remaining() == 0 shows that the scripted dialogs really opened. Outcomes are then
// compared with the rows in the window and, where the server's view matters, with events read over
// a server link. The helpers here find rows, collect ids and read labels by object name.
class EventCommands32 : public testing::DemoShell {
 protected:
  // Selects the row of the folder that match() picks, in the active folder window.
  static void select(MainWindow& w, Folder f, const std::function<bool(const FolderRow&)>& match) {
    const FolderRows& rows = w.folders().rows(f);
    // The first match wins. Rows of an opened envelope share its id, so a destination row has to
    // be picked by id and destination number together.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!match(rows[i])) continue;
      // runCommand takes no folder, so the folder's window is made active before its row becomes
      // current.
      w.mdiArea()->setActiveSubWindow(w.folderWindow(f));
      FolderWindow* fw = w.folderWindow(f)->folderWindow();
      // The position in the core's rows is also the row number in the list model, and making it
      // current moves the core's own selection too.
      fw->list()->setCurrentIndex(fw->rows()->index(int(i)));
      return;
    }
    // Not fatal: the test goes on with whatever row was selected before, so later failures may
    // only follow from this one.
    ADD_FAILURE() << "no such row";
  }
  // A set counts the rows of an opened envelope once, and its last element is the highest id,
  // which the tests take for a newly submitted job.
  static std::set<u16> ids(MainWindow& w, Folder f) {
    std::set<u16> out;
    for (const FolderRow& r : w.folders().rows(f).rows()) out.insert(r.id);
    return out;
  }
  static QString field(QWidget& dialog, const char* name) { return child<QLabel>(dialog, name)->text(); }
};

TEST_F(EventCommands32, DeleteFoldersRemovesExactlyTheFailedEvents) {
  auto w = start("admin");
  // Pins the starting content, so that the ids missing at the end can be put down to the command.
  ASSERT_EQ(ids(*w, Folder::Send), (std::set<u16>{1, 2, 3, 4, 5}));
  ASSERT_EQ(ids(*w, Folder::Receive), (std::set<u16>{1, 2, 3, 4}));
  // Answers are used up in order: the first OK click raises the notice about missing rules, the
  // second the question.
  messages_.answer_next(Answer::Ok);   // 624: no rule yet
  messages_.answer_next(Answer::Yes);  // 625
  ModalScript script({[](QWidget& d) {
    // Just the receive folder is ticked, yet send events are expected to go too: the test counts
    // on the send folder being covered without a click.
    child<QCheckBox>(d, "receiveFolder")->setChecked(true);
    EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-delete-folders.png")));
    child<QPushButton>(d, "okButton")->click();  // refused: no rule, the dialog stays
    child<QCheckBox>(d, "failedEvents")->setChecked(true);
    child<QPushButton>(d, "okButton")->click();
  }});
  w->runCommand(kCmdDeleteFolders);
  EXPECT_EQ(script.remaining(), 0u);
  // The whole list is compared, so the notice has to come before the question and no further
  // message may appear.
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrNoDeletionRules, kStrAskDeleteFolders}));
  // Busy (2), canceled (4) and the envelope with one unanswered destination (5) go; done and pending
  // stay. The fax that broke off goes.
  EXPECT_EQ(ids(*w, Folder::Send), (std::set<u16>{1, 3}));
  EXPECT_EQ(ids(*w, Folder::Receive), (std::set<u16>{1, 2, 3}));
}

TEST_F(EventCommands32, ForwardSubmitsTheFaxImageAsItsOnlyFile) {
  auto w = start("jsmith");
  select(*w, Folder::Receive, [](const FolderRow& r) { return r.id == 2; });
  QStringList listed;
  ModalScript script({[&](QWidget& d) {
    auto* files = child<QTreeWidget>(d, "fileList");
    // The titles are copied while the dialog is open; the checks on them run after runCommand has
    // returned.
    for (int i = 0; i < files->topLevelItemCount(); ++i) listed << files->topLevelItem(i)->text(0);
    auto* phone = child<QListWidget>(d, "phoneList");
    // value(0) gives null when the name is not in the phone list; nothing would be picked then,
    // and the check for one destination would fail.
    phone->setCurrentItem(phone->findItems(QStringLiteral("Smith, Jane"), Qt::MatchExactly).value(0));
    child<QPushButton>(d, "addButton")->click();
    child<QPushButton>(d, "okButton")->click();
  }});
  const std::set<u16> before = ids(*w, Folder::Send);
  w->runCommand(kCmdForward);
  EXPECT_EQ(script.remaining(), 0u);
  std::set<u16> after = ids(*w, Folder::Send);
  ASSERT_EQ(after.size(), before.size() + 1);
  // The highest id is taken for the new job. The size check above comes first, since without an
  // added job this would be an old one.
  const u16 job = *after.rbegin();
  auto fax = events::read_receive_event(w->serverLink(), 2);
  auto j = events::read_whole_job(w->serverLink(), events::ReadBy::Id, job);
  ASSERT_TRUE(fax && j);
  ASSERT_EQ(j->files.size(), 1u);
  EXPECT_EQ(j->files[0].server_name, fax->image_file);  // no upload: the server's own image
  // The title carries the bare file name: rfind finds the last backslash and + 1 steps past it, so
  // a path A\B.TIF gives B.TIF. Without a backslash, npos + 1 wraps to 0 and the whole name stays.
  const std::string title = "Forwarded fax from GLOBEX FAX (" + fax->image_file.substr(fax->image_file.rfind('\\') + 1) + ")";
  EXPECT_EQ(j->files[0].title, title);
  EXPECT_EQ(listed, QStringList{QString::fromStdString(title)});
  EXPECT_EQ(j->files[0].document_type, 3);
  ASSERT_EQ(j->destinations.size(), 1u);
  EXPECT_EQ(j->destinations[0].person.first_name, "Jane");

  // A fax received with errors is not forwarded (jsmith sees only its own, so as administrator).
  auto admin = start("admin");
  select(*admin, Folder::Receive, [](const FolderRow& r) { return r.id == 4; });
  admin->runCommand(kCmdForward);
  // messages_ was not cleared since the start, so this also shows that the successful forward
  // above raised no message.
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrForwardFailed}));
}

TEST_F(EventCommands32, RescheduleOffersTheJobsFilesAndDestinations) {
  auto w = start("jsmith");
  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 3; });
  QStringList destinations, files;
  ModalScript script({[&](QWidget& d) {
    auto* dest = child<QListWidget>(d, "destinationList");
    for (int i = 0; i < dest->count(); ++i) destinations << dest->item(i)->text();
    auto* list = child<QTreeWidget>(d, "fileList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) files << list->topLevelItem(i)->text(0);
    child<QPushButton>(d, "okButton")->click();
  }});
  w->runCommand(kCmdReschedule);
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(destinations, QStringList{QStringLiteral("Bob Chen")});
  EXPECT_EQ(files, QStringList{QStringLiteral("Quarterly figures")});
  const u16 job = *ids(*w, Folder::Send).rbegin();
  // The demonstration jobs end at 5, so a higher id proves that a new job was made and that job 3
  // is not compared with an old one.
  ASSERT_GT(job, 5);
  auto old_job = events::read_whole_job(w->serverLink(), events::ReadBy::Id, 3);
  auto new_job = events::read_whole_job(w->serverLink(), events::ReadBy::Id, job);
  ASSERT_TRUE(old_job && new_job);
  ASSERT_EQ(new_job->files.size(), 1u);
  // The same server name means that the new job refers to the file the server already has.
  EXPECT_EQ(new_job->files[0].server_name, old_job->files[0].server_name);
  EXPECT_EQ(new_job->destinations.at(0).person.fax_number, old_job->destinations.at(0).person.fax_number);
  EXPECT_EQ(new_job->job.subject, old_job->job.subject);
}

TEST_F(EventCommands32, RouteAsksAndShowsTheOwnerTheServerHolds) {
  auto w = start("mbrown");
  select(*w, Folder::Receive, [](const FolderRow& r) { return r.id == 1; });
  // Queued ahead although the question comes after the dialog: its text names the account picked
  // there.
  messages_.answer_next(Answer::Yes);
  QStringList accounts;
  ModalScript script({[&](QWidget& d) {
    auto* list = child<QTreeWidget>(d, "accountList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) accounts << list->topLevelItem(i)->text(0);
    // Has to be checked before an account is made current, as OK is expected to be disabled just
    // until then.
    EXPECT_FALSE(child<QPushButton>(d, "okButton")->isEnabled());
    // accounts was filled in item order, so the index of the name is also the index of the item.
    list->setCurrentItem(list->topLevelItem(accounts.indexOf(QStringLiteral("jsmith"))));
    EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-route-fax.png")));
    child<QPushButton>(d, "okButton")->click();
  }});
  w->runCommand(kCmdRoute);
  EXPECT_EQ(script.remaining(), 0u);
  // Compares the order of the accounts as well as their names.
  EXPECT_EQ(accounts, (QStringList{"admin", "jsmith", "kdavis", "mbrown"}));
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Route received fax to user jsmith?");
  // Read through an administrator's window, because the routed fax drops out of the router's own
  // view.
  auto admin = start("admin");
  auto fax = events::read_receive_event(admin->serverLink(), 1);
  ASSERT_TRUE(fax);
  // The event holds the owner as an account number; 2 is jsmith, the account picked in the dialog.
  EXPECT_EQ(fax->owner, 2u);
  EXPECT_EQ(fax->flags & events::kReceiveRouted, events::kReceiveRouted);
  // A router sees only nobody's faxes and its own: the routed one left the list.
  EXPECT_EQ(ids(*w, Folder::Receive).count(1), 0u);
}

TEST_F(EventCommands32, DeleteAsksAndRefusesADestinationRow) {
  auto w = start("admin");
  // Job 5 has three destinations: its envelope opens into destination rows.
  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 5; });
  // The destination row selected next does not exist until the envelope is open.
  w->runCommand(kCmdExpandEnvelope);
  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 5 && r.destination == 2; });
  w->runCommand(kCmdDelete);
  // The refusal comes without a question first, which is why no answer was queued.
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrDestinationNotDeleted}));
  messages_.clear();

  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 2; });
  messages_.answer_next(Answer::No);
  w->runCommand(kCmdDelete);
  EXPECT_EQ(ids(*w, Folder::Send).count(2), 1u);
  // After No the row is still there and still selected, so the command can be repeated without a
  // new select().
  messages_.answer_next(Answer::Yes);
  w->runCommand(kCmdDelete);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrAskDelete, kStrAskDelete}));
  EXPECT_EQ(ids(*w, Folder::Send).count(2), 0u);
  // Asks the server as well, since a row missing from the list would not prove that the job is
  // gone.
  EXPECT_FALSE(events::read_whole_job(w->serverLink(), events::ReadBy::Id, 2));
}

TEST_F(EventCommands32, EventInformationOfASendAndAReceiveEvent) {
  auto w = start("admin");
  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 2; });
  ModalScript sendScript({[&](QWidget& d) {
    EXPECT_EQ(d.objectName(), QStringLiteral("sendEventInfo"));
    EXPECT_EQ(field(d, "sender"), QStringLiteral("jsmith (John Smith)"));
    EXPECT_EQ(field(d, "dialNumber"), QStringLiteral("555-0000"));
    EXPECT_EQ(field(d, "status"), QStringLiteral("Dialed number was busy"));
    EXPECT_EQ(field(d, "files"), QStringLiteral("1"));
    EXPECT_EQ(child<QTreeWidget>(d, "fileList")->topLevelItemCount(), 1);
    // No file is selected yet. A received fax has its View button enabled at once, as the second
    // dialog shows.
    EXPECT_FALSE(child<QPushButton>(d, "viewButton")->isEnabled());
    EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-send-event-information.png")));
    child<QPushButton>(d, "closeButton")->click();
  }});
  w->runCommand(kCmdDetails);
  EXPECT_EQ(sendScript.remaining(), 0u);

  select(*w, Folder::Receive, [](const FolderRow& r) { return r.id == 3; });
  ModalScript receiveScript({[&](QWidget& d) {
    EXPECT_EQ(d.objectName(), QStringLiteral("receiveEventInfo"));
    EXPECT_EQ(field(d, "sender"), QStringLiteral("INITECH"));
    EXPECT_EQ(field(d, "recipient"), QStringLiteral("mbrown (Mary Brown)"));
    EXPECT_EQ(field(d, "routing"), QStringLiteral("Routed to mbrown"));
    // Only the start is compared; the text inside the parentheses is left open.
    EXPECT_TRUE(field(d, "device").startsWith(QStringLiteral("0 (")));
    EXPECT_TRUE(child<QPushButton>(d, "viewButton")->isEnabled());
    EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-receive-event-information.png")));
    child<QPushButton>(d, "closeButton")->click();
  }});
  w->runCommand(kCmdDetails);
  EXPECT_EQ(receiveScript.remaining(), 0u);

  // A row deleted by another workstation meanwhile: 630, and no dialog.
  select(*w, Folder::Receive, [](const FolderRow& r) { return r.id == 3; });
  // Deletes behind the window's back and without a refresh, so the selected row still stands in
  // the list while the server no longer has its event.
  const u16 gone[] = {3};
  ASSERT_TRUE(events::delete_receive_events(w->serverLink(), gone));
  w->runCommand(kCmdDetails);
  // The single message of the whole test, so both dialogs before it opened without one.
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrEventGone}));
}

TEST_F(EventCommands32, ViewOfASendJobFileOpensTheServersFile) {
  auto w = start("admin");
  const std::string copy = dir_ / "viewed";
  // A viewer that keeps its argument and a copy of the file it was given.
  const std::string viewer =
      dir_.write("viewer", "#!/bin/sh\nprintf '%s' \"$1\" > '" + copy + ".arg'\ncp \"$1\" '" + copy + "'\n");
  ::chmod(viewer.c_str(), 0700);
  auto store = std::make_unique<viewing::testing::ScriptedAssociations>();
  store->extension(".txt", "text").command("text", "open", viewer + " %1");
  w->faxActions().setAssociations(std::move(store));
  select(*w, Folder::Send, [](const FolderRow& r) { return r.id == 2; });
  // A copy, so the id and destination stay usable after the dialog, whatever happens to the rows
  // meanwhile.
  const FolderRow row = *w->folders().rows(Folder::Send).selected_row();
  ModalScript script({[&](QWidget& d) {
    auto* files = child<QTreeWidget>(d, "fileList");
    // View needs a selected file; without this line the button would stay disabled and the click
    // would do nothing.
    files->topLevelItem(0)->setSelected(true);
    child<QPushButton>(d, "viewButton")->click();
    child<QPushButton>(d, "closeButton")->click();
  }});
  w->runCommand(kCmdDetails);
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(messages_.calls().empty()) << messages_.calls()[0].text;
  // The viewer is a process of its own. Its two output files are complete once it has ended, so
  // nothing is read before that.
  ASSERT_TRUE(w->faxActions().viewers().wait_all_ended(std::chrono::seconds(10)));

  // The job's text file, under a name whose extension chose the text viewer.
  auto details = events::read_send_event_details(w->serverLink(), row.id, row.destination);
  ASSERT_TRUE(details && details->files.size() == 1);
  // Fetches the same server file a second time, independently of the dialog, to have bytes to
  // compare with.
  auto expected = viewing::fetch_server_file(w->serverLink(), details->files[0].server_name, ".txt");
  ASSERT_TRUE(expected);
  const std::vector<u8> viewed = brivon::testing::read_file(copy);
  // Without this, two empty reads would compare equal and the test would pass.
  EXPECT_FALSE(viewed.empty());
  EXPECT_EQ(viewed, brivon::testing::read_file(expected->path));
  const std::vector<u8> arg = brivon::testing::read_file(copy + ".arg");
  // The script prints its argument without a newline, so the extension really is the end of the
  // text.
  EXPECT_TRUE(std::string(arg.begin(), arg.end()).ends_with(".txt"));
}

}  // namespace
}  // namespace brivon::client::ui
