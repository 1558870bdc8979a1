// SYS_FIND_USER, and who may act for the user it names without logging on.
#include <pwd.h>
#include <unistd.h>

#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Checks whom a program may act for without a password, by naming a user over the system
// connection. The tests start a server with their own list of trusted local user ids, send
// SYS_FIND_USER, then look at what the process can do afterwards: get user records on the system
// connection and create a file on the faxbios one. The order matters, since the faxbios connection
// gets its access from what the system connection has obtained.
class FindUserTest : public EmulatorTest {
 protected:
  // Starts no server, because the trusted ids are an option that must be set before the start.
  void SetUp() override {}

  // A server that trusts the given local accounts as spoolers, with smith, a disabled account and
  // an account named like this process's local user.
  void start_trusting(std::vector<uid_t> spoolers, u32 local_rights = 0x1) {
    EmulatorOptions o = options();
    o.trusted_spooler_uids = std::move(spoolers);
    server = std::make_unique<EmulatorServer>(o, PasswordHashing::FastForTests);
    ASSERT_TRUE(server->start().ok());
    auto smith = server->add_account({.user = "smith", .full_name = "Ann Smith", .password = "smith-pw", .rights = 0x1});
    auto gone = server->add_account({.user = "gone", .password = "gone-pw", .rights = 0x1, .disabled = true});
    ASSERT_TRUE(smith.ok() && gone.ok());
    smith_id = *smith;
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    local_name = me->pw_name;
    // When the local user is admin, that name is already the administrator's, so no account is
    // added and the tests that need one skip themselves.
    if (local_name != "admin") {
      auto local = server->add_account({.user = local_name, .password = "local-pw", .rights = local_rights});
      ASSERT_TRUE(local.ok());
    }
  }

  // SYS_FIND_USER (96): +16 user char[16]; reply +76 user id.
  static u32 find_user(platform::Channel& ch, std::string_view user, u32* id = nullptr) {
    Bytes r = sys_record(96, 6);
    put_str(r, 16, user);
    if (!exchange(ch, r)) return 201;
    if (id) *id = rd32(r, 76);
    return rd32(r, 8);
  }

  // FB_FILE_OPEN (108) of a new upload on a fresh session of fb: the status.
  static u16 create_upload(platform::Channel& fb) {
    const u16 session = open_session(fb);
    Bytes r = fb_record(108, 0xE000, session);
    // 0x101 is 257, the mode for writing. No user is named in the record, so the answer depends on
    // what the connection itself may do.
    le32(r, 96, 0x101);
    if (!exchange(fb, r)) return 140;
    return rd16(r, 4);
  }

  u32 smith_id = 0;
  std::string local_name;
};

TEST_F(FindUserTest, AnUntrustedProgramThatNamesAUserGetsNothing) {
  start_trusting({});
  auto sys = system();
  auto fb = faxbios();
  // Nonzero, so the 0 expected below shows that a refusal gives no id away.
  u32 id = 1234;
  EXPECT_EQ(find_user(*sys, "smith", &id), 5u);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(find_user(*sys, "nobody"), 5u) << "which names exist is not told either";
  EXPECT_EQ(rd32(get_user(*sys, smith_id), 8), 3u);
  EXPECT_EQ(create_upload(*fb), 3u) << "no file access";
}

TEST_F(FindUserTest, ATrustedSpoolerActsForTheUserItNames) {
  start_trusting({::getuid()});
  auto sys = system();
  auto fb = faxbios();
  u32 id = 0;
  ASSERT_EQ(find_user(*sys, "SMITH", &id), 0u);
  EXPECT_EQ(id, smith_id);
  Bytes me = get_user(*sys, smith_id);
  EXPECT_EQ(rd32(me, 8), 0u);
  EXPECT_EQ(str_at(me, 20, 16), "smith");
  EXPECT_EQ(rd32(get_user(*sys, kAdminUserId), 8), 5u) << "as smith, not as anybody";
  EXPECT_EQ(create_upload(*fb), 0u);

  // A fresh connection, because the first one already acts for smith and would be answered as a
  // logged-on user.
  auto other = system();
  EXPECT_EQ(find_user(*other, "nobody"), 2u);
  EXPECT_EQ(find_user(*other, "gone"), 7u);
}

TEST_F(FindUserTest, AProgramMayActForTheAccountNamedLikeItsOwnLocalUser) {
  start_trusting({});
  if (local_name == "admin") GTEST_SKIP() << "the local user is named like the administrator";
  auto sys = system();
  auto fb = faxbios();
  EXPECT_EQ(find_user(*sys, "smith"), 5u);
  u32 id = 0;
  ASSERT_EQ(find_user(*sys, local_name, &id), 0u);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(create_upload(*fb), 0u);
}

TEST_F(FindUserTest, NoAdministratorIsReachedByALocalName) {
  // The second argument makes the account an administrator, and a matching local name is then no
  // longer enough: 5 here, where rights of 0x1 gave 0.
  start_trusting({}, 0x1000000);
  if (local_name == "admin") GTEST_SKIP() << "the local user is named like the administrator";
  auto sys = system();
  EXPECT_EQ(find_user(*sys, local_name), 5u);
  EXPECT_EQ(create_upload(*faxbios()), 3u);
}

TEST_F(FindUserTest, ALoggedOnUserOnlyLearnsTheId) {
  start_trusting({});
  auto sys = system();
  ASSERT_EQ(logon(*sys, "smith", "smith-pw"), 0u);
  u32 id = 0;
  ASSERT_EQ(find_user(*sys, "admin", &id), 0u);
  EXPECT_EQ(id, kAdminUserId);
  EXPECT_EQ(rd32(get_user(*sys, kAdminUserId), 8), 5u) << "still smith";
  EXPECT_EQ(find_user(*sys, "nobody"), 2u);
}

}  // namespace
}  // namespace brivon::emulator::testing
