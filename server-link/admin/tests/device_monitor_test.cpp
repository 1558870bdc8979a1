// The device monitor's window state without a server: the chosen device across refills, the
// buttons, and the detail fields for sending, receiving and idle devices.
#include <gtest/gtest.h>

#include "brivon/admin/device_monitor.h"
#include "support/activity_fields.h"

namespace brivon::admin {
namespace {

using testing::only_action;

ActivityEntry entry(u32 device, u16 state) {
  ActivityEntry e;
  e.device = device;
  e.online = true;
  e.state = state;
  return e;
}

TEST(ActivityList, KeepsTheChosenDeviceByNumberAcrossRefills) {
  ActivityList list(true);
  EXPECT_FALSE(list.details_enabled());
  list.refill({entry(0, link::kLineIdle), entry(1, link::kLineSending), entry(2, link::kLineDialing)});
  list.choose_row(2);
  EXPECT_EQ(list.chosen_device(), 2u);

  // Device 0 went away from the list: device 2 is now the second row, and still the chosen one.
  list.refill({entry(1, link::kLineSending), entry(2, link::kLineSending)});
  EXPECT_EQ(list.chosen_row(), 1u);
  EXPECT_EQ(list.chosen_device(), 2u);
  EXPECT_TRUE(list.abort_enabled());

  // Gone altogether: nothing chosen, nothing to abort, even when it comes back later.
  list.refill({entry(1, link::kLineSending)});
  EXPECT_FALSE(list.chosen_device());
  list.refill({entry(1, link::kLineSending), entry(2, link::kLineSending)});
  EXPECT_FALSE(list.chosen_row());
  EXPECT_FALSE(list.abort_enabled());

  list.choose_row(0);
  list.show_active_changed(false);
  EXPECT_EQ(list.chosen_device(), 1u);
  list.show_active_changed(true);
  EXPECT_FALSE(list.details_enabled());
  list.choose_row(7);  // past the end
  EXPECT_FALSE(list.details_enabled());
}

TEST(ActivityList, AbortNeedsTheCancelRight) {
  ActivityList list(false);
  list.refill({entry(0, link::kLineSending)});
  list.choose_row(0);
  EXPECT_TRUE(list.details_enabled());
  EXPECT_FALSE(list.abort_enabled());
}

DeviceStatus sending(u32 sender, u16 page) {
  DeviceStatus s;
  s.sender = sender;
  s.state = link::kLineSending;
  s.page = page;
  s.total_pages = 4;
  s.number = "5551234";
  s.company = "Acme";
  s.file = "report.tif";
  s.connect_seconds = 125;
  return s;
}

TEST(ActivityDetail, ShowsSendingReceivingAndIdleDevices) {
  std::vector<u32> reads;
  ActivityDetail d(true, [&](u32 id) -> Outcome<UserProfile> {
    reads.push_back(id);
    if (id == 9) return LinkError{link::LinkFailure::ServerStatus, 5, "SYS_GET_USER"};
    UserProfile u;
    u.user_name = id == 3 ? "kim" : "lee";
    u.full_name = id == 3 ? "Kim Park" : "";
    return u;
  });
  d.update(sending(3, 2));
  EXPECT_EQ(d.fields(), (ActivityFields{"Sending", "kim (Kim Park)", "Acme", "5551234", "2 of 4", "02:05", "report.tif", true}));
  d.update(sending(3, 3));
  d.update(sending(4, 3));  // another sender: read, and shown without an empty "()"
  EXPECT_EQ(d.fields().sender, "lee");
  d.update(sending(9, 1));  // unreadable sender: no name rather than the previous one
  EXPECT_EQ(d.fields().sender, "");
  EXPECT_EQ(reads, (std::vector<u32>{3, 4, 9}));

  DeviceStatus receiving;
  receiving.state = link::kLineReceiving;
  receiving.page = 5;
  receiving.number = "+1 555 0100";
  d.update(receiving);
  EXPECT_EQ(d.fields(), (ActivityFields{"Receiving", "+1 555 0100", "", "", "5", "00:00", "", true}));

  // Entering an inactive state empties once; a further inactive state changes nothing.
  DeviceStatus idle;
  idle.state = link::kLineIdle;
  d.update(idle);
  EXPECT_EQ(d.fields(), only_action("Idle"));
  d.update(DeviceStatus{});  // Unavailable
  EXPECT_EQ(d.fields().action, "Idle");
  d.update(sending(3, 1));
  EXPECT_EQ(d.fields().action, "Sending");
  EXPECT_TRUE(d.fields().abort_enabled);
}

TEST(ActivityDetail, StartsInactiveAndKeepsAbortOffWithoutTheRight) {
  ActivityDetail d(false, {});
  d.update(DeviceStatus{});
  EXPECT_EQ(d.fields().action, "Unavailable");
  d.update(sending(3, 1));
  EXPECT_FALSE(d.fields().abort_enabled);
  EXPECT_EQ(d.fields().sender, "");
}

TEST(DeviceMonitorTexts, StateNamesAndConnectTimes) {
  EXPECT_EQ(line_state_name(link::kLineReceivingPoll), "Receiving Poll");
  EXPECT_EQ(line_state_name(link::kLineIdle), "Idle");
  EXPECT_EQ(line_state_name(40), "40");
  EXPECT_FALSE(link::is_active_line_state(40));
  EXPECT_EQ(connect_time_text(0), "00:00");
  EXPECT_EQ(connect_time_text(6001), "100:01");
}

}  // namespace
}  // namespace brivon::admin
