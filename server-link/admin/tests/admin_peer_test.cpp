// The failure rules of the administration module against the scripted peer: what is sent, and
// what is not, when a read fails, a write is refused or the connection breaks.
#include <gtest/gtest.h>

#include "brivon/admin/admin.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::admin {
namespace {

using testing::chars;
using testing::le32;

// Plays the server by hand: a test queues answers and refusals on a scripted link, makes an
// administration call, and then checks both its result and the requests that were sent. Answers
// give fields as an offset and bytes, so the numbers in braces are positions in the raw records. A
// request that finds the script used up meets a broken connection, which some tests use on
// purpose. The later tests need no link, since they check functions that only compute values.
// text0 supplies the zero-terminated text that records hold.
std::vector<u8> text0(std::string_view s) {
  std::vector<u8> v = chars(s);
  v.push_back(0);
  return v;
}

TEST(AdminRules, RecordsThatWereNeverReadAreNeverWritten) {
  testing::ScriptedLink w;
  UserProfile user;
  user.user_id = 3;
  user.user_name = "kim";
  // None of these values came from a read, and that alone rules them out: the user has an id and a
  // name and is still turned down. Invalid, together with the empty request list below, shows that
  // the decision falls before anything is sent.
  const LinkStatus outcomes[] = {write_user(w.link, user),          write_device(w.link, Device{}),
                                 write_service(w.link, ServiceSettings{}), write_config(w.link, SystemConfig{}),
                                 write_gateway(w.link, Gateway{}),  save_account(w.link, AccountRecords{})};
  for (const LinkStatus& o : outcomes) {
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().kind, link::LinkFailure::Invalid);
  }
  EXPECT_TRUE(w.sys.seen().empty());
  // A routing profile that was read is written; a blank one only as a new account's.
  RoutingProfile blank;
  // A fresh profile carries the new-account flag, which is what permits writing it without a read;
  // clearing the flags takes that permission away.
  blank.flags = 0;
  EXPECT_FALSE(write_routing(w.link, blank));
  EXPECT_TRUE(w.sys.seen().empty());
}

TEST(AdminRules, AFailedReadWritesNothing) {
  testing::ScriptedLink w;
  w.sys.refuse(link::SYS_GET_USER, 11);
  EXPECT_FALSE(open_account(w.link, 3));
  // The user record arrives this time and the routing record does not, so the call fails at its
  // second read.
  w.sys.answer(link::SYS_GET_USER).refuse(link::SYS_GET_ROUTING, 11);
  EXPECT_FALSE(open_account(w.link, 3));  // half an account is nothing to edit
  w.sys.refuse(link::SYS_GET_SERVICE, 11);
  EXPECT_FALSE(set_device_state(w.link, link::kDeviceStateChanged));
  w.sys.refuse(link::SYS_GET_DEVICE, 11);
  EXPECT_FALSE(set_device_online(w.link, 0, false));
  w.sys.refuse(link::SYS_GET_CSI_ROUTE, 2);
  EXPECT_FALSE(delete_csi_route(w.link, 9));
  // Offset 4 of a record holds the request id. Only reads may appear here, although three of the
  // calls above were meant to change something.
  for (const auto& seen : w.sys.seen()) {
    const u32 id = get_u32le(seen.record, 4);
    EXPECT_TRUE(id == link::SYS_GET_USER || id == link::SYS_GET_ROUTING || id == link::SYS_GET_SERVICE ||
                id == link::SYS_GET_DEVICE || id == link::SYS_GET_CSI_ROUTE)
        << link::sys_name(id);
  }
  EXPECT_TRUE(w.fb.seen().empty());
}

TEST(AdminRules, ARefusedDeviceWriteSendsNoModeAndMarksNothing) {
  testing::ScriptedLink w;
  // Offset 24 holds the device flags; 0x7 has the transmit bit 0x2 set, and clearing it gives the
  // 0x5 used below.
  w.sys.answer(link::SYS_GET_DEVICE, {{24, le32(0x7)}});
  auto before = read_device(w.link, 1);
  ASSERT_TRUE(before);
  Device after = *before;
  after.flags = 0x5;  // transmit off
  w.sys.answer(link::SYS_GET_SERVICE).refuse(link::SYS_PUT_DEVICE, 5);
  auto saved = save_device(w.link, *before, after);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().status, 5u);
  EXPECT_TRUE(w.fb.seen().empty());
  // The refused write is the last request: neither a mode change nor a write of the restart mark
  // comes after it.
  EXPECT_EQ(w.sys.ids().back(), u32(link::SYS_PUT_DEVICE));

  // Written, but the mode refused: told apart from success.
  w.sys.answer(link::SYS_GET_SERVICE).answer(link::SYS_PUT_DEVICE);
  w.fb.refuse(link::FB_SET_DEVICE_MODE, 3);
  saved = save_device(w.link, *before, after);
  // The result is a success value carrying ModeFailed, because the record is stored even though
  // the mode is not in force; callers must look at the value too.
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, DeviceSave::ModeFailed);
}

