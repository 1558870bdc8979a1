// The provider against the emulator with a manual clock: the lines move only when the test says.
#include "brivon/atwork/provider.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "at_work_fixtures.h"
#include "brivon/atwork/win16.h"
#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit16.h"
#include "brivon/link/local_time.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::atwork {
namespace {

using namespace std::chrono_literals;
using testing::atom_name;
using testing::read_file;
using testing::send_record;
using testing::SendRequest;

// The server is taken from the part behind the backslashes; the text before it has to be the
// provider's own prefix.
const std::string kModem = std::string(kModemNamePrefix) + " \\\\faxsrv";
// Eight bytes that give their own length, 8, at offset 2.
const u8 kClientRecord[8] = {0, 0, 8, 0, 1, 2, 3, 4};

std::string local_user() { return ::getpwuid(::getuid())->pw_name; }

// Two clocks run here, and both stand still until a test moves them: the server's, which drives
// the fax lines, and tick_, by which the provider judges whether its interval has passed. Moving
// one does not move the other.
class ProviderTest : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, so that a test can choose the number of devices
  // and put settings in place first. An ASSERT that fails in here leaves only this function, not
  // the test that called it.
  void start(unsigned devices) {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "secret");
    o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
    o.devices = devices;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    // The provider names the workstation's user; the server lets a program of that local account
    // act for the account of the same name.
    ASSERT_TRUE(server_->add_account({.user = local_user(), .full_name = "At Work user", .password = "pw",
                                      .rights = link::kRightSchedule | link::kRightCancel}));
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    std::filesystem::create_directories(dir_ / "spool");
    ASSERT_TRUE(testing::write_mg3(dir_ / "spool/doc1.mg3"));
    ProviderEnvironment e;
    // A bare pointer: transport_ has to outlive the provider, and is declared ahead of it for that
    // reason.
    e.transport = transport_.get();
    e.computer_name = "WS1";
    e.user_name = local_user();
    e.brivon_ini = dir_ / "brivon.ini";
    e.msmail_ini = dir_ / "msmail.ini";
    // Agrees to the installation and counts the questions, so that a test can tell whether the
    // user was asked again.
    e.ask_install_command = [this] {
      ++asked_;
      return true;
    };
    e.tick_ms = [this] { return tick_; };
    e.now = [this] { return server_->clock_seconds(); };
    e.current_task = [] { return u16(1); };
    // Six bytes: the 0A 00 that an MG3 file starts with, "hdr" and the literal's closing zero. A
    // short write counts as failure.
    e.write_header = [](int fd, const std::string(&)[5]) { return ::write(fd, "\x0a\x00hdr", 6) == 6; };
    e.copy_to_mg3 = [](const std::string& mg3, const std::string& source) {
      const ImgParams p = mg3_params();
      return int(IMGCOPYFILE(mg3.c_str(), source.c_str(), 4, &p, nullptr));
    };
    provider_ = std::make_unique<Provider>(std::move(e));
    // The client comes before the modem: it gives the spool folder and reads the settings.
    ASSERT_EQ(provider_->init_client(dir_ / "spool", kClientRecord, "555 0199", "Reception"), kOk);
    ASSERT_EQ(provider_->init_logical_modem(kModem, &modem_, nullptr, nullptr, {}), kOk);
  }
  void TearDown() override {
    // The provider goes first, while the server it talks to, and whose clock its now callback
    // reads, is still there.
    provider_.reset();
    server_.reset();
  }

  // The queue file as the provider wrote it.
  std::vector<u8> queue() {
    // Asking for the queue file is also what makes the provider scan the server, if the interval
    // has passed. The atom is deleted here once its name has been read.
    u16 atom = 0;
    EXPECT_EQ(provider_->get_queue_file(nullptr, &atom), kOk);
    const std::string path = atom_name(atom);
    GlobalDeleteAtom(atom);
    return read_file(path);
  }
  // Moves the provider's clock by exactly one interval, which is enough for the next call to scan
  // again.
  void next_interval() { tick_ += provider_->interval_ms(); }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<Provider> provider_;
  u64 tick_ = 1'000'000;
  u32 modem_ = 0;
  int asked_ = 0;
};

