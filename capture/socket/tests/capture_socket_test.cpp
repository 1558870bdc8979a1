// The capture socket end to end in one process: the host's server and fax monitor clients, with
// the peer-credential check mapped so that one test process plays several users.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "brivon/capture/capture_socket.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::capture {
namespace {

using namespace std::chrono_literals;

// Gives each test its own temporary folder with a socket path, a spool folder and the running
// user's folder in it. Tests start the server before the client and wait with eventually() until
// the server has registered the connection, because hand_over() answers NoMonitor for a user who
// is not connected.
class CaptureSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(spool_.c_str(), 0711);
    ::mkdir(mine_.c_str(), 0700);
  }

  // A server whose clients all count as `as_user` (unset: as their credentials say).
  std::unique_ptr<CaptureServer> serve(std::optional<uid_t> as_user = std::nullopt) {
    CaptureServerOptions o;
    o.socket_path = socket_;
    // The mapping ignores the real uid it is given, so every client of this server is filed under
    // the same chosen user.
    if (as_user) o.peer_uid_for_tests = [u = *as_user](uid_t) { return u; };
    auto s = CaptureServer::start(o);
    EXPECT_TRUE(s) << s.error().text();
    // A helper that returns a value cannot use ASSERT, so a failure yields null and each test has
    // to check the pointer before using it.
    return s ? std::move(*s) : nullptr;
  }

  CaptureClientOptions client_options() const { return {.socket_path = socket_, .spool_dir = spool_}; }

  std::unique_ptr<CaptureClient> connect() {
    auto c = CaptureClient::connect(client_options());
    EXPECT_TRUE(c) << (c ? "" : c.error().detail);
    return c ? std::move(*c) : nullptr;
  }

  std::string spool_file(const std::string& name, std::string_view bytes = "%!PS\n") {
    const std::string path = mine_ + "/" + name;
    // Mode 0600 and the user's own folder make this the ordinary, acceptable job file; the refused
    // cases below each depart from it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    return path;
  }

  static bool eventually(const std::function<bool()>& what) {
    // Polls up to 500 times with 10 ms between, about five seconds in all, so a slow machine does
    // not fail a test whose condition does come true.
    for (int i = 0; i < 500; ++i) {
      if (what()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static bool readable(const CaptureClient& c, int ms) {
    pollfd p{c.native_handle(), POLLIN, 0};
    // A hang-up also counts as readable, so a false result shows both that no record came and that
    // the connection is still open.
    return ::poll(&p, 1, ms) == 1;
  }

  testing::TempDir dir_;
  const std::string socket_ = dir_ / "run/capture";
  const std::string spool_ = dir_ / "spool";
  const uid_t me_ = ::getuid();
  // Built from spool_ and me_, so it must stay declared after them: members are initialised in
  // order of declaration.
  const std::string mine_ = user_spool_dir(spool_, me_);
};

TEST_F(CaptureSocket, AJobReachesTheFaxMonitorOfItsUserAsOneRecord) {
  auto server = serve();
  auto client = connect();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(eventually([&] { return server->connected(me_); }));
  const CapturedJob job{spool_file("faxA1"), "Quarterly letter"};
  // hand_over() waits for the monitor's answer, so it runs on another thread while this one
  // receives; called in sequence here, it would only time out.
  auto handed = std::async(std::launch::async, [&] { return server->hand_over(me_, job); });
  auto got = client->receive();
  ASSERT_TRUE(got) << got.error().detail;
  EXPECT_EQ(*got, job);
  EXPECT_EQ(handed.get(), HandOver::Done);
}

TEST_F(CaptureSocket, AnotherUsersJobNeverReachesThisMonitor) {
  // Any uid other than me_ would do; the server then knows the client as that user and has no
  // monitor for me_.
  const uid_t other = me_ + 1000;
  auto server = serve(other);  // the connecting client counts as the other user
  auto client = connect();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(eventually([&] { return server->connected(other); }));
  EXPECT_FALSE(server->connected(me_));
  EXPECT_EQ(server->hand_over(me_, {spool_file("faxB1"), "mine"}), HandOver::NoMonitor);
  EXPECT_FALSE(readable(*client, 100));
}

TEST_F(CaptureSocket, OneFaxMonitorPerUserUntilTheFirstGoesAway) {
  auto server = serve();
  auto first = connect();
  ASSERT_TRUE(server && first);
  auto second = CaptureClient::connect(client_options());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, CaptureFailure::Busy);
  first.reset();
  // The server learns of the closed connection on its own time, so the test waits before expecting
  // NoMonitor and a free place for the next client.
  ASSERT_TRUE(eventually([&] { return !server->connected(me_); }));
  EXPECT_EQ(server->hand_over(me_, {spool_file("faxC1"), ""}), HandOver::NoMonitor);
  EXPECT_TRUE(CaptureClient::connect(client_options()));
}

TEST_F(CaptureSocket, RecordsWhoseFileFailsTheChecksAreRefusedAndTheConnectionStays) {
  auto server = serve();
  auto client = connect();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(eventually([&] { return server->connected(me_); }));
  // A real, readable file, so the rows that lead to it are refused for where it lies or how it is
  // reached, not because it is missing.
  const std::string outside = dir_.write("elsewhere", "secret");
  const std::string link = mine_ + "/faxLink";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  const std::string fifo = mine_ + "/faxFifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((spool_ + "/0x").c_str(), 0700);
  struct Row {
    const char* name;
    std::string path;
  } rows[] = {
      {"outside the spool folder", outside},
      {"another user's folder", spool_ + "/0x/faxD1"},
      {"dot-dot out of the folder", mine_ + "/../../elsewhere"},
      {"a link inside the folder", link},
      {"not a regular file", fifo},
      {"missing", mine_ + "/faxGone"},
  };
  // Both ends are checked in each row: the client reports BadRecord and the server hears Refused,
  // while one connection serves all six rows.
  for (const Row& row : rows) {
    auto handed = std::async(std::launch::async, [&] { return server->hand_over(me_, {row.path, "x"}); });
    auto got = client->receive();
    ASSERT_FALSE(got) << row.name;
    EXPECT_EQ(got.error().kind, CaptureFailure::BadRecord) << row.name;
    EXPECT_EQ(handed.get(), HandOver::Refused) << row.name;
  }
  // A valid job on the same connection proves that the refusals before it left the connection
  // usable.
  const CapturedJob good{spool_file("faxE1"), "after all that"};
  auto handed = std::async(std::launch::async, [&] { return server->hand_over(me_, good); });
  auto got = client->receive();
  ASSERT_TRUE(got) << got.error().detail;
  EXPECT_EQ(got->path, good.path);
  EXPECT_EQ(handed.get(), HandOver::Done);
}

TEST_F(CaptureSocket, AMonitorThatNeverAnswersTimesOutAndIsDisconnected) {
  auto server = serve();
  auto client = connect();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(eventually([&] { return server->connected(me_); }));
  // The client is connected but does not call receive(), so the 200 ms limit runs out.
  EXPECT_EQ(server->hand_over(me_, {spool_file("faxF1"), ""}, 200ms), HandOver::TimedOut);
  EXPECT_TRUE(eventually([&] { return !server->connected(me_); }));
  // The withdrawn record is still in the socket; taking it now reaches nobody, then the close.
  (void)client->receive();
  auto after = client->receive();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, CaptureFailure::Disconnected);
}

