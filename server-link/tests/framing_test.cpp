// Framing of the four request shapes, byte for byte, and connecting and disconnecting.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "brivon/link/link.h"
#include "brivon/records/link.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/link.h"

namespace brivon::link {
namespace {

using testing::FakeChannel;
using testing::FakeTransport;

const std::string kSysPath = "\\\\fax1\\pipe\\brivon";
const std::string kFbPath = "\\\\fax1\\pipe\\faxbios.pip";

// A 138-byte FB_OPEN_SESSION reply with status and session id.
std::vector<u8> session_reply(u16 status, u16 session) {
  std::vector<u8> r(138, 0);
  // 0x8a is 138 and fits the low byte of the little-endian length, so the high bytes stay zero.
  // The copy at 136 fills the last two bytes of the record.
  r[0] = 0x8a;
  r[2] = 0x01;
  r[4] = u8(status);
  r[5] = u8(status >> 8);
  r[6] = u8(session);
  r[7] = u8(session >> 8);
  r[136] = 0x8a;
  return r;
}

std::vector<u8> tail(const std::vector<u8>& all, size_t from) { return {all.begin() + std::ptrdiff_t(from), all.end()}; }

// The link runs against in-memory channels. Opening the faxbios pipe queues a session reply, so
// connect() can finish; replies to later requests must be queued by the test before it makes the
// request.
class FramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link.set_server_name("fax1"));
    // session_to_give is read when the pipe opens, not here, so a test can change it between two
    // connects.
    transport.on_open = [this](std::string_view path, FakeChannel& c) {
      if (path == kFbPath) c.queue_reply(session_reply(0, session_to_give));
    };
  }
  FakeChannel& sys() { return *transport.channel(kSysPath); }
  FakeChannel& fb() { return *transport.channel(kFbPath); }
  // The marks are taken after the link is up, so comparing from them leaves out the bytes that
  // opening the session wrote.
  void connect() {
    ASSERT_TRUE(link.connect());
    sys_mark = sys().written().size();
    fb_mark = fb().written().size();
  }

  // Must stay ahead of link, which is built on it and destroyed before it.
  FakeTransport transport;
  Link link{transport};
  u16 session_to_give = 0x4321;
  size_t sys_mark = 0;
  size_t fb_mark = 0;
};

TEST_F(FramingTest, OpenSessionThenFaxRequestCarriesTheServersSessionId) {
  connect();
  // FB_OPEN_SESSION as written: header, zero body, length copy.
  std::vector<u8> open(138, 0);
  open[0] = 0x8a;  // length 138
  open[2] = 0x01;  // FB_OPEN_SESSION
  open[136] = 0x8a;  // length copy
  // The session field at offset 6 is still zero here, as the server has not yet given an id.
  EXPECT_EQ(fb().writes().at(0), open);
  EXPECT_EQ(link.session_id(), 0x4321);
  EXPECT_EQ(link.session_record().size(), 138u);

  std::array<u8, 24> rec{};
  // Bytes 8 to 21 lie between the 8-byte header and the length copy at 22. Distinct values 0xA8 to
  // 0xB5 would show a body byte that was moved or overwritten.
  for (size_t i = 8; i < 22; ++i) rec[i] = u8(0xA0 + i);  // caller's body stays as it is
  std::vector<u8> reply(24, 0);
  reply[4] = 0x05;  // status 5
  fb().queue_reply(reply);
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_SEND_FOLDER), 5);

  const std::vector<u8> golden = {
      0x18, 0x00,  // length 24
      0x19, 0x00,  // id 25 FB_OPEN_SEND_FOLDER
      0x00, 0x00,  // status
      0x21, 0x43,  // session id 0x4321
      0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5,  // body
      0x18, 0x00,  // length copy
  };
  EXPECT_EQ(tail(fb().written(), fb_mark), golden);
  EXPECT_EQ(get_u16le(rec, 4), 5);  // the reply is in the record
}

