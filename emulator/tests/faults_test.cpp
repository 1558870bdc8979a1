// Fault injection: the text syntax and what each fault does on the wire.
#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

using link::Channel;

// Checks fault rules from their text to their effect on a connection. The parser tests compare a
// rule with the channel, record id, action, status and count of requests let through that it
// should give, or expect it refused. The fixture tests then put rules into a running server and
// talk to it in raw records, because what matters is the exact bytes sent before the connection
// goes on or closes.
struct GoodRule {
  const char* text;
  Channel channel;
  u32 id;
  FaultAction action;
  u32 status;
  u32 after;
};

TEST(FaultRuleText, Parses) {
  const GoodRule cases[] = {
      {"SYS_LOGON:status=5", Channel::System, 0, FaultAction::Status, 5, 0},
      {"fb_file_read:drop,after=2", Channel::Faxbios, 0xE003, FaultAction::Drop, 0, 2},
      {"FB_FILE_WRITE:after=1,short", Channel::Faxbios, 0xE004, FaultAction::Short, 0, 1},
      {"sys.4:status=0x20", Channel::System, 4, FaultAction::Status, 32, 0},
      {"fb.1:drop", Channel::Faxbios, 1, FaultAction::Drop, 0, 0},
      {"0xE000:status=9", Channel::Faxbios, 0xE000, FaultAction::Status, 9, 0},
      {"0:drop", Channel::System, 0, FaultAction::Drop, 0, 0},    // only the system channel has id 0
      {"57:drop", Channel::Faxbios, 57, FaultAction::Drop, 0, 0},  // only the faxbios channel has 57
      {"SYS_LOGON:status=70000", Channel::System, 0, FaultAction::Status, 70000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = FaultPlan::parse(c.text);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->channel, c.channel);
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->action, c.action);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->after, c.after);
  }
}

TEST(FaultRuleText, RefusesWhatItCannotMean) {
  for (const char* text : {"", "SYS_LOGON", ":drop", "SYS_LOGIN:drop", "SYS_LOGON:", "SYS_LOGON:explode",
                           "SYS_LOGON:drop,short", "SYS_LOGON:status=", "SYS_LOGON:status=x", "SYS_LOGON:after=2",
                           "4:drop" /* both channels */, "99:drop", "sys.52:drop", "fb.0xE00B:drop",
                           "FB_FILE_READ:status=70000", "SYS_LOGON:drop,after=-1"}) {
    SCOPED_TRACE(text);
    auto r = FaultPlan::parse(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrBadFault);
  }
}

class FaultsTest : public EmulatorTest {
 protected:
  // A failed ASSERT returns from this helper only, before set_faults, so the test would run on
  // without its faults.
  void with_faults(std::initializer_list<const char*> rules) {
    FaultPlan plan;
    for (const char* s : rules) ASSERT_TRUE(plan.add(s).ok()) << s;
    server->set_faults(plan);
  }
};

TEST_F(FaultsTest, StatusFaultAnswersThatStatusWithoutActing) {
  with_faults({"SYS_LOGON:status=42,after=1"});
  auto ch = system();
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword), 0u) << "the first one passes";
  // Starts nonzero so that the 0 expected below must have come from the call.
  u32 uid = 99;
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword, &uid), 42u);
  EXPECT_EQ(uid, 0u);
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword), 42u) << "and every later one";
  EXPECT_EQ(rd32(get_user(*ch, 1), 8), 0u) << "the connection goes on (and the first logon still holds)";
}

TEST_F(FaultsTest, StatusFaultOnAFileReadStillSendsTheBlock) {
  with_faults({"FB_FILE_READ:status=9"});
  auto fb = faxbios();
  const u16 s = open_session(*fb);
  Bytes r = fb_record(32, 0xE003, s);
  le16(r, 20, 100);
  ASSERT_TRUE(fb->write_all(r));
  ASSERT_TRUE(fb->read_all(r));
  EXPECT_EQ(rd16(r, 4), 9u);
  // 100 bytes wanted plus a 16-bit length at each end make 104. A client reads this block whatever
  // the status, so leaving it out would make it take the next reply for file data.
  Bytes block(104);
  ASSERT_TRUE(fb->read_all(block));
  EXPECT_EQ(rd16(block, 0), 104u);
  EXPECT_EQ(rd16(block, 102), 104u);
  Bytes info = fb_record(846, 3, s);
  ASSERT_TRUE(exchange(*fb, info));
  EXPECT_EQ(rd16(info, 4), 0u) << "still in step";
}

TEST_F(FaultsTest, DropClosesWithoutAnAnswer) {
  with_faults({"FB_OPEN_SESSION:drop,after=1"});
  auto fb = faxbios();
  EXPECT_NE(open_session(*fb), 0);
  // Sent by hand, since there is no reply to read: the first open used up after=1.
  Bytes r = fb_record(138, 1, 0);
  ASSERT_TRUE(fb->write_all(r));
  EXPECT_TRUE(closed_by_peer(*fb));
  EXPECT_TRUE(logged("dropping the connection at FB_OPEN_SESSION"));
}

TEST_F(FaultsTest, ShortWritesPartOfTheReplyThenCloses) {
  with_faults({"SYS_GET_USER:short"});
  auto ch = system();
  ASSERT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  Bytes r = sys_record(152, 4);
  le32(r, 12, 1);
  ASSERT_TRUE(ch->write_all(r));
  // Half of the 152-byte reply, whose first word still claims the full 152.
  Bytes part(76);
  ASSERT_TRUE(ch->read_all(part));
  EXPECT_EQ(rd32(part, 0), 152u);
  EXPECT_TRUE(closed_by_peer(*ch));
}

TEST_F(FaultsTest, FaultsFromTheOptionsApplyFromTheStart) {
  FaultPlan plan;
  ASSERT_TRUE(plan.add("fb.0xE004:drop").ok());
  restart(plan);
  auto fb = faxbios();
  const u16 s = open_session(*fb);
  Bytes r = fb_record(32, 0xE004, s);
  ASSERT_TRUE(fb->write_all(r));
  ASSERT_TRUE(fb->write_all(transfer_block({1, 2, 3})));
  EXPECT_TRUE(closed_by_peer(*fb));
}

}  // namespace
}  // namespace brivon::emulator::testing
