// Phone directories: the directory messages byte by byte, who may read and change which
// directory, the update lock, SYS_FIND_FILE, deleting the files and what survives a restart.
#include "client_test_support.h"

namespace brivon::emulator::testing {
namespace {

constexpr u32 kManageShared = 0x400;

// The helpers fill requests at numeric offsets and send them through a Client. create, close,
// write_person, member and delete_file hand back the status of the reply; open and write_group
// hand back a handle or an id, so a test that needs the status of an open takes the whole reply or
// calls open_status.
class DirectoryTest : public ClientTest {
 protected:
  // FB_CREATE_DIRECTORY (180): +12 char[80] path, +92 char[86] description.
  static u16 create(const Client& c, const std::string& path, const char* description = "Directory") {
    Bytes r = c.record(180, 56);
    put_str(r, 12, path);
    put_str(r, 92, description);
    return c.send(r);
  }
  // FB_OPEN_DIRECTORY (190): +12 char[160] path, +172 mode; reply +174 handle, +176 persons, +178 groups.
  static u16 open(const Client& c, const std::string& path, u16 mode, Bytes* reply = nullptr) {
    Bytes r = c.record(190, 6);
    put_str(r, 12, path);
    le16(r, 172, mode);
    const u16 s = c.send(r);
    // The reply is copied out before the status is judged, so a caller that gets handle 0 for a
    // failed open can still read why it failed.
    if (reply) *reply = r;
    return s == 0 ? rd16(r, 174) : 0;
  }
  static u16 open_status(const Client& c, const std::string& path, u16 mode) {
    Bytes r;
    open(c, path, mode, &r);
    const u16 s = rd16(r, 4);
    // The handle is given back at once, because an update open left behind would keep the lock and
    // change the result of later checks.
    if (s == 0) close(c, rd16(r, 174));
    return s;
  }
  static u16 close(const Client& c, u16 handle) {
    Bytes r = c.record(22, 7);
    le16(r, 12, handle);
    return c.send(r);
  }
  // FB_WRITE_PERSON (318): +12 handle, person record at +14; reply +308 id.
  static u16 write_person(const Client& c, u16 handle, u16 id, const char* first, u16* new_id = nullptr) {
    // The person record starts at +14, so its id lies there and the first name at 14 + 22 = 36. Id
    // 0 asks for a new person.
    Bytes r = c.record(318, 12);
    le16(r, 12, handle);
    le16(r, 14, id);
    put_str(r, 36, first);
    const u16 s = c.send(r);
    if (new_id) *new_id = rd16(r, 308);
    return s;
  }
  // FB_WRITE_GROUP (66): +12 handle, +14 id, +16 char[40] name; reply +56 id.
  static u16 write_group(const Client& c, u16 handle, const char* name) {
    Bytes r = c.record(66, 13);
    le16(r, 12, handle);
    put_str(r, 16, name);
    // +14 stays 0, which asks for a new group. The status is dropped, so the caller has only the
    // returned id to go by.
    c.send(r);
    return rd16(r, 56);
  }
  // FB_ADD_MEMBER (17) / FB_REMOVE_MEMBER (18), 26 bytes: +12 handle, +14 group, +16 person.
  static u16 member(const Client& c, u16 id, u16 handle, u16 group, u16 person) {
    Bytes r = c.record(26, id);
    le16(r, 12, handle);
    le16(r, 14, group);
    le16(r, 16, person);
    return c.send(r);
  }
  // FB_DELETE_FILE (100): +12 char[86] path with extension.
  static u16 delete_file(const Client& c, const std::string& path) {
    Bytes r = c.record(100, 0xE005);
    put_str(r, 12, path);
    return c.send(r);
  }
  // SYS_FIND_FILE (112): +12 ordinal, +16 char[96] pattern / found name.
  static std::vector<std::string> find(const Client& c, const std::string& pattern, u32* last_status = nullptr) {
    std::vector<std::string> names;
    Bytes r = sys_record(112, 35);
    put_str(r, 16, pattern);
    // Ordinals count up from 0 and the loop ends at the first nonzero status. Passing that status
    // out lets a test tell a refused pattern, which gives 8, from a search that has run out of
    // names.
    for (u32 n = 0;; ++n) {
      le32(r, 12, n);  // the name field keeps what the last reply left there
      le32(r, 8, 0);
      const u32 s = c.send_sys(r);
      if (s != 0) {
        if (last_status) *last_status = s;
        break;
      }
      names.push_back(str_at(r, 16, 96));
    }
    return names;
  }
};

TEST_F(DirectoryTest, PersonsGroupsAndMembersByteByByte) {
  // Golden FB_CREATE_DIRECTORY: length 180 (B4 00), id 56 (38 00), status 0, session.
  Bytes create_rec = {0xB4, 0x00, 0x38, 0x00, 0x00, 0x00, u8(admin.session), u8(admin.session >> 8)};
  // The eight header bytes are padded to 178, and the two bytes of the length copy then bring the
  // record to 180.
  create_rec.resize(178, 0);
  create_rec.insert(create_rec.end(), {0xB4, 0x00});
  put_str(create_rec, 12, "C:\\BRIVON\\PHONE\\_001");
  put_str(create_rec, 92, "Sales");
  ASSERT_EQ(admin.send(create_rec), 0u);

  Bytes opened;
  const u16 h = open(admin, "C:\\BRIVON\\PHONE\\_001", 1, &opened);
  ASSERT_NE(h, 0);
  EXPECT_EQ(rd16(opened, 176), 0u);
  EXPECT_EQ(rd16(opened, 178), 0u);

  // A person with bytes the client does not use: they come back exactly as written.
  Bytes w = admin.record(318, 12);
  le16(w, 12, h);
  // Offsets are written as record start plus field offset, because the person record lies at +14
  // in this request but at +20 in the read reply: field 2 is byte 16 here and byte 22 there.
  put_str(w, 14 + 2, "Walker");
  put_str(w, 14 + 22, "Alice");
  put_str(w, 14 + 42, "Acme");
  put_str(w, 14 + 106, "555-0142");
  // These ten bytes fill 138 to 147 of the person record; the read below checks the first and the
  // last of them.
  for (int i = 0; i < 10; ++i) w[14 + 138 + i] = 0xAA;
  le32(w, 14 + 254, 0x8000);
  le16(w, 14 + 292, 0x1234);
  ASSERT_EQ(admin.send(w), 0u);
  EXPECT_EQ(rd16(w, 308), 1u) << "the new record id";
  u16 second = 0;
  ASSERT_EQ(write_person(admin, h, 0, "Bob", &second), 0u);
  EXPECT_EQ(second, 2u);

  // Both ways of reading must reach the same person: mode 1 takes key 0 as a position counted from
  // zero, mode 0 takes key 1 as the record id.
  for (auto [mode, key] : {std::pair<u16, u16>{1, 0}, {0, 1}}) {
    Bytes r = admin.record(322, 8);  // FB_READ_PERSON: +12 handle, +14 mode, +16 key; reply person at +20
    le16(r, 12, h);
    le16(r, 14, mode);
    le16(r, 16, key);
    ASSERT_EQ(admin.send(r), 0u);
    EXPECT_EQ(rd16(r, 20), 1u);
    EXPECT_EQ(str_at(r, 22, 20), "Walker");
    EXPECT_EQ(str_at(r, 20 + 106, 32), "555-0142");
    EXPECT_EQ(r[20 + 138], 0xAA);
    EXPECT_EQ(r[20 + 147], 0xAA);
    EXPECT_EQ(rd32(r, 20 + 254), 0x8000u);
    EXPECT_EQ(rd16(r, 20 + 292), 0x1234u);
  }

  const u16 g = write_group(admin, h, "Partners");
  ASSERT_EQ(g, 1u);
  // Person 2 joins before person 1, and the member block read further down must keep that order.
  EXPECT_EQ(member(admin, 17, h, g, 2), 0u);
  EXPECT_EQ(member(admin, 17, h, g, 1), 0u);
  EXPECT_EQ(member(admin, 17, h, g, 9), 2u) << "no such person";

  Bytes rg = admin.record(70, 10);  // FB_READ_GROUP by position: reply +18 id, +20 name, +60 count
  le16(rg, 12, h);
  le16(rg, 14, 1);
  ASSERT_EQ(admin.send(rg), 0u);
  EXPECT_EQ(rd16(rg, 18), g);
  EXPECT_EQ(str_at(rg, 20, 40), "Partners");
  EXPECT_EQ(rd16(rg, 60), 2u);

  // FB_READ_MEMBERS: the record, then on status 0 the block L = 2n + 4, the ids, L.
  Bytes rm = admin.record(34, 11);
  le16(rm, 12, h);
  le16(rm, 14, g);
  // The request has to state how many members the group has, here 2; the refusal below shows that
  // the server compares it.
  le16(rm, 18, 2);
  ASSERT_TRUE(exchange(*admin.fb, rm));
  EXPECT_EQ(rd16(rm, 4), 0u);
  // Two ids make 2 * 2 + 4 = 8 bytes. The block must be read off the channel here, or the next
  // reply would appear to start with it.
  Bytes block(8);
  ASSERT_TRUE(admin.fb->read_all(block));
  EXPECT_EQ(block, (Bytes{8, 0, 2, 0, 1, 0, 8, 0}));
  // A count that is not the group's is refused, and no block follows.
  le16(rm, 18, 3);
  le16(rm, 4, 0);
  ASSERT_TRUE(exchange(*admin.fb, rm));
  EXPECT_EQ(rd16(rm, 4), 8u);

  // Deleting a person takes it out of its groups.
  Bytes del = admin.record(24, 14);  // FB_DELETE_PERSON: +12 handle, +14 id
  le16(del, 12, h);
  le16(del, 14, 2);
  ASSERT_EQ(admin.send(del), 0u);
  ASSERT_EQ(admin.send(rg), 0u);
  EXPECT_EQ(rd16(rg, 60), 1u);
  // Deleting person 2 has already emptied its place in the group, so removing it gives 2, while
  // person 1 can still be taken out.
  EXPECT_EQ(member(admin, 18, h, g, 2), 2u) << "no longer a member";
  EXPECT_EQ(member(admin, 18, h, g, 1), 0u);

  Bytes info = admin.record(102, 0xE009);  // FB_WRITE_DIRECTORY_INFO: +12 handle, +14 char[86]
  le16(info, 12, h);
  put_str(info, 14, "Sales team");
  ASSERT_EQ(admin.send(info), 0u);
  Bytes read_info = admin.record(102, 0xE008);
  le16(read_info, 12, h);
  ASSERT_EQ(admin.send(read_info), 0u);
  EXPECT_EQ(str_at(read_info, 14, 86), "Sales team");

  Bytes dg = admin.record(24, 15);  // FB_DELETE_GROUP
  le16(dg, 12, h);
  le16(dg, 14, g);
  ASSERT_EQ(admin.send(dg), 0u);
  le16(rg, 4, 0);
  // The deleted group was the only one, so position 0 now holds nothing.
  EXPECT_EQ(admin.send(rg), 2u);

  EXPECT_EQ(close(admin, h), 0u);
  // A closed handle gives 6. A handle that is still open on a removed directory gives 2 instead,
  // as the removal test shows.
  EXPECT_EQ(admin.send(read_info), 6u) << "closed handle";
}

// One attempt and the status it must give: 0 done, 2 not there, 5 not allowed, 8 a name or owner
// that is not acceptable, 9 already there. Mode 2 runs create() and the other modes run
// open_status().
struct AccessCase {
  const char* name;
  int who;  // 0 admin, 1 plain user "jsmith", 2 "mbrown" with Manage Shared Directories
  const char* path;
  u16 mode;  // 0 read-only, 1 update, 2 create
  u16 status;
};

TEST_F(DirectoryTest, WhoMayReadAndChangeWhichDirectory) {
  add_user("jsmith", 0x1);
  add_user("mbrown", 0x1 | kManageShared);
  // The positions in this array are the values of AccessCase::who, so the two must keep the same
  // order.
  Client users[] = {connect("admin", kAdminPassword), connect("jsmith"), connect("mbrown")};
  ASSERT_EQ(create(admin, "C:\\BRIVON\\PHONE\\_001"), 0u);
  ASSERT_EQ(create(admin, "C:\\BRIVON\\PHONE\\MBROWN000"), 0u);
  // The rows run in order against one server and build on each other. For example,
  // own_private_create makes jsmith000, which the next row opens as JSMITH000 and the admin later
  // opens for update. Moving a row can therefore change its status.
  const AccessCase cases[] = {
      {"shared_read_by_anyone", 1, "C:\\BRIVON\\PHONE\\_001", 0, 0},
      {"shared_update_needs_the_right", 1, "C:\\BRIVON\\PHONE\\_001", 1, 5},
      {"shared_update_with_the_right", 2, "C:\\BRIVON\\PHONE\\_001", 1, 0},
      {"shared_create_needs_the_right", 1, "C:\\BRIVON\\PHONE\\_002", 2, 5},
      {"shared_create_with_the_right", 2, "C:\\BRIVON\\PHONE\\_002", 2, 0},
      {"own_private_create", 1, "C:\\BRIVON\\PHONE\\jsmith000", 2, 0},
      {"own_private_update", 1, "C:\\BRIVON\\PHONE\\JSMITH000", 1, 0},
      {"private_of_another_unreadable", 1, "C:\\BRIVON\\PHONE\\mbrown000", 0, 5},
      {"private_of_another_not_created", 2, "C:\\BRIVON\\PHONE\\jsmith001", 2, 5},
      {"private_update_by_admin", 0, "C:\\BRIVON\\PHONE\\jsmith000", 1, 0},
      {"private_of_no_account", 0, "C:\\BRIVON\\PHONE\\nobody000", 2, 8},
      {"existing_directory_created_again", 0, "C:\\BRIVON\\PHONE\\_001", 2, 9},
      {"missing_directory", 1, "C:\\BRIVON\\PHONE\\_009", 0, 2},
      {"outside_the_phone_folder", 0, "C:\\BRIVON\\DATA\\_001", 0, 5},
      {"dot_dot", 0, "C:\\BRIVON\\PHONE\\..\\DATA\\_001", 0, 8},
      {"base_too_short", 0, "C:\\BRIVON\\PHONE\\_01", 2, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Client& u = users[c.who];
    EXPECT_EQ(c.mode == 2 ? create(u, c.path) : open_status(u, c.path, c.mode), c.status);
  }
  // Being able to read _001 does not let jsmith delete it, and MBROWN000 belongs to another
  // account, so both attempts give 5.
  EXPECT_EQ(delete_file(users[1], "C:\\BRIVON\\PHONE\\_001.PER"), 5u);
  EXPECT_EQ(delete_file(users[1], "C:\\BRIVON\\PHONE\\MBROWN000.PER"), 5u);
}

// Opening creates a directory only when an account asks for its own number 000. The admin's
// attempt has to come before the owner's, since afterwards the directory would exist and the open
// would find it.
TEST_F(DirectoryTest, TheOwnDirectory000IsMadeOnFirstOpen) {
  add_user("jsmith", 0x1);
  Client jsmith = connect("jsmith");
  EXPECT_EQ(open_status(jsmith, "C:\\BRIVON\\PHONE\\jsmith001", 0), 2u) << "only number 000";
  EXPECT_EQ(open_status(admin, "C:\\BRIVON\\PHONE\\jsmith000", 0), 2u) << "only by its owner";
  const u16 h = open(jsmith, "C:\\BRIVON\\PHONE\\JSMITH000", 1);
  ASSERT_NE(h, 0);
  Bytes info = jsmith.record(102, 0xE008);
  le16(info, 12, h);
  ASSERT_EQ(jsmith.send(info), 0u);
  EXPECT_EQ(str_at(info, 14, 86), "jsmith") << "the full name";
  // The file keeps the capitals used in the open that made it, though the pattern and the account
  // name are in lower case.
  EXPECT_EQ(find(jsmith, "jsmith???.PER"), std::vector<std::string>{"JSMITH000.PER"});
}

// The update lock belongs to the connection that holds it, not to a single handle. It keeps others
// from updating or deleting but not from reading, and it lasts until the holder's last update open
// is gone.
TEST_F(DirectoryTest, OneUpdateOpenAtATime) {
  add_user("mbrown", 0x1 | kManageShared);
  ASSERT_EQ(create(admin, "C:\\BRIVON\\PHONE\\_001"), 0u);
  Client other = connect("mbrown");
  const u16 h = open(admin, "C:\\BRIVON\\PHONE\\_001", 1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(open_status(other, "C:\\BRIVON\\PHONE\\_001", 1), 13u);
  EXPECT_EQ(open_status(other, "C:\\BRIVON\\PHONE\\_001", 0), 0u) << "reading stays possible";
  EXPECT_EQ(delete_file(other, "C:\\BRIVON\\PHONE\\_001.PER"), 13u);
  const u16 second = open(admin, "C:\\BRIVON\\PHONE\\_001", 1);
  EXPECT_NE(second, 0) << "the holder may open it again";
  close(admin, h);
  // Closing h leaves the second open in place, so the other client is still kept out.
  EXPECT_EQ(open_status(other, "C:\\BRIVON\\PHONE\\_001", 1), 13u);
  // A connection that goes away gives its opens up.
  admin = {};
  // The server learns of the closed channels in its own time. Without this wait the open below
  // could still meet the lock.
  ASSERT_TRUE(server->wait_for_connections(2));
  EXPECT_EQ(open_status(other, "C:\\BRIVON\\PHONE\\_001", 1), 0u);
}

TEST_F(DirectoryTest, FindFileEnumeratesWhatTheAccountMaySee) {
  add_user("jsmith", 0x1);
  add_user("mbrown", 0x1);
  // _002 is created before _001, yet the listings below expect _001 first, so results come in name
  // order and not in order of creation. Names keep the case they were created with.
  for (const char* base : {"_002", "_001", "JSMITH000", "jsmith001", "MBROWN000"})
    ASSERT_EQ(create(admin, std::string("C:\\BRIVON\\PHONE\\") + base), 0u) << base;
  Client jsmith = connect("jsmith");
  u32 last = 0;
  EXPECT_EQ(find(jsmith, "_*.PER", &last), (std::vector<std::string>{"_001.PER", "_002.PER"}));
  EXPECT_NE(last, 0u);
  EXPECT_EQ(find(jsmith, "jsmith???.per"), (std::vector<std::string>{"JSMITH000.PER", "jsmith001.PER"}));
  // Even a pattern that fits every persons file shows jsmith only the shared directories and those
  // of the own account; MBROWN000 is left out without an error.
  EXPECT_EQ(find(jsmith, "*.PER"), (std::vector<std::string>{"_001.PER", "_002.PER", "JSMITH000.PER", "jsmith001.PER"}));
  EXPECT_EQ(find(jsmith, "mbrown*"), std::vector<std::string>{});
  // Each of the five directories has four files, PER, GRP, LST and DSC, which makes 20 names for
  // the admin.
  EXPECT_EQ(find(admin, "*").size(), 20u);
  // The pattern needs an S in the middle of the extension, so DSC and LST fit while PER and GRP do
  // not.
  EXPECT_EQ(find(admin, "MBROWN000.?S?"), (std::vector<std::string>{"MBROWN000.DSC", "MBROWN000.LST"}));
  for (const char* bad : {"..\\*", "C:*", "/etc/*", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(find(admin, bad, &last), std::vector<std::string>{});
    EXPECT_EQ(last, 8u);
  }
  // A later ordinal without an enumeration begun on this connection finds nothing.
  Client fresh = connect("jsmith");
  // find() starts at ordinal 0, so this request is built by hand to begin at 1.
  Bytes r = sys_record(112, 35);
  le32(r, 12, 1);
  put_str(r, 16, "_*.PER");
  EXPECT_NE(fresh.send_sys(r), 0u);
}

TEST_F(DirectoryTest, RemovingADirectoryDeletesItsPersonsFileFirst) {
  ASSERT_EQ(create(admin, "C:\\BRIVON\\PHONE\\_001"), 0u);
  // Read-only mode matters here: an update open would hold the lock, while this handle lets the
  // deletion go ahead and is then used to see what becomes of it.
  const u16 h = open(admin, "C:\\BRIVON\\PHONE\\_001", 0);
  EXPECT_EQ(delete_file(admin, "C:\\BRIVON\\PHONE\\_001.GRP"), 13u) << "the directory still exists";
  EXPECT_EQ(delete_file(admin, "C:\\BRIVON\\PHONE\\_001.txt"), 8u);
  EXPECT_EQ(delete_file(admin, "C:\\BRIVON\\DATA\\QUEUE\\_001.PER"), 5u);
  EXPECT_EQ(delete_file(admin, "C:\\BRIVON\\PHONE\\_001.per"), 0u);
  Bytes info = admin.record(102, 0xE008);
  le16(info, 12, h);
  EXPECT_EQ(admin.send(info), 2u) << "a handle on a removed directory";
  EXPECT_EQ(open_status(admin, "C:\\BRIVON\\PHONE\\_001", 0), 2u);
  // Once the persons file is gone the directory no longer counts as existing, so the three other
  // files, refused with 13 before, can be deleted.
  for (const char* ext : {"grp", "lst", "dsc"})
    EXPECT_EQ(delete_file(admin, std::string("C:\\BRIVON\\PHONE\\_001.") + ext), 0u) << ext;
  EXPECT_EQ(delete_file(admin, "C:\\BRIVON\\PHONE\\_001.PER"), 2u);
  EXPECT_TRUE(find(admin, "*").empty());
  EXPECT_EQ(create(admin, "C:\\BRIVON\\PHONE\\_001"), 0u) << "the number is free again";
}

TEST_F(DirectoryTest, DirectoriesSurviveARestart) {
  ASSERT_EQ(create(admin, "C:\\BRIVON\\PHONE\\_001", "Kept"), 0u);
  u16 h = open(admin, "C:\\BRIVON\\PHONE\\_001", 1);
  u16 person = 0;
  ASSERT_EQ(write_person(admin, h, 0, "Alice", &person), 0u);
  const u16 g = write_group(admin, h, "Team");
  ASSERT_EQ(member(admin, 17, h, g, person), 0u);
  // The client's channels and session belong to the old server, so they are dropped and a new
  // logon follows the restart.
  admin = {};
  restart();
  admin = connect("admin", kAdminPassword);
  Bytes opened;
  h = open(admin, "C:\\BRIVON\\PHONE\\_001", 1, &opened);
  ASSERT_NE(h, 0);
  EXPECT_EQ(rd16(opened, 176), 1u);
  EXPECT_EQ(rd16(opened, 178), 1u);
  Bytes info = admin.record(102, 0xE008);
  le16(info, 12, h);
  ASSERT_EQ(admin.send(info), 0u);
  EXPECT_EQ(str_at(info, 14, 86), "Kept");
  u16 next = 0;
  // Alice had id 1 before the restart. Getting 2 for Bob shows that the new server does not hand
  // out a used id again.
  ASSERT_EQ(write_person(admin, h, 0, "Bob", &next), 0u);
  EXPECT_EQ(next, 2u) << "ids go on where they were";
  Bytes rm = admin.record(34, 11);
  le16(rm, 12, h);
  le16(rm, 14, g);
  le16(rm, 18, 1);
  ASSERT_TRUE(exchange(*admin.fb, rm));
  ASSERT_EQ(rd16(rm, 4), 0u);
  // One member makes 2 * 1 + 4 = 6 bytes, and the id in the middle is Alice's.
  Bytes block(6);
  ASSERT_TRUE(admin.fb->read_all(block));
  EXPECT_EQ(block, (Bytes{6, 0, 1, 0, 6, 0}));
}

}  // namespace
}  // namespace brivon::emulator::testing
