/*
 * Exercises local pipes carried over Unix sockets, with listener and client in one process under a
 * temporary root. A pipe path is mapped to a socket file in a folder per server; a transport
 * opened on the same root connects to it, and accept hands back the server's end of the stream.
 * Tests that need both ends active at once run the server in a thread and join it before the test
 * ends. Further tests cover time limits, the check of the server's account, and how stored
 * settings become transport options.
 */
#include "brivon/platform/pipe_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace brivon::platform {
namespace {

// The mixed case matters: the server's folder comes out as testsrv, which several tests below
// create or check by hand.
const std::string kPipe = "\\\\TestSrv\\pipe\\brivon";

class SocketPipe : public ::testing::Test {
 protected:
  // Records a failure and returns null when listening fails, so callers assert on the pointer
  // before they use it. Tests that expect a refusal call PipeListener::listen directly instead.
  std::unique_ptr<PipeListener> listen_ok(const std::string& pipe = kPipe) {
    auto l = PipeListener::listen(pipe, root.path());
    EXPECT_TRUE(l) << l.error().text();
    return l ? std::move(*l) : nullptr;
  }
  // Makes a new transport for the one open. The channel outlives that transport, since the
  // temporary is gone when this returns.
  std::unique_ptr<Channel> open_ok(const std::string& pipe = kPipe) {
    auto c = make_socket_transport(root.path())->open(pipe);
    EXPECT_TRUE(c) << c.error().text();
    return c ? std::move(*c) : nullptr;
  }

  // GoogleTest builds a new fixture for each test, so pipes of the same name in different tests do
  // not meet.
  testing::TempDir root;
};

TEST_F(SocketPipe, EchoesLargeRecordsAcrossPartialWritesAndReads) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  EXPECT_EQ(listener->socket_path(), root / "testsrv/brivon");

  // Far larger than a socket buffer, so both send and recv come back short many times.
  std::vector<u8> record(3 * 1024 * 1024 + 7);
  // Bytes count up from 1 and wrap at 256, so a piece lost, repeated or moved shows in the final
  // comparison unless it shifts the data by a multiple of 256.
  std::iota(record.begin(), record.end(), u8(1));

  // The server needs its own thread because the client writes the whole record before it reads.
  // With both on one thread the write would fill the socket buffer and wait for a reader that
  // never runs.
  std::thread server([&] {
    auto ch = listener->accept();
    ASSERT_TRUE(ch) << ch.error().text();
    std::vector<u8> got(record.size());
    ASSERT_TRUE((*ch)->read_all(got));
    ASSERT_TRUE((*ch)->write_all(got));
  });

  auto client = open_ok("\\\\testsrv\\PIPE\\brivon");  // the same pipe, spelled differently
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->write_all(record));
  std::vector<u8> back(record.size());
  // A moving view of the part still to be read. The three pieces take 1 + 7 + 65,537 = 65,545
  // bytes, and the last read takes the remaining 3,080,190 of 3,145,735.
  std::span<u8> rest(back);
  // Read the echo in uneven pieces.
  for (size_t piece : {size_t(1), size_t(7), size_t(65537)}) {
    ASSERT_TRUE(client->read_all(rest.first(piece)));
    rest = rest.subspan(piece);
  }
  ASSERT_TRUE(client->read_all(rest));
  server.join();
  EXPECT_EQ(back, record);
  EXPECT_TRUE(client->read_all({}));  // nothing to read is not a failure
}

TEST_F(SocketPipe, PeerClosingMidRecordFailsReadAndWriteWithoutSignal) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  std::thread server([&] {
    auto ch = listener->accept();
    ASSERT_TRUE(ch);
    std::vector<u8> half(5, 0xAB);
    ASSERT_TRUE((*ch)->write_all(half));
    (*ch)->close();
    (*ch)->close();  // idempotent
  });
  auto client = open_ok();
  ASSERT_TRUE(client);
  // Joining first makes sure the peer has written its 5 bytes and closed before the client reads,
  // so the result does not depend on timing.
  server.join();
  std::vector<u8> record(10);
  EXPECT_FALSE(client->read_all(record));
  // The read asked for 10 bytes and failed, yet the 5 that arrived are in the buffer; index 4 is
  // the last of them. A failed read can therefore leave the caller's buffer partly overwritten.
  EXPECT_EQ(record[4], 0xAB);
  // The peer is gone: a failed write, never SIGPIPE (which would end this test binary).
  std::vector<u8> big(1 << 20, 1);
  EXPECT_FALSE(client->write_all(big));
  // From here the failures come from the client's own closed channel, not from the missing peer.
  client->close();
  EXPECT_FALSE(client->write_all(big));
  EXPECT_FALSE(client->read_all(record));
}

