// Directory names and paths, the default directory in the user record, and listing, creating,
// renaming, choosing and removing directories against a scripted server.
#include <gtest/gtest.h>

#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/directory/store.h"
#include "brivon/records/link.h"
#include "golden.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::directory {
namespace {

using link::FB_CLOSE_DIRECTORY;
using link::FB_DELETE_FILE;
using link::FB_OPEN_DIRECTORY;
using link::FB_READ_DIRECTORY_INFO;
using link::FB_WRITE_DIRECTORY_INFO;
using link::SYS_FIND_FILE;
using link::SYS_GET_USER;
using link::SYS_PUT_USER;
using testing::chars;
using testing::record;
using testing::same_bytes;

// The third field is the rights mask and the last is default_base. With rights 0 a test that
// manages shared directories must set s.rights itself, and with an empty default_base the
// session's default is JSMITH000.
DirSession jsmith() { return DirSession{"C:\\FAX\\PDIR\\", "JSMITH", 0, ""}; }

// DirPath keeps the text up to and including the last backslash, slash or colon and puts the base
// after it. A folder with its closing separator and a file inside that folder thus give the same
// result. "D:PDIR" keeps only "D:", and "PDIR", with no separator, gives the bare base.
TEST(DirPath, ReplacesTheLastComponent) {
  struct Row {
    const char* directory_path;
    const char* base;
    const char* path;
  };
  const Row rows[] = {
      {"C:\\FAX\\PDIR\\", "_001", "C:\\FAX\\PDIR\\_001"},
      {"C:\\FAX\\PDIR\\DEFAULT", "_001", "C:\\FAX\\PDIR\\_001"},
      {"/srv/fax/pdir/x.per", "AB000", "/srv/fax/pdir/AB000"},
      {"D:PDIR", "_002", "D:_002"},
      {"PDIR", "_003", "_003"},
  };
  for (const Row& r : rows) {
    DirSession s = jsmith();
    s.directory_path = r.directory_path;
    auto path = DirPath(s, r.base);
    ASSERT_TRUE(path) << r.directory_path;
    EXPECT_EQ(*path, r.path);
  }
}

TEST(DirPath, RefusesNamesThatWidenAPatternOrLeaveTheFolder) {
  // Wildcards, separators, a drive colon, a control character and the empty name are each refused,
  // by DirPath with an error and by check_name with a false result. A dot inside a name stays
  // legal, as J.SMITH001 shows below.
  for (const char* bad : {"", "*", "AB?", "..\\x", "../x", "C:x", "a\tb"}) {
    EXPECT_EQ(DirPath(jsmith(), bad).error().code, kErrBadName) << bad;
    EXPECT_FALSE(check_name(bad)) << bad;
  }
  EXPECT_TRUE(check_name("J.SMITH001"));
}

TEST(DefaultDirectory, FallsBackToPrivateNumberZero) {
  // With default_base empty, the name is built from the user name and 000. A set default_base is
  // returned as it stands, even when it names a shared directory.
  DirSession s = jsmith();
  EXPECT_EQ(DirDefaultBase(s), "JSMITH000");
  s.default_base = "_004";
  EXPECT_EQ(DirDefaultBase(s), "_004");
}

// The mark is the top bit of the first byte, so clearing it restores the letter: 0xCA & 0x7F is
// 0x4A, 'J'. A field holding only 0x80 becomes a zero byte and so reads as no name.
TEST(DefaultDirectory, TheChangedMarkIsNotPartOfTheName) {
  struct Row {
    std::vector<u8> field;
    const char* base;
  };
  const Row rows[] = {
      {{0x80}, ""},                                       // only the mark
      {{0xCA, 'S', 'M', 'I', 'T', 'H', '0', '0', '1'}, "JSMITH001"},  // 'J' with the mark
      {{'_', '0', '0', '1'}, "_001"},
      {{}, ""},
  };
  // The default field starts at offset 116 of the 152-byte user record. record() fills the rest
  // with zeros, which end the shorter names.
  for (const Row& r : rows)
    EXPECT_EQ(default_base_from_user_record(record(152, {{116, r.field}})), r.base);
}

TEST(DefaultDirectory, PathComesFromTheServerInformation) {
  EXPECT_EQ(directory_path_from_server_info(record(846, {{572, chars("E:\\PHONE\\")}})), "E:\\PHONE\\");
}

TEST(DefaultDirectory, OpenDefaultOpensItsPath) {
  testing::ScriptedLink w;
  // The bytes 03 00 at offset 174 of the reply are the handle, low byte first, which is why
  // handle() must return 3.
  w.fb.answer(FB_OPEN_DIRECTORY, {{174, {0x03, 0x00}}}).answer(FB_CLOSE_DIRECTORY);
  {
    // The inner scope matters: destroying dir is what sends FB_CLOSE_DIRECTORY, so the list of ids
    // can be checked only after the closing brace.
    auto dir = DirOpenDefault(w.link, jsmith(), kOpenReadOnly);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->handle(), 3);
    EXPECT_TRUE(same_bytes(w.fb.seen()[0].record, record(190, {
                                                      {0, {0xBE, 0x00}},                        // length 190
                                                      {2, {0x06, 0x00}},                        // FB_OPEN_DIRECTORY
                                                      {12, chars("C:\\FAX\\PDIR\\JSMITH000")},  // path
                                                      {172, {0x00, 0x00}},                      // mode 0: read-only
                                                      {188, {0xBE, 0x00}},                      // length copy
                                                  })));
  }
  EXPECT_EQ(w.fb.ids(), (std::vector<u32>{FB_OPEN_DIRECTORY, FB_CLOSE_DIRECTORY}));
}

