// The link over the real socket transport, against a server thread that goes away mid-request.
#include <gtest/gtest.h>

#include <thread>

#include "brivon/link/link.h"
#include "brivon/platform/pipe_server.h"
#include "temp_dir.h"

namespace brivon::link {
namespace {

TEST(SocketLink, PeerDroppingMidRequestGivesTheFailureStatus) {
  testing::TempDir root;
  auto sys_listener = platform::PipeListener::listen("\\\\fax1\\pipe\\brivon", root.path());
  auto fb_listener = platform::PipeListener::listen("\\\\fax1\\pipe\\faxbios.pip", root.path());
  ASSERT_TRUE(sys_listener && fb_listener);

  std::thread server([&] {
    auto sys = (*sys_listener)->accept();
    auto fb = (*fb_listener)->accept();
    ASSERT_TRUE(sys && fb);
    std::vector<u8> open(138);
    ASSERT_TRUE((*fb)->read_all(open));
    open[6] = 0x01;  // session id 1
    ASSERT_TRUE((*fb)->write_all(open));
    // Half a request each, then gone.
    std::vector<u8> part(10);
    ASSERT_TRUE((*sys)->read_all(part));
    (*sys)->close();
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
  // A broken channel stays broken; nothing hangs or raises a signal.
  EXPECT_NE(link.sys_request(user, SYS_GET_USER), 0u);
  EXPECT_EQ(link.fax_request(folder, FB_OPEN_SEND_FOLDER), kFbPipeFailure);
  link.disconnect();
}

}  // namespace
}  // namespace brivon::link
