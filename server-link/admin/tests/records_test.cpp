// The administration requests as written, and the replies as read, against bytes typed in from
// the layout tables.
#include <gtest/gtest.h>

#include "brivon/admin/admin.h"
#include "brivon/link/testing/scripted_link.h"
#include "golden.h"

namespace brivon::admin {
namespace {

using testing::chars;
using testing::le16;
using testing::le32;
using testing::record;
using testing::same_bytes;

// A reply text over a request text: the terminator ends it where the request's text was longer.
std::vector<u8> text0(std::string_view s) {
  std::vector<u8> v = chars(s);
  // The terminator matters when a reply text is shorter than the text the request had at the same
  // offset, because the rest of the request's text would otherwise be read as part of the reply.
  v.push_back(0);
  return v;
}

// Builds an expected record as zeros with the patches copied over them in order, so a later patch
// wins where two overlap. Each patch must end within size, as the copy does no bounds check. The
// result is a plain byte vector, so a test can stamp the length and function number with put_u32le
// after filling in the fields of a scripted reply.
std::vector<u8> record_of(size_t size, const std::vector<testing::Patch>& patches) {
  std::vector<u8> r(size, 0);
  for (const auto& p : patches) std::copy(p.bytes.begin(), p.bytes.end(), r.begin() + p.at);
  return r;
}

// Googletest constructs a new fixture for each test, so the script and the seen() lists start
// empty every time. That is why the tests can address requests by fixed position, counting from 0
// separately for the sys and fb channels.
class AdminRecords : public ::testing::Test {
 protected:
  // Needs at least one request on the channel, since back() on an empty list is undefined. The
  // answer changes with each new request, so read it before making the next call.
  const std::vector<u8>& last_sys() { return w.sys.seen().back().record; }
  const std::vector<u8>& last_fb() { return w.fb.seen().back().record; }
  testing::ScriptedLink w;
};

TEST_F(AdminRecords, AccountRequests) {
  // Replies are handed out in the order they are queued. Status 1 on the third request ends the
  // enumeration without failing it: the list still succeeds with the two accounts received before.
  w.sys.answer(link::SYS_ENUM_USERS, {{20, le32(9)}, {24, chars("zed")}, {40, chars("Zed Z")}})
      .answer(link::SYS_ENUM_USERS, {{20, le32(4)}, {24, chars("Amy")}})
      .refuse(link::SYS_ENUM_USERS, 1);
  auto list = list_accounts(w.link);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].user_name, "Amy");  // sorted without regard to case
  EXPECT_EQ((*list)[1].full_name, "Zed Z");
  // The cursor carries the user id of the reply before.
  EXPECT_TRUE(same_bytes(w.sys.seen()[1].record, record(128, {
                                                        {0, le32(128)},  // length
                                                        {4, le32(1)},    // SYS_ENUM_USERS
                                                        {12, le32(9)},   // cursor: the last user id
                                                        {16, le32(1)},   // always 1
                                                    })));
  // The first request starts the enumeration with cursor 0; only later requests carry an id taken
  // from a reply.
  EXPECT_EQ(get_u32le(w.sys.seen()[0].record, 12), 0u);

  AccountRecords a;
  a.user.user_name = "kim";
  a.user.full_name = "Kim Lee";
  a.user.password = "Secret";
  a.user.router_id = "R7";
  a.user.rights = 0x4000001;
  // Creating an account takes two requests. The reply to the first brings the new user id at +136,
  // and the second uses that id to store the routing profile, so the order cannot be swapped.
  w.sys.answer(link::SYS_CREATE_USER, {{136, le32(23)}}).answer(link::SYS_PUT_ROUTING);
  auto id = create_account(w.link, a);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 23u);
  // The enumeration above used positions 0 to 2, its refused request included, so the create
  // request is at 3 and the routing request that follows it is the last one seen.
  const auto& create = w.sys.seen()[3].record;
  // The reply's id field at +136 is absent from the patches, so the request must carry zeros
  // there.
  EXPECT_TRUE(same_bytes(create, record(156, {
                                                 {0, le32(156)},         // length
                                                 {4, le32(2)},           // SYS_CREATE_USER
                                                 {12, le32(1)},          // always 1
                                                 {16, le32(0x4000001)},  // rights and flags
                                                 {20, chars("kim")},     // user name
                                                 {36, chars("Kim Lee")}, // full name
                                                 {84, chars("Secret")},  // password
                                                 {100, chars("R7")},     // router id
                                             })));
  // Id 23 at +12 comes from the create reply and is not set anywhere in the account passed in. The
  // router id R7 is written to both records, at +100 in the create request and at +16 here.
  EXPECT_TRUE(same_bytes(last_sys(), record(300, {
                                                     {0, le32(300)},          // length
                                                     {4, le32(12)},           // SYS_PUT_ROUTING
                                                     {12, le32(23)},          // the new user id
                                                     {16, chars("R7")},       // router id
                                                     {32, le32(1)},           // flags: 0x1 on a new account
                                                     {128, le32(0xFFFFFFFF)}, // no mail gateway
                                                 })));
}