TEST(FindFiles, EnumeratesUntilARefusalKeepingTheLastName) {
  testing::ScriptedLink w;
  // Status 18 marks the normal end of the search here: find_files returns the two names it has and
  // reports no error. Other statuses can mean a failure, as ABrokenConnectionFailsTheListNotEndsIt
  // shows.
  w.sys.answer(SYS_FIND_FILE, {{16, chars("_001.PER")}})
      .answer(SYS_FIND_FILE, {{16, chars("_002.PER")}})
      .refuse(SYS_FIND_FILE, 18);
  EXPECT_EQ(*find_files(w.link, "_*.PER"), (std::vector<std::string>{"_001.PER", "_002.PER"}));
  // Two names take three requests, because the end is known only from the refused one. The ordinal
  // in the request rises by one each time, starting at 0.
  ASSERT_EQ(w.sys.seen().size(), 3u);
  EXPECT_TRUE(same_bytes(w.sys.seen()[0].record, record(112, {
                                                     {0, {0x70, 0x00, 0x00, 0x00}},  // length 112
                                                     {4, {0x23, 0x00, 0x00, 0x00}},  // SYS_FIND_FILE
                                                     {12, {0x00, 0x00, 0x00, 0x00}},  // ordinal 0
                                                     {16, chars("_*.PER")},           // pattern
                                                 })));
  // The pattern is not written again: the name field holds what the previous reply returned.
  EXPECT_TRUE(same_bytes(w.sys.seen()[1].record, record(112, {
                                                     {0, {0x70, 0x00, 0x00, 0x00}},  // length 112
                                                     {4, {0x23, 0x00, 0x00, 0x00}},  // SYS_FIND_FILE
                                                     {12, {0x01, 0x00, 0x00, 0x00}},  // ordinal 1
                                                     {16, chars("_001.PER")},         // previous reply
                                                 })));
}