TEST_F(FramingTest, ReconnectAsksForANewSessionWithIdZero) {
  connect();
  // No reply to the closing request is queued, and the link must still be able to connect again
  // afterwards.
  link.disconnect();
  session_to_give = 0x0777;
  connect();
  EXPECT_EQ(get_u16le(fb().writes().at(0), 6), 0);  // not the old 0x4321
  std::array<u8, 24> rec{};
  fb().queue_reply(std::vector<u8>(24, 0));
  EXPECT_EQ(link.fax_request(rec, FB_CLOSE_SEND_FOLDER), 0);
  EXPECT_EQ(get_u16le(fb().writes().back(), 6), 0x0777);
}

// System records differ from fax records: length, id and status are 32-bit fields at 0, 4 and 8,
// and no length copy ends the record, so the last bytes of the golden stay zero.
TEST_F(FramingTest, SysRequestWritesTheTableSize) {
  connect();
  std::array<u8, 68> rec{};
  rec[12] = 'A';
  std::vector<u8> reply(68, 0);
  reply[8] = 7;     // status 7
  reply[44] = 0x2A;  // user id
  sys().queue_reply(reply);
  EXPECT_EQ(link.sys_request(rec, SYS_LOGON), 7u);

  std::vector<u8> golden(68, 0);
  golden[0] = 0x44;  // length 68, u32
  // id 0 at 4, status 0 at 8
  golden[12] = 'A';  // body as the caller filled it
  EXPECT_EQ(tail(sys().written(), sys_mark), golden);
  EXPECT_EQ(rec[44], 0x2A);
}

// A system request tells a failed write (200) from a failed read (201), while a fax request gives
// 140 for both. The status is also stored in the record, at offset 8 or 4, for callers that look
// there instead of at the return value.
TEST_F(FramingTest, LocalFailuresSetTheirStatusInTheRecord) {
  connect();
  std::array<u8, 152> user{};
  sys().fail_next_write();
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 200u);
  EXPECT_EQ(get_u32le(user, 8), 200u);

  // The write failure applied to one write only: this request gets as far as its read, or it would
  // return 200 again.
  sys().fail_next_read();
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 201u);
  EXPECT_EQ(get_u32le(user, 8), 201u);

  std::array<u8, 24> rec{};
  fb().fail_next_write();
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_SEND_FOLDER), 140);
  EXPECT_EQ(get_u16le(rec, 4), 140);
  fb().fail_next_read();
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_SEND_FOLDER), 140);
  EXPECT_EQ(get_u16le(rec, 4), 140);
}

// The block follows a reply only when its status is 0. Reading one after an error would take 8
// bytes of the next reply and put all later requests out of step.
TEST_F(FramingTest, RequestDataReceiveReadsNoBlockAfterAnErrorReply) {
  connect();
  std::array<u8, 34> members{};
  std::array<u8, 8> ids{};
  std::vector<u8> error_reply(34, 0);
  error_reply[4] = 0x0C;  // status 12, and no block behind it
  fb().queue_reply(error_reply);
  std::vector<u8> next_reply(24, 0);
  next_reply[4] = 0x03;  // the next request's reply must not be eaten as a block
  fb().queue_reply(next_reply);

  EXPECT_EQ(link.fax_request_data(members, FB_READ_MEMBERS, ids, Direction::Receive), 12);
  EXPECT_EQ(ids, (std::array<u8, 8>{}));

  std::array<u8, 24> rec{};
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_RECEIVE_FOLDER), 3);
  const std::vector<u8> golden = {0x18, 0x00, 0x20, 0x00, 0x00, 0x00, 0x21, 0x43, 0, 0, 0, 0, 0, 0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0x18, 0x00};
  EXPECT_EQ(fb().writes().back(), golden);
  // Both replies were used up exactly, so requests and replies are still paired.
  EXPECT_EQ(fb().pending_reply_bytes(), 0u);
}

