// The receive folder: faxes sent to the server's own number arrive as TIFF images, who sees and
// routes which fax, deleting, what a restart keeps, and the demonstration content.
#include <filesystem>

#include "client_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Rights are bits joined with | for add_user. Each account gets just the ones its test needs,
// because a refusal with status 5 depends on what is left out.
constexpr u32 kSchedule = 0x1, kDelete = 0x4, kRoute = 0x8, kMonitor = 0x40;

// A little-endian TIFF of `pages` uncompressed 16 x 4 pages, each strip 8 bytes of `fill`.
Bytes small_tiff(int pages, u8 fill) {
  Bytes f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  // Position of the offset to fill in next: first the one in the header, then the one at the end
  // of each directory. The last is left 0, which ends the chain.
  size_t link = 4;
  for (int p = 0; p < pages; ++p) {
    // For the first page the strip is at 8 and the directory at 16. The directory takes 2 + 12 * 9
    // + 4 = 114 bytes, so the second page has its strip at 130 and its directory at 138.
    const u32 strip = u32(f.size());
    f.insert(f.end(), 8, fill);
    const u32 ifd = u32(f.size());
    le32(f, link, ifd);
    // Each entry is tag, type, value, where type 3 is a 16-bit and type 4 a 32-bit number. TIFF
    // wants the tags in ascending order. At one bit per pixel, 16 x 4 pixels are 2 * 4 = 8 bytes,
    // the strip size in tag 279.
    const std::vector<std::array<u32, 3>> entries = {
        {256, 3, 16}, {257, 3, 4}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0}, {273, 4, strip}, {277, 3, 1}, {278, 3, 4}, {279, 4, 8}};
    f.resize(f.size() + 2 + 12 * entries.size() + 4, 0);
    le16(f, ifd, u16(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t e = ifd + 2 + 12 * i;
      le16(f, e, u16(entries[i][0]));
      le16(f, e + 2, u16(entries[i][1]));
      le32(f, e + 4, 1);
      // A 16-bit value takes the first two bytes of the four-byte value field; the other two stay
      // 0 from the resize.
      entries[i][1] == 3 ? le16(f, e + 8, u16(entries[i][2])) : le32(f, e + 8, entries[i][2]);
    }
    link = ifd + 2 + 12 * entries.size();
  }
  return f;
}

// The helpers take the client as a parameter, so one test can look at the same folder as several
// users. Each opens the folder for a single request and closes it again, so no handle is carried
// over between steps.
class ReceiveTest : public ClientTest {
 protected:
  // Sends a fax to the own number and runs the lines until it is through.
  void fax_to_self(const std::string& number, const Bytes& document = text_pages(2), u16 type = 2) {
    // A text page takes 8 seconds after 4 of dialing and 3 of negotiating, and hanging up takes 1,
    // so the default two pages need 24 of the 120 seconds. A failed ASSERT leaves this helper
    // only, not the test that called it.
    ASSERT_NE(schedule(admin, {.numbers = {number}, .document = document, .type = type}), 0);
    advance(120);
  }
  // FB_SET_RECEIVE_EVENT (28): +8 owner, +12 handle, +14 mode (0 id), +16 id, +18 flags.
  static u16 set_event(const Client& c, u16 id, u32 owner, u16 flags) {
    const u16 h = open_folder(c, false, 0);
    Bytes r = c.record(28, 0xE006);
    le32(r, 8, owner);
    le16(r, 12, h);
    le16(r, 16, id);
    le16(r, 18, flags);
    // The handle has to stay open until the request is answered, so the status is kept and
    // returned after closing.
    const u16 s = c.send(r);
    close_folder(c, false, h);
    return s;
  }
  // The count comes with the reply to opening the folder, and covers only the faxes this client
  // may see.
  static u16 count(const Client& c) {
    u16 n = 0;
    close_folder(c, false, open_folder(c, false, 0, &n));
    return n;
  }
  static Bytes event_by_id(const Client& c, u16 id) {
    const u16 h = open_folder(c, false, 0);
    // A refused read is returned like any other: callers find 5 or 2 in the status at +4.
    Bytes r = read_receive_event(c, h, id, 1);
    close_folder(c, false, h);
    return r;
  }
};