TEST(ListDirectories, PrivateFirstThenSharedEachByDescription) {
  testing::ScriptedLink w;
  DirSession s{"C:\\FAX\\PDIR\\", "AB", 0, "ab012"};
  // Answers are taken in the order given, so this script also fixes the order of the searches: the
  // shared pattern runs until its refusal, and only then does the private one start.
  w.sys.answer(SYS_FIND_FILE, {{16, chars("_001.PER")}})
      .answer(SYS_FIND_FILE, {{16, chars("_x7.PER")}})
      .refuse(SYS_FIND_FILE, 18)
      .answer(SYS_FIND_FILE, {{16, chars("AB012.PER")}})
      .refuse(SYS_FIND_FILE, 18);
  // Descriptions are read in the order the names were found: _001, _x7, AB012. A refused open
  // gives no handle, so _x7 has neither a read nor a close scripted, and it still appears in the
  // list without a description.
  w.fb.answer(FB_OPEN_DIRECTORY)
      .answer(FB_READ_DIRECTORY_INFO, {{14, chars("Zeta shared")}})
      .answer(FB_CLOSE_DIRECTORY)
      .refuse(FB_OPEN_DIRECTORY, 2)  // _x7: its description cannot be read
      .answer(FB_OPEN_DIRECTORY)
      .answer(FB_READ_DIRECTORY_INFO, {{14, chars("Mine")}})
      .answer(FB_CLOSE_DIRECTORY);

  auto list = list_directories(w.link, s);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->entries.size(), 3u);
  const auto& e = list->entries;
  EXPECT_EQ(e[0].base, "AB012");
  EXPECT_EQ(e[0].id.value(), 12u);  // the three characters after a two-character user name
  EXPECT_EQ(e[0].shown(), "Mine");
  EXPECT_TRUE(e[0].is_default);  // names compare without regard to case
  EXPECT_EQ(e[1].base, "_x7");
  // id.value() joins the number with 0x10000 for a shared directory, so private 1 and shared 1
  // remain different: 0x00001 and 0x10001.
  EXPECT_EQ(e[1].id.value(), 0x10000u);  // not digits: number 0, shared bit
  EXPECT_FALSE(e[1].description);
  EXPECT_EQ(e[2].base, "_001");
  EXPECT_EQ(e[2].id.value(), 0x10001u);
  EXPECT_EQ(e[2].shown(), "Zeta shared");
  // The index refers to the sorted entries, not to the order of discovery: AB012 was found last
  // but is listed first, so its index is 0.
  EXPECT_EQ(list->default_index, 0u);
  // Every description is read read-only.
  EXPECT_EQ(w.fb.seen()[0].record[172], 0);
  EXPECT_EQ(w.sys.seen()[3].record[16], 'A');  // private pattern "AB???.PER"
  // The private pattern is the user name followed by one question mark for each of the three
  // number characters. It is request 3 because the shared search used requests 0 to 2.
  EXPECT_EQ(get_raw_text(w.sys.seen()[3].record, 16, 96), "AB???.PER");
  // An empty script and no problems together show that the exchange matched exactly: no scripted
  // answer was left over and no request came out of turn.
  EXPECT_EQ(w.fb.unanswered(), 0u);
  EXPECT_TRUE(w.fb.problems().empty());
}

TEST(ListDirectories, ABrokenConnectionFailsTheListNotEndsIt) {
  // Broken in the file search, and broken while a description is read.
  for (const bool in_search : {true, false}) {
    testing::ScriptedLink w;
    DirSession s{"C:\\FAX\\PDIR\\", "AB", 0, ""};
    w.sys.answer(SYS_FIND_FILE, {{16, chars("_001.PER")}});
    if (in_search) {
      w.sys.refuse(SYS_FIND_FILE, link::kSysReadFailure);
      // The description of _001 is scripted to succeed, so the broken search is the one failure
      // the list can meet in this pass.
      w.fb.answer(FB_OPEN_DIRECTORY).answer(FB_READ_DIRECTORY_INFO, {{14, chars("Shared")}}).answer(FB_CLOSE_DIRECTORY);
    } else {
      w.sys.refuse(SYS_FIND_FILE, 18);
      // The shared search ends normally with 18, and the open for its one name then fails. Unlike
      // the status 2 for _x7 in the test above, a pipe failure must not become an entry without a
      // description. No answers are scripted for the private search, so the list has to stop here.
      w.fb.refuse(FB_OPEN_DIRECTORY, link::kFbPipeFailure);
    }
    auto list = list_directories(w.link, s);
    ASSERT_FALSE(list) << in_search;
    EXPECT_EQ(list.error().code, in_search ? int(link::kSysReadFailure) : int(link::kFbPipeFailure));
  }
}

TEST(ListDirectories, AUserNameWithADotKeepsItsDirectories) {
  testing::ScriptedLink w;
  DirSession s{"C:\\FAX\\PDIR\\", "J.SMITH", 0, ""};
  // The first refusal ends the shared search with no names. The extension must be cut at the last
  // dot: cutting J.SMITH004.PER at the first would leave just "J". The number is then read after
  // the seven characters of the user name, which gives 4.
  w.sys.refuse(SYS_FIND_FILE, 18).answer(SYS_FIND_FILE, {{16, chars("J.SMITH004.PER")}}).refuse(SYS_FIND_FILE, 18);
  w.fb.answer(FB_OPEN_DIRECTORY).answer(FB_READ_DIRECTORY_INFO, {{14, chars("Mine")}}).answer(FB_CLOSE_DIRECTORY);
  auto list = list_directories(w.link, s);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].base, "J.SMITH004");
  EXPECT_EQ(list->entries[0].id.number, 4);
  EXPECT_EQ(get_raw_text(w.fb.seen()[0].record, 12, 160), "C:\\FAX\\PDIR\\J.SMITH004");
}