TEST_F(FramingTest, RequestDataMovesTheBlockEachWay) {
  connect();
  std::array<u8, 34> members{};
  std::array<u8, 4> ids{};
  fb().queue_reply(std::vector<u8>(34, 0));
  // These blocks are raw: 4 ids are 4 bytes on the wire, without the length words that file
  // transfers put around their data.
  const std::vector<u8> block = {1, 2, 3, 4};
  fb().queue_reply(block);
  EXPECT_EQ(link.fax_request_data(members, FB_READ_MEMBERS, ids, Direction::Receive), 0);
  EXPECT_EQ(std::vector<u8>(ids.begin(), ids.end()), block);

  std::array<u8, 26> add{};
  std::array<u8, 3> payload = {9, 8, 7};
  fb().queue_reply(std::vector<u8>(26, 0));
  EXPECT_EQ(link.fax_request_data(add, FB_ADD_MEMBER, payload, Direction::Send), 0);
  const auto& w = fb().writes();
  // Stops the test before w.size() - 2 could wrap around.
  ASSERT_GE(w.size(), 2u);
  // Header and payload go out as two separate writes, in that order.
  EXPECT_EQ(w[w.size() - 2].size(), 26u);
  EXPECT_EQ(w.back(), std::vector<u8>({9, 8, 7}));
}

// Unlike a data request, a file read has its block behind it even when the status is an error.
// Leaving the block unread would make the next request take those bytes for its reply.
TEST_F(FramingTest, TransferReadTakesTheBlockWhateverTheStatus) {
  connect();
  link.set_user_id(0x01020304);
  std::array<u8, 32> header{};
  // The handle goes to offset 12 and the wanted count to 20, as the golden shows; length, id,
  // status, session and user id are filled in by the link.
  put(header, FileTransferRec::handle, 0x11);
  put(header, FileTransferRec::wanted, 4);
  std::array<u8, 4100> block{};

  std::vector<u8> reply(32, 0);
  reply[4] = 0x09;  // status 9
  fb().queue_reply(reply);
  // For n = 4 that is 2 length bytes, 4 data bytes and 2 length bytes, 8 in all.
  fb().queue_reply(std::vector<u8>(8, 0xEE));  // n + 4 block bytes follow anyway
  std::vector<u8> next(24, 0);
  fb().queue_reply(next);

  EXPECT_EQ(link.fax_transfer(header, FB_FILE_READ, block, 4), 9);
  const std::vector<u8> golden = {
      0x20, 0x00,              // length 32
      0x03, 0xE0,              // FB_FILE_READ
      0x00, 0x00,              // status
      0x21, 0x43,              // session id
      0x04, 0x03, 0x02, 0x01,  // user id
      0x11, 0, 0, 0,           // handle
      0, 0, 0, 0,              //
      0x04, 0x00,              // bytes wanted
      0, 0, 0, 0, 0, 0, 0, 0,  //
      0x20, 0x00,              // length copy
  };
  EXPECT_EQ(fb().writes().back(), golden);
  // Offset 0 belongs to the leading length, so the block lands with its framing and the data
  // begins at block[2].
  EXPECT_EQ(block[0], 0xEE);  // the block was read

  std::array<u8, 24> rec{};
  EXPECT_EQ(link.fax_request(rec, FB_CLOSE_RECEIVE_FOLDER), 0);
  // Zero bytes left shows that the second request got its own 24-byte reply.
  EXPECT_EQ(fb().pending_reply_bytes(), 0u);
}

TEST_F(FramingTest, TransferWriteFramesTheBlock) {
  connect();
  std::array<u8, 32> header{};
  std::array<u8, 4100> block{};
  // The caller puts the data at offset 2, leaving room for the length in front and its copy
  // behind; the link fills in both.
  block[2] = 'x';
  block[3] = 'y';
  block[4] = 'z';
  fb().queue_reply(std::vector<u8>(32, 0));
  EXPECT_EQ(link.fax_transfer(header, FB_FILE_WRITE, block, 3), 0);
  const auto& w = fb().writes();
  EXPECT_EQ(w[w.size() - 2].size(), 32u);
  EXPECT_EQ(w.back(), std::vector<u8>({0x07, 0x00, 'x', 'y', 'z', 0x07, 0x00}));  // n + 4 = 7, twice
}

