// The Manager windows' request sequences against a scripted server: what the system configuration
// sends on OK and on Cancel after a CSI association, and the restart of the fax services with the
// outcome check at the next opening of Device Setup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <map>

#include "admin_dialogs.h"
#include "admin_lists.h"
#include "brivon/base/text.h"
#include "brivon/client/admin_windows.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/link/link.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/records/admin.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "device_settings.h"
#include "user_profile.h"

namespace brivon::client::admin {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;
using link::testing::Exchange;
using link::testing::ScriptedMessages;
using link::testing::ScriptedPeer;
using link::testing::Wire;
namespace L = link;

// Runs the administration windows against a fake server and checks both the requests it recorded
// and the text the windows showed. The fixture's handlers answer from its own members, so a test
// changes the server by changing a member or by registering another handler. A test queues its
// answers and its ModalScript steps before it opens a window, since the opening call returns after
// the window has closed; remaining() must then be zero, or a dialog that was expected never came.
// Two tests build a settings sheet directly from records and read the result from value().
void putText(std::span<u8> r, L::Text t, std::string_view s) { put_text(r, t.at, t.width, s); }

// An account as the fake server keeps it, under its id in accounts_. The create and put handlers
// store rights, but the read handler does not send them back, so rights have to be checked in the
// recorded request and not through a window.
struct Account {
  std::string user, full;
  u32 rights = 0;
};

// A server of two accounts, two CSI routes and one device, with the device configuration state and
// an event log the test sets.
class WindowsOnPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host keeps a plain pointer to the fixture's link, and its callbacks capture the fixture,
    // so neither may be used after the test object is gone.
    host_.link = &link_;
    host_.logOff = [this] { ++logOffs_; };
    host_.showProgress = [this](const QString& text) { progress_ << text; };
    // A meter step is kept as text, so index 1 of count 4 becomes "1/4". Titles, steps and the end
    // share one list, which lets a test compare the whole sequence at once.
    host_.stepProgress = [this](int index, int count) { progress_ << QStringLiteral("%1/%2").arg(index).arg(count); };
    host_.endProgress = [this] { progress_ << QStringLiteral("end"); };
    // The cursor is an account id, not a position: upper_bound finds the first id above it. Cursor
    // 0 gives 7, cursor 7 gives 9, and cursor 9 finds nothing, so status 1 ends the listing. An
    // account deleted between two calls therefore does not make the listing skip another.
    peer_.on(Wire::System, L::SYS_ENUM_USERS, [this](std::span<u8> r) -> u32 {
      auto it = accounts_.upper_bound(L::get(r, L::EnumUsersRec::cursor));
      if (it == accounts_.end()) return 1;
      L::put(r, L::EnumUsersRec::user_id, it->first);
      putText(r, L::EnumUsersRec::user, it->second.user);
      putText(r, L::EnumUsersRec::full_name, it->second.full);
      return 0;
    });
    peer_.on(Wire::System, L::SYS_GET_USER, [this](std::span<u8> r) -> u32 {
      auto it = accounts_.find(L::get(r, L::UserRec::user_id));
      if (it == accounts_.end()) return 1;
      putText(r, L::UserRec::user, it->second.user);
      putText(r, L::UserRec::full_name, it->second.full);
      return 0;
    });
    // The rights a new account starts with. They include the administrator right, which the
    // account test has to clear before it can set others.
    peer_.on(Wire::System, L::SYS_GET_DEFAULT_RIGHTS, [this](std::span<u8> r) -> u32 {
      L::put(r, L::DefaultRightsRec::rights, defaultRights_);
      return 0;
    });
    // The new id goes back in the same record the request came in. The routing profile written
    // after the creation has to carry this id.
    peer_.on(Wire::System, L::SYS_CREATE_USER, [this](std::span<u8> r) -> u32 {
      const u32 id = nextId_++;
      accounts_[id] = {get_text(r, L::CreateUserRec::user.at, L::CreateUserRec::user.width),
                       get_text(r, L::CreateUserRec::full_name.at, L::CreateUserRec::full_name.width),
                       L::get(r, L::CreateUserRec::rights)};
      L::put(r, L::CreateUserRec::new_user_id, id);
      return 0;
    });
    // Replaces the stored account whole, rights included; an unknown id gets status 1 and creates
    // nothing.
    peer_.on(Wire::System, L::SYS_PUT_USER, [this](std::span<u8> r) -> u32 {
      auto it = accounts_.find(L::get(r, L::UserRec::user_id));
      if (it == accounts_.end()) return 1;
      it->second = {get_text(r, L::UserRec::user.at, L::UserRec::user.width),
                    get_text(r, L::UserRec::full_name.at, L::UserRec::full_name.width), L::get(r, L::UserRec::rights)};
      return 0;
    });
    // erase returns the number of accounts removed, so one removed becomes status 0 and an unknown
    // id becomes status 1.
    peer_.on(Wire::System, L::SYS_DELETE_USER,
             [this](std::span<u8> r) -> u32 { return accounts_.erase(L::get(r, L::DeleteRec::key)) ? 0 : 1; });
    // Gateways, CSI routes, devices and log entries are listed by an ordinal counted from 0. An
    // ordinal equal to the size ends the listing: with one gateway, 0 answers and 1 returns status
    // 1. This reply carries no display name; that comes from reading the single record.
    peer_.on(Wire::System, L::SYS_ENUM_GATEWAYS, [this](std::span<u8> r) -> u32 {
      const u32 n = L::get(r, L::EnumGatewaysRec::ordinal);
      if (n >= gateways_.size()) return 1;
      L::put(r, L::EnumGatewaysRec::id, gateways_[n].first);
      L::put(r, L::EnumGatewaysRec::flags, L::kGatewayOnline);
      putText(r, L::EnumGatewaysRec::name, gateways_[n].second);
      return 0;
    });
    peer_.on(Wire::System, L::SYS_GET_GATEWAY, [this](std::span<u8> r) -> u32 {
      for (const auto& [id, name] : gateways_) {
        if (id != L::get(r, L::GatewayRec::id)) continue;
        putText(r, L::GatewayRec::name, name);
        putText(r, L::GatewayRec::display_name, "Office mail");
        return 0;
      }
      return 1;
    });
    // The created gateway gets the fixed id 40. A second creation in the same test would repeat
    // that id, and a read by id would then find the first of the two.
    peer_.on(Wire::System, L::SYS_CREATE_GATEWAY, [this](std::span<u8> r) -> u32 {
      gateways_.emplace_back(40, get_text(r, L::GatewayRec::name.at, L::GatewayRec::name.width));
      L::put(r, L::GatewayRec::id, 40);
      return 0;
    });
    // The association id is 100 plus the position, so the two routes are 100 and 101. The first
    // belongs to account 7 and the other has user id 0, meaning no one.
    peer_.on(Wire::System, L::SYS_ENUM_CSI_ROUTES, [this](std::span<u8> r) -> u32 {
      const u32 n = L::get(r, L::EnumCsiRoutesRec::ordinal);
      if (n >= csi_.size()) return 1;
      L::put(r, L::EnumCsiRoutesRec::association, 100 + n);
      L::put(r, L::EnumCsiRoutesRec::user_id, n == 0 ? 7 : 0);
      putText(r, L::EnumCsiRoutesRec::csi, csi_[n]);
      return 0;
    });
    // The subtraction is unsigned: an association below 100 wraps to a huge number and is refused
    // by the same size check as one that is too high. With csiGone_ set the route is still listed
    // but cannot be read, as when it disappears after the window has loaded its list.
    peer_.on(Wire::System, L::SYS_GET_CSI_ROUTE, [this](std::span<u8> r) -> u32 {
      const u32 n = L::get(r, L::CsiRouteRec::association) - 100;
      if (n >= csi_.size() || csiGone_) return 2;
      putText(r, L::CsiRouteRec::csi, csi_[n]);
      return 0;
    });
    // The account count is 4 although two accounts exist, so a test can tell whether a progress
    // meter takes its total from here or from the listing.
    peer_.on(Wire::System, L::SYS_GET_SERVICE, [this](std::span<u8> r) -> u32 {
      L::put(r, L::ServiceRec::device_state, state_);
      L::put(r, L::ServiceRec::send_interval, 5);
      L::put(r, L::ServiceRec::account_count, 4);
      return 0;
    });
    // Keeps the device state alone. The other settings are fixed in the read handler, so a test
    // looks for them in the recorded request.
    peer_.on(Wire::System, L::SYS_PUT_SERVICE, [this](std::span<u8> r) -> u32 {
      state_ = L::get(r, L::ServiceRec::device_state);
      return 0;
    });
    peer_.on(Wire::System, L::SYS_ENUM_DEVICES, [this](std::span<u8> r) -> u32 {
      const u32 n = L::get(r, L::EnumDevicesRec::ordinal);
      if (n >= devices_.size()) return 1;
      L::put(r, L::EnumDevicesRec::number, devices_[n].number);
      L::put(r, L::EnumDevicesRec::flags, devices_[n].flags);
      L::put(r, L::EnumDevicesRec::line_count, devices_[n].lines);
      putText(r, L::EnumDevicesRec::name, devices_[n].name);
      putText(r, L::EnumDevicesRec::type, "FAXB");
      return 0;
    });
    // Looks the device up by its number, not by its place in the list; an unknown number gets
    // status 1.
    peer_.on(Wire::System, L::SYS_GET_DEVICE, [this](std::span<u8> r) -> u32 {
      for (const Device& d : devices_) {
        if (d.number != L::get(r, L::DeviceRec::number)) continue;
        L::put(r, L::DeviceRec::flags, d.flags);
        L::put(r, L::DeviceRec::line_count, d.lines);
        // Every up-down value inside its range, so that showing the record changes nothing.
        L::put(r, L::DeviceRec::answer_rings, 2);
        L::put(r, L::DeviceRec::dtmf_duration, 50);
        L::put(r, L::DeviceRec::carrier_wait, 60);
        L::put(r, L::DeviceRec::comma_delay, 2);
        L::put(r, L::DeviceRec::routing_digits, 4);
        putText(r, L::DeviceRec::name, d.name);
        putText(r, L::DeviceRec::type, "FAXB");
        return 0;
      }
      return 1;
    });
    // Each reply repeats the size of the whole log next to the one entry asked for. An ordinal
    // past the end, or an empty log, gives status 1.
    peer_.on(Wire::System, L::SYS_READ_EVENT_LOG, [this](std::span<u8> r) -> u32 {
      const u32 n = L::get(r, L::EventLogRec::ordinal);
      if (n >= log_.size()) return 1;
      L::put(r, L::EventLogRec::count, u32(log_.size()));
      L::put(r, L::EventLogRec::entry_type, log_[n].type);
      L::put(r, L::EventLogRec::code, log_[n].code);
      putText(r, L::EventLogRec::source, log_[n].source);
      putText(r, L::EventLogRec::message, log_[n].message);
      return 0;
    });
  }

  // Picks the requests with one id out of a channel's record and keeps their order. The result
  // holds pointers into that record, not copies, so call this again after more requests or after
  // clear_record().
  std::vector<const Exchange*> sent(Wire wire, u32 id) const {
    std::vector<const Exchange*> out;
    for (const Exchange& e : peer_.requests(wire))
      if (e.id == id) out.push_back(&e);
    return out;
  }

  // A board with several lines takes one entry per line: the first holds the line count and the
  // following ones hold 0, as in the test with the four-line board.
  struct Device {
    u32 number, lines, flags;
    std::string name;
  };
  static constexpr u32 kOnline = L::kDeviceOnline | L::kDeviceTransmit | L::kDeviceReceive;

  struct LogEntry {
    u32 type, code;
    std::string source, message;
  };

  // peer_ must stay declared before link_: members are built in this order and destroyed in
  // reverse, and link_ is given pointers to the peer's channels.
  ScriptedPeer peer_;
  L::Link link_{&peer_.system_channel(), &peer_.faxbios_channel(), 1};
  ScriptedMessages messages_;
  AdminHost host_;
  int logOffs_ = 0;
  QStringList progress_;  // what the status bar was told
  // The second account has no full name, which covers the case where a window shows the user name
  // alone, without brackets.
  std::map<u32, Account> accounts_{{7, {"smith", "Ann Smith"}}, {9, {"jones", ""}}};
  std::vector<std::string> csi_{"+1 555 0100", "+49 30 1234"};
  bool csiGone_ = false;  // another workstation removed the routes
  std::vector<Device> devices_{{2, 1, kOnline, "Board 1"}};
  // Sent by SYS_GET_SERVICE and overwritten by SYS_PUT_SERVICE, so after a run it holds the last
  // device state a window wrote, or the value the test set if none was written.
  u32 state_ = 0;
  std::vector<LogEntry> log_;
  u32 defaultRights_ = L::kRightAdministrator | L::kRightReporting;
  // Starts above the ids 7 and 9 in accounts_, so a created account cannot replace one of them.
  u32 nextId_ = 20;
  std::vector<std::pair<u32, std::string>> gateways_{{3, "CCMAIL"}};
};

