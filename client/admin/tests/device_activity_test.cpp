// "Device Activity" and "Activity Detail" against the emulator on its manual clock: the list and
// its buttons, the device chosen kept across refreshes and aborted, the detail of a fax being
// sent; and a picture of each window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "admin_dialogs.h"
#include "brivon/admin/device_monitor.h"
#include "brivon/events/folders.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "device_activity_windows.h"
#include "raw_jobs.h"
#include "support/emulator_peer.h"

namespace brivon::client::admin {
namespace {

using link::testing::ScriptedMessages;

using brivon::admin::testing::Peer;

// Gives null when no child has both the name and the type; callers use the result unchecked.
template <typename W>
W* named(QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}
QString cell(QTreeWidget* list, int row, int column) { return list->topLevelItem(row)->text(column); }

// A fresh emulated server for each test, with sam logged on to send faxes and admin to watch them.
// Time on the server moves only through advance(), which makes the states seen by the tests
// repeatable.
class MonitorWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    admin_ = server_.peer("admin", brivon::admin::testing::kAdminPassword);
    sam_ = server_.peer("sam");
    ASSERT_TRUE(admin_->logon);
    ASSERT_TRUE(sam_->logon);
  }
  // Schedules one fax from sam to Ann Lee. A failure is recorded and gives 0, so the test itself
  // goes on.
  u16 send(const std::string& number) {
    auto job = testing::schedule_raw_job(sam_->link, sam_->link.user_id(), {{"Ann", "Lee", number}});
    EXPECT_TRUE(job.ok());
    return job.ok() ? *job : 0;
  }
  void advance(unsigned seconds) { server_.advance(seconds); }
  // The windows get a pointer to showActive_, so their check box changes the fixture's own flag.
  // The rights come from the peer's session and decide whether its window offers to abort.
  MonitorHost host(Peer& p) {
    return MonitorHost{&p.link, p.session.rights(), &showActive_, true};
  }
  // 0xFFFF means the folder or the event could not be read. It equals neither status the tests
  // expect, so a failed read fails the check.
  u16 destination_status(u16 job) {
    auto folder = events::SendFolder::open(sam_->link, 0);
    if (!folder) return 0xFFFF;
    auto e = folder->read_send_event(job, 0);
    return e ? e->status : 0xFFFF;
  }

  // Declared before the peers so that it is destroyed after them.
  brivon::admin::testing::MonitorServer server_;
  std::unique_ptr<Peer> admin_, sam_;
  ScriptedMessages messages_;
  bool showActive_ = false;
};

// The order of the two sends matters: the busy number takes the first device and leaves the list
// first, which moves the chosen device to another row.
TEST_F(MonitorWindows, TheListKeepsTheChosenDeviceAndAbortsItsFax) {
  const u16 busy = send("5550000");  // line busy after dialing: its line frees first
  const u16 kept = send("5551234");
  DeviceActivityWindow w(nullptr, host(*sam_));
  w.show();
  auto* list = named<QTreeWidget>(w, "devices");
  auto* details = named<QPushButton>(w, "details");
  auto* abort = named<QPushButton>(w, "abort");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(cell(list, 0, 1), "Dialing");
  EXPECT_EQ(cell(list, 1, 2), "5551234");
  EXPECT_FALSE(details->isEnabled());
  EXPECT_FALSE(abort->isEnabled());

  named<QCheckBox>(w, "showActive")->setChecked(true);
  EXPECT_TRUE(showActive_);  // the box changes the setting
  selectRow(list, 1);
  EXPECT_TRUE(abort->isEnabled());
  EXPECT_TRUE(w.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/device-activity.png")));

  // The first line is done with its call: the chosen device moves up a row and stays chosen.
  advance(6);
  w.refresh();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // The row is now 0 but the key is still 1, which shows that the choice follows the device and
  // not its position.
  EXPECT_EQ(entryKey(list->topLevelItem(0)), 1);
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_EQ(w.state().chosen_device(), 1u);

  // The answer is queued before the click because the question is asked while the click is being
  // handled.
  messages_.answer_next(link::Answer::Yes);
  abort->click();
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Do you wish to cancel the selected fax event?");
  EXPECT_EQ(messages_.calls()[0].caption, "Cancel Event");
  EXPECT_EQ(messages_.calls()[0].buttons, link::Buttons::YesNoDefaultNo);
  EXPECT_EQ(destination_status(kept), 2);  // Canceled
  EXPECT_EQ(destination_status(busy), 9);  // Line busy, untouched

  // Unchecking the box lists every device again; the chosen one stays chosen. Checking it again
  // leaves nothing chosen.
  named<QCheckBox>(w, "showActive")->setChecked(false);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->topLevelItem(1)->isSelected());
  EXPECT_TRUE(details->isEnabled());
  named<QCheckBox>(w, "showActive")->setChecked(true);
  EXPECT_FALSE(details->isEnabled());
  EXPECT_FALSE(abort->isEnabled());
}

TEST_F(MonitorWindows, TheDetailFollowsTheFaxUntilItsLineIsIdle) {
  send("5551234");
  ActivityDetailWindow d(nullptr, host(*admin_), 0);
  d.show();
  // Looks the label up on each call, so it gives the text as of the latest refresh.
  auto text = [&](const char* name) { return named<QLabel>(d, name)->text(); };
  EXPECT_EQ(text("action"), "Dialing");
  EXPECT_EQ(text("sender"), "sam (Sam Reed)");
  EXPECT_EQ(text("recipient"), "Ann Lee");
  EXPECT_EQ(text("dialNumber"), "5551234");
  // Nine seconds in all. The connect time of five seconds checked below means that the call was
  // connected after the first four.
  advance(4 + 3 + 2);
  d.refresh();
  EXPECT_EQ(text("action"), "Sending");
  EXPECT_EQ(text("page"), "1 of 1");
  EXPECT_EQ(text("connectTime"), "00:05");
  EXPECT_TRUE(named<QPushButton>(d, "abort")->isEnabled());
  EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/activity-detail.png")));

  // Long enough for the fax to finish; the refresh must then clear the fax's fields and not leave
  // the last ones standing.
  advance(60);
  d.refresh();
  EXPECT_EQ(text("action"), "Idle");
  EXPECT_EQ(text("sender"), "");
  EXPECT_EQ(text("page"), "");
  EXPECT_FALSE(named<QPushButton>(d, "abort")->isEnabled());
}

// mona can look at sam's fax in both windows but gets no way to cancel it.
TEST_F(MonitorWindows, AbortIsOffForAccountsThatMayNotCancel) {
  send("5551234");
  auto mona = server_.peer("mona");
  ASSERT_TRUE(mona->logon);
  DeviceActivityWindow w(nullptr, host(*mona));
  // Without a chosen row the abort button is off for everyone, so the check below would prove
  // nothing about rights.
  selectRow(named<QTreeWidget>(w, "devices"), 0);
  EXPECT_TRUE(named<QPushButton>(w, "details")->isEnabled());
  EXPECT_FALSE(named<QPushButton>(w, "abort")->isEnabled());
  ActivityDetailWindow d(nullptr, host(*mona), 0);
  EXPECT_EQ(named<QLabel>(d, "action")->text(), "Dialing");
  EXPECT_FALSE(named<QPushButton>(d, "abort")->isEnabled());
}

}  // namespace
}  // namespace brivon::client::admin