TEST_F(AdminRecords, RoutingProfileFields) {
  // The numeric fields mostly hold different small values and the texts all differ, so most
  // mix-ups between neighbouring offsets show up as a wrong value in the checks below.
  w.sys.answer(link::SYS_GET_ROUTING, {{12, le32(5)},
                                       {16, chars("RT")},
                                       {32, le32(0x116)},
                                       {36, le32(3)},
                                       {40, le32(2)},
                                       {44, le32(1)},
                                       {48, chars("\\\\prn\\q")},
                                       {128, le32(4)},
                                       {132, chars("kim@x")},
                                       {212, le32(3)},
                                       {216, le32(2)},
                                       {220, chars("5551234")}});
  auto r = read_routing(w.link, 5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->router_id, "RT");
  EXPECT_EQ(r->flags, 0x116u);
  EXPECT_EQ(r->print_driver, 3u);
  EXPECT_EQ(r->print_form, 2u);
  EXPECT_EQ(r->print_quality, 1u);
  EXPECT_EQ(r->print_path, "\\\\prn\\q");
  EXPECT_EQ(r->gateway_id, 4);
  EXPECT_EQ(r->mail_address, "kim@x");
  EXPECT_EQ(r->image_format, 3u);
  EXPECT_EQ(r->text_format, 2u);
  EXPECT_EQ(r->forward_number, "5551234");
  // Written back unchanged, byte for byte.
  const std::vector<u8> as_read = w.sys.seen()[0].record;
  w.sys.answer(link::SYS_PUT_ROUTING);
  ASSERT_TRUE(write_routing(w.link, *r));
  // The profile keeps the raw record it was read from. Starting from that record means bytes
  // without a named field are also compared, so a write that rebuilt the record from the named
  // fields alone would fail if it lost any of them.
  std::vector<u8> expected = r->record;
  put_u32le(expected, 4, 12);  // SYS_PUT_ROUTING
  EXPECT_TRUE(same_bytes(last_sys(), expected));
  EXPECT_EQ(get_u32le(as_read, 12), 5u);  // the request named the user
}