TEST(AdminRules, RestartSequence) {
  testing::ScriptedLink w;
  // Eight replies in the order the requests are expected: three stops, three starts, then the read
  // and write of the service record that holds the restart mark. One failed start does not keep
  // the later services from being started.
  w.sys.refuse(link::SYS_SERVICE_CONTROL, 2)  // stop FaxManager: not looked at
      .answer(link::SYS_SERVICE_CONTROL)      // stop $devfax0
      .answer(link::SYS_SERVICE_CONTROL)      // stop Serial
      .refuse(link::SYS_SERVICE_CONTROL, 11)  // start $devfax0 fails
      .answer(link::SYS_SERVICE_CONTROL)      // start Serial
      .answer(link::SYS_SERVICE_CONTROL)      // start FaxManager
      .answer(link::SYS_GET_SERVICE)
      .answer(link::SYS_PUT_SERVICE);
  auto report = restart_services(w.link, true, "EMUMODEM");
  ASSERT_TRUE(report);
  // The refused start of the driver counts against the report, the refused stop of the manager
  // does not.
  EXPECT_FALSE(report->driver_started);
  EXPECT_TRUE(report->manager_started);
  EXPECT_FALSE(report->succeeded());
  const char* names[] = {"FaxManager", "$devfax0", "Serial", "$devfax0", "Serial", "FaxManager"};
  const u32 ops[] = {1, 1, 1, 6, 6, 6};
  for (size_t i = 0; i < 6; ++i) {
    const auto& r = w.sys.seen()[i].record;
    EXPECT_EQ(get_u32le(r, 12), ops[i]) << i;
    // The name starts at offset 20 and is zero-terminated, so the string ends there and not at the
    // end of the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 20), names[i]) << i;
  }
  // Requests 0 to 5 are the service controls and 6 the read of the service record, so 7 is its
  // write, with the state at offset 28.
  EXPECT_EQ(get_u32le(w.sys.seen()[7].record, 28), u32(link::kDeviceStateRestarted));
  EXPECT_EQ(w.sys.unanswered(), 0u);

  // A connection that breaks midway is an error, not a report.
  w.sys.answer(link::SYS_SERVICE_CONTROL);
  EXPECT_FALSE(restart_services(w.link, false, "EMULATED"));
}

TEST(AdminRules, OutcomeCheckLooksAtTheManagerOnly) {
  testing::ScriptedLink w;
  // The entries give type, code and source at offsets 24, 28 and 32. The Serial failure is passed
  // over, "faxmanager" matches in spite of its case and decides the verdict, and the later manager
  // failure no longer counts. The refusal ends the log.
  w.sys.answer(link::SYS_READ_EVENT_LOG, {{24, le32(1)}, {28, le32(13)}, {32, text0("Serial")}})
      .answer(link::SYS_READ_EVENT_LOG, {{24, le32(4)}, {28, le32(1)}, {32, text0("faxmanager")}})
      .answer(link::SYS_READ_EVENT_LOG, {{24, le32(1)}, {28, le32(37)}, {32, text0("FaxManager")}})
      .refuse(link::SYS_READ_EVENT_LOG, 2)
      .answer(link::SYS_GET_SERVICE, {{28, le32(2)}})
      .answer(link::SYS_PUT_SERVICE);
  auto out = check_restart_outcome(w.link);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->verdict, OutcomeVerdict::Started);
  EXPECT_EQ(get_u32le(w.sys.seen().back().record, 28), u32(link::kDeviceStateClean));

  // No manager entry at all: neither verdict, and the state stays.
  w.sys.refuse(link::SYS_READ_EVENT_LOG, 2);
  out = check_restart_outcome(w.link);
  ASSERT_TRUE(out);
  // Only the log read was scripted and nothing is left over, so this outcome involves no access to
  // the service record.
  EXPECT_EQ(out->verdict, OutcomeVerdict::NoEntry);
  EXPECT_EQ(w.sys.unanswered(), 0u);

  struct Row {
    const char* message;
    const char* status;
  };
  // A device number is accepted only when digits follow the words: "x3" and an empty rest leave
  // just the error code.
  for (const Row& r : {Row{"failed", "Error 37"}, Row{"failed on device x3", "Error 37"},
                       Row{"failed on device ", "Error 37"}, Row{"failed on device 12", "Error 37 on device 12"}}) {
    // The device read is refused, so no name is added and the last row stops at its number.
    w.sys.refuse(link::SYS_GET_DEVICE, 2);
    EXPECT_EQ(diagnostics_status(w.link, {0, 1, 37, "FaxManager", r.message}), r.status) << r.message;
  }
}