// Current item and selection are separate in Qt, and a window may read either, so both are set.
// The row must exist: topLevelItem() returns null for one out of range, and the second line would
// dereference it.
void pickRow(QTreeWidget* list, int row) {
  list->setCurrentItem(list->topLevelItem(row));
  list->topLevelItem(row)->setSelected(true);
}

// Joins the first two columns of each row with a bar. An empty second column still leaves the bar,
// as in "jones|".
QStringList rows(QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
  return out;
}

// The association goes to the server when the picker is confirmed, before the sheet is closed, so
// Cancel on the sheet does not take it back.
TEST_F(WindowsOnPeer, CsiAssociationIsSentAtOnceAndSurvivesCancel) {
  QStringList listed, after;
  ModalScript steps({
      [&](QWidget& sheet) {
        auto* prop = child<controls::FxProp>(sheet, "fxprop");
        prop->selectPage(4);
        auto* list = child<QTreeWidget>(sheet, "csiRoutes");
        listed = rows(list);
        pickRow(list, 1);  // the route of no one
        QTest::mouseClick(child<QPushButton>(sheet, "associate"), Qt::LeftButton);
      },
      [&](QWidget& picker) {
        auto* list = child<QTreeWidget>(picker, "entries");
        // The picker sorts by user name, not by id: jones (9) comes before smith (7), though the
        // server lists 7 first. Row 0 is therefore account 9. A failed ASSERT here leaves just
        // this lambda, so the picker would stay without its click on OK.
        ASSERT_EQ(rows(list), (QStringList{"jones|", "smith|Ann Smith"}));
        pickRow(list, 0);
        QTest::mouseClick(child<QPushButton>(picker, "ok"), Qt::LeftButton);
      },
      [&](QWidget& sheet) {
        after = rows(child<QTreeWidget>(sheet, "csiRoutes"));
        QTest::mouseClick(child<QPushButton>(sheet, "cancel"), Qt::LeftButton);
      },
  });
  runSystemConfiguration(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(listed, (QStringList{"+1 555 0100|smith (Ann Smith)", "+49 30 1234|"}));
  EXPECT_EQ(after, (QStringList{"+1 555 0100|smith (Ann Smith)", "+49 30 1234|jones"}));
  const auto put = sent(Wire::System, L::SYS_PUT_CSI_ROUTE);
  ASSERT_EQ(put.size(), 1u);
  // The second route was picked: 100 plus position 1 gives 101.
  EXPECT_EQ(L::get(put[0]->record, L::CsiRouteRec::association), 101u);
  EXPECT_EQ(L::get(put[0]->record, L::CsiRouteRec::user_id), 9u);
  EXPECT_EQ(get_text(put[0]->record, L::CsiRouteRec::csi.at, L::CsiRouteRec::csi.width), "+49 30 1234");
  // Cancel wrote nothing else.
  EXPECT_TRUE(sent(Wire::System, L::SYS_PUT_CONFIG).empty());
  EXPECT_TRUE(sent(Wire::System, L::SYS_PUT_SERVICE).empty());
  EXPECT_TRUE(sent(Wire::Faxbios, L::FB_CONFIG_CHANGED).empty());
}

// Removing a route takes effect at once, while the settings wait for OK. OK then writes
// configuration, service settings and default rights in that order, and the Faxbios channel gets
// one notice of the change.
TEST_F(WindowsOnPeer, OkWritesTheThreeRecordsThenTellsTheServer) {
  messages_.answer_next(L::Answer::Yes);
  QStringList left;
  ModalScript steps({[&](QWidget& sheet) {
    auto* prop = child<controls::FxProp>(sheet, "fxprop");
    prop->selectPage(4);
    auto* list = child<QTreeWidget>(sheet, "csiRoutes");
    pickRow(list, 0);
    // The key event goes straight to the list, so the test does not depend on keyboard focus.
    // sendEvent returns after the event has been handled, so the question is already answered when
    // the rows are read below.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &del);
    left = rows(list);
    prop->selectPage(1);
    child<QComboBox>(sheet, "timeFormat")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(sheet, "ok"), Qt::LeftButton);
  }});
  runSystemConfiguration(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Remove +1 555 0100 from CSI database?");
  EXPECT_EQ(messages_.calls()[0].caption, "Remove CSI");
  EXPECT_EQ(messages_.calls()[0].buttons, L::Buttons::YesNoDefaultNo);
  EXPECT_EQ(left, (QStringList{"+49 30 1234|"}));
  ASSERT_EQ(sent(Wire::System, L::SYS_DELETE_CSI_ROUTE).size(), 1u);
  EXPECT_EQ(L::get(sent(Wire::System, L::SYS_DELETE_CSI_ROUTE)[0]->record, L::DeleteRec::key), 100u);

  // Keeps the three writes and drops the reads between them, so the comparison checks their order
  // and that none is sent twice.
  std::vector<u32> writes;
  for (u32 id : peer_.ids(Wire::System))
    if (id == L::SYS_PUT_CONFIG || id == L::SYS_PUT_SERVICE || id == L::SYS_PUT_DEFAULT_RIGHTS) writes.push_back(id);
  EXPECT_EQ(writes, (std::vector<u32>{L::SYS_PUT_CONFIG, L::SYS_PUT_SERVICE, L::SYS_PUT_DEFAULT_RIGHTS}));
  const auto config = sent(Wire::System, L::SYS_PUT_CONFIG);
  // Index 1 of the time format box stands for the 24-hour clock and is sent as 24, not as the
  // index.
  EXPECT_EQ(L::get(config[0]->record, L::ConfigRec::time_format), 24u);
  // The service settings go back as read.
  EXPECT_EQ(L::get(sent(Wire::System, L::SYS_PUT_SERVICE)[0]->record, L::ServiceRec::send_interval), 5u);
  const auto changed = sent(Wire::Faxbios, L::FB_CONFIG_CHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->record.size(), 24u);
}

// Answers from a script and notes the system requests the server had seen when each question came.
class QuestionsAfter final : public L::MessageService {
 public:
  // Remembers the current message service and then takes its place; the destructor puts the old
  // one back. Objects of this type must therefore end in the reverse order of their creation,
  // which a local variable ensures.
  QuestionsAfter(const ScriptedPeer& peer, std::deque<L::Answer> answers)
      : peer_(peer), answers_(std::move(answers)), previous_(L::message_service()) {
    L::set_message_service(this);
  }
  ~QuestionsAfter() override { L::set_message_service(previous_); }
  L::Answer show(const L::MessageRequest& request) override {
    texts.push_back(request.text);
    // Copies the list of request ids before the answer is given, so seen[i] holds what had been
    // sent when question i appeared. Requests that follow from the answer are not in it.
    seen.push_back(peer_.ids(Wire::System));
    // A question beyond the script is answered No, so an unexpected one cannot confirm a removal,
    // and it still shows in texts.
    const L::Answer a = answers_.empty() ? L::Answer::No : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    return a;
  }
  std::vector<std::string> texts;
  std::vector<std::vector<u32>> seen;

 private:
  const ScriptedPeer& peer_;
  std::deque<L::Answer> answers_;
  L::MessageService* previous_;
};

// Remove reads the route, then asks, then deletes: No and a route gone delete nothing.
TEST_F(WindowsOnPeer, RemovingACsiRouteReadsItThenAsksThenDeletes) {
  struct Case {
    const char* name;
    bool gone;
    L::Answer answer;
    bool deleted;
  };
  for (const Case& c : {Case{"yes", false, L::Answer::Yes, true}, Case{"no", false, L::Answer::No, false},
                        Case{"gone", true, L::Answer::Yes, false}}) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the requests of the case before must go, or the counts below
    // would add up.
    peer_.clear_record();
    csiGone_ = c.gone;
    QuestionsAfter questions(peer_, {c.answer});
    QStringList left;
    ModalScript steps({[&](QWidget& sheet) {
      child<controls::FxProp>(sheet, "fxprop")->selectPage(4);
      auto* list = child<QTreeWidget>(sheet, "csiRoutes");
      pickRow(list, 1);
      QTest::mouseClick(child<QPushButton>(sheet, "removeCsi"), Qt::LeftButton);
      // Nothing changes csi_ on a delete, so the server would still list two routes. A single row
      // here shows that the window dropped the row itself, and the next case starts with two
      // again.
      left = rows(list);
      QTest::mouseClick(child<QPushButton>(sheet, "cancel"), Qt::LeftButton);
    }});
    runSystemConfiguration(nullptr, host_);
    EXPECT_EQ(steps.remaining(), 0u);
    const auto read = sent(Wire::System, L::SYS_GET_CSI_ROUTE);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(L::get(read[0]->record, L::CsiRouteRec::association), 101u);
    // The read returned status 2, so no question may appear. The script holds a Yes for this case,
    // so a delete would be sent if the window asked all the same.
    if (c.gone) {
      EXPECT_TRUE(questions.texts.empty());
    } else {
      ASSERT_EQ(questions.texts.size(), 1u);
      EXPECT_EQ(questions.texts[0], "Remove +49 30 1234 from CSI database?");
      // The read came before the question, the delete after it.
      EXPECT_EQ(questions.seen[0].back(), L::SYS_GET_CSI_ROUTE);
    }
    const auto deleted = sent(Wire::System, L::SYS_DELETE_CSI_ROUTE);
    ASSERT_EQ(deleted.size(), c.deleted ? 1u : 0u);
    if (c.deleted) {
      EXPECT_EQ(L::get(deleted[0]->record, L::DeleteRec::key), 101u);
    }
    EXPECT_EQ(left.size(), c.deleted ? 1 : 2);
  }
}

