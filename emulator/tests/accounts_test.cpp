// Logon, the user record and who may read or write it.
#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Adds three accounts beside admin: smith with rights 0x21, jones with 0x1, and gone, which is
// disabled. The tests address user records by byte offset: +4 request, +8 status, +12 user id, +16
// rights, +20 name, +36 full name, +84 password, +116 directory.
class AccountsTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    auto smith = server->add_account({.user = "smith", .full_name = "Ann Smith", .password = "smith-pw",
                                      .rights = 0x1 | 0x20});
    auto jones = server->add_account({.user = "jones", .full_name = "Bo Jones", .password = "jones-pw", .rights = 0x1});
    auto gone = server->add_account(
        {.user = "gone", .full_name = "Old Account", .password = "gone-pw", .rights = 0x1, .disabled = true});
    ASSERT_TRUE(smith.ok() && jones.ok() && gone.ok());
    smith_id = *smith;
    jones_id = *jones;
  }

  // A SYS_PUT_USER record copied from a SYS_GET_USER reply.
  static Bytes as_put(Bytes got) {
    // Request code 5 turns the reply into a write and the status goes back to 0; the other bytes
    // stay, including the blank password, which the server takes as no change.
    le32(got, 4, 5);
    le32(got, 8, 0);
    return got;
  }

  u32 smith_id = 0;
  u32 jones_id = 0;
};

struct LogonCase {
  const char* name;
  const char* user;
  const char* password;
  u32 status;
  u32 rights;
};

