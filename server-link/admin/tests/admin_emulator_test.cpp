// The administration module against the emulator: accounts, devices and the restart, gateways,
// the system configuration, and the failure rules with the emulator's fault injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "brivon/admin/admin.h"
#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"
#include "support/emulator_peer.h"

namespace brivon::admin {
namespace {

using testing::kAdminPassword;

using testing::Peer;

// Exercises the administration calls end to end against an emulator server owned by the fixture,
// checking results by reading them back or by logging on again. SetUp starts the server on pipe
// and data directories under one temporary directory and then logs an administrator on; link()
// lends that connection to the tests, while peer() opens further ones for other accounts. fault()
// makes chosen requests fail until the plan is replaced or cleared. The server's log lines arrive
// through a callback into log_, which logged() searches under the same mutex.
class AdminOnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, kAdminPassword);
    // The callback captures the fixture, so it may run only while log_mu_ and log_ are alive;
    // TearDown stops the server for that reason too.
    o.log = [this](std::string_view line) {
      std::lock_guard lock(log_mu_);
      log_.emplace_back(line);
    };
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    admin_ = std::make_unique<Peer>(dir_ / "pipes", "admin", kAdminPassword);
    ASSERT_TRUE(admin_->logon);
  }
  // The client goes first, then the server stops. Stopping cannot be left to the destructors:
  // members die in reverse order, so log_ and log_mu_ are gone before server_ is. The null test
  // covers a SetUp that threw before the server existed.
  void TearDown() override {
    admin_.reset();
    if (server_) server_->stop();
  }
  // A refused logon still returns a Peer; callers must look at its logon member before using the
  // link or the session.
  std::unique_ptr<Peer> peer(const std::string& user, const std::string& password) {
    return std::make_unique<Peer>(dir_ / "pipes", user, password);
  }
  Link& link() { return admin_->link; }
  // Matches any part of a logged line, so callers can give a fragment instead of the full text.
  bool logged(std::string_view line) {
    std::lock_guard lock(log_mu_);
    return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
  }
  // Each call installs a fresh plan with this one rule, dropping the rule set before. The
  // assertion leaves only this helper: after a rule that does not parse, the calling test is
  // marked failed but runs on without the new fault.
  void fault(const char* rule) {
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(rule));
    server_->set_faults(std::move(plan));
  }

  // Declared first and so destroyed last, after the server and the peer that work in its
  // directories.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<Peer> admin_;
  std::mutex log_mu_;
  std::vector<std::string> log_;
};

// The router id is set on the user part alone, and the forward flag is added to whatever flags a
// fresh routing profile starts with. AccountLifecycle checks that both come back from the server.
AccountRecords kim_account(u32 rights) {
  AccountRecords a;
  a.user.user_name = "kim";
  a.user.full_name = "Kim Lee";
  a.user.password = "Kim-pw1";
  a.user.rights = rights;
  a.user.router_id = "K1";
  a.routing.flags |= link::kRoutingForward;
  a.routing.forward_number = "5551234";
  return a;
}