TEST_F(ReceiveTest, AFaxToTheOwnNumberArrivesAsATiff) {
  // Scheduled directly and not through fax_to_self, because the test has to stop in the middle of
  // the call.
  ASSERT_NE(schedule(admin, {.numbers = {"555 0100"}, .document = text_pages(2)}), 0);
  // Dialing and negotiating end at 7 seconds and the first page lasts until 15, so 11 seconds is
  // within page 1.
  advance(7 + 4);
  // The second line answers: Receiving, showing the remote station id.
  const Bytes rx = device_status(admin, 2);
  EXPECT_EQ(rd16(rx, 14), 6u);
  EXPECT_EQ(rd16(rx, 30), 1u);
  EXPECT_EQ(str_at(rx, 112, 104), "5550100");
  advance(60);

  // Golden FB_OPEN_RECEIVE_FOLDER: 24 bytes, id 32 (20 00), filter 0.
  Bytes open = {0x18, 0x00, 0x20, 0x00, 0x00, 0x00, u8(admin.session), u8(admin.session >> 8)};
  open.resize(22, 0);
  open.insert(open.end(), {0x18, 0x00});
  ASSERT_EQ(admin.send(open), 0u);
  EXPECT_EQ(rd16(open, 14), 1u);
  const Bytes ev = read_receive_event(admin, rd16(open, 12), 0, 0);
  ASSERT_EQ(rd16(ev, 4), 0u);
  EXPECT_EQ(rd32(ev, 8), 0u) << "not routed";
  EXPECT_EQ(rd16(ev, 16), 2u) << "device 1, the second line, plus one";
  // The call ends at 4 + 3 + 2 * 8 = 23 seconds. The connect time below leaves out the dialing: 3
  // + 16 = 19.
  EXPECT_EQ(rd32(ev, 18), kClockStart + 23u);
  EXPECT_EQ(rd32(ev, 22), 19u);
  EXPECT_EQ(rd16(ev, 26), 2u) << "pages";
  EXPECT_EQ(rd16(ev, 28), 1u) << "status";
  EXPECT_EQ(str_at(ev, 32, 64), "5550100") << "the sender's CSI";
  EXPECT_EQ(str_at(ev, 96, 80), "C:\\BRIVON\\DATA\\QUEUE\\R0000001.TIF");
  EXPECT_NE(rd16(ev, 248), 0u);
  EXPECT_EQ(rd16(ev, 250), 0u) << "flags";
  close_folder(admin, false, rd16(open, 12));

  Bytes image;
  ASSERT_EQ(download(admin, str_at(ev, 96, 80), image), 0u);
  const auto ifds = tiff_pages(image);
  ASSERT_EQ(ifds.size(), 2u);
  // 1728 pixels is the standard width of a fax line, so the text was drawn as a fax page.
  EXPECT_EQ(tiff_value(image, ifds[0], 256), 1728u);
  EXPECT_EQ(tiff_value(image, ifds[0], 259), 1u) << "uncompressed";
  // Tag 297 counts pages from 0, so the second page holds 1.
  EXPECT_EQ(tiff_value(image, ifds[1], 297), 1u) << "page number";
}

TEST_F(ReceiveTest, SentTiffPagesArriveAsTheyWere) {
  // Type 3 sends the document as TIFF, where type 2 is text. The pages are 16 pixels wide and
  // carry a fixed pattern, so scaling or redrawing them on the way would show.
  fax_to_self("5550100", small_tiff(3, 0x5A), 3);
  const Bytes ev = event_by_id(admin, 1);
  EXPECT_EQ(rd16(ev, 26), 3u);
  Bytes image;
  ASSERT_EQ(download(admin, str_at(ev, 96, 80), image), 0u);
  const auto ifds = tiff_pages(image);
  ASSERT_EQ(ifds.size(), 3u);
  for (u32 ifd : ifds) {
    EXPECT_EQ(tiff_value(image, ifd, 256), 16u);
    EXPECT_EQ(tiff_value(image, ifd, 257), 4u);
    const u32 strip = tiff_value(image, ifd, 273);
    // This has to stop the test before the strip is copied, since iterators past the end of the
    // image would be undefined behaviour.
    ASSERT_LE(strip + 8, image.size());
    EXPECT_EQ(Bytes(image.begin() + strip, image.begin() + strip + 8), Bytes(8, 0x5A));
  }
}