TEST(AdminRules, ListingsEndAtTheFirstRefusalButNotAtABreak) {
  testing::ScriptedLink w;
  w.sys.answer(link::SYS_ENUM_DEVICES, {{20, le32(0)}, {28, le32(1)}})
      .refuse(link::SYS_ENUM_DEVICES, 5);  // refused for want of the right: an error
  // The entry already received is given up with the refusal, so a caller never takes a partial
  // list for the full one.
  EXPECT_FALSE(list_devices(w.link));
  w.sys.answer(link::SYS_ENUM_DEVICES, {{20, le32(0)}, {28, le32(1)}});  // then the pipe breaks
  auto broken = list_devices(w.link);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, link::LinkFailure::Broken);
  // A server whose cursor does not move is not listed for ever.
  w.sys.answer(link::SYS_ENUM_USERS, {{20, le32(4)}}).answer(link::SYS_ENUM_USERS, {{20, le32(4)}});
  // The second reply repeats id 4. The listing stops there and counts as complete, with the
  // account entered once, long before the kMaxListing bound of 65536.
  auto users = list_accounts(w.link);
  ASSERT_TRUE(users);
  EXPECT_EQ(users->size(), 1u);
}

TEST(AdminRules, ValuesOutsideTablesAndRanges) {
  Device stored;
  stored.answer_rings = 20;
  stored.carrier_wait = 5;
  stored.routing_digits = 4;
  // Works on a copy for display: 20 rings are shown as 8 and a wait of 5 as 52, while 4 routing
  // digits pass unchanged.
  const Device shown = shown_device(stored);
  EXPECT_EQ(shown.answer_rings, 8u);
  EXPECT_EQ(shown.carrier_wait, 52u);
  EXPECT_EQ(shown.routing_digits, 4u);
  SystemConfig c;
  c.time_format = 7;
  c.date_format = 9;
  // An unknown time format falls back to a named one, an unknown date format is shown as its
  // number.
  EXPECT_EQ(*config_value(c, "time-format"), "HH:MM (12)");
  EXPECT_EQ(*config_value(c, "date-format"), "9");
  // The setter returns a problem, so a true result means the value was refused.
  EXPECT_TRUE(set_config_value(c, "dial-retries", "101"));
  EXPECT_TRUE(set_config_value(c, "area-code", "12345678"));
  EXPECT_TRUE(set_config_value(c, "bit-order", "MSB"));  // no bit order for the DCX format
  EXPECT_FALSE(set_config_value(c, "receive-format", "tiff (group 4)"));
  EXPECT_FALSE(set_config_value(c, "bit-order", "msb"));
  // Format and bit order share this one field. That is why "msb" is accepted only after the change
  // to TIFF, and why returning to DCX clears both.
  EXPECT_EQ(c.receive_format, 0x10003u);
  EXPECT_FALSE(set_config_value(c, "receive-format", "Intel DCX"));
  EXPECT_EQ(c.receive_format, 0u);  // the MSB bit order goes with it
  EXPECT_TRUE(set_config_value(c, "no-such-key", "1"));
}