TEST(ListDirectories, UserNamesThatWouldWidenThePatternAreRefused) {
  for (const char* user : {"*", "A?", "..\\B", ""}) {
    testing::ScriptedLink w;
    DirSession s{"C:\\FAX\\PDIR\\", user, 0, ""};
    EXPECT_EQ(list_directories(w.link, s).error().code, kErrBadName) << user;
    EXPECT_EQ(find_free_number(w.link, s, false).error().code, kErrBadName) << user;
    EXPECT_TRUE(w.sys.seen().empty());
  }
}

TEST(CreateDirectory, TakesTheLowestFreeNumber) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  // Without this right the request for a shared directory would end in kErrNotAllowed before the
  // search, as RefusalsAndChecks shows.
  s.rights = link::kRightManageShared;
  // The numbers in use are 0, 3 and 1, so the lowest gap is 2 and the new base is _002. Taking the
  // highest number plus one would give _004, and overlooking the one-digit name would give _001.
  w.sys.answer(SYS_FIND_FILE, {{16, chars("_000.PER")}})
      .answer(SYS_FIND_FILE, {{16, chars("_003.PER")}})
      .answer(SYS_FIND_FILE, {{16, chars("_1.PER")}})  // one digit: number 1
      .refuse(SYS_FIND_FILE, 18);
  w.fb.answer(link::FB_CREATE_DIRECTORY);
  auto entry = create_directory(w.link, s, true, "Customers");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->base, "_002");
  EXPECT_EQ(entry->shown(), "Customers");
  EXPECT_FALSE(entry->is_default);
  EXPECT_TRUE(same_bytes(w.fb.seen()[0].record, record(180, {
                                                    {0, {0xB4, 0x00}},                   // length 180
                                                    {2, {0x38, 0x00}},                   // FB_CREATE_DIRECTORY
                                                    {12, chars("C:\\FAX\\PDIR\\_002")},  // path without extension
                                                    {92, chars("Customers")},            // description
                                                    {178, {0xB4, 0x00}},                 // length copy
                                                })));
}

TEST(CreateDirectory, IsDroppedWhenEveryNumberIsUsed) {
  testing::ScriptedLink w;
  // The names JSMITH000 to JSMITH999 use up the three-digit range. Each is 13 characters with its
  // extension, so the 16-byte buffer has room for the terminator.
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "JSMITH%03d.PER", n);
    w.sys.answer(SYS_FIND_FILE, {{16, chars(name)}});
  }
  w.sys.refuse(SYS_FIND_FILE, 18);
  EXPECT_EQ(create_directory(w.link, jsmith(), false, "More").error().code, kErrNoFreeNumber);
  // The number is chosen before the create message is written, so a full range leaves the second
  // channel untouched.
  EXPECT_TRUE(w.fb.seen().empty());
}

TEST(CreateDirectory, RefusalsAndChecks) {
  {
    testing::ScriptedLink w;  // shared without the right: nothing is asked
    EXPECT_EQ(create_directory(w.link, jsmith(), true, "Team").error().code, kErrNotAllowed);
    EXPECT_TRUE(w.sys.seen().empty());
  }
  // A description must have 1 to 40 characters. These are the lengths just outside that range, 0
  // and 41; the block below sends one of exactly 40, which passes the check and reaches the
  // server.
  for (const std::string& description : {std::string(), std::string(41, 'd')}) {
    testing::ScriptedLink w;
    EXPECT_EQ(create_directory(w.link, jsmith(), false, description).error().code, kErrBadDescription);
    EXPECT_TRUE(w.sys.seen().empty());
  }
  {
    testing::ScriptedLink w;
    // A refusal of the first search request means that no directory exists yet, which is not an
    // error. The creation goes on, and the caller receives the server's own status 5.
    w.sys.refuse(SYS_FIND_FILE, 18);
    w.fb.refuse(link::FB_CREATE_DIRECTORY, 5);
    EXPECT_EQ(create_directory(w.link, jsmith(), false, std::string(40, 'd')).error().code, 5);
  }
}

// is_default is false in each entry built here, even where the test's session has that directory
// as its default. A function that passes these tests has to compare the base with the session's
// default and cannot rely on the flag.
DirEntry entry(const char* base, u16 number, bool shared) { return DirEntry{base, DirId{number, shared}, "Old", false}; }

