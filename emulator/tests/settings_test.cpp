// Configuration, fonts and cover pages over the system channel: who may read and change them, the
// values a configuration must hold, and that a change survives a restart.
#include "client_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Sends font, cover page and configuration requests as raw fixed-size records and checks the
// statuses and bytes that come back. Each helper builds a record, patches its fields at fixed
// offsets and passes it to send_sys, which returns the status and leaves the reply in the same
// buffer. The tests take a configuration from get_config, edit it and hand it to put_config, once
// through an ordinary user and once through the administrator.
class SettingsTest : public ClientTest {
 protected:
  // SYS_ENUM_FONTS (34, 88 bytes): +12 index; reply +16 file, +40 display name.
  static u32 font(const Client& c, u32 index, std::string* file = nullptr, std::string* display = nullptr) {
    Bytes r = sys_record(88, 34);
    le32(r, 12, index);
    const u32 status = c.send_sys(r);
    if (file) *file = str_at(r, 16, 24);
    if (display) *display = str_at(r, 40, 32);
    return status;
  }
  // SYS_GET_COVER_PAGE (50, 112 bytes): +12 which (0 default, 1 personal), +16 user in, name out.
  static u32 cover(const Client& c, u32 which, const char* user, std::string* name = nullptr) {
    // The user name sent and the page name returned share offset 16, so the reply is read from
    // where the request was written.
    Bytes r = sys_record(112, 50);
    le32(r, 12, which);
    put_str(r, 16, user);
    const u32 status = c.send_sys(r);
    if (name) *name = str_at(r, 16, 80);
    return status;
  }
  // SYS_GET_CONFIG (25) / SYS_PUT_CONFIG (26), 220 bytes.
  static Bytes get_config(const Client& c, u32* status = nullptr) {
    Bytes r = sys_record(220, 25);
    const u32 s = c.send_sys(r);
    if (status) *status = s;
    return r;
  }
  // The record is taken by value, so a caller can submit one configuration repeatedly. A
  // get_config reply becomes a request by setting the message number at +4 to 26 and clearing the
  // status at +8.
  static u32 put_config(const Client& c, Bytes r) {
    le32(r, 4, 26);
    le32(r, 8, 0);
    return c.send_sys(r);
  }
};

TEST_F(SettingsTest, EveryAccountReadsFontsCoverPagesAndConfiguration) {
  add_user("kim", 0);
  const Client kim = connect("kim");
  std::string file, display;
  EXPECT_EQ(font(kim, 0, &file, &display), 0u);
  EXPECT_EQ(file, "cour12.fnt");
  EXPECT_EQ(display, "Courier 12");
  EXPECT_EQ(font(kim, 1), 2u) << "past the last font";
  EXPECT_EQ(cover(kim, 0, ""), 2u) << "a fresh server has no default cover page";
  EXPECT_EQ(cover(kim, 1, "kim"), 2u) << "nor a personal one";
  EXPECT_EQ(cover(kim, 1, "admin"), 5u) << "another user's personal cover page";
  EXPECT_EQ(cover(kim, 1, "nobody"), 2u);
  EXPECT_EQ(cover(kim, 7, ""), 8u);
  EXPECT_EQ(cover(admin, 1, "kim"), 2u) << "administrators may ask for anybody's";
  // Starts nonzero so that the 0 expected below must come from the call.
  u32 status = 1;
  const Bytes config = get_config(kim, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(str_at(config, 108, 16), "cour12.fnt") << "the default text font";
  EXPECT_EQ(rd32(config, 28), 12u) << "time format";
}

TEST_F(SettingsTest, OnlyAdministratorsChangeTheConfigurationAndOnlyToValidValues) {
  add_user("kim", 0x1);
  const Client kim = connect("kim");
  Bytes config = get_config(admin);
  put_str(config, 108, "helv12.fnt");
  le32(config, 36, 7);
  // This configuration is accepted from the administrator further down, so the 5 here comes from
  // kim's rights and not from a bad value.
  EXPECT_EQ(put_config(kim, config), 5u);

  struct Bad {
    const char* name;
    size_t at;
    u32 value;
  };
  // Each case spoils one field of an otherwise acceptable record. Receive format and bit order
  // share the word at 32: 1 sets its lowest bit, 0x10000 sets bit 16.
  for (const Bad& b : {Bad{"date format", 24, 2}, Bad{"time format", 28, 13}, Bad{"receive format", 32, 1},
                       Bad{"bit order of DCX", 32, 0x10000}, Bad{"retries", 36, 101}, Bad{"delay", 40, 1001},
                       Bad{"force page", 48, 2}}) {
    Bytes bad = config;
    le32(bad, b.at, b.value);
    EXPECT_EQ(put_config(admin, bad), 8u) << b.name;
  }
  // The field covers bytes 108 to 123, so sixteen letters leave no room for a terminating zero.
  Bytes unterminated = config;
  for (size_t i = 108; i < 124; ++i) unterminated[i] = 'f';
  EXPECT_EQ(put_config(admin, unterminated), 8u) << "a font name that fills its field";
  EXPECT_EQ(str_at(get_config(kim), 108, 16), "cour12.fnt") << "refusals change nothing";

  ASSERT_EQ(put_config(admin, config), 0u);
  EXPECT_EQ(str_at(get_config(kim), 108, 16), "helv12.fnt");
  // The old client is dropped before the restart, and a new logon follows it.
  admin = {};
  restart();
  admin = connect("admin", kAdminPassword);
  const Bytes after = get_config(admin);
  EXPECT_EQ(str_at(after, 108, 16), "helv12.fnt");
  EXPECT_EQ(rd32(after, 36), 7u);
}

}  // namespace
}  // namespace brivon::emulator::testing