TEST_F(SocketPipe, ShutdownWakesBlockedAcceptAndRemovesSocket) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  const std::string path = listener->socket_path();
  ASSERT_TRUE(std::filesystem::exists(path));

  // A Result needs a starting value before the thread can assign to it. The main thread reads it
  // only after the join.
  Result<std::unique_ptr<ServerChannel>> accepted = make_error(0, "not run");
  std::thread waiter([&] { accepted = listener->accept(); });
  // Nothing makes the waiter reach accept first. Shutdown must work in either order: waking an
  // accept that is blocked, or failing one that starts afterwards.
  listener->shutdown();
  waiter.join();
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(listener->accept());  // and every later one
  EXPECT_FALSE(make_socket_transport(root.path())->open(kPipe));
}

TEST_F(SocketPipe, AcceptedChannelKnowsThePeerProcess) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  // The client can connect before accept is called, on the same thread, because the kernel queues
  // the connection on the listening socket.
  auto client = open_ok();
  ASSERT_TRUE(client);
  auto ch = listener->accept();
  ASSERT_TRUE(ch) << ch.error().text();
  const auto peer = (*ch)->peer();
  ASSERT_TRUE(peer);
  // Both ends live in this process, so the peer's process, user and group are the test's own. The
  // effective ids are compared because those are what the kernel records for a connecting peer.
  EXPECT_EQ(peer->pid, ::getpid());
  EXPECT_EQ(peer->uid, ::geteuid());
  EXPECT_EQ(peer->gid, ::getegid());
  (*ch)->close();
  EXPECT_TRUE((*ch)->peer());  // still known: the descriptor lives until the channel does
}

TEST_F(SocketPipe, CloseWakesAReadBlockedInAnotherThread) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  auto client = open_ok();
  ASSERT_TRUE(client);
  auto ch = listener->accept();
  ASSERT_TRUE(ch);
  // The reader thread and this one use the same channel object, which is what makes the close a
  // cross-thread wake-up.
  ServerChannel& server = **ch;
  // Half a record, so the reader waits inside it.
  ASSERT_TRUE(client->write_all(std::vector<u8>(4, 0x11)));

  // The promise lets this thread wait for the read with a limit. A plain join would hang the test
  // run if close did not wake the reader.
  std::promise<bool> read_done;
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    std::vector<u8> record(8);
    reading = true;
    read_done.set_value(server.read_all(record));
  });
  while (!reading) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block in the read
  server.close();
  auto result = read_done.get_future();
  const bool woke = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The 4 bytes sent earlier and these 4 make up the 8 the reader wants.
  if (!woke) (void)client->write_all(std::vector<u8>(4, 0x11));  // end the read the other way, to join
  reader.join();
  // This assertion comes after the join because it returns from the test on failure, and
  // destroying a thread that is still joinable would end the program.
  ASSERT_TRUE(woke) << "close() did not wake the blocked read";
  EXPECT_FALSE(result.get());
  EXPECT_FALSE(server.write_all(std::vector<u8>(4, 0x22)));
  std::vector<u8> rest(1);
  EXPECT_FALSE(client->read_all(rest));  // the client sees the end of the stream
}

TEST_F(SocketPipe, AcceptAnyTakesWaitingConnectionsInListenerOrderAndWakesOnShutdown) {
  const std::string other = "\\\\TestSrv\\pipe\\faxbios.pip";
  auto first = listen_ok();
  auto second = listen_ok(other);
  ASSERT_TRUE(first && second);
  // The position in this array is the index accept_any reports, and also the order in which it
  // looks for waiting connections.
  PipeListener* const both[] = {first.get(), second.get()};

  // The second pipe is connected first; the first listener's connection still goes first.
  auto to_second = open_ok(other);
  auto to_first = open_ok();
  ASSERT_TRUE(to_first && to_second);
  ASSERT_TRUE(to_first->write_all(std::vector<u8>{1}));
  ASSERT_TRUE(to_second->write_all(std::vector<u8>{2}));
  // Each client sent a byte one higher than its listener's index, so byte 1 must come from index 0
  // and byte 2 from index 1. This checks that the channel and the reported listener belong
  // together.
  for (const u8 expected : {u8(1), u8(2)}) {
    auto a = PipeListener::accept_any(both);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->listener, size_t(expected - 1));
    std::vector<u8> b(1);
    ASSERT_TRUE(a->channel->read_all(b));
    EXPECT_EQ(b[0], expected);
  }

  Result<AcceptedPipe> waited = make_error(0, "not run");
  std::thread waiter([&] { waited = PipeListener::accept_any(both); });
  // Only the second listener is shut down; the first is still open, and the wait on both must end
  // all the same.
  second->shutdown();
  waiter.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().code, kErrShutDown);
  // With no listeners there is nothing that could ever wake the call, so it has to fail at once
  // and not wait.
  EXPECT_FALSE(PipeListener::accept_any(std::span<PipeListener* const>{}));
}