TEST_F(ProviderTest, QueueFollowsTheJobAndReportsItOnceFinished) {
  start(1);
  SendRequest request;
  request.addresses = {"acme@555 1234", "5550000", "5552222"};  // done, busy, done
  ASSERT_EQ(provider_->send_fax(send_record(request)), kOk);
  server_->advance_clock(2500ms);  // the first destination is done, the second being dialled

  auto q = queue();
  // The header gives the whole file's size at 4 and the number of records at 8; the first record
  // starts at 12.
  ASSERT_EQ(q.size(), get_u32le(q, 4));
  EXPECT_EQ(get_u16le(q, 0), 0x6873);
  EXPECT_EQ(get_u32le(q, 8), 1u);
  EXPECT_EQ(get_u32le(q, 12 + 4), 0x11111111u);  // the ids came back from the server
  EXPECT_EQ(get_u32le(q, 12 + 8), 0x22222222u);
  EXPECT_EQ(get_u32le(q, 12 + 16), 0x33333333u);
  EXPECT_EQ(get_u16le(q, 12 + 20), 3);
  EXPECT_EQ(get_u16le(q, 12 + 22), kQueuePending);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[12 + 32])), "Ann Smith");
  // Nothing is reported while a destination is still open, even though the first is already done.
  // A missing file reads as empty too, so either passes.
  EXPECT_TRUE(read_file(dir_ / "spool/brivonaw.sjc").empty());

  // Within the interval the file stands as it was, whatever the server did meanwhile.
  server_->advance_clock(60s);
  EXPECT_EQ(get_u16le(queue(), 12 + 22), kQueuePending);

  next_interval();
  // This call does the scan that writes the status file, so it has to come before the file is
  // read.
  EXPECT_EQ(get_u16le(queue(), 12 + 22), kQueueFinished);
  const auto sjc = read_file(dir_ / "spool/brivonaw.sjc");
  // One job with three destinations: 84 + 3 * 32 = 180 bytes. The entries start at 84, 116 and
  // 148, in the order of the addresses.
  ASSERT_EQ(sjc.size(), 84u + 3 * 32);
  EXPECT_EQ(get_u16le(sjc, 84 + 6), 1);        // sent
  EXPECT_EQ(get_u16le(sjc, 84 + 32 + 8), 2);   // line busy
  EXPECT_EQ(get_u16le(sjc, 84 + 64 + 6), 1);

  next_interval();
  u16 count = 99;
  void* record = nullptr;
  ASSERT_EQ(provider_->report_send(2, &count, &record), kOk);
  ASSERT_NE(record, nullptr);
  // The count is 0 although a record was handed out, so a caller has to go by the pointer and not
  // by the count.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(get_u32le(std::span(static_cast<const u8*>(record), 84), 8), 0x11111111u);
  // Handed out once: the next report within the interval has nothing more.
  ASSERT_EQ(provider_->report_send(2, &count, &record), kOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(record, nullptr);
}

TEST_F(ProviderTest, RefusedSendDiscardsTheJob) {
  start(1);
  for (auto files : std::vector<std::vector<std::pair<std::string, u16>>>{
           {{"doc1.mg3", 1}, {"doc1.mg3", 2}},  // a second file of another kind
           {{"missing.mg3", 1}},                // upload fails
       }) {
    SendRequest request;
    request.files = files;
    EXPECT_EQ(provider_->send_fax(send_record(request)), kFailed);
  }
  auto bytes = send_record({});
  // Takes the "es" of "figures" and the terminator, leaving the last text of the record without an
  // end.
  bytes.resize(bytes.size() - 3);  // the subject's end cut off
  EXPECT_EQ(provider_->send_fax(bytes), kFailed);
  // One look at the queue covers all three refusals: had any of them left a job on the server, it
  // would be counted here.
  EXPECT_EQ(get_u32le(queue(), 8), 0u);
}