TEST_F(ReceiveTest, ARouteInTheNumberAndABusyOwnLine) {
  const u32 jsmith = add_user("jsmith", kSchedule);
  // The part after # names the account and is matched without regard to case: JSMITH finds jsmith.
  // The call itself still goes to the own number.
  fax_to_self("5550100#JSMITH");
  const Bytes ev = event_by_id(admin, 1);
  EXPECT_EQ(rd32(ev, 8), jsmith);
  EXPECT_EQ(str_at(ev, 176, 72), "Routed to jsmith by number");

  // With a single device the sending call holds the only line, so nothing is left to answer it.
  // The device count takes effect with the restart, and the old client is dropped first because
  // its connections belong to the stopped server.
  devices = 1;
  admin = {};
  restart();
  admin = connect("admin", kAdminPassword);
  const u16 job = schedule(admin, {.numbers = {"5550100"}});
  advance(60);
  EXPECT_EQ(rd16(read_send_event(admin, job, 0), 452), 9u) << "no second line to answer: busy";
  // Still the one fax from before the restart; the busy call left none.
  EXPECT_EQ(count(admin), 1u);
}

TEST_F(ReceiveTest, WhoSeesRoutesAndDeletesWhichFax) {
  const u32 jsmith_id = add_user("jsmith", kSchedule);
  const u32 router_id = add_user("router", kSchedule | kRoute | kDelete);
  const u32 kdavis_id = add_user("kdavis", kSchedule | kDelete);
  fax_to_self("5550100");          // event 1, nobody's
  fax_to_self("5550100#kdavis");   // event 2, kdavis's
  Client jsmith = connect("jsmith"), router = connect("router"), kdavis = connect("kdavis");
  EXPECT_EQ(count(admin), 2u);
  // The right to route shows a user the unrouted faxes, not those already routed to somebody else,
  // so event 2 is not counted.
  EXPECT_EQ(count(router), 1u) << "the unrouted one";
  EXPECT_EQ(count(kdavis), 1u) << "their own";
  EXPECT_EQ(count(jsmith), 0u);
  u16 status = 0;
  open_folder(jsmith, false, kdavis_id, nullptr, &status);
  EXPECT_EQ(status, 5u) << "another user's filter";
  EXPECT_EQ(rd16(event_by_id(jsmith, 2), 4), 5u) << "another user's fax is refused, not hidden";
  // An id that does not exist gives 2, while a fax of another user gives 5.
  EXPECT_EQ(rd16(event_by_id(jsmith, 999), 4), 2u);

  EXPECT_EQ(set_event(kdavis, 1, kdavis_id, 0), 5u) << "not theirs to see";
  // The router may route event 1, so here it is the owner that is refused: 999 is no account. The
  // event stays unrouted for the next request.
  EXPECT_EQ(set_event(router, 1, 999, 0x8), 8u) << "no such account";
  EXPECT_EQ(set_event(router, 1, jsmith_id, 0x8), 0u);
  // Routing hands the fax over: it leaves the router's view at once and appears in jsmith's.
  EXPECT_EQ(count(router), 0u);
  EXPECT_EQ(count(jsmith), 1u);
  const Bytes routed = event_by_id(jsmith, 1);
  EXPECT_EQ(rd32(routed, 8), jsmith_id);
  EXPECT_EQ(rd16(routed, 250), 0x8u);
  // jsmith has no right to route, but the owner stays the same and only the flags change, from 0x8
  // to 0xA.
  EXPECT_EQ(set_event(jsmith, 1, jsmith_id, 0x8 | 0x2), 0u) << "flags of one's own fax";
  EXPECT_EQ(rd16(event_by_id(jsmith, 1), 250), 0xAu);
  EXPECT_EQ(set_event(router, 2, router_id, 0), 5u) << "routed ones are no longer the router's";

  // The image of a fax is read only by who sees the fax.
  Bytes image;
  // Knowing the path is not enough. The download is checked against who sees the fax, and kdavis
  // does not see event 1.
  EXPECT_EQ(download(kdavis, str_at(routed, 96, 80), image), 5u);
  EXPECT_EQ(download(jsmith, str_at(routed, 96, 80), image), 0u);

  auto delete_events = [](const Client& c, std::vector<u16> ids) {
    const u16 h = open_folder(c, false, 0);
    Bytes r = c.record(28, 54);  // FB_DELETE_RECEIVE_EVENTS: +12 handle, +14 n, +20 1; then the id block
    le16(r, 12, h);
    le16(r, 14, u16(ids.size()));
    le16(r, 20, 1);
    // The block holds its length, the ids and the length again, 2n + 4 bytes. Two ids make 8
    // bytes: 8, id, id, 8.
    Bytes block(2 * ids.size() + 4);
    le16(block, 0, u16(block.size()));
    for (size_t i = 0; i < ids.size(); ++i) le16(block, 2 + 2 * i, ids[i]);
    le16(block, block.size() - 2, u16(block.size()));
    // 140 is not a status expected below, so a broken connection shows up as a failed check.
    if (!c.fb->write_all(r) || !c.fb->write_all(block) || !c.fb->read_all(r)) return u16(140);
    close_folder(c, false, h);
    return rd16(r, 4);
  };
  EXPECT_EQ(delete_events(jsmith, {1}), 5u) << "needs Delete Received Faxes";
  // kdavis may delete, but event 1 is jsmith's by now. One such id refuses the whole request, so
  // event 2 must still be there afterwards.
  EXPECT_EQ(delete_events(kdavis, {1, 2}), 5u) << "one not theirs";
  EXPECT_EQ(count(kdavis), 1u);
  EXPECT_EQ(delete_events(kdavis, {2}), 0u);
  EXPECT_EQ(count(kdavis), 0u);
  // The image file goes with its event, and the other fax keeps its own.
  EXPECT_FALSE(std::filesystem::exists(server->file_area() + "/DATA/QUEUE/R0000002.TIF"));
  EXPECT_TRUE(std::filesystem::exists(server->file_area() + "/DATA/QUEUE/R0000001.TIF"));
}

