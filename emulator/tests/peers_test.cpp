// Other local programs: what a faxbios connection may do follows the logon of its own process,
// whatever user id its requests carry and in whatever order the server took the two connections.
#include "client_test_support.h"

namespace brivon::emulator::testing {
namespace {

class PeersTest : public ClientTest {
 protected:
  // A client of another process: its system connection logged on (unless user is null), then
  // its faxbios connection with a session.
  Client client_of(pid_t pid, const char* user, const char* password = "pw") {
    play_process(pid);
    Client c;
    c.sys = system();
    if (user) {
      EXPECT_EQ(logon(*c.sys, user, password, &c.uid), 0u) << user;
    }
    c.fb = faxbios();
    c.session = open_session(*c.fb);
    play_process(0);
    return c;
  }

  // FB_FILE_OPEN (108) for reading with the user id at +8; the status (a handle opened is closed).
  static u16 open_to_read(const Client& c, const std::string& name, u32 acting, u32 mode = 0) {
    Bytes r = c.record(108, 0xE000);
    le32(r, 8, acting);
    put_str(r, 12, name);
    le32(r, 96, mode);
    const u16 s = c.send(r);
    if (s == 0) {
      Bytes close = c.record(24, 0xE001);
      le32(close, 12, rd32(r, 92));
      c.send(close);
    }
    return s;
  }

  // Waits until the server has finished with every connection but the administrator's two.
  void settle() { ASSERT_TRUE(server->wait_for_connections(2)); }
};

TEST_F(PeersTest, FileRequestsActForTheLogonOfTheCallersOwnProcess) {
  const u32 smith = add_user("smith", 0x1);
  const std::string secret = upload(admin, Bytes{'s', 'e', 'c', 'r', 'e', 't'});
  ASSERT_FALSE(secret.empty());

  const Client no_logon = client_of(2001, nullptr);
  const Client as_smith = client_of(2002, "smith");
  Client failed = client_of(2003, nullptr);
  EXPECT_EQ(logon(*failed.sys, "smith", "wrong"), 4u);

  struct Row {
    const char* name;
    const Client& caller;
    u32 acting;
    u32 mode;
    u16 status;
  };
  const Row rows[] = {
      {"no_logon_names_the_administrator", no_logon, kAdminUserId, 0, 3},
      {"no_logon_writes", no_logon, kAdminUserId, 257, 3},
      {"failed_logon_names_the_administrator", failed, kAdminUserId, 0, 3},
      {"another_user_names_the_administrator", as_smith, kAdminUserId, 0, 5},
      {"another_user_writes_as_the_administrator", as_smith, kAdminUserId, 257, 5},
      {"another_user_as_itself", as_smith, smith, 0, 5},
      {"the_administrator_itself", admin, 0, 0, 0},
      {"the_administrator_names_smith", admin, smith, 0, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = row.mode ? secret + ".new" : secret;
    EXPECT_EQ(open_to_read(row.caller, name, row.acting, row.mode), row.status);
  }
  Bytes got;
  EXPECT_EQ(download(as_smith, secret, got), 5u);
  EXPECT_TRUE(got.empty());
}

TEST_F(PeersTest, AFaxbiosConnectionFindsItsSystemConnectionWhateverTheAcceptOrder) {
  const u32 ann = add_user("ann", 0x1);
  const u32 bob = add_user("bob", 0x1);
  // Ann's process: the server takes the faxbios connection before the system connection.
  play_process(3001);
  Client a;
  a.fb = faxbios();
  a.session = open_session(*a.fb);
  ASSERT_NE(a.session, 0);
  a.sys = system();
  ASSERT_EQ(logon(*a.sys, "ann", "pw", &a.uid), 0u);
  play_process(0);
  Client b = client_of(3002, "bob");

  u16 status = 0;
  for (const auto& [c, mine, theirs] : {std::tuple{&a, ann, bob}, std::tuple{&b, bob, ann}}) {
    SCOPED_TRACE(mine);
    close_folder(*c, true, open_folder(*c, true, mine, nullptr, &status));
    EXPECT_EQ(status, 0u) << "acts for its own process's account";
    open_folder(*c, true, theirs, nullptr, &status);
    EXPECT_EQ(status, 5u) << "and only for it";
  }

  // The system connection ends: the faxbios connection acts for nobody, and the pairing is gone
  // with it, so a new faxbios connection of the process pairs with the new logon.
  a.sys.reset();
  ASSERT_TRUE(server->wait_for_connections(5));
  open_folder(a, true, ann, nullptr, &status);
  EXPECT_EQ(status, 3u);
  const Client again = client_of(3001, "ann");
  close_folder(again, true, open_folder(again, true, ann, nullptr, &status));
  EXPECT_EQ(status, 0u);
}

TEST_F(PeersTest, UploadsNoJobTookGoWhenTheirConnectionEnds) {
  add_user("smith", 0x1);
  std::string kept, dropped, refused;
  {
    const Client c = client_of(4001, "smith");
    kept = upload(c, text_pages(1));
    dropped = upload(c, text_pages(1));
    refused = upload(c, text_pages(1));
    const u16 job = create_job(c);
    ASSERT_NE(job, 0);
    ASSERT_EQ(add_destination(c, job, "5551234"), 0u);
    ASSERT_EQ(add_file(c, job, kept, 2), 0u);
    ASSERT_EQ(add_file(c, job, refused, 999), 8u) << "no such document type";
    ASSERT_EQ(submit_job(c, job), 0u);
    Bytes got;
    ASSERT_EQ(download(admin, dropped, got), 0u) << "still there while its connection lasts";
  }
  settle();
  Bytes got;
  EXPECT_EQ(download(admin, kept, got), 0u) << "a job took it";
  EXPECT_EQ(download(admin, dropped, got), 2u);
  EXPECT_EQ(download(admin, refused, got), 2u);
}

TEST_F(PeersTest, AnUploadAJobBeingBuiltElsewhereTookStays) {
  add_user("smith", 0x1);
  const Client builder = client_of(5001, "smith");
  const u16 job = create_job(builder);
  std::string name;
  {
    const Client uploader = client_of(5002, "smith");
    name = upload(uploader, text_pages(1));
    ASSERT_EQ(add_file(builder, job, name, 2), 0u);
  }
  ASSERT_TRUE(server->wait_for_connections(4));
  ASSERT_EQ(add_destination(builder, job, "5551234"), 0u);
  ASSERT_EQ(submit_job(builder, job), 0u);
  Bytes got;
  EXPECT_EQ(download(admin, name, got), 0u);
}

}  // namespace
}  // namespace brivon::emulator::testing