TEST(RenameDirectory, WritesTheDescriptionInsideAnUpdateOpen) {
  testing::ScriptedLink w;
  // The description can be written only through an open directory, so a rename takes three
  // messages in this order. The reply to the open supplies handle 4.
  w.fb.answer(FB_OPEN_DIRECTORY, {{174, {0x04, 0x00}}}).answer(FB_WRITE_DIRECTORY_INFO).answer(FB_CLOSE_DIRECTORY);
  EXPECT_TRUE(rename_directory(w.link, jsmith(), entry("JSMITH001", 1, false), "New name"));
  EXPECT_EQ(w.fb.ids(), (std::vector<u32>{FB_OPEN_DIRECTORY, FB_WRITE_DIRECTORY_INFO, FB_CLOSE_DIRECTORY}));
  EXPECT_EQ(w.fb.seen()[0].record[172], 1);  // open for update
  EXPECT_EQ(get_raw_text(w.fb.seen()[1].record, 14, 86), "New name");
}

TEST(RenameDirectory, ARefusedWriteIsNotASuccessAndTheDirectoryIsClosed) {
  testing::ScriptedLink w;
  // The close succeeds after the refused write, so its result must not replace the write's status
  // 21. The close is still required, or the directory would stay open on the server.
  w.fb.answer(FB_OPEN_DIRECTORY).refuse(FB_WRITE_DIRECTORY_INFO, 21).answer(FB_CLOSE_DIRECTORY);
  auto done = rename_directory(w.link, jsmith(), entry("JSMITH001", 1, false), "New name");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, 21);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_DIRECTORY);

  testing::ScriptedLink busy;
  // A refused open leaves nothing to close, so the open is the only message sent and its status is
  // returned.
  busy.fb.refuse(FB_OPEN_DIRECTORY, 32);
  EXPECT_EQ(rename_directory(busy.link, jsmith(), entry("JSMITH001", 1, false), "x").error().code, 32);
  EXPECT_EQ(busy.fb.ids(), (std::vector<u32>{FB_OPEN_DIRECTORY}));

  testing::ScriptedLink plain;  // a shared directory without the right
  EXPECT_EQ(rename_directory(plain.link, jsmith(), entry("_001", 1, true), "x").error().code, kErrNotAllowed);
  EXPECT_TRUE(plain.fb.seen().empty());
}

// The user record as the server answers SYS_GET_USER (the request carries the id).
std::vector<testing::Patch> user_reply(std::vector<u8> default_field) {
  // Rights 5, the name and the password are recognisable values: a test finds them again in the
  // SYS_PUT_USER record and so knows that the account was carried over. The user id at offset 12
  // needs no patch, because the reply starts as a copy of the request.
  return {{16, {0x05, 0x00, 0x00, 0x00}}, {20, chars("JSMITH")}, {84, chars("pw")}, {116, std::move(default_field)}};
}

TEST(SetDefault, RewritesOnlyTheDefaultField) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  // The write sends back the whole record that was read, because SYS_PUT_USER carries the rights
  // and the password as well as the default. A record built from nothing would blank them.
  w.sys.answer(SYS_GET_USER, user_reply({0xCA, 'S', 'M', 'I', 'T', 'H', '0', '0', '1'})).answer(SYS_PUT_USER);
  EXPECT_TRUE(set_default_directory(w.link, s, entry("_004", 4, true)));
  // The session's copy changes together with the account, so DirDefaultBase gives the new name
  // without another read.
  EXPECT_EQ(s.default_base, "_004");
  EXPECT_EQ(DirDefaultBase(s), "_004");
  ASSERT_EQ(w.sys.ids(), (std::vector<u32>{SYS_GET_USER, SYS_PUT_USER}));
  EXPECT_TRUE(same_bytes(w.sys.seen()[0].record, record(152, {
                                                     {0, {0x98, 0x00, 0x00, 0x00}},   // length 152
                                                     {4, {0x04, 0x00, 0x00, 0x00}},   // SYS_GET_USER
                                                     {12, {0x07, 0x00, 0x00, 0x00}},  // own user id
                                                 })));
  // The old name filled bytes 116 to 124 and the new one needs only 116 to 119. The remainder must
  // be zeroed: a leftover 'T' at byte 120 would make the default read as "_004TH001".
  EXPECT_TRUE(same_bytes(w.sys.seen()[1].record, record(152, {
                                                     {0, {0x98, 0x00, 0x00, 0x00}},   // length 152
                                                     {4, {0x05, 0x00, 0x00, 0x00}},   // SYS_PUT_USER
                                                     {12, {0x07, 0x00, 0x00, 0x00}},  // user id
                                                     {16, {0x05, 0x00, 0x00, 0x00}},  // rights as read
                                                     {20, chars("JSMITH")},           // user name as read
                                                     {84, chars("pw")},               // password as read
                                                     {116, chars("_004")},  // new default, mark gone
                                                 })));
}