TEST_F(ReceiveTest, FaxesSurviveARestart) {
  fax_to_self("5550100");
  // Owner 0 leaves the fax unrouted. The flag is set so that the restart has a value other than
  // the default to preserve.
  ASSERT_EQ(set_event(admin, 1, 0, 0x2), 0u);
  admin = {};
  restart();
  admin = connect("admin", kAdminPassword);
  const Bytes ev = event_by_id(admin, 1);
  ASSERT_EQ(rd16(ev, 4), 0u);
  EXPECT_EQ(rd16(ev, 250), 0x2u);
  EXPECT_EQ(rd16(ev, 26), 2u);
  fax_to_self("5550100");
  // Numbering must go on after the restart. Starting again at R0000001.TIF would clash with the
  // image of the fax that was kept.
  EXPECT_EQ(str_at(event_by_id(admin, 2), 96, 80), "C:\\BRIVON\\DATA\\QUEUE\\R0000002.TIF") << "a new image name";
}

TEST_F(ReceiveTest, LineStatusAndTheDeviceListNeedTheirRights) {
  add_user("plain", kSchedule);
  add_user("watcher", kMonitor);
  Client plain = connect("plain"), watcher = connect("watcher");
  EXPECT_EQ(rd16(device_status(plain, 1), 4), 5u);
  EXPECT_EQ(rd16(device_status(watcher, 1), 4), 0u);
  // SYS_ENUM_DEVICES (144): +12 ordinal; reply +20 number, +24 flags, +28 lines, +32 name, +80 type, +104 CSI.
  for (u32 n = 0; n < 3; ++n) {
    Bytes r = sys_record(144, 18);
    le32(r, 12, n);
    const u32 s = plain.send_sys(r);
    // The server has two devices, with ordinals 0 and 1. Ordinal 2 is refused, which is how a
    // client finds the end of the list.
    if (n == 2) {
      EXPECT_NE(s, 0u);
      break;
    }
    ASSERT_EQ(s, 0u);
    EXPECT_EQ(rd32(r, 20), n);
    EXPECT_EQ(rd32(r, 24) & 0x7, 0x7u) << "on-line, transmit, receive";
    EXPECT_EQ(rd32(r, 28), 1u);
    EXPECT_EQ(str_at(r, 32, 48), "Emulated Fax Line " + std::to_string(n + 1));
    EXPECT_EQ(str_at(r, 104, 40), "5550100");
  }
}

