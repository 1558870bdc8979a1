// Many client processes at once, each logging on and listing both folders, against a server whose
// logons really hash (a quarter of the production memory, so that a machine busy with other tests
// still gets through): none fails, and the server's peak memory is printed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

constexpr int kClients = 128;
constexpr int kAccounts = 8;  // shared by the clients

class LoadTest : public EmulatorTest {
 protected:
  // The clients are forked before the server starts: a process with threads running is not forked
  // (a lock another thread held stays locked in the child).
  void SetUp() override {}

  void start_server() {
    auto o = options();
    o.password_cost = {.ops = 1, .memory = 16u << 20};
    server = std::make_unique<EmulatorServer>(o, PasswordHashing::Interactive);
    ASSERT_TRUE(server->start().ok());
    for (int i = 0; i < kAccounts; ++i)
      ASSERT_TRUE(server->add_account({.user = "load" + std::to_string(i), .password = "pw", .rights = 0x1}).ok());
  }

  // One client process: 0 when every step had the answer it should.
  int client(int n) {
    auto fresh = platform::make_socket_transport(dir / "p");
    auto sys = fresh->open("\\\\faxsrv\\pipe\\brivon");
    auto fb = fresh->open("\\\\faxsrv\\pipe\\faxbios.pip");
    if (!sys.ok() || !fb.ok()) return 10;
    u32 uid = 0;
    if (logon(**sys, "load" + std::to_string(n % kAccounts), "pw", &uid) != 0 || uid == 0) return 11;
    u16 status = 1;
    const u16 session = open_session(**fb, &status);
    if (session == 0 || status != 0) return 12;
    for (u16 open_id : {u16(25), u16(32)}) {  // FB_OPEN_SEND_FOLDER, FB_OPEN_RECEIVE_FOLDER: +8 filter
      Bytes r = fb_record(24, open_id, session);
      le32(r, 8, uid);
      if (!exchange(**fb, r) || rd16(r, 4) != 0) return 13;
      Bytes close = fb_record(24, u16(open_id + 1), session);
      le16(close, 12, rd16(r, 12));
      if (!exchange(**fb, close) || rd16(close, 4) != 0) return 14;
    }
    return 0;
  }
};

TEST_F(LoadTest, ManyClientProcessesLogOnAndListAtOnce) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kClients; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(240);  // a client that hangs ends by itself
      ::close(go[1]);
      char byte;
      if (::read(go[0], &byte, 1) != 0) ::_exit(9);  // the parent closes its end: start
      ::_exit(client(i));
    }
    if (pid < 0) break;
    children.push_back(pid);
  }
  ::close(go[0]);
  EXPECT_EQ(children.size(), size_t(kClients));
  start_server();
  ::close(go[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(270);
  std::map<int, int> outcomes;  // exit status (or 128 + signal) -> clients
  while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
    for (auto it = children.begin(); it != children.end();) {
      int status = 0;
      if (::waitpid(*it, &status, WNOHANG) == *it) {
        ++outcomes[WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)];
        it = children.erase(it);
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t pid : children) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(children.empty()) << children.size() << " clients did not finish";
  EXPECT_EQ(outcomes[0], kClients);
  for (const auto& [status, n] : outcomes)
    if (status != 0) ADD_FAILURE() << n << " clients ended with " << status;

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long peak_mib = usage.ru_maxrss / 1024;
  std::cout << "peak memory of the test process with the server: " << peak_mib << " MiB\n";
  RecordProperty("peak_memory_mib", int(peak_mib));
}

}  // namespace
}  // namespace brivon::emulator::testing