// These calls must be turned down before a byte is sent, because the server would wait for, or
// misread, a record of the wrong size. The marks at the end prove that neither pipe was written.
TEST_F(FramingTest, IdsOutsideTheTablesAndWrongSizesWriteNothing) {
  connect();
  std::array<u8, 32> header{};
  std::array<u8, 4100> block{};
  // Just the read and write ids may carry a transfer block; 25 is a valid plain fax request and is
  // still refused here.
  for (u32 id : {u32(FB_FILE_OPEN), u32(FB_FILE_CLOSE), 0u, 25u, 0xE002u})
    EXPECT_EQ(link.fax_transfer(header, id, block, 4), 140) << id;
  // 4097 data bytes need 4101 with their length words, one more than the buffer has.
  EXPECT_EQ(link.fax_transfer(header, FB_FILE_READ, block, 4097), 140);
  // 4 data bytes need 8, and the span is one short.
  EXPECT_EQ(link.fax_transfer(header, FB_FILE_READ, std::span<u8>(block).first(7), 4), 140);

  std::vector<u8> rec(24, 0);
  // 0x0119 would index entry 25 by its low byte; 0xE00B is past the second table.
  for (u32 id : {0u, 58u, 0x0119u, 0xE00Bu, 0xF000u}) EXPECT_EQ(link.fax_request(rec, id), 140) << id;
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_RECEIVE_FOLDER + 2), 140);  // 34 is 256 bytes, not 24
  std::array<u8, 4> data{};
  // The record is 24 bytes where this id takes 34.
  EXPECT_EQ(link.fax_request_data(rec, FB_READ_MEMBERS, data, Direction::Receive), 140);

  std::vector<u8> sys_rec(68, 0);
  EXPECT_EQ(link.sys_request(sys_rec, 51), 200u);
  EXPECT_EQ(link.sys_request(sys_rec, SYS_GET_USER), 200u);  // 152 bytes, not 68
  // The status field at offset 8 lies outside a 4-byte record, so this failure can be told by the
  // return value alone.
  std::vector<u8> tiny(4, 0);
  EXPECT_EQ(link.sys_request(tiny, SYS_LOGON), 200u);

  EXPECT_EQ(sys().written().size(), sys_mark);
  EXPECT_EQ(fb().written().size(), fb_mark);
}

// The system pipe is opened first, so a failure on the second pipe has to undo the first.
TEST_F(FramingTest, FaxbiosPipeMissingClosesTheSystemPipe) {
  transport.fail_open(kFbPath);
  const LinkStatus r = link.connect();
  // error() is read below, so the test must stop here if the connect succeeded.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::Unreachable);
  EXPECT_EQ(r.error().detail, kFbPath);
  EXPECT_FALSE(link.connected());
  EXPECT_TRUE(sys().closed());
}

TEST_F(FramingTest, SystemPipeMissingDoesNotTryTheFaxbiosPipe) {
  transport.fail_open(kSysPath);
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::Unreachable);
  EXPECT_EQ(r.error().detail, kSysPath);
  EXPECT_EQ(transport.attempts(), std::vector<std::string>{kSysPath});
}

TEST_F(FramingTest, RefusedSessionClosesBoth) {
  // Replaces the callback from SetUp. Status 3 decides the outcome, although the reply also
  // carries a session id.
  transport.on_open = [](std::string_view path, FakeChannel& c) {
    if (path == kFbPath) c.queue_reply(session_reply(3, 0x99));
  };
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::NoSession);
  EXPECT_EQ(r.error().status, 3u);
  // The transport still hands out its channels after the link has dropped them, which is how their
  // closed state can be checked.
  EXPECT_TRUE(sys().closed());
  EXPECT_TRUE(fb().closed());
  EXPECT_EQ(link.system_channel(), nullptr);
}

// 20 of the 138 bytes arrive. There is no server status to report, so the error carries the link's
// own pipe failure status.
TEST_F(FramingTest, SessionReplyCutShortIsNoSession) {
  transport.on_open = [](std::string_view path, FakeChannel& c) {
    if (path == kFbPath) c.queue_reply(std::vector<u8>(20, 0));
  };
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::NoSession);
  EXPECT_EQ(r.error().status, kFbPipeFailure);
  EXPECT_FALSE(link.connected());
}

TEST_F(FramingTest, NoServerNameTriesNothing) {
  // Undoes the name that SetUp gave.
  link.clear_server_name();
  const LinkStatus r = link.connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::NoServer);
  EXPECT_TRUE(transport.attempts().empty());
}