// This test does without the fixture and builds its own server, because the demonstration content
// goes only into a data folder that has not been used.
TEST(SeedDemo, FillsAFreshDataFolderWithReadableContent) {
  TempDir dir;
  EmulatorOptions o;
  o.pipe_root = dir / "p";
  o.data_dir = dir / "d";
  o.server_names = {kServer};
  o.admin_password = kAdminPassword;
  o.manual_clock = kClockStart;
  o.log = [](std::string_view) {};
  auto server = std::make_unique<EmulatorServer>(o, PasswordHashing::FastForTests);
  ASSERT_TRUE(server->start().ok());
  ASSERT_TRUE(server->seed_demo().ok());
  EXPECT_FALSE(server->seed_demo().ok()) << "only into a fresh folder";

  auto transport = platform::make_socket_transport(dir / "p");
  // Uses the same root folder as the server's pipe_root, which is how the two find each other. A
  // pipe that cannot be opened gives nullptr.
  auto open = [&](const char* pipe) -> std::unique_ptr<platform::Channel> {
    auto ch = transport->open(std::string("\\\\faxsrv\\pipe\\") + pipe);
    return ch.ok() ? std::move(*ch) : nullptr;
  };
  struct Seen {
    const char* user;
    u32 logon;
    u16 jobs, faxes;
  };
  // What each account should find after seeding. The logon of kdavis is refused with 7, so the
  // loop goes no further for that user and the two zeros are not compared.
  for (const Seen& s : {Seen{"admin", 0, 5, 4}, Seen{"jsmith", 0, 3, 1}, Seen{"mbrown", 0, 2, 3}, Seen{"kdavis", 7, 0, 0}}) {
    SCOPED_TRACE(s.user);
    Client c;
    c.sys = open("brivon");
    Bytes logon = sys_record(68, 0);
    put_str(logon, 12, s.user);
    put_str(logon, 28, kAdminPassword);
    ASSERT_EQ(c.send_sys(logon), s.logon);
    if (s.logon != 0) continue;
    c.uid = rd32(logon, 44);
    c.fb = open("faxbios.pip");
    Bytes session = fb_record(138, 1, 0);
    ASSERT_EQ(c.send(session), 0u);
    // Must be set before the first c.record() call, which is not given a session id itself.
    c.session = rd16(session, 6);
    Bytes f = c.record(24, 25);
    ASSERT_EQ(c.send(f), 0u);
    EXPECT_EQ(rd16(f, 14), s.jobs);
    Bytes g = c.record(24, 32);
    ASSERT_EQ(c.send(g), 0u);
    EXPECT_EQ(rd16(g, 14), s.faxes);
    if (rd16(g, 14) > 0) {
      Bytes ev = c.record(256, 34);
      // The folder is left open, and its handle from the reply at +12 is used to read the first
      // event. The image path in that event is then opened as a file.
      le16(ev, 12, rd16(g, 12));
      ASSERT_EQ(c.send(ev), 0u);
      Bytes fo = c.record(108, 0xE000);
      le32(fo, 8, c.uid);
      put_str(fo, 12, str_at(ev, 96, 80));
      EXPECT_EQ(c.send(fo), 0u) << "the image of a seeded fax is there";
    }
    // The shared company directory: six persons and two groups.
    Bytes d = c.record(190, 6);
    put_str(d, 12, "C:\\BRIVON\\PHONE\\_000");
    ASSERT_EQ(c.send(d), 0u);
    EXPECT_EQ(rd16(d, 176), 6u);
    EXPECT_EQ(rd16(d, 178), 2u);
  }
}

}  // namespace
}  // namespace brivon::emulator::testing