TEST_F(AdminOnEmulator, AccountLifecycle) {
  auto fresh = new_account(link());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->user.rights, link::kRightSchedule | link::kRightCancel | link::kRightDelete | link::kRightChangePassword);
  const u32 rights = link::kRightSchedule | link::kRightRoute;
  auto id = create_account(link(), kim_account(rights));
  ASSERT_TRUE(id) << id.error().status;

  auto list = list_accounts(link());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].user_name, "admin");
  EXPECT_EQ((*list)[1].user_name, "kim");
  EXPECT_EQ((*list)[1].full_name, "Kim Lee");

  {
    // A real logon shows that the password was stored, and the session's rights show that the
    // given ones replaced the defaults of new_account. The block ends this session before the
    // account is edited.
    auto kim = peer("kim", "Kim-pw1");
    ASSERT_TRUE(kim->logon);
    EXPECT_EQ(kim->session.rights(), rights);
  }

  auto opened = open_account(link(), *id);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->user.password, "");  // never pre-filled
  EXPECT_EQ(opened->user.router_id, "K1");
  EXPECT_EQ(opened->routing.forward_number, "5551234");
  // An exact comparison: the new-account flag was never set by kim_account, so it comes from the
  // fresh profile that the forward flag was added to.
  EXPECT_EQ(opened->routing.flags, link::kRoutingNewAccount | link::kRoutingForward);
  EXPECT_EQ(opened->routing.gateway_id, -1);

  // An edit with the password left empty keeps the password.
  opened->user.full_name = "Kim Lee-Park";
  opened->user.rights |= link::kRightReporting;
  opened->user.router_id = "K2";
  ASSERT_TRUE(save_account(link(), *opened));
  auto again = open_account(link(), *id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->user.full_name, "Kim Lee-Park");
  // The id was edited in the user part but is read here from the routing part, so saving an
  // account has to keep the two records in step.
  EXPECT_EQ(again->routing.router_id, "K2");
  EXPECT_TRUE(peer("kim", "Kim-pw1")->logon);

  ASSERT_TRUE(delete_account(link(), *id));
  EXPECT_EQ(list_accounts(link())->size(), 1u);
  EXPECT_FALSE(peer("kim", "Kim-pw1")->logon);
  // Deleting an account that is already gone is an error, not a silent success.
  EXPECT_FALSE(delete_account(link(), *id));
}

TEST_F(AdminOnEmulator, TheServerRefusesNonAdministrators) {
  ASSERT_TRUE(create_account(link(), kim_account(link::kRightSchedule)));
  auto kim = peer("kim", "Kim-pw1");
  ASSERT_TRUE(kim->logon);
  // Both kind and status are compared, so a broken connection or a request rejected before sending
  // does not pass for a refusal by the server.
  auto is_refusal = [](const LinkError& e) {
    return e.kind == link::LinkFailure::ServerStatus && e.status == link::kStatusNoRight;
  };
  auto list = list_accounts(kim->link);
  ASSERT_FALSE(list);  // not an empty list
  EXPECT_TRUE(is_refusal(list.error()));
  auto made = create_account(kim->link, kim_account(0));
  ASSERT_FALSE(made);
  EXPECT_TRUE(is_refusal(made.error()));
  EXPECT_TRUE(is_refusal(read_default_rights(kim->link).error()));
  EXPECT_TRUE(is_refusal(list_gateways(kim->link).error()));
  EXPECT_TRUE(is_refusal(list_csi_routes(kim->link).error()));
  EXPECT_TRUE(is_refusal(read_service(kim->link).error()));
  // Everybody reads the devices; only administrators change them.
  ASSERT_TRUE(list_devices(kim->link));
  auto offline = set_device_online(kim->link, 0, false);
  ASSERT_FALSE(offline);
  EXPECT_TRUE(is_refusal(offline.error()));
  // Read back over the administrator's link: the refused change left the device on-line.
  EXPECT_TRUE(read_device(link(), 0)->flags & link::kDeviceOnline);
}