// A pending change makes Device Setup offer a restart on closing. Yes stops and starts the
// services, logs off once and leaves the state at restarted, which makes the next opening look in
// the event log for the outcome.
TEST_F(WindowsOnPeer, RestartOnCloseThenTheOutcomeAtTheNextOpening) {
  state_ = L::kDeviceStateChanged;
  messages_.answer_next(L::Answer::Yes);
  ModalScript close({[](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton); }});
  runDeviceSetup(nullptr, host_);
  EXPECT_EQ(close.remaining(), 0u);
  std::vector<std::string> control;
  for (const Exchange* e : sent(Wire::System, L::SYS_SERVICE_CONTROL))
    control.push_back((L::get(e->record, L::ServiceControlRec::operation) == L::kServiceStop ? "stop " : "start ") +
                      get_text(e->record, L::ServiceControlRec::service.at, L::ServiceControlRec::service.width));
  // The manager is stopped first and started last, so it never runs while the device service is
  // down.
  EXPECT_EQ(control,
            (std::vector<std::string>{"stop FaxManager", "stop $devfax0", "start $devfax0", "start FaxManager"}));
  // The first message is the restart question and the second is information shown afterwards.
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[0].caption, "Device Settings");
  EXPECT_EQ(messages_.calls()[1].icon, L::Icon::Information);
  EXPECT_EQ(logOffs_, 1);
  EXPECT_EQ(state_, L::kDeviceStateRestarted);

  // The next opening reads the event log: an error of the manager before any start.
  log_ = {{4, 3, "Serial", "unrelated"},
          {L::kEventTypeError, 38, "faxmanager", "The IO base address could not be set on 2"},
          {0, L::kEventManagerStarted, "FaxManager", "started"}};
  // Drops the two messages of the first opening, so that the count at the end covers the second
  // opening alone.
  messages_.clear();
  messages_.answer_next(L::Answer::No);  // no restart on closing
  QString status, description;
  ModalScript diagnose({
      [&](QWidget& d) {
        status = child<QLabel>(d, "status")->text();
        description = child<QLabel>(d, "description")->text();
        // save() returns false if the file cannot be written, so the directory in BRIVON_SHOT_DIR
        // must exist for this test to pass.
        EXPECT_TRUE(d.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/remote-diagnostics.png")));
        QTest::mouseClick(child<QPushButton>(d, "close"), Qt::LeftButton);
      },
      [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton); },
  });
  runDeviceSetup(nullptr, host_);
  EXPECT_EQ(diagnose.remaining(), 0u);
  // The first log entry is skipped because its source is another one; the second matches
  // "FaxManager" although it is written in lower case. Its code gives 38, and the "on 2" that ends
  // its message gives the device number, which is looked up as Board 1. The description shows the
  // message without that ending and adds the advice.
  EXPECT_EQ(status, "Error 38 on device 2 (Board 1)");
  EXPECT_EQ(description,
            "The IO base address could not be set. Please verify that your hardware settings are correct and re-start "
            "the system.");
  EXPECT_EQ(state_, L::kDeviceStateRestarted);  // stays, so the check runs again
  ASSERT_EQ(messages_.calls().size(), 1u);      // the restart offered again on closing
  EXPECT_EQ(logOffs_, 1);
}