TEST_F(AccountsTest, LogonAnswers) {
  // A disabled account answers 7 only when the password is right; with a wrong one it answers 4,
  // the same as an unknown user.
  const LogonCase cases[] = {
      {"admin", "admin", kAdminPassword, 0, kAdminRights},
      {"name_in_other_case", "ADMIN", kAdminPassword, 0, kAdminRights},
      {"user", "smith", "smith-pw", 0, 0x21},
      {"wrong_password", "admin", "nope", 4, 0},
      {"password_case_matters", "smith", "SMITH-PW", 4, 0},
      {"unknown_user", "nobody", "smith-pw", 4, 0},
      {"empty_name", "", "", 4, 0},
      {"disabled", "gone", "gone-pw", 7, 0},
      {"disabled_wrong_password", "gone", "nope", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new connection per case, so no logon carries over from the case before.
    auto ch = system();
    Bytes r = logon_request(c.user, c.password);
    ASSERT_TRUE(exchange(*ch, r));
    EXPECT_EQ(rd32(r, 0), 68u);
    EXPECT_EQ(rd32(r, 8), c.status);
    EXPECT_EQ(rd32(r, 48), c.rights);
    EXPECT_EQ(rd32(r, 44) != 0, c.status == 0);
    EXPECT_TRUE(all_zero(r, 28, 16)) << "the reply carries no password";
  }
}

TEST_F(AccountsTest, GetUserFillsTheRecordButNeverThePassword) {
  auto ch = system();
  ASSERT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  Bytes r = get_user(*ch, smith_id);
  EXPECT_EQ(rd32(r, 0), 152u);
  EXPECT_EQ(rd32(r, 8), 0u);
  EXPECT_EQ(rd32(r, 12), smith_id);
  EXPECT_EQ(rd32(r, 16), 0x21u);
  EXPECT_EQ(str_at(r, 20, 16), "smith");
  EXPECT_EQ(str_at(r, 36, 48), "Ann Smith");
  EXPECT_TRUE(all_zero(r, 84, 16));

  EXPECT_EQ(rd32(get_user(*ch, 999), 8), 2u) << "unknown user id";
}

TEST_F(AccountsTest, UserRequestsNeedALogonOnThisConnection) {
  auto ch = system();
  // Id 1 is the administrator's record, which exists, so 3 comes from the missing logon and not
  // from an unknown id.
  EXPECT_EQ(rd32(get_user(*ch, 1), 8), 3u);
  ASSERT_NE(logon(*ch, "admin", "wrong"), 0u);
  EXPECT_EQ(rd32(get_user(*ch, 1), 8), 3u);
  // Another connection's logon does not count for this one.
  auto other = system();
  ASSERT_EQ(logon(*other, "admin", kAdminPassword), 0u);
  EXPECT_EQ(rd32(get_user(*ch, 1), 8), 3u);
  // A failed logon ends the earlier one.
  ASSERT_NE(logon(*other, "admin", "wrong"), 0u);
  EXPECT_EQ(rd32(get_user(*other, 1), 8), 3u);
}

TEST_F(AccountsTest, PutUserWithEmptyPasswordKeepsTheStoredOne) {
  auto ch = system();
  ASSERT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  // The password field at 84 is still blank from the reply, so this put changes only the full name
  // and the directory.
  Bytes put = as_put(get_user(*ch, smith_id));
  put_str(put, 36, "Ann B. Smith");
  put_str(put, 116, "CLIENTS");
  ASSERT_TRUE(exchange(*ch, put));
  EXPECT_EQ(rd32(put, 8), 0u);

  auto s = system();
  EXPECT_EQ(logon(*s, "smith", "smith-pw"), 0u);
  Bytes got = get_user(*ch, smith_id);
  EXPECT_EQ(str_at(got, 36, 48), "Ann B. Smith");
  EXPECT_EQ(str_at(got, 116, 36), "CLIENTS");

  put = as_put(got);
  put_str(put, 84, "fresh-pw");
  ASSERT_TRUE(exchange(*ch, put));
  EXPECT_EQ(rd32(put, 8), 0u);
  EXPECT_TRUE(all_zero(put, 84, 16));
  EXPECT_NE(logon(*s, "smith", "smith-pw"), 0u);
  EXPECT_EQ(logon(*s, "smith", "fresh-pw"), 0u);
}

TEST_F(AccountsTest, DirectoryMarkBitIsKept) {
  auto ch = system();
  ASSERT_EQ(logon(*ch, "smith", "smith-pw"), 0u);
  Bytes put = as_put(get_user(*ch, smith_id));
  put_str(put, 116, "SALES");
  // 'S' is 0x53, so the stored byte must come back as 0xD3; the text check below starts at 117 and
  // covers the 35 bytes after it.
  put[116] |= 0x80;
  ASSERT_TRUE(exchange(*ch, put));
  ASSERT_EQ(rd32(put, 8), 0u);
  Bytes got = get_user(*ch, smith_id);
  EXPECT_EQ(got[116], u8('S' | 0x80));
  EXPECT_EQ(str_at(got, 117, 35), "ALES");
}

TEST_F(AccountsTest, NonAdministratorMayOnlyEditItsOwnRecordAndNotItsRights) {
  auto ch = system();
  ASSERT_EQ(logon(*ch, "smith", "smith-pw"), 0u);
  EXPECT_EQ(rd32(get_user(*ch, 1), 8), 5u) << "another user's record";
  EXPECT_EQ(rd32(get_user(*ch, jones_id), 8), 5u);

  // Kept as the untouched baseline: each edit changes its own copy, so a refused edit does not
  // leak into the next request.
  const Bytes mine = get_user(*ch, smith_id);
  ASSERT_EQ(rd32(mine, 8), 0u);
  struct Edit {
    const char* name;
    void (*apply)(Bytes&);
    u32 status;
  };
  // From rights 0x21 the first edit sends 0x1000021 and the second 0x20; smith gets 5 for both,
  // even when giving a right up. The last edit passes because smith holds 0x20, which jones lacks.
  const Edit edits[] = {
      {"raise_rights", [](Bytes& r) { le32(r, 16, rd32(r, 16) | 0x1000000); }, 5},
      {"drop_a_right", [](Bytes& r) { le32(r, 16, rd32(r, 16) & ~0x1u); }, 5},
      {"rename", [](Bytes& r) { put_str(r, 20, "smithy"); }, 5},
      {"other_record", [](Bytes& r) { le32(r, 12, 1); }, 5},
      {"full_name", [](Bytes& r) { put_str(r, 36, "Ann Smith-Jones"); }, 0},
      {"own_password_with_the_right", [](Bytes& r) { put_str(r, 84, "new-pw"); }, 0},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    Bytes put = as_put(mine);
    e.apply(put);
    ASSERT_TRUE(exchange(*ch, put));
    EXPECT_EQ(rd32(put, 8), e.status);
  }
  // Status 5 alone does not show that nothing was saved, so an administrator reads the records of
  // smith and admin back.
  auto admin = system();
  ASSERT_EQ(logon(*admin, "admin", kAdminPassword), 0u);
  EXPECT_EQ(rd32(get_user(*admin, smith_id), 16), 0x21u);
  EXPECT_EQ(str_at(get_user(*admin, smith_id), 20, 16), "smith");
  EXPECT_EQ(str_at(get_user(*admin, 1), 20, 16), "admin");

  // Without "User Can Change Password" the password stays.
  auto j = system();
  ASSERT_EQ(logon(*j, "jones", "jones-pw"), 0u);
  Bytes put = as_put(get_user(*j, jones_id));
  put_str(put, 84, "mine-now");
  ASSERT_TRUE(exchange(*j, put));
  EXPECT_EQ(rd32(put, 8), 5u);
  EXPECT_EQ(logon(*j, "jones", "jones-pw"), 0u);
}

TEST_F(AccountsTest, AdministratorEditsAnyAccount) {
  auto ch = system();
  ASSERT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  Bytes put = as_put(get_user(*ch, jones_id));
  // The word carries jones's existing right 0x1 together with the disable bit, 0x2000001 in all,
  // so the put changes no other right.
  le32(put, 16, 0x1 | 0x2000000);  // disable
  ASSERT_TRUE(exchange(*ch, put));
  ASSERT_EQ(rd32(put, 8), 0u);
  auto j = system();
  EXPECT_EQ(logon(*j, "jones", "jones-pw"), 7u);

  put = as_put(get_user(*ch, jones_id));
  put_str(put, 20, "SMITH");
  ASSERT_TRUE(exchange(*ch, put));
  EXPECT_EQ(rd32(put, 8), 9u) << "name of another account, ignoring case";
}

TEST_F(AccountsTest, DisablingAnAccountEndsItsLogon) {
  auto j = system();
  ASSERT_EQ(logon(*j, "jones", "jones-pw"), 0u);
  auto admin = system();
  ASSERT_EQ(logon(*admin, "admin", kAdminPassword), 0u);
  Bytes put = as_put(get_user(*admin, jones_id));
  le32(put, 16, 0x1 | 0x2000000);
  ASSERT_TRUE(exchange(*admin, put));
  ASSERT_EQ(rd32(put, 8), 0u);
  // This connection stayed open and sent nothing since its logon, yet it now gets 3, the answer
  // for a connection without a logon, even for jones's own record.
  EXPECT_EQ(rd32(get_user(*j, jones_id), 8), 3u);
}

TEST_F(AccountsTest, SeedRefusesBadAccounts) {
  // Names collide without regard to case, and the fixture has already added smith.
  EXPECT_EQ(server->add_account({.user = "SMITH", .password = "x"}).error().code, kErrAccount);
  EXPECT_EQ(server->add_account({.user = "", .password = "x"}).error().code, kErrAccount);
  // This name has 16 characters; the record's 16-byte name field holds at most 15 and a
  // terminator.
  EXPECT_EQ(server->add_account({.user = "sixteen-letters!", .password = "x"}).error().code, kErrAccount);
  EXPECT_EQ(server->add_account({.user = "nopw", .password = ""}).error().code, kErrAccount);
  // This server is constructed but never started, so an otherwise valid account fails with
  // kErrNotRunning rather than kErrAccount.
  EmulatorServer stopped(options(), PasswordHashing::FastForTests);
  EXPECT_EQ(stopped.add_account({.user = "x", .password = "x"}).error().code, kErrNotRunning);
}

}  // namespace
}  // namespace brivon::emulator::testing
