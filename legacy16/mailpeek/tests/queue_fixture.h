// An emulator with a manual clock, an account named like this process's user, and At Work jobs
// put in through the provider (plus, where asked, a job of another kind).
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "../../atwork/tests/at_work_fixtures.h"
#include "brivon/atwork/provider.h"
#include "brivon/emulator/server.h"
#include "brivon/link/local_time.h"
#include "brivon/mailpeek/mail_queue.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"
#include "brivon/base/text.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::mailpeek::testing {

// Looks the real uid up in the password database, so the process must run under a uid listed
// there. SetUp creates a server account of this name.
inline std::string local_user() { return ::getpwuid(::getuid())->pw_name; }

class QueueFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "secret");
    // The clock starts at 09:00 on 2 March 2026, local time; the "02-Mar" and "11:00p" texts the
    // queue tests expect follow from it.
    o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
    o.devices = 1;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->add_account({.user = local_user(), .full_name = "Mail user", .password = "pw",
                                      .rights = link::kRightSchedule | link::kRightCancel}));
    // The same directory as the server's pipes, so that names such as "faxsrv" lead to this
    // server.
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    std::filesystem::create_directories(dir_ / "spool");
    ASSERT_TRUE(atwork::testing::write_mg3(dir_ / "spool/doc1.mg3"));
    atwork::ProviderEnvironment e;
    e.transport = transport_.get();
    e.user_name = local_user();
    e.brivon_ini = dir_ / "brivon.ini";
    e.msmail_ini = dir_ / "msmail.ini";
    // The provider takes its time from the server's clock, so both agree on what "today" is.
    e.now = [this] { return server_->clock_seconds(); };
    provider_ = std::make_unique<atwork::Provider>(std::move(e));
    const u8 client[4] = {0, 0, 4, 0};
    ASSERT_EQ(provider_->init_client(dir_ / "spool", client, "", ""), atwork::kOk);
    // The modem name ends in the server to use, here \\faxsrv. The session must be up before
    // send_at_work() can send.
    ASSERT_EQ(provider_->init_logical_modem(std::string(atwork::kModemNamePrefix) + " \\\\faxsrv", nullptr, nullptr,
                                            nullptr, {}),
              atwork::kOk);
  }
  void TearDown() override {
    // The provider goes before the server, because its clock callback reads server_ and its
    // environment points at the transport.
    provider_.reset();
    server_.reset();
  }

  // An At Work job for today at 23:00 (pending for hours on the server's clock), or now.
  void send_at_work(std::vector<std::string> addresses, std::string subject = "Quarterly figures", bool now = false) {
    atwork::testing::SendRequest request;
    request.addresses = std::move(addresses);
    request.subject = std::move(subject);
    // Kind 2 uses the hour: 23:00 against a clock at 09:00 leaves the job waiting for 14 hours.
    request.time_kind = now ? 1 : 2;
    request.hour = 23;
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_EQ(provider_->send_fax(atwork::testing::send_record(request)), atwork::kOk);
  }

  // A job of the print monitor's kind, owned by the same user.
  void send_other_job() {
    auto l = open_queue_link(*transport_, "faxsrv", local_user());
    ASSERT_TRUE(l);
    link::Link& link = **l;
    std::array<u8, link::fb_size(link::FB_CREATE_JOB)> c{};
    link::put(c, scheduling::CreateJobRec::user_id, link.user_id());
    // The origin is what sets this job apart from At Work jobs; the owner is the same user.
    link::put(c, scheduling::CreateJobRec::origin, scheduling::kOriginMonitor);
    ASSERT_EQ(link.fax_request(c, link::FB_CREATE_JOB), 0);
    // The reply comes back in the request's own record. The file, destination and submit records
    // below all need this id.
    const u16 job = link::get(c, scheduling::CreateJobRec::job_id);
    std::string name;
    // The file goes to the server first, which yields the name that the add-file record refers to.
    ASSERT_TRUE(link.put_server_file(dir_ / "spool/doc1.mg3", name));
    std::array<u8, link::fb_size(link::FB_ADD_FILE)> f{};
    link::put(f, scheduling::AddFileRec::job_id, job);
    link::put(f, scheduling::AddFileRec::type, scheduling::kTypeMg3);
    put_raw_text(f, scheduling::AddFileRec::name.at, scheduling::AddFileRec::name.width, name);
    ASSERT_EQ(link.fax_request(f, link::FB_ADD_FILE), 0);
    std::array<u8, link::fb_size(link::FB_ADD_DESTINATION)> d{};
    link::put(d, scheduling::AddDestinationRec::job_id, job);
    put_raw_text(d, scheduling::AddDestinationRec::fax_number.at, scheduling::AddDestinationRec::fax_number.width,
                 "5557777");
    ASSERT_EQ(link.fax_request(d, link::FB_ADD_DESTINATION), 0);
    std::array<u8, link::fb_size(link::FB_SUBMIT_JOB)> s{};
    link::put(s, scheduling::SubmitJobRec::user_id, link.user_id());
    link::put(s, scheduling::SubmitJobRec::job_id, job);
    // Submitting comes last, once the job has its file and its destination.
    ASSERT_EQ(link.fax_request(s, link::FB_SUBMIT_JOB), 0);
    link.disconnect();
  }

  // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value; a failed
  // start gives null. Keep the link alive as long as the MailQueue built on it.
  std::unique_ptr<link::Link> queue_link() {
    auto l = open_queue_link(*transport_, "faxsrv", local_user());
    EXPECT_TRUE(l);
    return l ? std::move(*l) : nullptr;
  }

  // Members are destroyed in reverse order, so the directory outlasts everything that was given
  // paths inside it.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<atwork::Provider> provider_;
};

}  // namespace brivon::mailpeek::testing