// Clicks near the left edge, on the box itself. A check box can be wider than its label, and a
// click in the middle would then miss the part that reacts. The click toggles, so calling this on
// a checked box clears it.
void tick(QWidget& w, const char* name) {
  auto* box = child<QCheckBox>(w, name);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
// Clears the field and then sends real key presses, so the text passes through whatever the field
// does with typed input, which setText() would skip.
void type(QWidget& w, const char* name, const char* text) {
  child<QLineEdit>(w, name)->clear();
  QTest::keyClicks(child<QLineEdit>(w, name), QString::fromUtf8(text));
}
void press(QWidget& w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

// One account goes through creation, editing, a refused edit and removal in a single run of the
// list window. The row numbers in later steps depend on the earlier ones.
TEST_F(WindowsOnPeer, AccountCreatedEditedInPlaceAndRemoved) {
  messages_.answer_next(L::Answer::Yes);  // the removal
  QStringList added, edited, removed;
  bool othersDisabled = false;
  // A value the test cannot reach by itself, so a step that never ran is not mistaken for the
  // expected count of 1.
  size_t putsAfterFailedEdit = 99;
  ModalScript steps({
      [](QWidget& list) { press(list, "add"); },
      [&](QWidget& sheet) {
        type(sheet, "userName", "carl");
        type(sheet, "fullName", "Carl Dee");
        child<controls::FxProp>(sheet, "fxprop")->selectPage(1);
        // The server's default rights hold the administrator box.
        othersDisabled = !child<QCheckBox>(sheet, "right100")->isEnabled();
        // The administrator box starts checked from the default rights, so this click clears it
        // and frees the other boxes. It has to come before the next click, which would have no
        // effect on a disabled box. Administrator and reporting thus become reporting and
        // schedule.
        tick(sheet, "right1000000");
        tick(sheet, "right1");
        child<controls::FxProp>(sheet, "fxprop")->selectPage(4);
        tick(sheet, "forward");
        type(sheet, "faxNumber", "5550199");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        added = rows(child<QTreeWidget>(list, "entries"));
        pickRow(child<QTreeWidget>(list, "entries"), 0);
        press(list, "setup");
      },
      [&](QWidget& sheet) {
        type(sheet, "userName", "zed");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        auto* entries = child<QTreeWidget>(list, "entries");
        edited = rows(entries);
        // An account whose routing profile cannot be read is not edited (nor written).
        peer_.refuse(Wire::System, L::SYS_GET_ROUTING, 5, 0);
        // Row 2 is smith. With its routing refused no sheet opens, so the press returns to this
        // step and the count read next is still the 1 from renaming carl to zed.
        pickRow(entries, 2);
        press(list, "setup");
        putsAfterFailedEdit = sent(Wire::System, L::SYS_PUT_USER).size();
        pickRow(entries, 0);
        press(list, "remove");
        removed = rows(entries);
        // After the removal the selection passes to the row that moved up into the same place.
        EXPECT_EQ(selectedRow(entries), 0);
        press(list, "close");
      },
  });
  runUserProfiles(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  // The meter runs to the count of the service settings.
  EXPECT_EQ(progress_, (QStringList{"Loading profiles...", "0/4", "1/4", "end"}));
  EXPECT_TRUE(othersDisabled);
  EXPECT_EQ(added, (QStringList{"carl|Carl Dee", "jones|", "smith|Ann Smith"}));
  EXPECT_EQ(edited, (QStringList{"zed|Carl Dee", "jones|", "smith|Ann Smith"}));  // kept its place
  EXPECT_EQ(removed, (QStringList{"jones|", "smith|Ann Smith"}));
  EXPECT_EQ(putsAfterFailedEdit, 1u);

  const auto created = sent(Wire::System, L::SYS_CREATE_USER);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(L::get(created[0]->record, L::CreateUserRec::rights), L::kRightReporting | L::kRightSchedule);
  EXPECT_EQ(L::get(created[0]->record, L::CreateUserRec::kind), 1u);
  const auto routing = sent(Wire::System, L::SYS_PUT_ROUTING);
  // The later edit may write the routing again, so the count is a minimum and the checks look at
  // the first write, the one for the new account.
  ASSERT_GE(routing.size(), 1u);
  EXPECT_EQ(L::get(routing[0]->record, L::RoutingRec::user_id), 20u);
  EXPECT_EQ(L::get(routing[0]->record, L::RoutingRec::flags), L::kRoutingNewAccount | L::kRoutingForward);
  EXPECT_EQ(L::get(routing[0]->record, L::RoutingRec::gateway_id), L::kNoGateway);
  EXPECT_EQ(get_text(routing[0]->record, L::RoutingRec::forward_number.at, L::RoutingRec::forward_number.width),
            "5550199");
  const auto put = sent(Wire::System, L::SYS_PUT_USER);
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(get_text(put[0]->record, L::UserRec::user.at, L::UserRec::user.width), "zed");
  EXPECT_EQ(get_text(put[0]->record, L::UserRec::password.at, L::UserRec::password.width), "");  // unchanged
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Remove user account zed from system?");
  // at(0) throws if no delete was sent, where an index would read past the end of an empty vector.
  EXPECT_EQ(L::get(sent(Wire::System, L::SYS_DELETE_USER).at(0)->record, L::DeleteRec::key), 20u);
}

// The name is typed in lower case and must be in upper case both in the list and in the request.
// The list is worked with the Insert and Delete keys in place of its buttons.
TEST_F(WindowsOnPeer, GatewayAddedOfflineInUpperCase) {
  messages_.answer_next(L::Answer::No);  // keep the old one
  QStringList listed;
  ModalScript steps({
      [](QWidget& list) { QTest::keyClick(child<QTreeWidget>(list, "entries"), Qt::Key_Insert); },  // as "&Add..."
      [](QWidget& sheet) {
        type(sheet, "name", "mailgw");
        type(sheet, "displayName", "Office mail");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        auto* entries = child<QTreeWidget>(list, "entries");
        listed = rows(entries);
        pickRow(entries, 0);
        QTest::keyClick(entries, Qt::Key_Delete);  // as "&Remove..."
        press(list, "close");
      },
  });
  runGatewaySetup(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  // The listing gives no display name for the existing gateway, so its row shows "None"; the new
  // row shows the name typed into the sheet.
  EXPECT_EQ(listed, (QStringList{"CCMAIL|None", "MAILGW|Office mail"}));
  const auto created = sent(Wire::System, L::SYS_CREATE_GATEWAY);
  ASSERT_EQ(created.size(), 1u);
  const auto& g = created[0]->record;
  EXPECT_EQ(get_text(g, L::GatewayRec::name.at, L::GatewayRec::name.width), "MAILGW");
  EXPECT_EQ(L::get(g, L::GatewayRec::flags), L::kNewGatewayFlags);
  // The test typed neither the interval nor the transport, so 15 and 3 are what the window gives a
  // new gateway by itself.
  EXPECT_EQ(L::get(g, L::GatewayRec::interval), 15u);
  EXPECT_EQ(L::get(g, L::GatewayRec::transport), 3u);
  EXPECT_TRUE(sent(Wire::System, L::SYS_DELETE_GATEWAY).empty());  // No kept it
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].caption, "Remove Gateway");
}

TEST_F(WindowsOnPeer, MailGatewayChosenOnceItsRecordIsRead) {
  brivon::admin::AccountRecords a;
  a.user.user_name = "smith";
  // The raw records are filled with zeros to the lengths used here, as no server read supplies
  // them in this test.
  a.user.record.assign(152, 0);
  a.routing.record.assign(300, 0);
  UserProfileSheet sheet(nullptr, link_, a);
  // The sheet is shown without a modal loop, so the test works its buttons directly. The chooser
  // it opens is modal and is handled by the script.
  sheet.show();
  sheet.showPage(3);
  bool stayedOnFailedRead = false;
  ModalScript steps({[&](QWidget& chooser) {
    auto* list = child<QTreeWidget>(chooser, "entries");
    pickRow(list, 0);
    peer_.refuse(Wire::System, L::SYS_GET_GATEWAY, 5);  // the first read fails: the chooser stays
    press(chooser, "ok");
    // Noted between the two presses: the first meets the refused read and must leave the chooser
    // open, while the second reads the record and closes it.
    stayedOnFailedRead = chooser.isVisible();
    press(chooser, "ok");
  }});
  press(sheet, "browseGateway");
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(stayedOnFailedRead);
  // The name in brackets is sent by SYS_GET_GATEWAY and not by the listing, so this text shows
  // that the record was really read.
  EXPECT_EQ(child<QLineEdit>(sheet, "gateway")->text(), "CCMAIL (Office mail)");
  press(sheet, "ok");
  EXPECT_EQ(sheet.value().routing.gateway_id, 3);
}

TEST_F(WindowsOnPeer, DeviceRoutingAssociatesAnAccountFromThePicker) {
  brivon::admin::Device d;
  d.number = 2;
  d.line_count = 1;
  // The record holds just the id 7; the name shown for it below has to be fetched from the server.
  d.routing_user = 7;
  d.record.assign(244, 0);
  DeviceSettingsSheet sheet(nullptr, link_, d, brivon::admin::Capabilities{});
  sheet.show();
  sheet.showPage(2);
  EXPECT_EQ(child<QLineEdit>(sheet, "account")->text(), "smith (Ann Smith)");
  ModalScript steps({[](QWidget& picker) {
    pickRow(child<QTreeWidget>(picker, "entries"), 0);  // jones
    press(picker, "ok");
  }});
  press(sheet, "browseAccount");
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(child<QLineEdit>(sheet, "account")->text(), "jones");  // no full name
  tick(sheet, "lineRouting");
  press(sheet, "ok");
  // The field shows a name, but the id is what is returned: row 0 of the sorted picker is jones,
  // account 9.
  EXPECT_EQ(sheet.value().routing_user, 9u);
  EXPECT_EQ(sheet.value().line_routing, L::kLineRoutingEnabled);
}

// Switching transmit off goes out as a device mode request and leaves the device state clean, so
// closing asks nothing and no answer is queued. The second pass refuses that request and expects a
// warning in its place.
TEST_F(WindowsOnPeer, TransmitAloneTakesEffectAtOnceAndAFailureIsShown) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    if (refused) peer_.refuse(Wire::Faxbios, L::FB_SET_DEVICE_MODE, 9, 0);
    messages_.clear();
    ModalScript steps({
        [](QWidget& w) {
          pickRow(child<QTreeWidget>(w, "entries"), 0);
          QTest::mouseClick(child<QPushButton>(w, "setup"), Qt::LeftButton);
        },
        [](QWidget& sheet) {
          auto* transmit = child<QCheckBox>(sheet, "transmit");
          QTest::mouseClick(transmit, Qt::LeftButton, {}, QPoint(6, transmit->height() / 2));
          QTest::mouseClick(child<QPushButton>(sheet, "ok"), Qt::LeftButton);
        },
        [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton); },
    });
    runDeviceSetup(nullptr, host_);
    EXPECT_EQ(steps.remaining(), 0u);
    // The record is not cleared between the passes, so it holds the requests of both and back() is
    // the one of the current pass. devices_ keeps its transmit flag, so the same click switches it
    // off again in the second pass.
    const auto mode = sent(Wire::Faxbios, L::FB_SET_DEVICE_MODE);
    ASSERT_FALSE(mode.empty());
    EXPECT_EQ(L::get(mode.back()->record, L::DeviceModeRec::device), 3u);  // number + 1
    EXPECT_EQ(L::get(mode.back()->record, L::DeviceModeRec::mode), L::kModeTransmitOff);
    EXPECT_EQ(state_, L::kDeviceStateClean);  // no restart asked for
    if (refused) {
      ASSERT_EQ(messages_.calls().size(), 1u);
      EXPECT_EQ(messages_.calls()[0].text, "The device mode could not be set for the selected channel.");
      EXPECT_EQ(messages_.calls()[0].caption, "Warning");
    } else {
      EXPECT_TRUE(messages_.calls().empty());
    }
  }
}

