// The DDE socket: frames, the server's peer check and conversations, and brivon-dde over it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "brivon/dde/client.h"
#include "brivon/dde/server.h"
#include "brivon/testing/temp_dir.h"
#include "dde_tool.h"

namespace brivon::dde {
namespace {

using brivon::testing::TempDir;

// The body of one frame, without its length header, and the error code decoding should give.
struct FrameRow {
  const char* name;
  std::vector<u8> body;
  int error;  // 0: decodes
};

class DecodeBody : public ::testing::TestWithParam<FrameRow> {};

TEST_P(DecodeBody, RefusesFieldsOutsideTheBody) {
  const auto m = decode_body(GetParam().body);
  if (GetParam().error == 0) {
    ASSERT_TRUE(m) << m.error().text();
  } else {
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().code, GetParam().error);
  }
}

// A body is a kind byte, a status byte, a two-byte field count with the low byte first, then a
// two-byte length and the bytes of each field. In "field_past_end" the length says 4 but 3 bytes
// follow; "missing_field" announces 2 fields and holds 1. Bytes left after the last field are an
// error too, so a body has to be used up exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBody,
    ::testing::Values(
        FrameRow{"execute", {4 /*kind*/, 0 /*status*/, 1, 0 /*fields*/, 3, 0 /*length*/, 'a', 'b', 'c'}, 0},
        FrameRow{"no_fields", {0x80, 1, 0, 0}, 0},
        FrameRow{"short_header", {4, 0, 1}, kErrTruncated},
        FrameRow{"unknown_kind", {9, 0, 0, 0}, kErrBadKind},
        FrameRow{"field_past_end", {4, 0, 1, 0, 4, 0, 'a', 'b', 'c'}, kErrTruncated},
        FrameRow{"length_past_end", {4, 0, 1, 0, 3}, kErrTruncated},
        FrameRow{"missing_field", {4, 0, 2, 0, 1, 0, 'a'}, kErrTruncated},
        FrameRow{"trailing", {4, 0, 1, 0, 1, 0, 'a', 'z'}, kErrTrailing},
        FrameRow{"too_many_fields", {4, 0, 0xFF, 0xFF}, kErrTooManyFields}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frames, EncodeAndDecodeAgreeAndTheLengthIsBounded) {
  // The third field holds a NUL in the middle, so the round trip also shows that fields go by
  // their length and not by a terminator.
  const Message m{Kind::Poke, ReplyStatus::Ack, {"SendFax", "TEXT", std::string("a\0b", 3)}};
  auto frame = encode(m);
  ASSERT_TRUE(frame);
  auto n = body_length(std::span<const u8, kFrameHeader>(frame->data(), kFrameHeader));
  ASSERT_TRUE(n);
  ASSERT_EQ(*n, frame->size() - kFrameHeader);
  auto back = decode_body(std::span<const u8>(*frame).subspan(kFrameHeader));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fields, m.fields);
  // The length is read low byte first: the third byte counts units of 65,536, so 2 gives 131,072.
  const u8 huge[4] = {0, 0, 2, 0};  // 128 KiB
  EXPECT_FALSE(body_length(huge));
}

// Runs a real server and real clients in one process. No executor is given, so the service works
// on the server's thread. A test may look at sent or the job once a client call has returned,
// because the reply is written only after the work is done.
class DdeSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = DdeServer::start(service, {.socket_path = socket, .executor = {}, .peer_allowed = {}});
    ASSERT_TRUE(s) << s.error().text();
    server = std::move(*s);
  }
  // Opens a connection already bound to one topic. Both names are given, so exactly one pair must
  // come back.
  DdeClient client(std::string_view topic = kTopicTransmit) {
    auto c = DdeClient::open(socket);
    EXPECT_TRUE(c) << c.error().text();
    auto pairs = c->connect(kServiceName, topic);
    EXPECT_TRUE(pairs && pairs->size() == 1);
    return std::move(*c);
  }

  TempDir dir;
  // The "run" folder does not exist yet; start() has to create it. The path is built from dir,
  // which must therefore be declared first.
  std::string socket = dir / "run/dde.socket";
  std::vector<DdeJob> sent;
  DdeService service{[](const std::string& p) { return p.ends_with(".txt"); }, [this](const DdeJob& job) {
                       sent.push_back(job);
                       return DdeService::Sent::Sent;
                     }};
  // Declared last so that it is destroyed first: its destructor stops the thread while the
  // service, the sent list and the folder still exist.
  std::unique_ptr<DdeServer> server;
};