namespace brivon::emulator::testing {
namespace {

// The pixels of one page of a received image (its single strip).
Bytes page_bits(const Bytes& image, u32 ifd) {
  // Tag 273 is the strip's offset and 279 its size. A strip that would run past the end of the
  // image gives an empty result instead of a read out of bounds.
  const u32 at = tiff_value(image, ifd, 273), size = tiff_value(image, ifd, 279);
  return at + size <= image.size() ? Bytes(image.begin() + at, image.begin() + at + size) : Bytes();
}

// Sends to the own number and reads the result back from the receive folder, so cover sheets are
// judged by the pixels that arrive. Events are numbered in the order of the send() calls, from 1.
class CoverSheetTest : public ReceiveTest {
 protected:
  // A job to the own number: the cover message file first when there is one, then a text page.
  void send(const char* cover, const std::string& message) {
    const std::string page = upload(admin, text_pages(1));
    const u16 job = create_job(admin);
    ASSERT_NE(job, 0);
    ASSERT_EQ(add_destination(admin, job, "5550100"), 0u);
    // The order of the add_file calls is the order of the files in the job, so the message has to
    // be added before the page.
    if (!message.empty()) {
      ASSERT_EQ(add_file(admin, job, upload(admin, Bytes(message.begin(), message.end())), 2, "Message"), 0u);
    }
    ASSERT_EQ(add_file(admin, job, page, 2), 0u);
    ASSERT_EQ(set_job(admin, job, 0, "1", cover), 0u);
    ASSERT_EQ(submit_job(admin, job), 0u);
    // Lets the call finish before the next send(), which keeps the event numbers in step with the
    // calls.
    advance(120);
  }
  std::vector<Bytes> received_pages(u16 id) {
    Bytes image;
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a vector
    // does not allow.
    EXPECT_EQ(download(admin, str_at(event_by_id(admin, id), 96, 80), image), 0u);
    std::vector<Bytes> pages;
    for (u32 ifd : tiff_pages(image)) pages.push_back(page_bits(image, ifd));
    return pages;
  }
};

TEST_F(CoverSheetTest, TheCoverPageAndItsMessageAreTheFirstPage) {
  send("", "");
  send("STANDARD", "");
  send("STANDARD@", "Hello\r\nSee you on Monday.\r\n");
  // The three jobs differ only in cover and message. The plain one gives the page to compare with:
  // the last page of the other two must equal it.
  const auto plain = received_pages(1), cover = received_pages(2), message = received_pages(3);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(cover.size(), 2u) << "the cover sheet and the page";
  ASSERT_EQ(message.size(), 2u) << "the message is on the cover sheet, not a page of its own";
  EXPECT_NE(cover[0], plain[0]);
  EXPECT_NE(message[0], cover[0]) << "the message shows on the cover sheet";
  EXPECT_EQ(message[1], plain[0]);
  EXPECT_EQ(cover[1], plain[0]);
}

TEST_F(CoverSheetTest, ALongMessageGoesOnToAFurtherCoverPage) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  send("STANDARD@", text);
  const auto pages = received_pages(1);
  EXPECT_EQ(pages.size(), 3u) << "two cover pages and the page";
  EXPECT_EQ(rd16(event_by_id(admin, 1), 26), 3u) << "pages the event counts";
}

}  // namespace
}  // namespace brivon::emulator::testing
