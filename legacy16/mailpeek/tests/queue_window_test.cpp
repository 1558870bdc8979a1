// The queue window and the Reschedule Fax dialog, driven offscreen.
#include "brivon/mailpeek/queue_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

#include "brivon/controls/fx_updown.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "queue_fixture.h"

namespace brivon::mailpeek {
namespace {

// Finds a widget by object name, which makes those names part of what the tests rely on. A missing
// child is reported by name and returned as null.
template <typename T>
T* child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

class QueueWindowTest : public testing::QueueFixture {
 protected:
  // Takes the place of real message boxes: it records each call and gives the answer queued with
  // answer_next(), so no test waits for a person.
  link::testing::ScriptedMessages messages_;
};

// The row must exist; callers check the item count first.
QString cell(QTreeWidget* list, int row, int column) { return list->topLevelItem(row)->text(column); }

TEST_F(QueueWindowTest, CommandListsCancelsAndRefusesToDeleteADestination) {
  send_other_job();
  send_at_work({"acme@555 1234", "Beta Ltd@555 4321"});
  send_at_work({"5556666"}, "One page");
  QMainWindow mail;
  bool drove = false;
  bool mail_disabled = false;
  // run_command() blocks in the window's own event loop, so the steps are queued beforehand and
  // run once that loop turns.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<QueueWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    drove = true;
    // Noted here because the main window is enabled again by the time run_command() returns.
    mail_disabled = !mail.isEnabled();
    EXPECT_EQ(w->windowTitle(), "Brivon Fax Messaging Gateway on \\\\faxsrv");
    auto* list = child<QTreeWidget>(w, "queueList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(cell(list, 0, 3), "Pending");
    EXPECT_EQ(cell(list, 0, 4), "acme");
    EXPECT_EQ(cell(list, 1, 5), "One page");

    // Nothing has been selected yet, so the button acts on the first row.
    child<QPushButton>(w, "expandButton")->click();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Row 1 is now the "Beta Ltd" line that the expansion added.
    list->setCurrentItem(list->topLevelItem(1));
    child<QPushButton>(w, "deleteButton")->click();  // a destination line: refused with a note
    list->setCurrentItem(list->topLevelItem(0));
    // Queued before the click, since click() runs the whole handler, question included, before it
    // returns.
    messages_.answer_next(link::Answer::Yes);
    child<QPushButton>(w, "cancelButton")->click();
    EXPECT_EQ(cell(list, 0, 3), "Canceled");
    child<QPushButton>(w, "cancelButton")->click();  // no longer pending: asks nothing

    w->resize(720, 260);
    const char* dir = std::getenv("BRIVON_SCREENSHOT_DIR");
    EXPECT_TRUE(w->grab().save(QString(dir ? dir : ".") + "/mail_queue_window.png"));
    // Ends the modal loop; without it run_command() would not return.
    w->reject();
  });
  run_command(&mail, *transport_, "faxsrv", testing::local_user());
  // Without this flag the test could pass even if no window had opened.
  EXPECT_TRUE(drove);
  EXPECT_TRUE(mail_disabled);
  EXPECT_TRUE(mail.isEnabled());
  // Three clicks could have raised a message, but the second cancel adds none: one note and one
  // question remain.
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[0].text, kStrNoDestinationDelete);
  EXPECT_EQ(messages_.calls()[1].text, kStrAskCancel);
  EXPECT_EQ(messages_.calls()[1].buttons, link::Buttons::YesNoDefaultNo);
}

// Each start failure has its own text, and a null parent is accepted.
TEST_F(QueueWindowTest, StartFailuresAreShown) {
  run_command(nullptr, *transport_, "", testing::local_user());
  run_command(nullptr, *transport_, "nosuch", testing::local_user());
  run_command(nullptr, *transport_, "faxsrv", "nobody");
  ASSERT_EQ(messages_.calls().size(), 3u);
  EXPECT_EQ(messages_.calls()[0].text, kStrOffline);
  EXPECT_EQ(messages_.calls()[0].caption, kStrCaption);
  EXPECT_EQ(messages_.calls()[1].text, kStrNoServer);
  EXPECT_EQ(messages_.calls()[2].text, kStrNotAuthenticated);
}

TEST_F(QueueWindowTest, DeleteAsksAndRemovesTheJob) {
  send_at_work({"5556666"}, "First");
  send_at_work({"5557777"}, "Second");
  auto link = queue_link();
  MailQueue q(*link);
  // The window fills its list itself; the test does not call q.list().
  QueueWindow w(q, "queue");
  auto* list = child<QTreeWidget>(&w, "queueList");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  messages_.answer_next(link::Answer::No);
  child<QPushButton>(&w, "deleteButton")->click();
  EXPECT_EQ(list->topLevelItemCount(), 2);
  messages_.answer_next(link::Answer::Yes);
  // No row was selected by the test, so the first job is deleted and "Second" stays.
  child<QPushButton>(&w, "deleteButton")->click();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(cell(list, 0, 5), "Second");
  EXPECT_EQ(messages_.calls().back().caption, kStrDeleteCaption);
}

TEST(RescheduleDialog, SpinsWrapAndImmediateIsTimeZero) {
  // 31 January 1980 puts the day at the end of its month and the year at the bottom of its range,
  // so one step wraps each.
  RescheduleDialog d(*link::to_local_epoch({1980, 1, 31, 13, 5, 0}));
  auto* method = child<QComboBox>(&d, "method");
  auto* date = child<controls::FxUpDown>(&d, "dateField");
  auto* time = child<controls::FxUpDown>(&d, "timeField");
  EXPECT_EQ(date->buddy()->text(), "01 / 31 / 1980");
  EXPECT_EQ(time->buddy()->text(), "01 : 05 pm");
  EXPECT_FALSE(date->isEnabled());
  // With the first method the date is disabled and the time is 0, the value
  // MailQueue::reschedule() takes as "send at once".
  EXPECT_EQ(d.chosenTime(), 0u);

  method->setCurrentIndex(2);
  EXPECT_TRUE(date->isEnabled());
  // The cursor position selects the part to step: in "01 / 31 / 1980" the day starts at 5, and 11
  // lies within the year.
  date->buddy()->setCursorPosition(5);  // the day
  date->stepUp();
  // Day 31 wraps to 1 without carrying, so the month stays January.
  EXPECT_EQ(date->buddy()->text(), "01 / 01 / 1980");
  date->buddy()->setCursorPosition(11);  // the year
  date->stepDown();
  // The year wraps from 1980 to 2099.
  EXPECT_EQ(date->buddy()->text(), "01 / 01 / 2099");
  time->buddy()->setCursorPosition(6);  // the minutes
  time->stepDown();
  // Date and time fields combine: 13:05 less one minute, on the wrapped date.
  EXPECT_EQ(d.chosenTime(), *link::to_local_epoch({2099, 1, 1, 13, 4, 0}));
}

}  // namespace
}  // namespace brivon::mailpeek