TEST_F(AdminRecords, DeviceRecordAndModeBits) {
  std::vector<testing::Patch> fields;
  // Each 32-bit word from +12 to +96 holds three times its own offset, so every value tells where
  // it was read from. For example, line_count must be 60 because it lies at +20, and line_routing
  // 288 because it lies at +96.
  for (u32 at = 12; at < 100; at += 4) fields.push_back({at, le32(at * 3)});
  fields.push_back({100, chars("Line 1")});
  fields.push_back({148, chars("XB4")});
  fields.push_back({172, chars("Xfam")});
  fields.push_back({204, chars("+1 555 0100")});
  w.sys.answer(link::SYS_GET_DEVICE, fields);
  // The device number asked for is 36 to agree with the pattern, where the word at +12 is 12 x 3 =
  // 36.
  auto d = read_device(w.link, 36);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->number, 36u);
  EXPECT_EQ(d->line_count, 60u);
  EXPECT_EQ(d->flags, 72u);
  EXPECT_EQ(d->io_address, 84u);
  EXPECT_EQ(d->irq, 96u);
  EXPECT_EQ(d->dma, 108u);
  // The value jumps from 108 for dma at +36 to 132 at +44, because the word at +40 (value 120) has
  // no named field. It is checked after the write instead.
  EXPECT_EQ(d->answer_rings, 132u);
  EXPECT_EQ(d->dial_tone_wait, 144u);
  EXPECT_EQ(d->carrier_wait, 156u);
  EXPECT_EQ(d->comma_delay, 168u);
  EXPECT_EQ(d->dtmf_duration, 180u);
  EXPECT_EQ(d->flow_control, 192u);
  EXPECT_EQ(d->host_speed, 204u);
  EXPECT_EQ(d->modem_speeds, 216u);
  EXPECT_EQ(d->speaker_mode, 228u);
  EXPECT_EQ(d->volume, 240u);
  EXPECT_EQ(d->did_mode, 252u);
  EXPECT_EQ(d->routing_digits, 264u);
  EXPECT_EQ(d->routing_user, 276u);
  EXPECT_EQ(d->line_routing, 288u);
  EXPECT_EQ(d->name, "Line 1");
  EXPECT_EQ(d->type, "XB4");
  EXPECT_EQ(d->family, "Xfam");
  EXPECT_EQ(d->csi, "+1 555 0100");
  // The unused words at 16 and 40 go back as read.
  w.sys.answer(link::SYS_PUT_DEVICE);
  ASSERT_TRUE(write_device(w.link, *d));
  // 48 is 16 x 3 and 120 is 40 x 3, so both words still hold the pattern from the reply. Dropping
  // the kept record on write would turn them into zeros.
  EXPECT_EQ(get_u32le(last_sys(), 16), 48u);
  EXPECT_EQ(get_u32le(last_sys(), 40), 120u);
  EXPECT_EQ(get_u32le(last_sys(), 4), 24u);

  // FB_SET_DEVICE_MODE: the device number + 1, and bits that say what is off.
  struct Row {
    u32 flags;
    u16 mode;
  };
  // Each of the three low flag bits clears one mode bit when set: 0x2 clears mode 0x2, 0x4 clears
  // mode 0x4 and 0x1 clears mode 0x8. Flags 0x5 lack only 0x2 and give mode 0x2, while flags 0
  // give 0xE. In 0x401 the bits 0x2 and 0x4 are absent, giving 0x6, and the high bit 0x400 has no
  // effect on the mode.
  for (const Row& row : {Row{0x7, 0x0}, Row{0x5, 0x2}, Row{0x3, 0x4}, Row{0x6, 0x8}, Row{0x0, 0xE}, Row{0x401, 0x6}}) {
    // One reply is queued per row, since each call uses up one reply.
    w.fb.answer(link::FB_SET_DEVICE_MODE);
    ASSERT_TRUE(set_device_mode(w.link, 2, row.flags));
    // Records on the fb channel use 16-bit words and repeat the length in their last two bytes,
    // here at 32 - 2 = 30. The sys records carry a 32-bit length at the start only.
    EXPECT_TRUE(same_bytes(last_fb(), record(32, {
                                                     {0, le16(32)},         // length
                                                     {2, le16(47)},         // FB_SET_DEVICE_MODE
                                                     {12, le16(3)},         // device 2 + 1
                                                     {14, le16(row.mode)},  // mode bits
                                                     {30, le16(32)},        // length copy
                                                 })))
        << "flags " << row.flags;
  }
}