TEST_F(ProviderTest, AbortCancelsAndRescheduleSendsNow) {
  start(1);
  SendRequest later;
  later.time_kind = 2;
  // The server's day starts at 9:00 in these tests, so both jobs wait and can still be changed.
  later.hour = 23;  // today 23:00, hours away on the server's clock
  ASSERT_EQ(provider_->send_fax(send_record(later)), kOk);
  // The two jobs differ in their first id alone, and it is by this id that they are cancelled and
  // rescheduled below.
  later.id1 = 0x44;
  ASSERT_EQ(provider_->send_fax(send_record(later)), kOk);
  EXPECT_EQ(get_u32le(queue(), 8), 2u);
  EXPECT_EQ(provider_->abort_send_job(0x999), kFailed);  // not in the envelope list

  EXPECT_EQ(provider_->abort_send_job(0x11111111), kOk);
  // A schedule record as in the send record: 36 bytes with the hour at 32 and the minute at 34.
  // The server's current minute makes the job due at once.
  std::vector<u8> now(36, 0);
  const auto clock = link::from_local_epoch(server_->clock_seconds());
  put_u16le(now, 32, u16(clock.hour));
  put_u16le(now, 34, u16(clock.minute));
  EXPECT_EQ(provider_->reschedule_send_job(0x44, now), kOk);
  // Twenty bytes end before the hour at 32, so the record is refused.
  EXPECT_EQ(provider_->reschedule_send_job(0x44, std::span(now).first(20)), kFailed);  // record too short
  server_->advance_clock(5s);

  next_interval();
  // The comma matters: queue() runs first and brings the status file up to date, and only then is
  // the file read.
  const auto sjc = (queue(), read_file(dir_ / "spool/brivonaw.sjc"));
  // Two records of 84 + 32 = 116 bytes stand one behind the other. The second starts at 116, its
  // id is at 124 and its sent flag at 116 + 84 + 6 = 206.
  ASSERT_EQ(sjc.size(), 2u * (84 + 32));
  EXPECT_EQ(get_u16le(sjc, 84 + 8), kResultCancelled);
  EXPECT_EQ(get_u32le(sjc, 116 + 8), 0x44u);
  EXPECT_EQ(get_u16le(sjc, 116 + 84 + 6), 1);  // sent at its new time
}