TEST(SetDefault, AFailedReadNeverWritesTheAccount) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  // With no record read there is nothing to send back, so the function must stop here and return
  // status 201.
  w.sys.refuse(SYS_GET_USER, 201);
  auto done = set_default_directory(w.link, s, entry("_004", 4, true));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, 201);
  EXPECT_EQ(w.sys.ids(), (std::vector<u32>{SYS_GET_USER}));

  testing::ScriptedLink refused;
  // Here the read succeeds and the write is refused: its status 9 must reach the caller.
  refused.sys.answer(SYS_GET_USER, user_reply({})).refuse(SYS_PUT_USER, 9);
  EXPECT_EQ(set_default_directory(refused.link, s, entry("_004", 4, true)).error().code, 9);
}

TEST(RemoveDirectory, DeletesTheFourFilesAndClearsTheDefault) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  s.default_base = "JSMITH001";
  // The answers belong to .per, .grp, .lst and .dsc in that order. The refusal for .grp is
  // tolerated and the other two files are still deleted, but a refusal for .per would stop the
  // removal, as ARefusedRemovalChangesNothing shows.
  w.fb.answer(FB_DELETE_FILE).refuse(FB_DELETE_FILE, 2).answer(FB_DELETE_FILE).answer(FB_DELETE_FILE);
  w.sys.answer(SYS_GET_USER, user_reply(chars("JSMITH001"))).answer(SYS_PUT_USER);
  // The entry is in lower case and the default in upper case. They must count as the same
  // directory, or the account would go on naming one that is gone.
  EXPECT_TRUE(remove_directory(w.link, s, entry("jsmith001", 1, false)));
  ASSERT_EQ(w.fb.seen().size(), 4u);
  EXPECT_TRUE(same_bytes(w.fb.seen()[0].record, record(100, {
                                                    {0, {0x64, 0x00}},                            // length 100
                                                    {2, {0x05, 0xE0}},                            // FB_DELETE_FILE
                                                    {12, chars("C:\\FAX\\PDIR\\jsmith001.per")},  // with extension
                                                    {98, {0x64, 0x00}},                           // length copy
                                                })));
  EXPECT_EQ(get_raw_text(w.fb.seen()[1].record, 12, 86), "C:\\FAX\\PDIR\\jsmith001.grp");
  EXPECT_EQ(get_raw_text(w.fb.seen()[2].record, 12, 86), "C:\\FAX\\PDIR\\jsmith001.lst");
  EXPECT_EQ(get_raw_text(w.fb.seen()[3].record, 12, 86), "C:\\FAX\\PDIR\\jsmith001.dsc");
  // An emptied default_base falls back to private number 000, so the session again has a usable
  // default name.
  EXPECT_EQ(DirDefaultBase(s), "JSMITH000");
  ASSERT_EQ(w.sys.ids(), (std::vector<u32>{SYS_GET_USER, SYS_PUT_USER}));
  const auto& put = w.sys.seen()[1].record;
  EXPECT_EQ(put[116], 0);                                  // the default field now reads empty
  EXPECT_EQ(get_raw_text(put, 84, 16), "pw");              // the rest of the account as read
}

TEST(RemoveDirectory, ARefusedRemovalChangesNothing) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  s.default_base = "JSMITH001";
  // The .per file is deleted first. Its refusal ends the removal before the other files, the
  // account or the session's default are touched, so the directory is still complete.
  w.fb.refuse(FB_DELETE_FILE, 32);
  auto done = remove_directory(w.link, s, entry("JSMITH001", 1, false));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, 32);
  EXPECT_EQ(w.fb.seen().size(), 1u);
  EXPECT_TRUE(w.sys.seen().empty());
  EXPECT_EQ(s.default_base, "JSMITH001");
}