TEST_F(SocketPipe, ServerFolderIsPrivate) {
  auto listener = listen_ok("\\\\.\\pipe\\faxbios.pip");
  ASSERT_TRUE(listener);
  struct stat st {};
  // The dot names this machine, and its folder is called after the local host name, not after the
  // dot.
  ASSERT_EQ(::stat((root / local_host_name()).c_str(), &st), 0);
  // Mode 0700 keeps other accounts from reaching the sockets inside, whatever the mode of the
  // socket files themselves.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(open_ok("\\\\.\\pipe\\faxbios.pip"));
}

TEST_F(SocketPipe, ReplacesStaleSocketButRefusesLiveOne) {
  // A socket file left by a server that died without cleaning up.
  std::filesystem::create_directories(root / "testsrv");
  {
    // Bind creates the socket file and closing the descriptor does not remove it. As nothing
    // listens on it, a connect is refused, just as after a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = root / "testsrv/brivon";
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  auto first = listen_ok();
  ASSERT_TRUE(first);

  // This calls listen directly because the helper would record the expected refusal as a test
  // failure.
  auto second = PipeListener::listen(kPipe, root.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, kErrPipeInUse);

  // The refused listener left the live one alone.
  std::thread server([&] { EXPECT_TRUE(first->accept()); });
  EXPECT_TRUE(open_ok());
  server.join();
}

// Replacing a leftover is meant for sockets. An ordinary file at that path may be somebody's data,
// so listening fails and the file stays.
TEST_F(SocketPipe, RefusesNonSocketInTheWay) {
  std::filesystem::create_directories(root / "testsrv");
  { std::FILE* f = std::fopen((root / "testsrv/brivon").c_str(), "w"); std::fclose(f); }
  auto l = PipeListener::listen(kPipe, root.path());
  ASSERT_FALSE(l);
  EXPECT_TRUE(std::filesystem::exists(root / "testsrv/brivon"));
}

TEST_F(SocketPipe, ErrorsAreClear) {
  auto none = make_socket_transport(root.path())->open(kPipe);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, kErrConnect);

  // A Unix socket address has room for 108 bytes of path on Linux, and the folder name alone is
  // 120 characters. Both listen and open must report this, not cut the path short and use another
  // file.
  const std::string deep = root.path() + "/" + std::string(120, 'd');
  auto too_long = PipeListener::listen(kPipe, deep);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().code, kErrBadPipePath);
  EXPECT_NE(too_long.error().text().find("Unix socket address"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(deep));  // refused before touching the file system
  auto open_long = make_socket_transport(deep)->open(kPipe);
  ASSERT_FALSE(open_long);
  EXPECT_EQ(open_long.error().code, kErrBadPipePath);

  // The server name becomes a folder under the root, so a name of two dots would lead out of it.
  auto bad = make_socket_transport(root.path())->open("\\\\..\\pipe\\brivon");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, kErrBadServerName);
}