TEST_F(AdminRecords, CapabilitiesAndNewDevice) {
  // The resource lists differ in width: IRQs and DMAs are single bytes, addresses and paragraphs
  // are 16-bit little-endian words. A zero entry ends a list, so the bytes 5, 7, 0 at +132 give
  // two IRQs and the words 0x40, 0x80, 0 at +164 give two addresses.
  w.sys.answer(link::SYS_GET_CAPABILITIES, {{12, {0x68}},  // paragraph list, DID, serial
                                            {13, {0x04}},  // relative addresses
                                            {16, le32(0x3F)},
                                            {20, le32(4)},
                                            {24, le32(0x100)},
                                            {28, chars("Xyz Board")},
                                            {76, chars("XB4")},
                                            {100, chars("Xfam")},
                                            {132, {5, 7, 0}},
                                            {148, {3, 0}},
                                            {164, {0x40, 0x00, 0x80, 0x00}},
                                            {292, {0x2A, 0x00, 0x2B, 0x00}}});
  auto c = read_capabilities(w.link, "XB4");
  ASSERT_TRUE(c);
  // The request has the full size of the reply and names the wanted type at +76, the same offset
  // where the reply returns it.
  EXPECT_TRUE(same_bytes(w.sys.seen()[0].record, record(436, {{0, le32(436)}, {4, le32(28)}, {76, chars("XB4")}})));
  EXPECT_EQ(c->irqs, (std::vector<u32>{5, 7}));
  EXPECT_EQ(c->dmas, (std::vector<u32>{3}));
  EXPECT_EQ(c->addresses, (std::vector<u32>{0x40, 0x80}));
  EXPECT_EQ(c->paragraphs, (std::vector<u32>{0x2A, 0x2B}));

  // Where the capabilities offer several choices, the new device takes the first: IRQ 5 of 5 and
  // 7, DMA 3, and paragraph 0x2A of 0x2A and 0x2B. The address becomes 0x2A x 16 + 0x100 = 0x3A0,
  // with the base taken from +24 of the capabilities.
  const Device d = new_device(*c);
  // Creating a device is followed by a read of the service record. Its refusal with status 1 must
  // not make the creation fail, as the next line asserts.
  w.sys.answer(link::SYS_CREATE_DEVICE).refuse(link::SYS_GET_SERVICE, 1);
  ASSERT_TRUE(create_device(w.link, d));
  // Addressed by position because the service read comes after it, so last_sys() would return the
  // wrong record.
  EXPECT_TRUE(same_bytes(w.sys.seen()[1].record, record(244, {
                                                         {0, le32(244)},          // length
                                                         {4, le32(19)},           // SYS_CREATE_DEVICE
                                                         {20, le32(4)},           // line count
                                                         {24, le32(0x734)},       // flags, off-line
                                                         {28, le32(0x2A0 + 0x100)},  // paragraph x 16 + base
                                                         {32, le32(5)},           // first IRQ
                                                         {36, le32(3)},           // first DMA
                                                         {44, le32(2)},           // answer on ring
                                                         {48, le32(2)},           // wait for dial tone
                                                         {52, le32(60)},          // wait for carrier
                                                         {56, le32(2)},           // comma delay
                                                         {60, le32(50)},          // DTMF duration
                                                         {64, le32(1)},           // flow control
                                                         {68, le32(19200)},       // host speed
                                                         {72, le32(0x3F)},        // every supported speed
                                                         {76, le32(1)},           // speaker on until carrier
                                                         {84, le32(1)},           // DID wink: DID offered
                                                         {88, le32(4)},           // routing digits
                                                         {100, chars("Xyz Board")},
                                                         {148, chars("XB4")},
                                                         {172, chars("Xfam")},
                                                     })));
}

TEST(ModemSpeeds, BitsAndChoices) {
  // Supported 2400..14400 (bits 0-5); allowed up to 9600 (bits 0-3).
  EXPECT_EQ(link::highest_modem_speed(0x0F), 9600u);
  // 12000 is bit 4, so of the bits 0 to 5 only bit 5 (14400) is dropped: 0x3F becomes 0x1F.
  EXPECT_EQ(link::modem_speeds_up_to(0x3F, 12000), 0x1Fu);
  // 0x2A has bits 1, 3 and 5. Bit 5 is above the limit and goes, leaving 0x0A, and bit 4 for 12000
  // itself is not added because the type lacks it.
  EXPECT_EQ(link::modem_speeds_up_to(0x2A, 12000), 0x0Au);  // only speeds the type supports
  EXPECT_EQ(link::modem_speed_bit(14400), 0x20u);
  // A speed that is not in the table gives no bit and is not rounded to a neighbour. The next line
  // is the matching case for an empty mask, which gives speed 0.
  EXPECT_EQ(link::modem_speed_bit(14000), 0u);
  EXPECT_EQ(link::highest_modem_speed(0), 0u);
}

