// Pipes carried by a forwarder over the loopback TCP listener: the greeting, and the pairing of
// a client's two pipes by the forwarder's session, never by a user id in a record.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "client_test_support.h"
#include "protocol/forwarded.h"

namespace brivon::emulator::testing {
namespace {

// Checks the greeting line that opens a forwarded pipe, then real forwarded connections to a
// server. A client connects over TCP, sends one line with the token, pipe and session, and from
// then on speaks the ordinary records. Requests on the faxbios pipe act for the logon made on the
// system pipe of the same session, so the tests vary the session, the logon and the user id in the
// record. The fixture reads the token from the server's file once the server runs.
TEST(ForwardGreeting, NamesThePipeAndTheSessionWithTheToken) {
  const std::string token = "0123456789abcdef";
  struct Row {
    const char* name;
    std::string line;
    bool ok;
    link::Channel channel;
  };
  const Row rows[] = {
      {"system", "BRIVON-FORWARD 1 " + token + " brivon smb-7:3", true, link::Channel::System},
      {"faxbios_any_case", "BRIVON-FORWARD 1 " + token + " FAXBIOS.PIP s1", true, link::Channel::Faxbios},
      {"wrong_token", "BRIVON-FORWARD 1 0123456789abcdeF brivon s1", false, {}},
      {"short_token", "BRIVON-FORWARD 1 0123 brivon s1", false, {}},
      {"no_token", "BRIVON-FORWARD 1  brivon s1", false, {}},
      {"other_version", "BRIVON-FORWARD 2 " + token + " brivon s1", false, {}},
      {"not_a_greeting", "GET / HTTP/1.0", false, {}},
      {"unknown_pipe", "BRIVON-FORWARD 1 " + token + " spoolss s1", false, {}},
      {"no_session", "BRIVON-FORWARD 1 " + token + " brivon", false, {}},
      {"session_with_a_space", "BRIVON-FORWARD 1 " + token + " brivon s1 s2", false, {}},
      {"session_with_a_slash", "BRIVON-FORWARD 1 " + token + " brivon s/1", false, {}},
      {"session_too_long", "BRIVON-FORWARD 1 " + token + " brivon " + std::string(65, 's'), false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pipe = parse_forward_line(row.line, token);
    ASSERT_EQ(pipe.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(pipe->channel, row.channel);
    }
  }
  EXPECT_FALSE(parse_forward_line("BRIVON-FORWARD 1  brivon s1", "").ok());  // no token: nothing passes
}

// A client end of a forwarded pipe: a TCP connection to the emulator's listener.
class TcpChannel : public platform::Channel {
 public:
  explicit TcpChannel(u16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor cannot return a failure, so the result is kept for connected(), which the
    // fixture checks before it sends.
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  ~TcpChannel() override { ::close(fd_); }
  bool write_all(std::span<const u8> b) override {
    while (!b.empty()) {
      // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
      // turns a write to a closed connection into a false result; without it SIGPIPE would end the
      // test process.
      const ssize_t n = ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      b = b.subspan(size_t(n));
    }
    return true;
  }
  bool read_all(std::span<u8> b) override {
    while (!b.empty()) {
      const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
      // 0 means the other end closed, so a partly filled buffer counts as a failure.
      if (n <= 0) return false;
      b = b.subspan(size_t(n));
    }
    return true;
  }
  // Only shuts the connection down. The descriptor stays open until the destructor closes it, so
  // it is closed once even after close().
  void close() override { ::shutdown(fd_, SHUT_RDWR); }
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

class ForwardedTest : public ClientTest {
 protected:
  void SetUp() override {
    // Set before the base set-up, which starts the server. Port 0 lets the system pick a free one,
    // and the server is asked for the real port later.
    forwarder_port = 0;
    ClientTest::SetUp();
    std::ifstream in(server->forwarder_token_file());
    std::getline(in, token);
  }

  std::unique_ptr<platform::Channel> forwarded(const std::string& pipe, const std::string& session,
                                               const std::string& with_token = "") {
    auto ch = std::make_unique<TcpChannel>(server->forwarder_port());
    EXPECT_TRUE(ch->connected());
    // An empty with_token stands for the real token. The newline ends the greeting, and the
    // records follow it directly.
    const std::string line = "BRIVON-FORWARD 1 " + (with_token.empty() ? token : with_token) + " " + pipe + " " + session + "\n";
    EXPECT_TRUE(ch->write_all({reinterpret_cast<const u8*>(line.data()), line.size()}));
    return ch;
  }
  // The system and faxbios pipes of one session; the system one logged on as user when given.
  Client forwarded_client(const std::string& session, const char* user) {
    // The two pipes are separate TCP connections with nothing in common but the session name, so
    // that is what pairs them.
    Client c;
    c.sys = forwarded("brivon", session);
    if (user) {
      EXPECT_EQ(logon(*c.sys, user, "pw", &c.uid), 0u) << user;
    }
    c.fb = forwarded("faxbios.pip", session);
    c.session = open_session(*c.fb);
    return c;
  }

  std::string token;
};

TEST_F(ForwardedTest, TheTokenFileIsTheOwnersAlone) {
  struct stat st {};
  ASSERT_EQ(::stat(server->forwarder_token_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(token.size(), 48u);
  EXPECT_NE(server->forwarder_port(), 0);
}

TEST_F(ForwardedTest, ASessionActsForItsOwnLogonAndNoOtherSessionDoes) {
  const u32 smith = add_user("smith", 0x1);
  const Client as_smith = forwarded_client("smb-1", "smith");
  EXPECT_EQ(as_smith.uid, smith);
  EXPECT_FALSE(upload(as_smith, Bytes{'m', 'i', 'n', 'e'}).empty());

  // A second session, even one that names smith in its records, acts for nobody; one of its own
  // logon acts for that logon only.
  const Client other = forwarded_client("smb-2", nullptr);
  Bytes open = other.record(108, 0xE000);
  // Names smith in the record, as his own session could. The status is 3 here because smb-2 has no
  // logon, and 5 further down because smb-3 has one, but for jones.
  le32(open, 8, smith);
  le32(open, 96, 257);
  EXPECT_EQ(other.send(open), 3);
  const u32 jones = add_user("jones", 0x1);
  const Client as_jones = forwarded_client("smb-3", "jones");
  Bytes as_smith_again = as_jones.record(108, 0xE000);
  le32(as_smith_again, 8, smith);
  le32(as_smith_again, 96, 257);
  EXPECT_EQ(as_jones.send(as_smith_again), 5);
  EXPECT_NE(jones, smith);

  // A local process whose id is a forwarded session's number: local and forwarded never pair.
  play_process(1);
  auto local_fb = faxbios();
  const u16 local_session = open_session(*local_fb);
  play_process(0);
  Bytes local_open = fb_record(108, 0xE000, local_session);
  le32(local_open, 8, smith);
  le32(local_open, 96, 257);
  // The condition runs the exchange; a failed one gives 140, which cannot be mistaken for the
  // expected 3.
  EXPECT_EQ(local_fb->write_all(local_open) && local_fb->read_all(local_open) ? rd16(local_open, 4) : 140, 3);
}

TEST_F(ForwardedTest, AWrongTokenIsRefusedBeforeAnyRecord) {
  // 48 characters, as long as the real token, so the value is what gets refused and not the
  // length.
  auto ch = forwarded("brivon", "smb-1", std::string(48, '0'));
  // The right administrator logon, so only the token can be the reason for the refusal. The server
  // may already have closed, so the result of the write is ignored.
  Bytes r = logon_request("admin", kAdminPassword);
  (void)ch->write_all(r);
  EXPECT_TRUE(closed_by_peer(*ch));
  EXPECT_TRUE(logged("forwarded connection refused"));
}

}  // namespace
}  // namespace brivon::emulator::testing