TEST_F(ProviderTest, ReceivedFaxArrivesOnceAsMg3) {
  start(2);
  SendRequest request;
  // No "@" here, so the company is empty and the whole text is number and user.
  request.addresses = {"5550100#" + local_user()};  // the server's own number, routed to this user
  ASSERT_EQ(provider_->send_fax(send_record(request)), kOk);
  server_->advance_clock(10s);

  u16 count = 99;
  void* record = nullptr;
  // No queue file was asked for before: the receive report scans the server by itself.
  ASSERT_EQ(provider_->report_receives(2, &count, &record), kOk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(count, 0);
  // The record gives its own length at 0 and the year of the fax at 8, taken from the server's
  // manual clock.
  const std::span<const u8> rr(static_cast<const u8*>(record), 36);
  EXPECT_EQ(get_u16le(rr, 0), 36);
  EXPECT_EQ(get_u16le(rr, 8), 2026);
  const std::string mg3 = atom_name(get_u16le(rr, 32));
  EXPECT_EQ(mg3, dir_ / "spool/xrcv0001.mg3");
  ImgFile* img = IMGOPENFILE(mg3.c_str(), IMG_MG3, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(IMGGETPAGECOUNT(img), 1);
  IMGCLOSEFILE(img);

  // Flag 0x10 is on the server now: a fresh scan finds nothing to deliver.
  next_interval();
  ASSERT_EQ(provider_->report_receives(2, &count, &record), kOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(record, nullptr);
}

TEST_F(ProviderTest, FailedRetrievalLeavesNothingAndAsksAgain) {
  start(1);
  ASSERT_EQ(provider_->send_fax(send_record({})), kOk);
  emulator::FaultPlan faults;
  // The send itself has gone through; from here on, reading send events fails with status 11.
  ASSERT_TRUE(faults.add("FB_READ_SEND_EVENT:status=11"));
  server_->set_faults(faults);
  u16 atom = 0;
  EXPECT_EQ(provider_->get_queue_file(nullptr, &atom), kFailed);
  // A failed scan must not leave a half-written file that would pass for the current queue.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spool/brivonaw.qfd"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spool/brivonaw.sjc"));
  server_->set_faults({});
  EXPECT_EQ(get_u32le(queue(), 8), 1u);  // same tick: the failure did not count as a retrieval
}

TEST_F(ProviderTest, FaxNotMarkedOnTheServerIsNotHandedOver) {
  start(2);
  SendRequest request;
  request.addresses = {"5550100#" + local_user()};
  ASSERT_EQ(provider_->send_fax(send_record(request)), kOk);
  server_->advance_clock(10s);
  emulator::FaultPlan faults;
  // The fax can be listed and fetched, but the mark that it was delivered cannot be set. Handing
  // it over anyway would deliver it a second time at the next scan.
  ASSERT_TRUE(faults.add("FB_SET_RECEIVE_EVENT:status=11"));
  server_->set_faults(faults);
  u16 count = 0;
  void* record = nullptr;
  EXPECT_EQ(provider_->report_receives(2, &count, &record), kFailed);
  EXPECT_EQ(record, nullptr);
  // The converted file is taken away again, so a fax that was not reported leaves nothing in the
  // spool.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spool/xrcv0001.mg3"));
  server_->set_faults({});
  ASSERT_EQ(provider_->report_receives(2, &count, &record), kOk);  // still listed: delivered now
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(std::filesystem::exists(atom_name(get_u16le(std::span(static_cast<const u8*>(record), 36), 32))));
}

TEST_F(ProviderTest, WorkFilesAreMadeAnewNeverThroughALink) {
  start(1);
  const std::string victim = dir_ / "victim";
  std::ofstream(victim) << "keep";
  // This throws if the name is taken, so it also relies on start() not having made the queue file
  // yet.
  std::filesystem::create_symlink(victim, dir_ / "spool/brivonaw.qfd");
  next_interval();
  EXPECT_EQ(get_u32le(queue(), 8), 0u);
  // Opening the existing name for writing would have followed the link and overwritten this file.
  EXPECT_EQ(read_file(victim), std::vector<u8>({'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "spool/brivonaw.qfd"));

  EXPECT_EQ(provider_->deinit_logical_modem(modem_), kOk);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spool/brivonaw.qfd"));
}

TEST_F(ProviderTest, SettingsAndMailCommand) {
  // Has to be written before start(), because the interval is read when the client is initialised.
  std::ofstream(dir_ / "brivon.ini") << "[At Work]\nSynchronize Interval=0\n";
  start(1);
  EXPECT_EQ(provider_->interval_ms(), 5u * 60'000);  // a stored 0 means 5 minutes
  EXPECT_EQ(asked_, 1);                              // and the command went in
  std::ifstream in(dir_ / "msmail.ini");
  const std::string ini{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(ini.find(std::string("FaxMgr=") + kMailCommandValue), std::string::npos);

  // The places for handle, user and phone may be null, and the modem is still set up.
  EXPECT_EQ(provider_->init_logical_modem(kModem, nullptr, nullptr, nullptr, {}), kOk);
  EXPECT_EQ(asked_, 1);  // installed: not asked again

  std::ofstream(dir_ / "brivon.ini") << "[At Work]\nSynchronize Interval=12\n";
  // Initialising the client again reads the settings again: 12 minutes are 720,000 ms.
  EXPECT_EQ(provider_->init_client(dir_ / "spool", kClientRecord, "", ""), kOk);
  EXPECT_EQ(provider_->interval_ms(), 12u * 60'000);
  const u8 overlong[4] = {0, 0, 9, 0};  // says 9 bytes, 4 handed over
  EXPECT_EQ(provider_->init_client(dir_ / "spool", overlong, "", ""), kFailed);
}

TEST_F(ProviderTest, ModemNeedsServerAndUser) {
  start(1);
  u32 handle = 0;
  EXPECT_EQ(provider_->init_logical_modem("no server here", &handle, nullptr, nullptr, {}), kFailed);
  // The form of the name is right this time, but no such server can be reached.
  EXPECT_EQ(provider_->init_logical_modem(std::string(kModemNamePrefix) + " \\\\nosuch", &handle, nullptr, nullptr, {}),
            kFailed);
  u16 user = 0, phone = 0;
  std::array<u8, kModemInfoSize> info{};
  ASSERT_EQ(provider_->init_logical_modem(kModem, &handle, &user, &phone, info), kOk);
  // The handle comes back in 32 bits but has to fit into the lower 16.
  EXPECT_EQ(handle >> 16, 0u);
  EXPECT_EQ(atom_name(user), local_user());
  EXPECT_EQ(atom_name(phone), "5550100");
  EXPECT_EQ(get_u16le(info, 4), 56);
  EXPECT_EQ(provider_->server_name(), "faxsrv");
}

}  // namespace
}  // namespace brivon::atwork