TEST_F(AdminOnEmulator, DevicesRestartAndOutcome) {
  auto devices = list_devices(link());
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  // The family is worked out from the devices already installed and narrows the types on offer:
  // two of the three remain, and passing nullopt below lifts the filter.
  const auto family = installed_family(link(), *devices);
  ASSERT_TRUE(family);
  auto offered = offered_device_types(link(), family);
  ASSERT_TRUE(offered);
  ASSERT_EQ(offered->size(), 2u);  // the serial modem is of another family
  EXPECT_EQ((*offered)[0].display_name, "Emulated Fax Line");
  auto every = offered_device_types(link(), std::nullopt);
  ASSERT_EQ(every->size(), 3u);

  // A four-line board: four entries, the last three further lines; the state asks for a restart.
  auto caps = read_capabilities(link(), "EMUBOARD4");
  ASSERT_TRUE(caps);
  ASSERT_TRUE(create_device(link(), new_device(*caps)));
  devices = list_devices(link());
  // Two devices were there and the board adds four, 2 + 4 = 6. The board's first entry, at index
  // 2, carries the line count; indexes 3 to 5 are its further lines.
  ASSERT_EQ(devices->size(), 6u);
  EXPECT_EQ((*devices)[2].line_count, 4u);
  EXPECT_TRUE((*devices)[3].further_line() && (*devices)[5].further_line());
  EXPECT_FALSE((*devices)[2].online());
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateChanged));
  EXPECT_FALSE(delete_device(link(), 3));  // a further line goes only with its board

  std::vector<std::string> shown;
  RestartProgress progress{[&](std::string_view service, std::string_view status) {
    shown.push_back(std::string(service) + ": " + std::string(status));
  }};
  auto restarted = restart_services(link(), false, "EMULATED", progress);
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(restarted->succeeded());
  // The manager is the first service stopped and the last started, so its two messages enclose
  // those of the driver.
  EXPECT_EQ(shown.front(), "Fax Device Manager: Stopping...");
  EXPECT_EQ(shown.back(), "Fax Device Manager: Starting...");
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateRestarted));
  // The check consumes the restart mark: the state went from changed to restarted, and a verdict
  // of Started sets it to clean.
  auto outcome = check_restart_outcome(link());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->verdict, OutcomeVerdict::Started);
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateClean));

  // An IRQ the type does not offer: the manager does not start, and the check names the device.
  auto before = read_device(link(), 0);
  ASSERT_TRUE(before);
  Device after = *before;
  after.irq = 11;
  auto saved = save_device(link(), *before, after);
  ASSERT_TRUE(saved);
  // The changed IRQ needs a restart to take effect, so the save reports that the restart was
  // marked.
  EXPECT_EQ(*saved, DeviceSave::RestartMarked);
  restarted = restart_services(link(), false, "EMULATED");
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(restarted->driver_started);
  EXPECT_FALSE(restarted->manager_started);
  outcome = check_restart_outcome(link());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->verdict, OutcomeVerdict::Failed);
  // The device number is taken from the event's message and the name from reading that device.
  // Without a readable device the text stops at the number, as the scripted peer test shows.
  EXPECT_EQ(outcome->status, "Error 37 on device 0 (Emulated Fax Line 1)");
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateRestarted));  // checked again next time

  ASSERT_TRUE(delete_device(link(), 2));
  EXPECT_EQ(list_devices(link())->size(), 2u);
}

TEST_F(AdminOnEmulator, ModeChangesTakeEffectAtOnce) {
  auto before = read_device(link(), 1);
  ASSERT_TRUE(before);
  Device after = *before;
  after.flags &= ~u32(link::kDeviceTransmit);
  auto saved = save_device(link(), *before, after);
  ASSERT_TRUE(saved);
  // Only a mode flag differs, so it is applied directly and the state stays clean: no restart is
  // asked for.
  EXPECT_EQ(*saved, DeviceSave::ModeSet);
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateClean));

  // With the CSI changed too only the restart is marked.
  before = read_device(link(), 1);
  after = *before;
  after.flags |= link::kDeviceTransmit;
  after.csi = "NEW CSI";
  saved = save_device(link(), *before, after);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, DeviceSave::RestartMarked);

  // A rename alone asks for nothing.
  ASSERT_TRUE(set_device_state(link(), link::kDeviceStateClean));
  before = read_device(link(), 1);
  after = *before;
  after.name = "Front desk";
  EXPECT_EQ(*save_device(link(), *before, after), DeviceSave::Saved);
  EXPECT_EQ(read_device(link(), 1)->name, "Front desk");
}