TEST_F(DdeSocket, TheSocketIsThisUsersOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second service on the same socket is refused while the first answers.
  DdeService other(nullptr, nullptr);
  // The second start() finds the socket file, connects to it as a probe and gives up because the
  // first server is listening.
  auto second = DdeServer::start(other, {.socket_path = socket, .executor = {}, .peer_allowed = {}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, kErrInUse);
}

TEST_F(DdeSocket, APeerOfAnotherUserGetsNothing) {
  // The fixture's server has to go first, or the new one would be refused with kErrInUse.
  server.reset();
  auto s = DdeServer::start(service, {.socket_path = socket, .executor = {}, .peer_allowed = [](uid_t) { return false; }});
  ASSERT_TRUE(s) << s.error().text() << " (a stale socket file is replaced)";
  // Opening succeeds even for a refused peer, since the kernel completes the connection before the
  // server accepts it and checks the user. The refusal shows at the first transaction, when the
  // connection turns out to be closed.
  auto c = DdeClient::open(socket);
  ASSERT_TRUE(c);
  auto pairs = c->connect(kServiceName, kTopicTransmit);
  ASSERT_FALSE(pairs);
  EXPECT_EQ(pairs.error().code, kErrBroken);
}

TEST_F(DdeSocket, TransactionsNeedAConversation) {
  auto c = DdeClient::open(socket);
  ASSERT_TRUE(c);
  // No topic is bound yet, so the server answers NoConversation. The client reports that as an
  // error, not as a poke that was not processed.
  auto early = c->poke(kItemSendFax, R"(recipient("1"))");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().code, kErrBadReply);
  // An unknown topic is an ordinary answer with no pairs, and the connection stays open for the
  // next try.
  auto refused = c->connect(kServiceName, "Printing");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->empty());
  auto wildcard = c->connect("", "");
  ASSERT_TRUE(wildcard);
  EXPECT_EQ(wildcard->size(), 2u);
  EXPECT_FALSE(c->request("Status")) << "a wildcard connection binds no topic";
}

// Each connection has its own topic, but the job belongs to the service. Two recipients poked by
// different clients therefore leave in one job, whichever client says SendNow, and the unquoted
// third one is refused without spoiling the others.
TEST_F(DdeSocket, TwoClientsBuildOneSharedJob) {
  DdeClient first = client();
  DdeClient second = client();
  DdeClient system = client(kTopicSystem);
  EXPECT_EQ(*system.request("Status"), std::optional<std::string>("Ready"));
  EXPECT_EQ(*system.advise("Status"), false) << "no advise loops";
  EXPECT_EQ(*first.poke(kItemSendFax, R"(recipient("5550101",,,"Ann Smith"))"), true);
  EXPECT_EQ(*second.poke(kItemSendFax, R"(Recipient("5550102",,,"Bob Jones"))"), true);
  EXPECT_EQ(*second.poke(kItemSendFax, R"(recipient(5550103))"), false);
  EXPECT_EQ(*first.execute("SendNow"), true);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].recipients.size(), 2u);
  EXPECT_EQ(sent[0].recipients[1].name, "Bob Jones");
  EXPECT_EQ(*second.execute("SendNow"), false) << "the job was sent and is empty again";
}