TEST_F(AdminRecords, ServiceControlEventLogAndState) {
  // The request has "Application" at +32 and the reply is laid over it. Without the terminator,
  // the 10 letters of "FaxManager" would be followed by the leftover "n" and read as
  // "FaxManagern". The 37 at +28 is the error number shown in the status.
  w.sys.answer(link::SYS_READ_EVENT_LOG, {{20, le32(2)}, {24, le32(1)}, {28, le32(37)}, {32, text0("FaxManager")},
                                          {64, chars("IRQ failed on device 3")}})
      .refuse(link::SYS_READ_EVENT_LOG, 1)
      .answer(link::SYS_GET_DEVICE, {{100, chars("Line 3")}});
  // Three requests are expected: an event read, a second one whose refusal ends the reading, and a
  // device read to get the name for the message.
  auto out = check_restart_outcome(w.link);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->verdict, OutcomeVerdict::Failed);
  EXPECT_EQ(out->status, "Error 37 on device 3 (Line 3)");
  // Only the first 34 characters are compared, so the rest of the description can be reworded
  // without touching this test.
  EXPECT_EQ(out->description.substr(0, 34), "The interrupt (IRQ) could not be s");
  EXPECT_TRUE(same_bytes(w.sys.seen()[0].record, record(592, {
                                                         {0, le32(592)},              // length
                                                         {4, le32(49)},               // SYS_READ_EVENT_LOG
                                                         {12, le32(0)},               // ordinal
                                                         {16, le32(2)},               // always 2
                                                         {32, chars("Application")},  // log name
                                                     })));
  // The second read asks for ordinal 1 after the first asked for 0, so the reading moves on
  // through the log rather than fetching the same event again.
  EXPECT_EQ(get_u32le(w.sys.seen()[1].record, 12), 1u);
  EXPECT_EQ(get_u32le(w.sys.seen()[2].record, 12), 3u);  // the device named at the end

  // Only one reply is queued, so the stop request is answered and the next request fails. The call
  // must report that failure, while the stop request it already sent can still be checked at
  // position 3.
  w.sys.answer(link::SYS_SERVICE_CONTROL);
  ASSERT_TRUE(restart_services(w.link, false, "XB4").ok() == false);  // the script ran out: broken
  EXPECT_TRUE(same_bytes(w.sys.seen()[3].record, record(68, {
                                                         {0, le32(68)},              // length
                                                         {4, le32(48)},              // SYS_SERVICE_CONTROL
                                                         {12, le32(1)},              // stop
                                                         {20, chars("FaxManager")},  // service name
                                                     })));
}

TEST_F(AdminRecords, ServiceSettingsFields) {
  const std::vector<testing::Patch> fields = {
      {12, le32(1)},  {16, le32(5)},         {20, le32(6)},         {24, le32(1)},   {28, le32(2)},
      {32, le32(40)}, {36, le32(0xABCD)},    {44, chars("sent")},   {124, chars("failed")},
      {204, chars("got one")},               {296, le32(0x1234)}};
  // Two replies for one call: changing the state reads the service record and then writes it back
  // whole, so the current settings have to be fetched first.
  w.sys.answer(link::SYS_GET_SERVICE, fields).answer(link::SYS_PUT_SERVICE);
  ASSERT_TRUE(set_device_state(w.link, 1));
  // The write is compared with the scripted reply itself, so the words at +36 and +296 and the
  // three message texts must all return unchanged. Only the length, the function number and the
  // word at +28, which goes from 2 to 1, differ.
  std::vector<u8> expected = record_of(300, fields);
  put_u32le(expected, 0, 300);
  put_u32le(expected, 4, 37);  // SYS_PUT_SERVICE
  put_u32le(expected, 28, 1);  // only the state changed
  EXPECT_TRUE(same_bytes(last_sys(), expected));
  // With no reply left, the read has to return a failed outcome rather than a record of default
  // values.
  auto s = read_service(w.link);  // the script ran out
  EXPECT_FALSE(s);
}

TEST_F(AdminRecords, GatewayRecord) {
  // The values at +16, +20 and +24 in the record below are not set by this test; they come from
  // new_gateway().
  Gateway g = new_gateway();
  g.name = "ccgate";
  g.display_name = "Office";
  g.password = "pw";
  g.server_path = "\\\\srv\\mail";
  // The reply to a create has the new id at +12, whereas the enumeration reply further down is
  // scripted with 8 at +16 and flags at +20. The names are at +28 and +76 in both layouts.
  w.sys.answer(link::SYS_CREATE_GATEWAY, {{12, le32(8)}});
  auto id = create_gateway(w.link, g);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 8u);
  EXPECT_TRUE(same_bytes(last_sys(), record(236, {
                                                     {0, le32(236)},               // length
                                                     {4, le32(30)},                // SYS_CREATE_GATEWAY
                                                     {16, le32(0x6)},              // transmit, receive; off-line
                                                     {20, le32(15)},               // interval
                                                     {24, le32(3)},                // Microsoft Mail
                                                     {28, chars("Office")},        // display name
                                                     {76, chars("CCGATE")},        // name, upper case
                                                     {108, chars("pw")},           // password
                                                     {140, chars("\\\\srv\\mail")},  // server path
                                                 })));
  // This enumeration ends on status 3, where the accounts and CSI routes above and below end on
  // status 1. The refusal must still count as a normal end and leave the one gateway received.
  w.sys.answer(link::SYS_ENUM_GATEWAYS, {{16, le32(8)}, {20, le32(1)}, {28, chars("Office")}, {76, chars("CCGATE")}})
      .refuse(link::SYS_ENUM_GATEWAYS, 3);
  auto list = list_gateways(w.link);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_TRUE((*list)[0].online());
  EXPECT_EQ((*list)[0].name, "CCGATE");
  EXPECT_EQ((*list)[0].display_name, "Office");
}