TEST_F(AdminOnEmulator, GatewaysAndTheRoutingLabel) {
  Gateway g = new_gateway();
  g.name = "ccgate";
  g.display_name = "Office mail";
  g.password = "mail-pw";
  auto id = create_gateway(link(), g);
  ASSERT_TRUE(id);
  auto read = read_gateway(link(), *id);
  ASSERT_TRUE(read);
  // The name was given in lower case and comes back in capitals, so later comparisons must use the
  // capital form.
  EXPECT_EQ(read->name, "CCGATE");
  EXPECT_EQ(read->password, "");
  EXPECT_EQ(read->flags, link::kNewGatewayFlags);
  EXPECT_EQ(read->interval, 15u);
  read->flags |= link::kGatewayOnline;
  // The record written here has an empty password, because the read does not return one.
  ASSERT_TRUE(write_gateway(link(), *read));
  auto list = list_gateways(link());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_TRUE((*list)[0].online());

  // The id goes in by pointer because the call may change it. Once the gateway is deleted the
  // label is "<None>" and the id becomes -1, the value a fresh routing profile holds; hence the
  // signed type.
  i32 gid = i32(*id);
  EXPECT_EQ(gateway_label(link(), &gid), "CCGATE (Office mail)");
  ASSERT_TRUE(delete_gateway(link(), *id));
  EXPECT_EQ(gateway_label(link(), &gid), "<None>");
  EXPECT_EQ(gid, -1);
}

TEST_F(AdminOnEmulator, SystemSettingsAndCsiRoutes) {
  auto s = open_system_settings(link());
  ASSERT_TRUE(s);
  // The parts are read separately and each may be missing, so all three are checked before use.
  ASSERT_TRUE(s->config && s->service && s->default_rights);
  s->config->dial_retries = 9;
  // The record holds a stored value, not the position in the list of choices; time_format_stored
  // and time_format_choice convert in opposite directions, and position 1 must survive the round
  // trip.
  s->config->time_format = time_format_stored(1);
  s->service->csi_routing |= link::kCsiRoutingOn;
  s->default_rights = link::kRightSchedule;
  ASSERT_TRUE(save_system_settings(link(), *s));
  EXPECT_TRUE(logged("configuration changed"));
  auto back = open_system_settings(link());
  EXPECT_EQ(back->config->dial_retries, 9u);
  EXPECT_EQ(time_format_choice(back->config->time_format), 1u);
  EXPECT_EQ(back->service->csi_routing, link::kCsiRoutingOn);
  EXPECT_EQ(*back->default_rights, link::kRightSchedule);

  auto kim = create_account(link(), kim_account(link::kRightSchedule));
  ASSERT_TRUE(kim);
  ASSERT_TRUE(add_csi_route(link(), "+1 212 555", *kim));
  auto routes = list_csi_routes(link());
  ASSERT_TRUE(routes);
  ASSERT_EQ(routes->size(), 1u);
  EXPECT_EQ((*routes)[0].text(), "+1 212 555\tkim (Kim Lee)");
  // User id 0 detaches the user but keeps the route: its text ends after the tab, and its
  // association id still serves for the deletion.
  ASSERT_TRUE(associate_csi_route(link(), (*routes)[0].association_id, 0, (*routes)[0].csi));
  EXPECT_EQ(list_csi_routes(link())->at(0).text(), "+1 212 555\t");
  ASSERT_TRUE(delete_csi_route(link(), (*routes)[0].association_id));
  EXPECT_TRUE(list_csi_routes(link())->empty());
}