// The executor only stores the work, so the server's thread is left waiting for a reply. stop()
// has to end that wait, or its join would never return.
TEST(DdeServerStop, AbandonsATransactionItsExecutorNeverRuns) {
  TempDir dir;
  DdeService service(nullptr, nullptr);
  std::vector<std::function<void()>> parked;  // work posted to a "main thread" that never gets to it
  std::mutex m;
  auto s = DdeServer::start(service, {.socket_path = dir / "dde.socket",
                                      .executor = [&](std::function<void()> work) {
                                        std::lock_guard lock(m);
                                        parked.push_back(std::move(work));
                                      },
                                      .peer_allowed = {}});
  ASSERT_TRUE(s);
  std::thread talker([&] {
    auto c = DdeClient::open(dir / "dde.socket");
    if (c) (void)c->connect(kServiceName, kTopicSystem);
  });
  // Waits until the connect has reached the executor. run() notes the completion before it calls
  // the executor, so from here on stop() is sure to find it.
  while (true) {
    std::lock_guard lock(m);
    if (!parked.empty()) break;
  }
  (*s)->stop();
  talker.join();
  // The work shares ownership of all it touches, so it can still run here; it finds the service
  // pointer cleared.
  parked[0]();  // runs after the stop: does nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "dde.socket"));
}

struct ToolRun {
  int exit;
  std::string out, err;
};

// Calls the tool's function in this process, with string streams for its output, so the exit code
// is simply its return value.
ToolRun run_tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int exit = run_dde_tool(args, out, err);
  return {exit, out.str(), err.str()};
}

TEST_F(DdeSocket, ToolSendsPokesInOrderAndReportsWhatWasNotProcessed) {
  TempDir files;
  const std::string letter = files.write("letter.txt", "Dear Ann\r\n");
  // Each --to begins a new recipient, and the name and time after it belong to that one: the first
  // gets both, the second has only its number.
  auto r = run_tool({"--socket", socket, "send", "--to", "5550123", "--name", "Ann Smith", "--time", "14:30",
                     "--to", "5550124", "--cover", "Memo", "--resolution", "low", "--attach", letter});
  ASSERT_EQ(r.exit, 0) << r.err;
  ASSERT_EQ(sent.size(), 1u);
  const DdeJob& job = sent[0];
  ASSERT_EQ(job.recipients.size(), 2u);
  // The whole record is compared, so the fields that were not given must have stayed at their
  // defaults.
  RecipientRecord first;
  first.fax_number = "5550123";
  first.time = "14:30";
  first.name = "Ann Smith";
  EXPECT_EQ(job.recipients[0], first);
  EXPECT_EQ(job.recipients[1].fax_number, "5550124");
  EXPECT_EQ(job.cover_page, "Memo");
  EXPECT_EQ(job.resolution, kResolutionLow);
  EXPECT_EQ(job.attachments, std::vector<std::string>{letter});

  // The recipient is poked before the attachment is refused. The tool then stops without a
  // SendNow, which is why sent still holds one job while the recipient stays behind in the
  // service.
  r = run_tool({"--socket", socket, "send", "--to", "5550123", "--attach", files / "tool.exe"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("attach"), std::string::npos) << r.err;
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(service.job().pending()) << "the recipient stays pending for the next print job";

  // One run may carry several transactions, and each answer is printed on a line of its own.
  r = run_tool({"--socket", socket, "--topic", "System", "request", "Status", "request", "Topics"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "Ready\nSystem\tTRANSMIT\n");
  // No topic is given, yet Cancel works only on TRANSMIT, so this also shows which topic the tool
  // uses by default.
  r = run_tool({"--socket", socket, "execute", "Cancel"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_FALSE(service.job().pending());
}

TEST(DdeTool, UsageAndAMissingMonitor) {
  TempDir dir;
  struct Row {
    std::vector<std::string> args;
    int exit;
  };
  // The first six rows are wrong usage and expect 2: no recipient, a name before any --to, a quote
  // inside the number, a poke without data, --to outside send, and no arguments at all. The last
  // is well formed but names a socket that does not exist, and that has its own code, 69.
  for (const Row& row : std::vector<Row>{
           {{"send"}, 2},
           {{"send", "--name", "Ann", "--to", "1"}, 2},
           {{"send", "--to", "55\"5"}, 2},
           {{"poke", "SendFax"}, 2},
           {{"--to", "1", "execute", "SendNow"}, 2},
           {{}, 2},
           {{"--socket", dir / "none.socket", "execute", "SendNow"}, 69},
       }) {
    auto r = run_tool(row.args);
    EXPECT_EQ(r.exit, row.exit) << ::testing::PrintToString(row.args) << ": " << r.err;
  }
}

}  // namespace
}  // namespace brivon::dde
