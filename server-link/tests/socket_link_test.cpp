// The link over the real socket transport, against a server thread that goes away mid-request.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "brivon/link/link.h"
#include "brivon/platform/pipe_server.h"
#include "temp_dir.h"

namespace brivon::link {
namespace {

// The server takes ten bytes of each request and closes that pipe, so the client has a request
// under way when its peer vanishes. Each pipe must report its own failure code.
TEST(SocketLink, PeerDroppingMidRequestGivesTheFailureStatus) {
  testing::TempDir root;
  // Both listeners exist before the thread starts and before connect(), so the client finds them
  // however late accept() runs.
  auto sys_listener = platform::PipeListener::listen("\\\\fax1\\pipe\\brivon", root.path());
  auto fb_listener = platform::PipeListener::listen("\\\\fax1\\pipe\\faxbios.pip", root.path());
  ASSERT_TRUE(sys_listener && fb_listener);

  std::thread server([&] {
    auto sys = (*sys_listener)->accept();
    auto fb = (*fb_listener)->accept();
    ASSERT_TRUE(sys && fb);
    // The open-session exchange is 138 bytes each way here: the server returns the client's own
    // bytes with only byte 6 changed.
    std::vector<u8> open(138);
    ASSERT_TRUE((*fb)->read_all(open));
    open[6] = 0x01;  // session id 1
    ASSERT_TRUE((*fb)->write_all(open));
    // Half a request each, then gone.
    std::vector<u8> part(10);
    ASSERT_TRUE((*sys)->read_all(part));
    (*sys)->close();
    // The server reads in the order the client sends, sys first and fax second, so this read
    // blocks until fax_request() runs.
    ASSERT_TRUE((*fb)->read_all(part));
    (*fb)->close();
  });

  auto transport = platform::make_socket_transport(root.path());
  Link link(*transport);
  ASSERT_TRUE(link.set_server_name("fax1").ok());
  ASSERT_TRUE(link.connect());
  EXPECT_EQ(link.session_id(), 1);

  std::array<u8, 152> user{};
  const u32 sys_status = link.sys_request(user, SYS_GET_USER);
  std::array<u8, 24> folder{};
  const u16 fb_status = link.fax_request(folder, FB_OPEN_SEND_FOLDER);
  server.join();
  EXPECT_EQ(sys_status, kSysReadFailure);
  EXPECT_EQ(fb_status, kFbPipeFailure);
  // The raw status cannot tell a dropped peer from a silent one, since kFbPipeFailure also
  // accompanies TimedOut in the next test. outcome() makes the distinction.
  EXPECT_EQ(link.outcome(fb_status, "FB_OPEN_SEND_FOLDER").error().kind, LinkFailure::Broken);
  EXPECT_TRUE(link.timed_out_request().empty());
  // A broken channel stays broken; nothing hangs or raises a signal.
  EXPECT_NE(link.sys_request(user, SYS_GET_USER), 0u);
  EXPECT_EQ(link.fax_request(folder, FB_OPEN_SEND_FOLDER), kFbPipeFailure);
  link.disconnect();
}

// Members are built in the order declared, so root must come first: both listeners use its path.
// They are destroyed in reverse, before the directory goes.
struct Pipes {
  testing::TempDir root;
  Result<std::unique_ptr<platform::PipeListener>> sys = platform::PipeListener::listen("\\\\fax1\\pipe\\brivon", root.path());
  Result<std::unique_ptr<platform::PipeListener>> fb =
      platform::PipeListener::listen("\\\\fax1\\pipe\\faxbios.pip", root.path());
};

platform::SocketTransportOptions short_replies() {
  platform::SocketTransportOptions o;
  o.reply_timeout = std::chrono::milliseconds(100);
  return o;
}

// A stream socket that is listening completes connections before accept(), so connect() gets as
// far as FB_OPEN_SESSION and fails waiting for that reply.
TEST(SocketLink, AServerThatNeverAnswersEndsTheStepAsTimedOut) {
  Pipes pipes;  // listening, never accepting
  ASSERT_TRUE(pipes.sys && pipes.fb);
  auto transport = platform::make_socket_transport(pipes.root.path(), short_replies());
  Link link(*transport);
  ASSERT_TRUE(link.set_server_name("fax1").ok());
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::TimedOut);
  EXPECT_EQ(r.error().status, kFbPipeFailure);
  EXPECT_EQ(r.error().detail, "FB_OPEN_SESSION");
  EXPECT_FALSE(link.connected());
}

TEST(SocketLink, ATimeoutClosesTheLinkAndNamesTheFirstRequestThatFoundNoReply) {
  Pipes pipes;
  ASSERT_TRUE(pipes.sys && pipes.fb);
  std::thread server([&] {
    auto sys = (*pipes.sys)->accept();
    auto fb = (*pipes.fb)->accept();
    ASSERT_TRUE(sys && fb);
    std::vector<u8> open(138);
    ASSERT_TRUE((*fb)->read_all(open));
    ASSERT_TRUE((*fb)->write_all(open));
    // Then silence: read whatever comes until the client goes away.
    std::vector<u8> any(1);
    // The loop ends only when a read fails, so the join at the end of the test depends on the
    // client closing its sys channel.
    while ((*sys)->read_all(any)) {
    }
  });
  auto transport = platform::make_socket_transport(pipes.root.path(), short_replies());
  Link link(*transport);
  ASSERT_TRUE(link.set_server_name("fax1").ok());
  ASSERT_TRUE(link.connect());

  std::array<u8, sys_size(SYS_GET_USER)> user{};
  // The request is written and the wait for its reply runs out, hence a read failure. Later
  // requests fail on the write instead.
  const u32 status = link.sys_request(user, SYS_GET_USER);
  EXPECT_EQ(status, kSysReadFailure);
  EXPECT_EQ(link.timed_out_request(), "SYS_GET_USER");
  const LinkStatus as_outcome = link.outcome(status, "SYS_GET_USER");
  ASSERT_FALSE(as_outcome);
  EXPECT_EQ(as_outcome.error().kind, LinkFailure::TimedOut);

  // Both channels are closed, so a late reply cannot answer the next request, and the next
  // requests fail at once.
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), kSysWriteFailure);
  // The timeout happened on the sys pipe, yet the faxbios channel must be unusable too: either it
  // is gone or it refuses a write.
  EXPECT_TRUE(link.faxbios_channel() == nullptr || !link.faxbios_channel()->write_all(user));
  testing::TempDir local;
  // The copy reports the request that first timed out, so the detail stays SYS_GET_USER and names
  // nothing of the copy itself.
  const LinkStatus copy = link.get_server_file("X.TIF", local / "x.tif");
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().kind, LinkFailure::TimedOut);
  EXPECT_EQ(copy.error().detail, "SYS_GET_USER");
  link.disconnect();
  server.join();
}

TEST(SocketLink, AServerOfAnAccountNotTrustedIsUnreachableNamingTheAccount) {
  Pipes pipes;
  ASSERT_TRUE(pipes.sys && pipes.fb);
  platform::SocketTransportOptions strict;
  // The listeners belong to this process, so the server's account is geteuid(). Run as uid 1000,
  // the test trusts only 5242 and expects "(uid 1000)" in the cause.
  strict.trusted_uids = {::geteuid() + 4242};
  auto transport = platform::make_socket_transport(pipes.root.path(), strict);
  Link link(*transport);
  ASSERT_TRUE(link.set_server_name("fax1").ok());
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::Unreachable);
  // The refusal comes before any request is sent, so the detail is the pipe's name, not a
  // request's.
  EXPECT_EQ(r.error().detail, "\\\\fax1\\pipe\\brivon");
  EXPECT_NE(r.error().cause.find("(uid " + std::to_string(::geteuid()) + ")"), std::string::npos) << r.error().cause;
}

}  // namespace
}  // namespace brivon::link
