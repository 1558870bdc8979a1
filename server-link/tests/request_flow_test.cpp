// Requests sent ahead of their replies: the server must see the records it sees one request at a
// time, in the same order; a refusal stops the flow and leaves no stray reply behind.
#include <gtest/gtest.h>

#include <optional>

#include "brivon/link/link.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/records/link.h"
#include "temp_dir.h"

namespace brivon::link {
namespace {

using testing::FakeTransport;
using testing::ScriptedPeer;
using testing::TempDir;
using testing::Wire;
using testing::pattern;
using testing::read_file;
using testing::write_file;
using Records = std::vector<std::vector<u8>>;

// One connected link over a scripted server, at a given depth.
struct FlowRun {
  explicit FlowRun(size_t depth, bool whole_records = false) {
    EXPECT_TRUE(link.set_server_name("fax1").ok());
    EXPECT_TRUE(link.connect());
    link.set_user_id(42);
    link.set_pipeline_depth(depth);
    fb().set_whole_records(whole_records);
    server.clear_record();
    writes_before = fb().writes().size();
  }
  // Writes on the faxbios channel since the link was connected.
  size_t writes() { return fb().writes().size() - writes_before; }
  testing::FakeChannel& fb() { return *transport.channel("\\\\fax1\\pipe\\faxbios.pip"); }
  // Every faxbios record (and its block) in the order the server took them.
  Records records() const {
    Records out;
    for (const auto& e : server.requests(Wire::Faxbios)) {
      out.push_back(e.record);
      out.back().insert(out.back().end(), e.block.begin(), e.block.end());
    }
    return out;
  }

  FakeTransport transport;
  ScriptedPeer server{transport};
  Link link{transport};
  size_t writes_before = 0;
};

std::optional<u32> refused_status(const LinkStatus& s) {
  if (s) return std::nullopt;
  return s.error().status;
}

TEST(RequestFlow, UploadSendsTheSameRecordsAheadInFewWrites) {
  TempDir dir;
  write_file(dir / "doc.tif", pattern(10 * 4096 + 7));
  Records want;
  for (size_t depth : {1, 4, 32}) {
    FlowRun run(depth);
    std::string name;
    ASSERT_TRUE(run.link.put_server_file(dir / "doc.tif", name)) << depth;
    EXPECT_EQ(run.server.files[name], pattern(10 * 4096 + 7));
    if (depth == 1) want = run.records();
    EXPECT_EQ(run.records(), want) << depth;
    // Open, the windows of blocks, close: one write each.
    const size_t windows = (11 + depth - 1) / depth;
    if (depth > 1) {
      EXPECT_EQ(run.writes(), 2 + windows) << depth;
    }
  }
}

TEST(RequestFlow, DownloadReadsAheadAndDropsTheReadsPastTheEnd) {
  const auto content = pattern(5 * 4096 + 100);
  Records one;
  for (size_t depth : {1, 32}) {
    FlowRun run(depth);
    run.server.files["FAX\\R1.TIF"] = content;
    TempDir dir;
    ASSERT_TRUE(run.link.get_server_file("FAX\\R1.TIF", dir / "r.tif"));
    EXPECT_EQ(read_file(dir / "r.tif"), content) << depth;
    const Records got = run.records();
    if (depth == 1) {
      one = got;
      continue;
    }
    // The same open and reads up to the one that found the end; the window's other reads (the
    // same record again) were in flight and answered nothing; then the same close.
    ASSERT_EQ(got.size(), 1 + 32 + 1u);
    for (size_t i = 0; i + 1 < one.size(); ++i) EXPECT_EQ(got[i], one[i]) << i;
    for (size_t i = one.size() - 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], one[one.size() - 2]) << i;
    EXPECT_EQ(got.back(), one.back());
  }
}

TEST(RequestFlow, ARefusalStopsTheFlowAndTheLinkAnswersTheNextRequestRight) {
  TempDir dir;
  write_file(dir / "doc.tif", pattern(9 * 4096));
  for (bool whole : {false, true}) {
    FlowRun run(32, whole);
    run.server.refuse(Wire::Faxbios, FB_FILE_WRITE, 6, 3);
    std::string name;
    EXPECT_EQ(refused_status(run.link.put_server_file(dir / "doc.tif", name)), 6u) << whole;
    // All nine were in flight; the close after them got its own reply.
    EXPECT_EQ(run.server.count(Wire::Faxbios, FB_FILE_WRITE), 9u);
    EXPECT_EQ(run.server.count(Wire::Faxbios, FB_FILE_CLOSE), 1u);
    EXPECT_EQ(run.fb().pending_reply_bytes(), 0u);
    std::array<u8, fb_size(FB_CLOSE_SESSION)> r{};
    EXPECT_EQ(run.link.fax_request(r, FB_CLOSE_SESSION), 0);
    EXPECT_EQ(get_u16le(r, fb_header::kFunction), FB_CLOSE_SESSION);
    if (whole) {
      // One record or block per write: the open, nine headers, nine blocks, the close, this one.
      EXPECT_EQ(run.writes(), 1 + 18 + 1 + 1u);
    }
  }
}

TEST(RequestFlow, ABrokenConnectionEndsTheFlowAsBroken) {
  TempDir dir;
  write_file(dir / "doc.tif", pattern(9 * 4096));
  FlowRun run(4);
  run.server.break_at(Wire::Faxbios, FB_FILE_WRITE, 6);
  std::string name;
  const LinkStatus s = run.link.put_server_file(dir / "doc.tif", name);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, LinkFailure::Broken);
  EXPECT_EQ(s.error().detail, "FB_FILE_WRITE");
}

TEST(RequestFlow, FillAndTakeSeeEachRequestInOrder) {
  FlowRun run(3);
  std::vector<size_t> taken;
  const u16 status = run.link.fax_flow(
      FB_READ_PERSON,
      [](size_t i, Link::FlowRequest& request) {
        put_u16le(request.record, 12, u16(100 + i));
        return i < 7;
      },
      [&](size_t i, const Link::FlowReply& reply) {
        EXPECT_EQ(get_u16le(reply.record, 12), 100 + i);
        taken.push_back(i);
        return true;
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(run.writes(), 3u);
  // A flow the link cannot send (not connected) is a pipe failure and takes nothing.
  run.link.disconnect();
  EXPECT_EQ(run.link.fax_flow(
                FB_READ_PERSON, [](size_t, Link::FlowRequest&) { return true; },
                [](size_t, const Link::FlowReply&) {
                  ADD_FAILURE();
                  return false;
                }),
            kFbPipeFailure);
}

}  // namespace
}  // namespace brivon::link