TEST_F(AdminRecords, CsiRouteOffsets) {
  // The enumeration has the CSI at +24; GET and PUT at +20.
  w.sys.answer(link::SYS_ENUM_CSI_ROUTES, {{16, le32(11)}, {20, le32(0)}, {24, chars("+44 20 7946")}})
      .answer(link::SYS_ENUM_CSI_ROUTES, {{16, le32(12)}, {20, le32(0)}})  // no CSI: left out
      .refuse(link::SYS_ENUM_CSI_ROUTES, 1);
  auto routes = list_csi_routes(w.link);
  ASSERT_TRUE(routes);
  ASSERT_EQ(routes->size(), 1u);
  EXPECT_EQ((*routes)[0].association_id, 11u);
  EXPECT_EQ((*routes)[0].csi, "+44 20 7946");

  w.sys.answer(link::SYS_PUT_CSI_ROUTE);
  // The arguments are the association id, then the user id, and both are plain numbers. The
  // different values 11 and 6 would expose a swap at +12 and +16.
  ASSERT_TRUE(associate_csi_route(w.link, 11, 6, "+44 20 7946"));
  EXPECT_TRUE(same_bytes(last_sys(), record(60, {
                                                    {0, le32(60)},                // length
                                                    {4, le32(42)},                // SYS_PUT_CSI_ROUTE
                                                    {12, le32(11)},               // association id
                                                    {16, le32(6)},                // user id
                                                    {20, chars("+44 20 7946")},   // CSI
                                                })));
  w.sys.answer(link::SYS_GET_CSI_ROUTE, {{20, chars("+44 20 7946")}});
  auto csi = read_csi_route(w.link, 11);
  ASSERT_TRUE(csi);
  EXPECT_EQ(*csi, "+44 20 7946");
  EXPECT_TRUE(same_bytes(last_sys(), record(60, {{0, le32(60)}, {4, le32(41)}, {12, le32(11)}})));
  // Deleting reads the route before it removes it, so a reply for the read must be queued ahead of
  // the one for the delete. The delete request is shorter, 32 bytes instead of 60, and carries
  // only the association id.
  w.sys.answer(link::SYS_GET_CSI_ROUTE, {{20, chars("+44 20 7946")}}).answer(link::SYS_DELETE_CSI_ROUTE);
  ASSERT_TRUE(delete_csi_route(w.link, 11));
  EXPECT_TRUE(same_bytes(last_sys(), record(32, {{0, le32(32)}, {4, le32(40)}, {12, le32(11)}})));
}