// A server that accepts (or only listens) and never answers: every wait ends at its bound, the
// channel says why and stays closed, so a late reply is never taken for the next one's.
TEST_F(SocketPipe, UnansweredReadsAndWritesEndAtTheirBound) {
  using namespace std::chrono_literals;
  // No test code accepts here. The opens below still succeed, because the kernel completes a
  // connection once it is queued on the listener.
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  struct Case {
    const char* name;
    SocketTransportOptions options;
    bool write_first;  // fill the socket buffer the peer never drains
  };
  SocketTransportOptions per_reply;
  per_reply.reply_timeout = 100ms;
  SocketTransportOptions deadline;
  deadline.reply_timeout = 0ms;  // no bound of its own: the deadline ends it
  // This is a fixed moment shared by the channel's operations, not a span that starts again with
  // each one. It runs from here, before the loop begins.
  deadline.deadline = std::chrono::steady_clock::now() + 150ms;
  // The deadline case first, so that its moment is still ahead when it starts.
  for (const Case& c : {Case{"deadline, read", deadline, false}, Case{"reply timeout, read", per_reply, false},
                        Case{"reply timeout, write", per_reply, true}}) {
    SCOPED_TRACE(c.name);
    auto opened = make_socket_transport(root.path(), c.options)->open(kPipe);
    ASSERT_TRUE(opened) << opened.error().text();
    auto& client = **opened;
    if (c.write_first) {
      // At 32 MiB this is far beyond what the socket buffer takes, so the write has to block and
      // run into its limit.
      std::vector<u8> big(32 << 20, 1);
      EXPECT_FALSE(client.write_all(big));
    } else {
      std::vector<u8> reply(8);
      EXPECT_FALSE(client.read_all(reply));
    }
    EXPECT_TRUE(client.timed_out());
    std::vector<u8> small(4, 1);
    // After the read cases, 4 bytes would fit in the empty socket buffer, so this failure shows
    // that the timeout closed the channel.
    EXPECT_FALSE(client.write_all(small));
  }
}

TEST_F(SocketPipe, ARepliedRequestWithinTheBoundIsNotATimeout) {
  using namespace std::chrono_literals;
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  SocketTransportOptions options;
  // The limit is a hundred times the server's 50 ms pause, which leaves room for a slow machine.
  options.reply_timeout = 5s;
  auto opened = make_socket_transport(root.path(), options)->open(kPipe);
  ASSERT_TRUE(opened);
  auto& client = **opened;
  std::thread server([&] {
    auto ch = listener->accept();
    ASSERT_TRUE(ch);
    std::vector<u8> got(6);
    ASSERT_TRUE((*ch)->read_all(got));
    std::this_thread::sleep_for(50ms);  // a reply that is slow, not late
    ASSERT_TRUE((*ch)->write_all(got));
    (*ch)->close();
  });
  std::vector<u8> record{1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(client.write_all(record));
  std::vector<u8> back(6);
  ASSERT_TRUE(client.read_all(back));
  EXPECT_EQ(back, record);
  server.join();
  EXPECT_FALSE(client.read_all(back));  // the peer went away: a failure, but no timeout
  // Callers can tell a lost peer from a slow one by this flag, so the end of the stream must not
  // set it.
  EXPECT_FALSE(client.timed_out());
}

// Gives an empty string when the effective user has no entry in the account database, as can
// happen in containers. Callers must then leave out their checks by name.
std::string own_account() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

// The server's account is checked before the client sends anything; the accepted list stands in for
// another local account, whose uid a test cannot take.
TEST_F(SocketPipe, APipeServedByAnAccountNotTrustedIsRefusedNamingIt) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  // Any uid other than our own will do; no such account has to exist.
  const uid_t someone_else = ::geteuid() + 4242;

  SocketTransportOptions strict;
  // Assigning replaces the whole default list, so the test's own uid is no longer accepted.
  strict.trusted_uids = {someone_else};
  auto refused = make_socket_transport(root.path(), strict)->open(kPipe);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, kErrUntrustedPeer);
  // The message must name the account that serves the pipe, by uid and, where there is one, by
  // name, so a user can see what was refused.
  EXPECT_NE(refused.error().text().find("(uid " + std::to_string(::geteuid()) + ")"), std::string::npos)
      << refused.error().text();
  if (!own_account().empty()) {
    EXPECT_NE(refused.error().text().find(own_account()), std::string::npos) << refused.error().text();
  }

  // By default the user's own servers and root's are trusted.
  const auto defaults = SocketTransportOptions::default_trusted_uids();
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), ::geteuid()), defaults.end());
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), uid_t(0)), defaults.end());
  EXPECT_TRUE(make_socket_transport(root.path())->open(kPipe));
}