TEST_F(CaptureSocket, AMonitorThatGoesAwayIsSeen) {
  auto server = serve();
  auto client = connect();
  ASSERT_TRUE(server && client);
  // No job is under way, so the server has to notice the closed connection without sending
  // anything.
  client.reset();
  ASSERT_TRUE(eventually([&] { return !server->connected(me_); }));
  EXPECT_EQ(server->hand_over(me_, {spool_file("faxG1"), ""}), HandOver::NoMonitor);
}

TEST_F(CaptureSocket, ClientRefusesAMissingOrUntrustedHost) {
  auto none = CaptureClient::connect(client_options());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, CaptureFailure::NoHost);

  auto server = serve();
  CaptureClientOptions o = client_options();
  // The server runs under me_, so a list holding only me_ + 1 makes the client turn down a host
  // that is otherwise working.
  o.trusted_host_uids = {me_ + 1};
  auto untrusted = CaptureClient::connect(o);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, CaptureFailure::UntrustedHost);
}

TEST_F(CaptureSocket, ShutdownWakesABlockedReceive) {
  auto server = serve();
  auto client = connect();
  ASSERT_TRUE(server && client);
  auto waiting = std::async(std::launch::async, [&] { return client->receive(); });
  // Gives the other thread time to block in receive(), so that shutdown() normally has a waiting
  // call to wake.
  std::this_thread::sleep_for(20ms);
  client->shutdown();
  auto r = waiting.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CaptureFailure::ShutDown);
}

TEST_F(CaptureSocket, ASecondServerOnALiveSocketIsRefused) {
  auto server = serve();
  ASSERT_TRUE(server);
  CaptureServerOptions o;
  // The first server is still held in a local variable, so its socket is live and the second start
  // must fail rather than take over the path.
  o.socket_path = socket_;
  EXPECT_FALSE(CaptureServer::start(o));
}

}  // namespace
}  // namespace brivon::capture
