// Naming a server reached over SMB: smb:// addresses, the "Servers" table, the SMB account.
#include <gtest/gtest.h>

#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/platform/smb_transport.h"

namespace brivon::platform {
namespace {

TEST(SmbAddress, HostAndPortOrAClearRefusal) {
  struct Row {
    const char* url;
    bool ok;
    const char* host;
    u16 port;
  };
  const Row rows[] = {
      {"smb://faxsrv", true, "faxsrv", 0},
      {"SMB://FaxSrv.example.com:4450", true, "FaxSrv.example.com", 4450},
      {"smb://127.0.0.1:445/", true, "127.0.0.1", 445},
      {"smb://[::1]:1445", true, "::1", 1445},
      {"smb://[fe80::1]", true, "fe80::1", 0},
      {"smb://", false, "", 0},
      {"smb://:445", false, "", 0},
      {"smb://host:", false, "", 0},
      {"smb://host:0", false, "", 0},
      {"smb://host:65536", false, "", 0},
      {"smb://host:99999999999", false, "", 0},
      {"smb://host:12a", false, "", 0},
      {"smb://user:pw@host", false, "", 0},  // no password ever rides in an address
      {"smb://host/IPC$/brivon", false, "", 0},
      {"smb://host;x", false, "", 0},
      {"smb://ho st", false, "", 0},
      {"smb://[::1", false, "", 0},
      {"smb://[::1]x", false, "", 0},
      {"smb://[zz::1]", false, "", 0},
      {"faxsrv", false, "", 0},
      {"http://faxsrv", false, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    auto server = parse_smb_url(row.url);
    ASSERT_EQ(server.ok(), row.ok);
    if (!row.ok) {
      // The refused rows share one code, so the host and port columns of such a row are not
      // compared.
      EXPECT_EQ(server.error().code, kErrBadServerName);
      continue;
    }
    EXPECT_EQ(server->host, row.host);
    EXPECT_EQ(server->port, row.port);
  }
}

TEST(SmbAddress, TheServersTableNamesRemoteServers) {
  MemorySettingsStore settings;
  // The spaces around the address are deliberate: the lookup below must trim them to get ny-fax
  // and 4450.
  ASSERT_TRUE(settings.set(kServersKey, "FAXNY", SettingValue(std::string(" smb://ny-fax:4450 "))));
  ASSERT_TRUE(settings.set(kServersKey, "BROKEN", SettingValue(std::string("smb://a@b"))));

  auto ny = remote_server(settings, "FAXNY");
  ASSERT_TRUE(ny.ok());
  ASSERT_TRUE(ny->has_value());
  EXPECT_EQ((*ny)->host, "ny-fax");
  EXPECT_EQ((*ny)->port, 4450);
  EXPECT_EQ(link_server_name("FAXNY"), "FAXNY");  // the link holds the table's name

  auto direct = remote_server(settings, "smb://10.1.2.3");
  ASSERT_TRUE(direct.ok() && direct->has_value());
  EXPECT_EQ(link_server_name("smb://10.1.2.3:4450"), "10.1.2.3");

  // The result has three outcomes: an error, a remote address, or success holding nothing, which
  // means the name is a local server.
  auto local = remote_server(settings, "faxsrv");
  ASSERT_TRUE(local.ok());
  EXPECT_FALSE(local->has_value());

  // A malformed address must be an error and not an empty success, or the caller would quietly go
  // on to a local pipe of that name.
  EXPECT_FALSE(remote_server(settings, "BROKEN").ok());
  EXPECT_FALSE(remote_server(settings, "smb://").ok());
}

TEST(SmbAddress, DomainAndUser) {
  const SmbCredentials plain = split_smb_user("alice");
  EXPECT_EQ(plain.domain, "");
  EXPECT_EQ(plain.user, "alice");
  const SmbCredentials domain = split_smb_user("CORP\\alice");
  EXPECT_EQ(domain.domain, "CORP");
  EXPECT_EQ(domain.user, "alice");
}

// The error code shows which route an open took, as no server answers on either. The lower-case
// remote row finds the REMOTE entry, so the table lookup ignores case.
TEST(ServerTableTransport, TableNamesGoOverSmbAndOthersStayLocal) {
  MemorySettingsStore settings;
  // Port 1 on loopback: nothing answers there.
  ASSERT_TRUE(settings.set(kServersKey, "REMOTE", SettingValue(std::string("smb://127.0.0.1:1"))));
  ASSERT_TRUE(settings.set(kServersKey, "BROKEN", SettingValue(std::string("smb://a@b"))));
  // The local transport gets a root that does not exist, so a name missing from the table ends in
  // kErrConnect.
  auto transport = make_server_table_transport(settings, make_socket_transport("/nonexistent-brivon-root"));
  EXPECT_EQ(transport->pipeline_depth(), kDefaultPipelineDepth);

  struct Row {
    const char* path;
    int code;
  };
  const Row rows[] = {
      {"\\\\REMOTE\\pipe\\brivon", kErrHostUnreachable},  // over SMB
      {"\\\\remote\\pipe\\faxbios.pip", kErrHostUnreachable},
      {"\\\\faxsrv\\pipe\\brivon", kErrConnect},         // a local socket that is not there
      {"\\\\BROKEN\\pipe\\brivon", kErrBadServerName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto channel = transport->open(row.path);
    ASSERT_FALSE(channel.ok());
    EXPECT_EQ(channel.error().code, row.code) << channel.error().text();
  }
}

}  // namespace
}  // namespace brivon::platform