TEST(AdminRules, SettingsSheetLists) {
  // Supported 2400 to 14400; the device allowed up to 9600.
  EXPECT_EQ(modem_speed_choices(0x3F), (std::vector<u32>{2400, 4800, 7200, 9600, 12000, 14400}));
  // Each bit stands for one speed from the lowest up. 0x0F allows the first four, so the highest
  // is 9600 at position 3.
  EXPECT_EQ(modem_speed_choice(0x3F, 0x0F), std::optional<size_t>(3));
  EXPECT_EQ(modem_speed_bits(0x3F, 4), 0x1Fu);  // 12000 and every lower speed
  EXPECT_EQ(modem_speed_choice(0x3F, 0), std::nullopt);
  // Six speeds give positions 0 to 5, so 6 yields no bits at all.
  EXPECT_EQ(modem_speed_bits(0x3F, 6), 0u);  // outside the list
  EXPECT_EQ(host_speed_choice(38400), 7u);
  EXPECT_EQ(host_speed_choice(57600), 6u);  // not offered: 19200
  // Stored values and list positions differ: 3 is at position 2, 1 has no position, and a position
  // outside the list is stored as 0.
  EXPECT_EQ(attachment_format_choice(3), std::optional<size_t>(2));
  EXPECT_EQ(attachment_format_choice(1), std::nullopt);
  EXPECT_EQ(attachment_format_stored(9), 0u);

  Capabilities board;
  board.flags = link::kCapParagraphList;
  board.address_flags = link::kAddressFixedFurtherLines | link::kAddressRelative;
  board.base_address = 0x200;
  board.paragraphs = {0x2, 0x3};
  Device first;
  first.line_count = 4;
  first.io_address = 0x230;
  AddressChoices c = address_choices(board, first);
  EXPECT_EQ(c.texts, (std::vector<std::string>{"20", "30"}));
  // Paragraphs count in units of 16 from the base: 0x200 + 0x2 * 16 = 0x220, shown as the offset
  // "20". The device's 0x230 is therefore position 1.
  EXPECT_EQ(c.addresses, (std::vector<u32>{0x220, 0x230}));
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.selected, std::optional<size_t>(1));
  Device further = first;
  // A line count of 0 makes this a further line. With fixed further lines its own address is the
  // only choice, shown in full and disabled.
  further.line_count = 0;
  further.io_address = 0x238;
  c = address_choices(board, further);
  EXPECT_EQ(c.texts, (std::vector<std::string>{"238"}));
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.selected, std::optional<size_t>(0));
  Capabilities listed;
  listed.flags = link::kCapAddressList;
  listed.address_flags = link::kAddressRelative;
  listed.base_address = 0x300;
  listed.addresses = {0x10, 0x18};
  first.io_address = 0x999;  // not a choice: nothing selected
  c = address_choices(listed, first);
  EXPECT_EQ(c.texts, (std::vector<std::string>{"10", "18"}));
  // Here the entries are plain offsets, not paragraphs: 0x300 + 0x10 = 0x310.
  EXPECT_EQ(c.addresses, (std::vector<u32>{0x310, 0x318}));
  EXPECT_EQ(c.selected, std::nullopt);
  EXPECT_FALSE(address_choices(Capabilities{}, first).enabled);
}

TEST(AdminRules, ProfileChecksAndRightNames) {
  UserProfile p;
  EXPECT_EQ(check_profile(p, ""), ProfileProblem::NoUserName);
  p.user_name = "kim";
  p.password = "Secret";
  EXPECT_EQ(check_profile(p, "SECRET"), std::nullopt);  // without regard to case
  EXPECT_EQ(check_profile(p, "Secret2"), ProfileProblem::PasswordMismatch);
  p.user_name = "a-name-of-16-chr";
  // Sixteen characters are too many because the field must keep room for the terminating zero. The
  // password matches, so only the name can be the cause.
  EXPECT_EQ(check_profile(p, "Secret"), ProfileProblem::TooLong);

  std::string unknown;
  EXPECT_EQ(parse_rights("Schedule Events, reporting,System Administrator Account", &unknown),
            std::optional<u32>(link::kRightSchedule | link::kRightReporting | link::kRightAdministrator));
  // One unknown name rejects the whole text and is handed back through the pointer, whereas empty
  // text below is valid and means no rights.
  EXPECT_EQ(parse_rights("Schedule Events,Fly", &unknown), std::nullopt);
  EXPECT_EQ(unknown, "Fly");
  EXPECT_EQ(parse_rights(""), std::optional<u32>(0));
}

}  // namespace
}  // namespace brivon::admin