TEST_F(AdminRecords, ConfigurationRecordAndChanged) {
  // The words at +12, +44 and +204 have no named field in the checks below. Their odd values are
  // there to prove that the later write carries them through.
  std::vector<testing::Patch> fields = {{12, le32(0x11111111)}, {24, le32(1)}, {28, le32(24)}, {32, le32(0x10003)},
                                        {36, le32(5)},          {40, le32(90)}, {44, le32(0x2222)}, {48, le32(1)},
                                        {52, chars("1")},       {60, chars("011")}, {68, chars("212")},
                                        {76, chars("1")},       {84, chars("9")},   {92, chars("logo.lgo")},
                                        {108, chars("roman.fnt")}, {124, chars("ACME FAX")}, {204, le32(0x3333)}};
  w.sys.answer(link::SYS_GET_CONFIG, fields);
  auto c = read_config(w.link);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->date_format, 1u);
  EXPECT_EQ(c->time_format, 24u);
  EXPECT_EQ(c->receive_format, 0x10003u);
  EXPECT_EQ(c->dial_retries, 5u);
  EXPECT_EQ(c->retry_delay, 90u);
  EXPECT_EQ(c->force_page, 1u);
  EXPECT_EQ(c->interstate_prefix, "1");
  EXPECT_EQ(c->international_prefix, "011");
  EXPECT_EQ(c->area_code, "212");
  EXPECT_EQ(c->country_code, "1");
  EXPECT_EQ(c->trunk_prefix, "9");
  EXPECT_EQ(c->default_logo, "logo.lgo");
  EXPECT_EQ(c->default_font, "roman.fnt");
  EXPECT_EQ(c->header_message, "ACME FAX");

  // Only the configuration part is filled in. The single sys reply queued below is enough, so the
  // parts left unset must not cause requests of their own.
  SystemSettings s;
  s.config = *c;
  s.config->dial_retries = 7;
  w.sys.answer(link::SYS_PUT_CONFIG);
  // Saving ends with a message on the fb channel to announce the change, so a reply is needed
  // there as well as on the sys channel.
  w.fb.answer(link::FB_CONFIG_CHANGED);
  ASSERT_TRUE(save_system_settings(w.link, s));
  std::vector<u8> expected = record_of(220, fields);
  put_u32le(expected, 0, 220);
  put_u32le(expected, 4, 26);  // SYS_PUT_CONFIG
  put_u32le(expected, 36, 7);  // the one change; the bytes not shown go back as read
  EXPECT_TRUE(same_bytes(last_sys(), expected));
  // The announcement has no fields of its own: 24 bytes holding just the length, the function
  // number and the length copy at 24 - 2 = 22.
  EXPECT_TRUE(same_bytes(last_fb(), record(24, {{0, le16(24)}, {2, le16(0xE00A)}, {22, le16(24)}})));
}

TEST(LayoutChoices, TimeFormatImageTypeAndRanges) {
  struct TimeRow {
    u32 stored;
    size_t choice;
  };
  // Only a stored 24 selects choice 1. The other values here, including 0, 18 and 36, fall back to
  // choice 0.
  for (const TimeRow& r : {TimeRow{12, 0}, TimeRow{24, 1}, TimeRow{0, 0}, TimeRow{36, 0}, TimeRow{18, 0}})
    EXPECT_EQ(time_format_choice(r.stored), r.choice) << r.stored;
  EXPECT_EQ(time_format_stored(1), 24u);
  EXPECT_EQ(time_format_stored(0), 12u);

  struct ImageRow {
    u32 stored;
    size_t choice;
  };
  // The choice depends on the low 16 bits: 0x10004 gives the same choice as 4. The stored values
  // 0, 2, 3 and 4 map to choices 0 to 3, and unknown ones such as 1 and 99 fall back to choice 1.
  for (const ImageRow& r : {ImageRow{3, 2}, ImageRow{4, 3}, ImageRow{0, 0}, ImageRow{2, 1}, ImageRow{1, 1},
                            ImageRow{99, 1}, ImageRow{0x10004, 3}})
    EXPECT_EQ(image_type_choice(r.stored), r.choice) << r.stored;
  EXPECT_EQ(receive_format_stored(0, true), 0u);  // DCX drops the MSB bit order
  // The reverse mapping: choice 2 is stored as 3, and the bit order flag adds 0x10000. Without the
  // flag, choice 1 is simply stored as 2.
  EXPECT_EQ(receive_format_stored(2, true), 0x10003u);
  EXPECT_EQ(receive_format_stored(1, false), 2u);

  // A value outside the range is replaced by the middle of the range, not by the nearest limit: (0
  // + 16) / 2 = 8.
  EXPECT_EQ(spin_value(20, 0, 16), 8u);  // a stored 20 rings shows as 8
  // The upper limit belongs to the range, so 16 is kept as it is.
  EXPECT_EQ(spin_value(16, 0, 16), 16u);
  // The middle is rounded down: (15 + 90) / 2 is 52.5 and gives 52.
  EXPECT_EQ(spin_value(5, 15, 90), 52u);
  // The second argument is the number of choices, so with 3 of them the highest valid index is 2,
  // and 3 yields no choice instead of being clamped.
  EXPECT_EQ(choice_index(2, 3), std::optional<size_t>(2));
  EXPECT_EQ(choice_index(3, 3), std::nullopt);
}

}  // namespace
}  // namespace brivon::admin