TEST(TransportSettings, ServerAccountAndReplyTimeoutComeFromTheClientSettings) {
  using namespace std::chrono_literals;
  const std::string me = own_account();
  if (me.empty()) GTEST_SKIP() << "this process's user has no account name";
  struct Case {
    const char* name;
    std::optional<SettingValue> account;
    std::optional<SettingValue> timeout;
    bool adds_me;
    std::chrono::milliseconds reply_timeout;
  };
  // Numbers are accepted as numbers or as text, in seconds: text 7 gives 7 s. Text with a trailing
  // unit, or 86,401, falls back to the default instead of being cut or clamped. Zero is kept as
  // zero. An account name is trimmed, and an unknown one adds nothing to the list.
  const Case cases[] = {
      {"nothing set", std::nullopt, std::nullopt, false, SocketTransportOptions::kDefaultReplyTimeout},
      {"own account, number", SettingValue(" " + me + " "), SettingValue(u32(5)), true, 5s},
      {"unknown account, text", SettingValue(std::string("no-such-account-here")), SettingValue(std::string("7")),
       false, 7s},
      {"zero waits for ever", std::nullopt, SettingValue(std::string("0")), false, 0s},
      {"not a number", std::nullopt, SettingValue(std::string("7s")), false, SocketTransportOptions::kDefaultReplyTimeout},
      {"too large", std::nullopt, SettingValue(u32(86'401)), false, SocketTransportOptions::kDefaultReplyTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySettingsStore settings;
    if (c.account) {
      ASSERT_TRUE(settings.set(kClientSettingsKey, kServerAccountValue, *c.account));
    }
    if (c.timeout) {
      ASSERT_TRUE(settings.set(kClientSettingsKey, kReplyTimeoutValue, *c.timeout));
    }
    const SocketTransportOptions o = transport_options_from(settings);
    auto expected = SocketTransportOptions::default_trusted_uids();
    if (c.adds_me) expected.push_back(::geteuid());
    // The comparison is by order as well as content: the configured account comes after the
    // defaults.
    EXPECT_EQ(o.trusted_uids, expected);
    EXPECT_EQ(o.reply_timeout, c.reply_timeout);
  }
}

TEST(TransportOptions, PipelineDepthFromTheSettings) {
  struct Case {
    const char* name;
    std::optional<SettingValue> depth;
    size_t expected;
  };
  // Depth 1 is the lowest value accepted and means no pipelining. Zero, or one more than
  // kMaxPipelineDepth, gives the default, not the nearest valid depth.
  const Case cases[] = {
      {"nothing set", std::nullopt, kDefaultPipelineDepth},
      {"off", SettingValue(u32(1)), 1},
      {"text", SettingValue(std::string(" 8 ")), 8},
      {"largest", SettingValue(u32(kMaxPipelineDepth)), kMaxPipelineDepth},
      {"zero", SettingValue(u32(0)), kDefaultPipelineDepth},
      {"too large", SettingValue(u32(kMaxPipelineDepth + 1)), kDefaultPipelineDepth},
      {"not a number", SettingValue(std::string("deep")), kDefaultPipelineDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySettingsStore settings;
    if (c.depth) {
      ASSERT_TRUE(settings.set(kClientSettingsKey, kPipelineDepthValue, *c.depth));
    }
    const SocketTransportOptions o = transport_options_from(settings);
    EXPECT_EQ(o.pipeline_depth, c.expected);
    // The depth can be read before anything is opened, so the missing root does not matter.
    EXPECT_EQ(make_socket_transport("/nonexistent", o)->pipeline_depth(), c.expected);
  }
}

// A pipe that is there but closed to this account is told apart from a missing one. Run as root,
// the open is tried by a child that has become another user.
TEST_F(SocketPipe, PipeClosedToThisAccountSaysSo) {
  auto listener = listen_ok();
  ASSERT_TRUE(listener);
  // Turns the outcome into one number, 0 for a successful open, so that the child process below
  // can hand it back as its exit status.
  const auto open_code = [&] {
    auto c = make_socket_transport(root.path())->open(kPipe);
    return c ? 0 : c.error().code;
  };
  // Connecting to a Unix socket needs write permission on its file, so mode 0 shuts out even the
  // owner. Root passes such checks, hence the child process for that case.
  if (::geteuid() != 0) {
    auto socket = socket_path_for_pipe(kPipe, root.path());
    ASSERT_TRUE(socket);
    ASSERT_EQ(::chmod(socket->c_str(), 0), 0);
    EXPECT_EQ(open_code(), kErrPermission);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. Exit status 100 marks a failed switch.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(open_code());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status carries 8 bits, so this comparison works only while kErrPermission is at most
  // 255. The child is stopped by the server's 0700 folder. It leaves through _exit, so it does not
  // run the fixture's cleanup on the parent's files.
  EXPECT_EQ(WEXITSTATUS(status), kErrPermission);
}

}  // namespace
}  // namespace brivon::platform