// Removing the first line of a board takes its other lines along: one question, and four rows
// leave the list.
TEST_F(WindowsOnPeer, AFourLineBoardIsRemovedWhole) {
  devices_ = {
      {1, 4, kOnline, "Quad"}, {2, 0, kOnline, "Quad 2"}, {3, 0, 0, "Quad 3"}, {4, 0, 0, "Quad 4"}, {5, 1, 0, "Modem"}};
  // The answers are used in the order they are queued, so the removal has to come before the
  // restart question on closing.
  messages_.answer_next(L::Answer::Yes);  // remove
  messages_.answer_next(L::Answer::No);   // no restart
  QStringList listed, after;
  std::vector<bool> removable;
  ModalScript steps({[&](QWidget& w) {
    auto* list = child<QTreeWidget>(w, "entries");
    listed = rows(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      pickRow(list, i);
      removable.push_back(child<QPushButton>(w, "remove")->isEnabled());
    }
    pickRow(list, 0);
    QTest::mouseClick(child<QPushButton>(w, "remove"), Qt::LeftButton);
    after = rows(list);
    EXPECT_EQ(selectedRow(list), 0);
    QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton);
  }});
  runDeviceSetup(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(listed, (QStringList{"Quad|None", "    Quad 2|None", "    Quad 3|None", "    Quad 4|None", "Modem|None"}));
  // The rows with line count 0 belong to the board above them and cannot be removed alone. The
  // first row of the board and the single-line modem can.
  EXPECT_EQ(removable, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(after, (QStringList{"Modem|None"}));
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[0].text, "Remove fax device Quad from system?");
  EXPECT_EQ(messages_.calls()[0].caption, "Remove Device");
  // The restart was declined, so the change stays pending.
  EXPECT_EQ(state_, L::kDeviceStateChanged);
}