TEST(RemoveDirectory, AnUnreadableAccountIsNotWritten) {
  testing::ScriptedLink w;
  // An empty default_base still means JSMITH000, so removing that directory has to go to the
  // account like removing a default that was set by name.
  DirSession s = jsmith();  // no default: JSMITH000 is it
  for (int i = 0; i < 4; ++i) w.fb.answer(FB_DELETE_FILE);
  // Clearing the default reads the account before writing it. When that read is refused, its
  // status is returned and no SYS_PUT_USER may follow.
  w.sys.refuse(SYS_GET_USER, 201);
  EXPECT_EQ(remove_directory(w.link, s, entry("JSMITH000", 0, false)).error().code, 201);
  EXPECT_EQ(w.sys.ids(), (std::vector<u32>{SYS_GET_USER}));
}

TEST(RemoveDirectory, OtherDirectoriesLeaveTheAccountAlone) {
  testing::ScriptedLink w;
  DirSession s = jsmith();
  // The administrator right is enough to remove a shared directory; kRightManageShared need not be
  // set beside it.
  s.rights = link::kRightAdministrator;
  for (int i = 0; i < 4; ++i) w.fb.answer(FB_DELETE_FILE);
  EXPECT_TRUE(remove_directory(w.link, s, entry("_007", 7, true)));
  // _007 is not this session's default, so no user record is read or written.
  EXPECT_TRUE(w.sys.seen().empty());

  testing::ScriptedLink plain;
  DirSession user = jsmith();
  EXPECT_EQ(remove_directory(plain.link, user, entry("_007", 7, true)).error().code, kErrNotAllowed);
  // The right is checked before the first deletion, so a refused user loses none of the four
  // files.
  EXPECT_TRUE(plain.fb.seen().empty());
}

// DirMarkChanged sets the top bit of the default field's first byte and reports whether it wrote.
// A leading underscore means a shared default, which is left alone, and a set bit means there is
// nothing more to do. 'J' is 0x4A, so it becomes 0xCA; an empty field starts with 0 and becomes
// 0x80.
TEST(MarkChanged, MarksAPrivateOrEmptyDefaultOnce) {
  struct Row {
    std::vector<u8> field;
    bool written;
    u8 first_byte;  // as written
  };
  const Row rows[] = {
      {chars("JSMITH001"), true, 0xCA},                      // 'J' | 0x80
      {{}, true, 0x80},                                      // empty: the private number 000
      {chars("_001"), false, 0},                             // shared
      {{0xCA, 'S', 'M', 'I', 'T', 'H', '0', '0', '1'}, false, 0},  // already marked
  };
  for (const Row& r : rows) {
    testing::ScriptedLink w;
    w.sys.answer(SYS_GET_USER, user_reply(r.field));
    // The write is scripted only where one is expected. In the other rows a stray SYS_PUT_USER
    // would raise the count of requests from 1 to 2 and fail the check below.
    if (r.written) w.sys.answer(SYS_PUT_USER);
    auto marked = DirMarkChanged(w.link);
    ASSERT_TRUE(marked);
    EXPECT_EQ(*marked, r.written);
    ASSERT_EQ(w.sys.seen().size(), r.written ? 2u : 1u);
    if (!r.written) continue;
    const auto& put = w.sys.seen()[1].record;
    EXPECT_EQ(put[116], r.first_byte);
    // The first byte is left out because the mark changes it: "JSMITH001" leaves "SMITH001". The
    // size test keeps begin() + 1 from passing the end of an empty field.
    const std::string rest = r.field.size() > 1 ? std::string(r.field.begin() + 1, r.field.end()) : "";
    // The 35 bytes from offset 117 reach exactly to the end of the 152-byte record.
    EXPECT_EQ(get_raw_text(put, 117, 35), rest);  // the name behind the mark unchanged
    EXPECT_EQ(get_raw_text(put, 84, 16), "pw");   // the rest of the account as read
  }
}

TEST(MarkChanged, AFailedReadWritesNothing) {
  testing::ScriptedLink w;
  // The mark is added to the byte that was read, so without a record there is no value to write,
  // and the read's status is returned.
  w.sys.refuse(SYS_GET_USER, 201);
  EXPECT_EQ(DirMarkChanged(w.link).error().code, 201);
  EXPECT_EQ(w.sys.ids(), (std::vector<u32>{SYS_GET_USER}));
}

}  // namespace
}  // namespace brivon::directory