TEST_F(AdminOnEmulator, TheTablesOutliveARestartOfTheServer) {
  auto kim = create_account(link(), kim_account(link::kRightSchedule));
  ASSERT_TRUE(kim);
  Gateway g = new_gateway();
  g.name = "NOTES1";
  ASSERT_TRUE(create_gateway(link(), g));
  auto device = read_device(link(), 1);
  Device after = *device;
  after.name = "Back office";
  after.line_routing = link::kLineRoutingEnabled;
  after.routing_user = *kim;
  ASSERT_TRUE(save_device(link(), *device, after));
  // The remaining device keeps its number: after the restart it is the first in the list but is
  // still read as device 1.
  ASSERT_TRUE(delete_device(link(), 0));
  ASSERT_TRUE(add_csi_route(link(), "ACME 1", *kim));
  ASSERT_TRUE(write_default_rights(link(), link::kRightReporting));
  ASSERT_TRUE(restart_services(link(), false, "EMULATED"));

  admin_.reset();
  // The old server must be stopped by hand: the assignment below constructs its successor on the
  // same pipes and data before destroying it.
  server_->stop();
  server_ = std::make_unique<emulator::EmulatorServer>(
      emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, kAdminPassword),
      emulator::PasswordHashing::FastForTests);
  ASSERT_TRUE(server_->start());
  admin_ = std::make_unique<Peer>(dir_ / "pipes", "admin", kAdminPassword);
  ASSERT_TRUE(admin_->logon);

  auto routing = read_routing(link(), *kim);
  ASSERT_TRUE(routing);
  EXPECT_EQ(routing->forward_number, "5551234");
  EXPECT_EQ(list_gateways(link())->at(0).name, "NOTES1");
  auto devices = list_devices(link());
  ASSERT_EQ(devices->size(), 1u);  // the removed line stays removed
  EXPECT_EQ(devices->at(0).name, "Back office");
  EXPECT_EQ(read_device(link(), 1)->routing_user, *kim);
  EXPECT_EQ(list_csi_routes(link())->at(0).user_name, "kim");
  EXPECT_EQ(*read_default_rights(link()), u32(link::kRightReporting));
  // The restart mark is stored too, so a restart made before the server went down can still be
  // checked afterwards.
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateRestarted));
  EXPECT_EQ(check_restart_outcome(link())->verdict, OutcomeVerdict::Started);
}

// A failed read never leads to a whole-record write, and a refused write is never "done".
TEST_F(AdminOnEmulator, FailedReadsWriteNothingAndRefusedWritesFail) {
  auto before = read_config(link());
  ASSERT_TRUE(before);
  fault("SYS_GET_CONFIG:status=11");
  auto s = open_system_settings(link());
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->config);  // not read, so not written back
  EXPECT_TRUE(s->service);
  // Saving succeeds with the configuration absent: that part is skipped, not written as blanks.
  ASSERT_TRUE(save_system_settings(link(), *s));
  server_->set_faults({});
  // The fault has to be cleared before this read, which would otherwise fail as well. Comparing
  // the whole record also catches a change in fields the settings do not expose.
  EXPECT_EQ(read_config(link())->record, before->record);

  fault("SYS_PUT_USER:status=11");
  auto opened = open_account(link(), 1);
  ASSERT_TRUE(opened);
  auto saved = save_account(link(), *opened);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().status, 11u);

  // The state is kept in the service record, so setting it means reading that record, changing it
  // and writing it back; the failed read stops this before the write.
  fault("SYS_GET_SERVICE:status=11");
  auto marked = set_device_state(link(), link::kDeviceStateChanged);
  EXPECT_FALSE(marked);  // and nothing was written
  server_->set_faults({});
  EXPECT_EQ(device_state(link()), u32(link::kDeviceStateClean));

  fault("SYS_PUT_DEVICE:status=11");
  auto dev = read_device(link(), 0);
  Device after = *dev;
  after.flags &= ~u32(link::kDeviceOnline);
  auto device_saved = save_device(link(), *dev, after);
  ASSERT_FALSE(device_saved);  // and no FB_SET_DEVICE_MODE followed
  server_->set_faults({});
  EXPECT_TRUE(read_device(link(), 0)->flags & link::kDeviceOnline);

  // Placed last because the administrator's connection breaks here. The listing returns the error
  // and not the accounts gathered so far.
  fault("SYS_ENUM_USERS:drop,after=1");
  auto list = list_accounts(link());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind, link::LinkFailure::Broken);
}

}  // namespace
}  // namespace brivon::admin