TEST_F(FramingTest, DisconnectClosesTheSessionAndBothChannels) {
  connect();
  // The answer to FB_CLOSE_SESSION, which disconnect() sends before it closes the channels.
  fb().queue_reply(std::vector<u8>(20, 0));
  link.disconnect();
  const std::vector<u8> golden = {0x14, 0x00,  // length 20
                                  0x02, 0x00,  // FB_CLOSE_SESSION
                                  0x00, 0x00, 0x21, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0x14, 0x00};
  EXPECT_EQ(fb().writes().back(), golden);
  EXPECT_TRUE(sys().closed());
  EXPECT_TRUE(fb().closed());
  EXPECT_EQ(sys().written().size(), sys_mark);  // nothing on the system channel
  EXPECT_EQ(link.session_id(), 0x4321);         // kept until the next connect
  std::array<u8, 68> rec{};
  // With no channel left the request fails locally, with the same status as a failed write.
  EXPECT_EQ(link.sys_request(rec, SYS_LOGON), 200u);
}

// Both requests break partway, the first while being written and the later one while its reply is
// read. Each ends in a status rather than a wait for bytes that will not come.
TEST_F(FramingTest, PeerGoneMidRequestGivesTheFailureStatus) {
  connect();
  std::array<u8, 152> user{};
  sys().drop_after_written(10);
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 200u);
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 200u);  // and every later one

  std::array<u8, 256> event{};
  // The record needs 256 bytes and 100 arrive; the partial reply must not pass for a status 0.
  fb().queue_reply(std::vector<u8>(100, 0));  // a reply cut short
  EXPECT_EQ(link.fax_request(event, FB_READ_RECEIVE_EVENT), 140);
  EXPECT_EQ(get_u16le(event, 4), 140);
}

// While logon is required and missing, requests get the pipe failure statuses, 200 and 140, and
// nothing is written. SYS_LOGON has to pass the gate, or nobody could ever log on.
TEST_F(FramingTest, LogonGateRefusesServerWorkWhileLoggedOff) {
  connect();
  link.set_logon_required(true);
  std::array<u8, 152> user{};
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 200u);
  std::array<u8, 24> rec{};
  EXPECT_EQ(link.fax_request(rec, FB_OPEN_SEND_FOLDER), 140);
  std::array<u8, 32> header{};
  std::array<u8, 4100> block{};
  EXPECT_EQ(link.fax_transfer(header, FB_FILE_WRITE, block, 1), 140);
  EXPECT_EQ(sys().written().size(), sys_mark);
  EXPECT_EQ(fb().written().size(), fb_mark);

  std::array<u8, 68> logon{};
  sys().queue_reply(std::vector<u8>(68, 0));
  EXPECT_EQ(link.sys_request(logon, SYS_LOGON), 0u);
  // The test sets this state itself; the same SYS_GET_USER that was refused above then goes
  // through.
  link.set_logged_on(true);
  sys().queue_reply(std::vector<u8>(152, 0));
  EXPECT_EQ(link.sys_request(user, SYS_GET_USER), 0u);
}

TEST_F(FramingTest, BorrowingLinkOpensItsOwnSessionAndLeavesTheChannelsOpen) {
  connect();
  Link borrowed(link.system_channel(), link.faxbios_channel(), 77);
  // The pipe is already open, so on_open does not run again and the session reply has to be queued
  // by hand.
  fb().queue_reply(session_reply(0, 0x5555));
  EXPECT_EQ(borrowed.open_session(), 0);
  EXPECT_EQ(borrowed.session_id(), 0x5555);
  // The two links share the channels but not the session: opening one leaves the other's id alone.
  EXPECT_EQ(link.session_id(), 0x4321);
  EXPECT_EQ(get_u16le(fb().writes().back(), 6), 0);

  fb().queue_reply(std::vector<u8>(20, 0));
  borrowed.disconnect();
  // The close names the borrower's own session. Sending 0x4321 would end the owner's session, and
  // closing the channel would cut the owner off.
  EXPECT_EQ(get_u16le(fb().writes().back(), 6), 0x5555);
  EXPECT_FALSE(fb().closed());
  EXPECT_FALSE(borrowed.connect());  // a borrowing link never opens pipes of its own
}

}  // namespace
}  // namespace brivon::link
