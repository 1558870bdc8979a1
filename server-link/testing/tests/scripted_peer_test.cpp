// The scripted peer as the link sees it: echoed answers, the record it keeps, and its faults.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>

#include "brivon/link/link.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/records/catalogue.h"

namespace brivon::link::testing {
namespace {

// link borrows the channels of peer, so peer must stay declared first: it is then built before
// link and destroyed after it.
struct PeerLink {
  ScriptedPeer peer;
  Link link{&peer.system_channel(), &peer.faxbios_channel(), 7};

  u16 close_session() {
    std::array<u8, fb_size(FB_CLOSE_SESSION)> r{};
    return link.fax_request(r, FB_CLOSE_SESSION);
  }
  u32 get_user() {
    std::array<u8, sys_size(SYS_GET_USER)> r{};
    return link.sys_request(r, SYS_GET_USER);
  }
};

TEST(ScriptedPeer, EchoesByDefaultAndRecordsRequestsWithTheirBlocks) {
  PeerLink t;
  // The handler edits the reply in place and its return value becomes the status, so 'X' turns up
  // in the recorded reply below and 3 is what get_user() returns.
  t.peer.on(Wire::System, SYS_GET_USER, [](std::span<u8> r) {
    r[20] = 'X';
    return 3u;
  });
  EXPECT_EQ(t.close_session(), 0);
  EXPECT_EQ(t.get_user(), 3u);
  std::array<u8, fb_size(FB_DELETE_JOBS)> del{};
  std::array<u8, 6> ids{1, 0, 2, 0, 3, 0};
  EXPECT_EQ(t.link.fax_request_data(del, FB_DELETE_JOBS, ids, Direction::Send), 0);

  EXPECT_EQ(t.peer.names(), (std::vector<std::string>{"FB_CLOSE_SESSION", "SYS_GET_USER", "FB_DELETE_JOBS"}));
  // requests() is indexed per wire: this exchange is second in names(), which mixes both wires,
  // yet first on the system wire.
  const Exchange& user = t.peer.requests(Wire::System).at(0);
  EXPECT_EQ(user.record.size(), sys_size(SYS_GET_USER));
  EXPECT_EQ(user.reply.at(20), 'X');
  EXPECT_EQ(t.peer.of(Wire::Faxbios, FB_DELETE_JOBS).at(0)->block, std::vector<u8>(ids.begin(), ids.end()));
  EXPECT_TRUE(t.peer.problems().empty());
}

struct FaultRow {
  const char* name;
  std::function<void(ScriptedPeer&)> arm;
  std::vector<u16> close_statuses;  // three FB_CLOSE_SESSION in a row
  u32 user_status;                  // a SYS_GET_USER after them
};
// GoogleTest calls this to print a failing row by name; the row holds a std::function, which has
// no printable form.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class PeerFaults : public ::testing::TestWithParam<FaultRow> {};

// The fault is armed before the first request, so the occurrence numbers in the rows count from
// the first close.
TEST_P(PeerFaults, HitTheRequestTheyName) {
  PeerLink t;
  GetParam().arm(t.peer);
  std::vector<u16> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(t.close_session());
  EXPECT_EQ(statuses, GetParam().close_statuses);
  EXPECT_EQ(t.get_user(), GetParam().user_status);
  EXPECT_EQ(t.peer.count(Wire::Faxbios, FB_CLOSE_SESSION), 3u);  // answered or not, each is recorded
}

// The last argument of refuse() picks the occurrence, with 0 for all of them: 2 gives {0, 9, 0}
// and 0 gives {9, 9, 9}. A reply cut to 6 bytes spoils one request and the next works again, while
// break_at() lasts: closes two and three fail, and so does the later request on the system wire.
INSTANTIATE_TEST_SUITE_P(
    Rows, PeerFaults,
    ::testing::Values(
        FaultRow{"StatusAtTheSecond", [](ScriptedPeer& p) { p.refuse(Wire::Faxbios, FB_CLOSE_SESSION, 9, 2); },
                 {0, 9, 0}, 0},
        FaultRow{"StatusAtEvery", [](ScriptedPeer& p) { p.refuse(Wire::Faxbios, FB_CLOSE_SESSION, 9, 0); },
                 {9, 9, 9}, 0},
        FaultRow{"ShortReply", [](ScriptedPeer& p) { p.cut_reply(Wire::Faxbios, FB_CLOSE_SESSION, 6, 2); },
                 {0, kFbPipeFailure, 0}, 0},
        FaultRow{"BrokenFromTheSecondOnBothWires",
                 [](ScriptedPeer& p) { p.break_at(Wire::Faxbios, FB_CLOSE_SESSION, 2); },
                 {0, kFbPipeFailure, kFbPipeFailure}, kSysReadFailure}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::link::testing