TEST_F(WindowsOnPeer, AddFaxDeviceStaysOpenForATypeNoLongerOffered) {
  devices_.clear();
  // The second listing (on "&Ok") no longer has the board.
  int passes = 0;
  // A request for ordinal 0 marks the start of a new listing. The first listing gives Board A,
  // Modem B and then the end; later ones give Modem B alone. The handler refers to the local
  // counter, so it must not be called once the test body has returned.
  peer_.on(Wire::System, L::SYS_ENUM_DEVICE_TYPES, [&](std::span<u8> r) -> u32 {
    const u32 n = L::get(r, L::EnumDeviceTypesRec::ordinal);
    if (n == 0) ++passes;
    std::vector<std::string> types{"Modem B"};
    if (passes == 1) types.insert(types.begin(), "Board A");
    if (n >= types.size()) return 1;
    putText(r, L::EnumDeviceTypesRec::display_name, types[n]);
    putText(r, L::EnumDeviceTypesRec::type, types[n] == "Modem B" ? "MODB" : "BRDA");
    return 0;
  });
  peer_.on(Wire::System, L::SYS_GET_CAPABILITIES, [](std::span<u8> r) -> u32 {
    // The flags, the interrupt list and the address list are set as single bytes in the record,
    // without L::put.
    r[L::CapabilitiesRec::flags.at] = L::kCapSerial | L::kCapParagraphList;
    L::put(r, L::CapabilitiesRec::modem_speeds, 0x3F);
    L::put(r, L::CapabilitiesRec::lines, 1);
    putText(r, L::CapabilitiesRec::display_name, "Modem B");
    putText(r, L::CapabilitiesRec::family, "Modems");
    r[L::CapabilitiesRec::kIrqs] = 4;
    r[L::CapabilitiesRec::kParagraphs] = 0x3E;  // 0x3E0
    return 0;
  });
  bool stayed = false;
  ModalScript steps({
      [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "add"), Qt::LeftButton); },
      [&](QWidget& add) {
        auto* list = child<QTreeWidget>(add, "entries");
        ASSERT_EQ(rows(list), (QStringList{"Board A|", "Modem B|"}));
        EXPECT_TRUE(add.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/add-fax-device.png")));
        pickRow(list, 0);
        QTest::mouseClick(child<QPushButton>(add, "ok"), Qt::LeftButton);
        // Board A is missing from the second listing, so the first OK must leave the dialog open.
        // Its list still has both rows, which is why Modem B is picked as row 1 next.
        stayed = add.isVisible();
        pickRow(list, 1);
        QTest::mouseClick(child<QPushButton>(add, "ok"), Qt::LeftButton);
      },
      [](QWidget& w) { QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton); },
  });
  messages_.answer_next(L::Answer::No);  // no restart on closing
  runDeviceSetup(nullptr, host_);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(stayed);
  const auto created = sent(Wire::System, L::SYS_CREATE_DEVICE);
  // Two presses of OK, one device: nothing was created for the type that had gone.
  ASSERT_EQ(created.size(), 1u);
  const auto& d = created[0]->record;
  EXPECT_EQ(L::get(d, L::DeviceRec::flags), L::kNewDeviceFlags);
  // The address is offered in units of 16 bytes, so the list byte 0x3E becomes 0x3E0. The
  // interrupt in the next check is sent as offered, 4.
  EXPECT_EQ(L::get(d, L::DeviceRec::io_address), 0x3E0u);
  EXPECT_EQ(L::get(d, L::DeviceRec::irq), 4u);
  EXPECT_EQ(L::get(d, L::DeviceRec::host_speed), 19200u);
  EXPECT_EQ(get_text(d, L::DeviceRec::name.at, L::DeviceRec::name.width), "Modem B");
  EXPECT_EQ(state_, L::kDeviceStateChanged);
  EXPECT_EQ(messages_.calls().size(), 1u);  // only the restart question
}

}  // namespace
}  // namespace brivon::client::admin
