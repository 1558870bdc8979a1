// ScheduleFax against a recording peer: the full request sequence of one job, the failures that
// must end in a discarded job, the dialog hook and the priority right.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/local_time.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/records/catalogue.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/cover_message.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/strings.h"
#include "golden.h"
#include "sample_pdf.h"
#include "schedule_peer.h"
#include "temp_dir.h"

namespace brivon::scheduling {
namespace {

using namespace brivon::link;
using testing::Exchange;
using testing::Golden;
using testing::SchedulePeer;
using testing::same_bytes;
using testing::TempDir;
using testing::Wire;

constexpr u32 kUser = 7;
constexpr u16 kSession = 0x0055;

// The result is dereferenced unchecked, so the date and time given here must be valid ones.
u32 at(int y, int mo, int d, int h, int mi, int s) { return *to_local_epoch({y, mo, d, h, mi, s}); }

// The values wrap at 256: 3, 10, 17 and so on, and since 7 is odd the pattern repeats only after
// 256 bytes. It is no real TIFF; the file entry's type says what it is.
std::string bytes_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
  return s;
}

// The tests change call or script the peer first, then run schedule_fax and read what the peer
// recorded. SetUp builds a complete call, with recipients, files and options, which runs through
// without the dialog.
class Schedule : public ::testing::Test {
 protected:
  void SetUp() override {
    note = dir.write("note.txt", "Please find the figures attached.\r\n");
    image = dir.write("scan.tif", bytes_of(5000));  // two chunks: 4,096 and 904 bytes

    Recipient ada;
    ada.fax_number = "+1 555 0100";
    // Only this recipient has a time and a date, and the whole job is scheduled by them. The texts
    // carry no seconds.
    ada.time = "14:30";
    ada.date = "3/1/96";
    ada.name = "Ada Lovelace";
    ada.company = "Analytical Engines";
    ada.subject = "Quarterly figures";
    ada.billing = "B-17";
    Recipient charles;
    charles.fax_number = "+1 555 0199";
    // Two spaces in the name, to show where it is split: the first name ends at the first one.
    charles.name = "Charles Babbage Jr";
    charles.subject = "Other";

    call.faxbios = peer.faxbios();
    call.system = peer.system();
    call.user_id = kUser;
    call.recipients = {ada, charles};
    // The first entry has a title and the second has none, so both forms of the name field in
    // FB_ADD_FILE are covered.
    call.files = {FileEntry{note, "Cover note", 0, 2}, FileEntry{image, std::nullopt, kFileDeleteWhenDone, 3}};
    call.options = Options{std::nullopt, "helv10.fnt", 1};
    call.mode = kModeMonitor;
    // A fixed clock. Its 42 seconds turn up in the scheduled time: 14:30 from the recipient
    // becomes 14:30:42.
    call.env.now = [] { return at(1996, 1, 15, 9, 5, 42); };
    call.env.computer_name = [] { return std::string("WS01"); };
  }

  // The list holds the requests of both channels, SYS_ names included. from must not exceed the
  // number of requests recorded, or the range is invalid.
  std::vector<std::string> fb_names_after(size_t from) const {
    std::vector<std::string> names = peer.names();
    return {names.begin() + long(from), names.end()};
  }
  size_t count(const std::string& name) const {
    const auto names = peer.names();
    return size_t(std::count(names.begin(), names.end(), name));
  }
  // The size is checked first because names.size() - 2 would wrap around on a shorter list. The
  // directory has to be closed before the session it was opened in.
  bool ends_closed() const {
    const auto names = peer.names();
    return names.size() >= 2 && names[names.size() - 2] == "FB_CLOSE_DIRECTORY" && names.back() == "FB_CLOSE_SESSION";
  }

  TempDir dir;
  std::string note;
  std::string image;
  SchedulePeer peer;
  link::testing::ScriptedMessages messages;
  ScheduleCall call;
};

// Follows one job from opening the session to closing it, first by the order of the requests and
// then by the bytes of the records.
TEST_F(Schedule, OneJobTwoRecipientsTwoFiles) {
  auto result = schedule_fax(call);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->job_id, 0x0123);
  // Date and time come from the first recipient and the seconds from the clock in SetUp.
  EXPECT_EQ(result->scheduled_time, at(1996, 3, 1, 14, 30, 42));

  // The note fits one chunk and has one FB_FILE_WRITE; the 5,000 bytes of the image need two. Each
  // file is uploaded and closed before FB_ADD_FILE names it, and the destinations come before the
  // files.
  const std::vector<std::string> expected_names = {
      "FB_OPEN_SESSION",    "FB_CREATE_JOB",      "FB_GET_SERVER_INFO", "SYS_GET_USER",
      "FB_OPEN_DIRECTORY",  "SYS_GET_USER",       "FB_ADD_DESTINATION", "FB_ADD_DESTINATION",
      "FB_FILE_OPEN",       "FB_FILE_WRITE",      "FB_FILE_CLOSE",      "FB_ADD_FILE",
      "FB_FILE_OPEN",       "FB_FILE_WRITE",      "FB_FILE_WRITE",      "FB_FILE_CLOSE",
      "FB_ADD_FILE",        "FB_SET_JOB",         "FB_SUBMIT_JOB",      "FB_CLOSE_DIRECTORY",
      "FB_CLOSE_SESSION"};
  ASSERT_EQ(peer.names(), expected_names);
  EXPECT_TRUE(messages.calls().empty());
  EXPECT_TRUE(peer.problems().empty());

  // The indexes below are positions in expected_names. A request added to or taken from the
  // sequence shifts those after it, so they have to be changed together.
  const auto& x = peer.exchanges();
  // The library's own session: opened with id 0, then the server's id in every faxbios header.
  EXPECT_TRUE(same_bytes(x[0].record, Golden(138).faxbios_frame(FB_OPEN_SESSION, 0)));
  // Starts at 1 because the opening request still carries id 0. Requests on the system channel are
  // passed over, as the check is for faxbios headers.
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i].wire == Wire::Faxbios) {
      EXPECT_EQ(get_u16le(x[i].record, 6), kSession) << i;
    }
  }

  // The origin is 0x2000 with its low byte first.
  EXPECT_TRUE(same_bytes(x[1].record, Golden(22)
                                           .faxbios_frame(FB_CREATE_JOB, kSession)
                                           .at(8, {0x07, 0, 0, 0})  // user id
                                           .at(14, {0x00, 0x20})));  // origin: a monitor program
  // The default directory below the phone-directory path, for update.
  EXPECT_TRUE(same_bytes(x[4].record, Golden(190)
                                           .faxbios_frame(FB_OPEN_DIRECTORY, kSession)
                                           .chars(12, "C:\\FAX\\PHONE\\ALICE001")  // path
                                           .at(172, {0x01, 0x00})));              // mode: update
  EXPECT_TRUE(same_bytes(x[6].record, Golden(320)
                                           .faxbios_frame(FB_ADD_DESTINATION, kSession)
                                           .at(12, {0x23, 0x01})            // job id
                                           .chars(20, "Lovelace")           // last name
                                           .chars(40, "Ada")                // first name
                                           .chars(60, "Analytical Engines")  // company
                                           .chars(124, "+1 555 0100")       // fax number
                                           .at(164, {0x04, 0x00})           // destination kind
                                           .chars(166, "B-17")));           // billing code
  EXPECT_TRUE(same_bytes(x[7].record, Golden(320)
                                           .faxbios_frame(FB_ADD_DESTINATION, kSession)
                                           .at(12, {0x23, 0x01})       // job id
                                           .chars(20, "Babbage Jr")    // last name: after the first space
                                           .chars(40, "Charles")       // first name
                                           .chars(124, "+1 555 0199")  // fax number
                                           .at(164, {0x04, 0x00})));   // destination kind
  // The server names each upload: the request's name is empty, mode create.
  EXPECT_TRUE(same_bytes(x[8].record, Golden(108)
                                           .faxbios_frame(FB_FILE_OPEN, kSession)
                                           .at(8, {0x07, 0, 0, 0})      // acting user
                                           .at(96, {0x01, 0x01, 0, 0})));  // mode: create
  // The title starts at 29 because the name takes 16 to 27 and its NUL is at 28.
  EXPECT_TRUE(same_bytes(x[11].record, Golden(198)
                                            .faxbios_frame(FB_ADD_FILE, kSession)
                                            .at(12, {0x23, 0x01})      // job id
                                            .at(14, {0x02, 0x00})      // type: text
                                            .chars(16, "Q0000001.FAX")  // server's name
                                            .chars(29, "~Cover note")  // "~" and the title
                                            .chars(96, "helv10.fnt")   // the options' font
                                            .at(178, {0x01, 0x00})));  // resolution: high
  EXPECT_TRUE(same_bytes(x[16].record, Golden(198)
                                            .faxbios_frame(FB_ADD_FILE, kSession)
                                            .at(12, {0x23, 0x01})      // job id
                                            .at(14, {0x03, 0x00})      // type: TIFF
                                            .chars(16, "Q0000002.FAX")  // server's name, no title
                                            .chars(96, "cour12.fnt")   // not text: the default font
                                            .at(178, {0x01, 0x00})));  // resolution; the flags are not used
  // The time is 0x31370A12, low byte first: midnight of 1996-03-01 is 0x31363E00, and 14:30:42
  // adds 52,242 seconds, or 0xCC12.
  EXPECT_TRUE(same_bytes(x[17].record, Golden(358)
                                            .faxbios_frame(FB_SET_JOB, kSession)
                                            .at(12, {0x23, 0x01})              // job id
                                            .at(14, {0x12, 0x0A, 0x37, 0x31})  // 1996-03-01 14:30:42
                                            .chars(108, "\\\\WS01")            // originating computer
                                            .chars(268, "Quarterly figures")   // first recipient's subject
                                            .chars(308, "ALICE")));            // sender: the user record's name
  EXPECT_TRUE(same_bytes(x[18].record, Golden(24)
                                            .faxbios_frame(FB_SUBMIT_JOB, kSession)
                                            .at(8, {0x07, 0, 0, 0})  // user id
                                            .at(12, {0x23, 0x01})));  // job id
  EXPECT_TRUE(same_bytes(x[19].record, Golden(22)
                                            .faxbios_frame(FB_CLOSE_DIRECTORY, kSession)
                                            .at(12, {0x21, 0x00})));  // directory handle
  EXPECT_TRUE(same_bytes(x[20].record, Golden(20).faxbios_frame(FB_CLOSE_SESSION, kSession)));

  // The user record is asked for by id on the system channel.
  EXPECT_EQ(get_u32le(x[3].record, 12), kUser);
  // Chunks of at most 4,096 bytes, the acting user in every chunk header.
  EXPECT_EQ(x[13].block.size(), 4096u + 4u);
  // The rest of the file: 5,000 less 4,096 is 904. The 4 bytes added to each chunk are not part of
  // the file's content.
  EXPECT_EQ(x[14].block.size(), 904u + 4u);
  EXPECT_EQ(get_u32le(x[13].record, 8), kUser);
  const std::string file1 = "Please find the figures attached.\r\n", file2 = bytes_of(5000);
  // Compares the content put together from the chunks, so a lost, doubled or cut chunk would show
  // here even if the request names were right.
  EXPECT_EQ(peer.uploaded("Q0000001.FAX"), std::vector<u8>(file1.begin(), file1.end()));
  EXPECT_EQ(peer.uploaded("Q0000002.FAX"), std::vector<u8>(file2.begin(), file2.end()));
}

// kModeNew has bit zero clear, so the origin field at offset 14 stays 0 where kModeMonitor gives
// 0x2000. The call is complete, so this mode too gets by without the dialog.
TEST_F(Schedule, OriginFlagsFollowModeBitZero) {
  call.mode = kModeNew;
  ASSERT_TRUE(schedule_fax(call).ok());
  EXPECT_EQ(get_u16le(peer.of(Wire::Faxbios, FB_CREATE_JOB)[0]->record, 14), 0);
}

TEST_F(Schedule, NoTimeNoDateSendsImmediately) {
  // The texts have to be emptied for all recipients, since a later one is used when an earlier one
  // gives nothing.
  for (Recipient& r : call.recipients) r.time = r.date = "";
  auto result = schedule_fax(call);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->scheduled_time, 0u);
  EXPECT_EQ(get_u32le(peer.of(Wire::Faxbios, FB_SET_JOB)[0]->record, 14), 0u);
}

// A text that is out of range counts as not given, and the next recipient's is used. Hour 25 and
// month 13 are passed over, which leaves 8:15 on 12/24/2001, with the clock's 42 seconds. The year
// may have two digits or four.
TEST_F(Schedule, OutOfRangeTextsAreNotTaken) {
  call.recipients[0].time = "25:61";
  call.recipients[0].date = "13/45/05";
  call.recipients[1].time = "8:15";
  call.recipients[1].date = "12/24/2001";
  auto result = schedule_fax(call);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->scheduled_time, at(2001, 12, 24, 8, 15, 42));
}

TEST_F(Schedule, LongLocalPathIsUploadedWhole) {
  // Far past the 80-byte name field: the path never goes on the wire, the server's name does.
  const std::string long_name = std::string(150, 'd') + ".txt";
  // The name alone has 154 characters, so any use of it in the 80-byte field would be cut or
  // refused.
  call.files = {FileEntry{dir.write(long_name, "long\r\n"), "Long", 0, 2}};
  ASSERT_TRUE(schedule_fax(call).ok());
  const auto add = peer.of(Wire::Faxbios, FB_ADD_FILE);
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(get_text(add[0]->record, 16, 80), "Q0000001.FAX");
  EXPECT_EQ(peer.uploaded("Q0000001.FAX"), (std::vector<u8>{'l', 'o', 'n', 'g', '\r', '\n'}));
}

// --- Failures after the job was created: discarded, never reported as submitted ---

struct FailureRow {
  const char* name;
  Wire wire;
  // 0 scripts no refusal at all; the row then fails by other means, such as the missing local
  // file.
  u32 id;
  // Which request of this kind fails, counted from 1. With two files in the call, 2 mostly means
  // the image, but the image's first chunk is also write number 2.
  int nth;
  bool drop;  // no reply at all instead of a refusal
  int expected;
  bool removes_upload;  // a file reached the server's queue folder that no job names
  // Has a default so that the rows which do not need it can leave it out.
  bool second_file_missing = false;
};
// googletest finds this by its signature and prints the row's name instead of the bytes of the
// struct.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }


class ScheduleFailure : public Schedule, public ::testing::WithParamInterface<FailureRow> {};

// Runs one row: script the failure, schedule, then check that the job is discarded once, not
// submitted, and that the directory and the session are still closed in order.
TEST_P(ScheduleFailure, DiscardsTheJob) {
  const FailureRow& row = GetParam();
  // No file of this name was written to dir, so reading it fails on this machine and not at the
  // peer.
  if (row.second_file_missing) call.files[1].path = (dir / "gone.tif");
  if (row.id != 0) {
    if (row.drop)
      peer.cut_reply(row.wire, row.id, 0, row.nth);
    else
      peer.refuse(row.wire, row.id, 0x1F, row.nth);
  }
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, row.expected) << result.error().text();
  EXPECT_EQ(count("FB_SUBMIT_JOB"), 0u);
  // An ASSERT, because the next check takes the first discard request without looking whether
  // there is one.
  ASSERT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_TRUE(same_bytes(peer.of(Wire::Faxbios, FB_DISCARD_JOB)[0]->record,
                         Golden(22).faxbios_frame(FB_DISCARD_JOB, kSession).at(12, {0x23, 0x01})));  // job id
  EXPECT_TRUE(ends_closed());
  EXPECT_TRUE(messages.calls().empty());  // without the dialog nobody is there to read one
  const auto deletes = peer.of(Wire::Faxbios, FB_DELETE_FILE);
  // A file already named by FB_ADD_FILE needs no delete request of its own here; only an upload
  // that no job names is deleted, and that is at most the last one.
  ASSERT_EQ(deletes.size(), row.removes_upload ? 1u : 0u);
  if (row.removes_upload) {
    // The name the server gave the last upload.
    const auto opens = peer.of(Wire::Faxbios, FB_FILE_OPEN);
    ASSERT_FALSE(opens.empty());
    // The name is taken from the open reply, since the request went out with an empty one.
    const std::string uploaded = get_text(opens.back()->reply, 12, 80);
    EXPECT_FALSE(uploaded.empty());
    EXPECT_EQ(get_text(deletes[0]->record, 12, 86), uploaded);
  }
}

// The refused open leaves nothing to delete. A refused chunk, close or FB_ADD_FILE leaves one file
// that the job does not name. By FB_SET_JOB both files are named, so no delete follows. The
// refused destination is the second recipient's and comes before any upload.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScheduleFailure,
    ::testing::Values(FailureRow{"UploadOpenRefused", Wire::Faxbios, FB_FILE_OPEN, 1, false, kErrUpload, false},
                      FailureRow{"UploadChunkRefused", Wire::Faxbios, FB_FILE_WRITE, 2, false, kErrUpload, true},
                      FailureRow{"UploadCloseRefused", Wire::Faxbios, FB_FILE_CLOSE, 2, false, kErrUpload, true},
                      FailureRow{"LocalFileMissing", Wire::Faxbios, 0, 0, false, kErrUpload, false, true},
                      FailureRow{"FirstAddFileRefused", Wire::Faxbios, FB_ADD_FILE, 1, false, kErrAddFile, true},
                      FailureRow{"SecondAddFileRefused", Wire::Faxbios, FB_ADD_FILE, 2, false, kErrAddFile, true},
                      FailureRow{"SetJobRefused", Wire::Faxbios, FB_SET_JOB, 1, false, kErrSetJob, false},
                      FailureRow{"SetJobUnanswered", Wire::Faxbios, FB_SET_JOB, 1, true, kErrSetJob, false},
                      FailureRow{"DestinationRefused", Wire::Faxbios, FB_ADD_DESTINATION, 2, false,
                                 kErrAddDestination, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No job came into being, so there is no id to discard, and the directory has not been opened yet.
// Unlike the later failures, this one shows a message even without the dialog.
TEST_F(Schedule, RefusedNewJobClosesTheSessionOnly) {
  peer.refuse(Wire::Faxbios, FB_CREATE_JOB, 0x2A);
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrCreateJob);
  EXPECT_EQ(peer.names(), (std::vector<std::string>{"FB_OPEN_SESSION", "FB_CREATE_JOB", "FB_CLOSE_SESSION"}));
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The application could not open the fax scheduler process.");
  EXPECT_EQ(messages.calls()[0].caption, "Error");
  EXPECT_EQ(messages.calls()[0].icon, Icon::Error);
}

// Without a session there is nothing to close either, so the refused request stays the only one.
TEST_F(Schedule, RefusedSessionSendsNothingMore) {
  peer.refuse(Wire::Faxbios, FB_OPEN_SESSION, 3);
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrSession);
  EXPECT_EQ(peer.names(), (std::vector<std::string>{"FB_OPEN_SESSION"}));
  EXPECT_EQ(messages.text_ids(), (std::vector<int>{kStrSchedulerNotOpened}));
}

// A refused submit is handled differently from the failures before it: the job is not discarded,
// and the user is shown the status. 0x1F appears in the text as 1FH.
TEST_F(Schedule, RefusedSubmitShowsTheStatus) {
  peer.refuse(Wire::Faxbios, FB_SUBMIT_JOB, 0x1F);
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrSubmit);
  EXPECT_EQ(count("FB_DISCARD_JOB"), 0u);
  EXPECT_TRUE(ends_closed());
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The scheduler failed with the following error.\n\nError 1FH");
  EXPECT_EQ(messages.calls()[0].caption, "");  // the system's default caption
  EXPECT_EQ(messages.calls()[0].icon, Icon::Warning);
}

TEST_F(Schedule, DirectoryOpensReadOnlyWhenUpdateIsRefused) {
  // Refuses only the first open. The second try asks for mode 0 instead of 1, and the directory it
  // opens is closed once.
  peer.refuse(Wire::Faxbios, FB_OPEN_DIRECTORY, 0x10, 1);
  ASSERT_TRUE(schedule_fax(call).ok());
  const auto opens = peer.of(Wire::Faxbios, FB_OPEN_DIRECTORY);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(get_u16le(opens[0]->record, 172), 1);
  EXPECT_EQ(get_u16le(opens[1]->record, 172), 0);
  EXPECT_EQ(count("FB_CLOSE_DIRECTORY"), 1u);
}

TEST_F(Schedule, NoDirectoryIsWarnedAndTheJobGoesOn) {
  // The last argument 0 refuses both tries, for update and for reading. No directory was opened,
  // so none may be closed, but the job does not depend on it and is submitted.
  peer.refuse(Wire::Faxbios, FB_OPEN_DIRECTORY, 0x10, 0);
  ASSERT_TRUE(schedule_fax(call).ok());
  EXPECT_EQ(count("FB_CLOSE_DIRECTORY"), 0u);
  EXPECT_EQ(count("FB_SUBMIT_JOB"), 1u);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The selected phone directory could not be opened.");
  EXPECT_EQ(messages.calls()[0].caption, "Warning");
}

// With a default set, the path ends in ALICE001; with an empty one, the user's name is followed by
// 000.
TEST_F(Schedule, EmptyDefaultDirectoryIsNumberZeroOfTheUser) {
  peer.default_directory = "";
  ASSERT_TRUE(schedule_fax(call).ok());
  EXPECT_EQ(get_text(peer.of(Wire::Faxbios, FB_OPEN_DIRECTORY)[0]->record, 12, 160), "C:\\FAX\\PHONE\\ALICE000");
}

// The arguments are checked before the session is opened, so neither channel carries a single
// request and there is no job to discard.
TEST_F(Schedule, WithoutOptionsNothingIsSent) {
  call.options.reset();
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrArguments);
  EXPECT_TRUE(peer.written(Wire::Faxbios).empty());
  EXPECT_TRUE(peer.written(Wire::System).empty());
}

// --- The cover message ---

class ScheduleCover : public Schedule {
 protected:
  // The base SetUp has to run first: it fills call, which the lines after it change.
  void SetUp() override {
    Schedule::SetUp();
    call.cover_page = "STANDARD";
    call.cover_message = "Hello";
    call.files.resize(1);
    call.files[0].type = 330;  // not text: the message takes the options' resolution (high)
  }
  size_t temporary_files() const {
    size_t n = 0;
    // Adds 1 for a name that starts with "~" and 0 for others. The fixture's own files lie in dir,
    // not in this folder, and so are not counted.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) n += e.path().filename().string().starts_with("~");
    return n;
  }
  TempDir tmp;
  // Must stay below tmp, whose path it reads: members are built in the order they are declared.
  brivon::testing::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
};

TEST_F(ScheduleCover, TheMessageFileGoesFirstAndTheNameGetsItsMark) {
  // Changes the configuration reply on its way back, so that the font in the record can be traced
  // to the server and not to the built-in default.
  peer.on_reply = [](Exchange& e) {
    if (e.wire == Wire::System && e.id == SYS_GET_CONFIG) put_text(e.reply, 108, 16, "tms12.fnt");
  };
  ASSERT_TRUE(schedule_fax(call).ok());
  // The configuration is asked for after the message file is uploaded and before it is added, and
  // once only: the call's own file follows without it.
  const std::vector<std::string> tail = {"FB_ADD_DESTINATION", "FB_ADD_DESTINATION", "FB_FILE_OPEN", "FB_FILE_WRITE",
                                         "FB_FILE_CLOSE",      "SYS_GET_CONFIG",     "FB_ADD_FILE",  "FB_FILE_OPEN",
                                         "FB_FILE_WRITE",      "FB_FILE_CLOSE",      "FB_ADD_FILE",  "FB_SET_JOB"};
  const std::vector<std::string> names = peer.names();
  // Guards the range below, which takes twelve names from position 6 on. The six before it open
  // the session and the directory, create the job and read the user record.
  ASSERT_GE(names.size(), 18u);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.begin() + 18), tail);
  // The message is given as "Hello"; the line end is added when the file is written.
  const std::string text = "Hello\r\n";
  EXPECT_EQ(peer.uploaded("Q0000001.FAX"), std::vector<u8>(text.begin(), text.end()));
  EXPECT_TRUE(same_bytes(peer.of(Wire::Faxbios, FB_ADD_FILE)[0]->record,
                         Golden(198)
                             .faxbios_frame(FB_ADD_FILE, kSession)
                             .at(12, {0x23, 0x01})             // job id
                             .at(14, {0x02, 0x00})             // type: text
                             .chars(16, "Q0000001.FAX")         // server's name
                             .chars(29, "~Quarterly figures")  // "~" and the subject
                             .chars(96, "tms12.fnt")           // the server's default text font
                             .at(178, {0x01, 0x00})            // resolution of the first file
                             .at(188, {0x02, 0x00})));         // deleted when the job is done
  // The "@" behind the cover page name is the mark, and it goes out with FB_SET_JOB, after the
  // files.
  EXPECT_EQ(get_text(peer.of(Wire::Faxbios, FB_SET_JOB)[0]->record, 28, 80), "STANDARD@");
  EXPECT_EQ(temporary_files(), 0u);
}

// Two fallbacks in one job: a refused configuration does not end it but leaves cour12.fnt as the
// font, and without any subject the title is "Message".
TEST_F(ScheduleCover, WithoutTheConfigurationTheFontIsCourierAndNoSubjectIsMessage) {
  peer.refuse(Wire::System, SYS_GET_CONFIG, 5);
  for (Recipient& r : call.recipients) r.subject.clear();
  call.options->resolution = 0;
  ASSERT_TRUE(schedule_fax(call).ok());
  const auto& add = peer.of(Wire::Faxbios, FB_ADD_FILE)[0]->record;
  // Reads from the title's offset to the font field: 96 less 29 is 67 bytes.
  EXPECT_EQ(get_raw_text(add, 29, 67), "~Message");
  EXPECT_EQ(get_text(add, 96, 80), "cour12.fnt");
  EXPECT_EQ(get_u16le(add, 178), 0u) << "the first file's low resolution";
}

TEST_F(ScheduleCover, ANameWithoutRoomForTheMarkDiscardsTheJobBeforeAnyUpload) {
  // 79 characters and a NUL would just fill the 80-byte field; with the mark the name needs 81.
  call.cover_page = std::string(79, 'C');
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrCoverName);
  EXPECT_EQ(count("FB_FILE_OPEN"), 0u);
  EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_TRUE(ends_closed());
}

TEST_F(ScheduleCover, ARefusedUploadDiscardsTheJobAndLeavesNoTemporaryFile) {
  // The temporary file exists by the time the open is refused, so the error path has to remove it
  // as well.
  peer.refuse(Wire::Faxbios, FB_FILE_OPEN, 5);
  ASSERT_FALSE(schedule_fax(call).ok());
  EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_EQ(count("FB_SUBMIT_JOB"), 0u);
  EXPECT_EQ(temporary_files(), 0u);
}

// --- The dialog path ---

class ScriptedDialog : public ScheduleDialog {
 public:
  // Notes what the dialog was given and returns the scripted answer. An empty answer, which is the
  // default, stands for a cancelled dialog.
  std::optional<JobPlan> run(DialogContext& context) override {
    ++runs;
    job_id = context.job_id;
    had_directory = context.directory != nullptr;
    may_raise_priority = context.may_raise_priority;
    // The context may come without a call, which counts as no recipients.
    recipients = context.call ? context.call->recipients.size() : 0;
    return answer;
  }
  std::optional<JobPlan> answer;
  int runs = 0;
  u16 job_id = 0;
  bool had_directory = false;
  // Starts as true so that a false seen afterwards must have been set by run.
  bool may_raise_priority = true;
  size_t recipients = 0;
};

class ScheduleDialogPath : public Schedule {
 protected:
  // The registered dialog is a member of this fixture, so its pointer must be withdrawn before the
  // member is destroyed, or the next test would find it dangling.
  void TearDown() override { set_schedule_dialog(nullptr); }
  // The smallest plan that can be submitted here, with one destination and one file. It reads the
  // first recipient of call, so call it before the recipients are cleared.
  JobPlan confirmed() const {
    JobPlan plan;
    plan.destinations.push_back(destination_from(call.recipients[0]));
    JobFile f;
    f.path = note;
    f.type = 2;
    f.font = "cour12.fnt";
    plan.files.push_back(f);
    plan.parameters.sender = "ALICE";
    return plan;
  }
  ScriptedDialog dialog;
};

// The job is created before the dialog is looked for, which is why it has to be discarded when
// there is none.
TEST_F(ScheduleDialogPath, WithoutADialogTheJobIsDiscardedWithAMessage) {
  call.recipients.clear();  // files only: the dialog is needed
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrNoDialog);
  EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_EQ(count("FB_ADD_FILE"), 0u);
  EXPECT_TRUE(ends_closed());
  EXPECT_EQ(messages.text_ids(), (std::vector<int>{kStrDialogUnavailable}));
}

// The call has recipients, files and options and would run without the dialog in monitor mode;
// resend asks all the same. The dialog's answer is empty, so the job ends as cancelled, without a
// message.
TEST_F(ScheduleDialogPath, ResendAlwaysAsksTheDialog) {
  set_schedule_dialog(&dialog);
  call.mode = kModeResend;
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrCancelled);
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(dialog.recipients, 2u);
  EXPECT_EQ(dialog.job_id, 0x0123);
  EXPECT_TRUE(dialog.had_directory);
  EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_EQ(count("SYS_GET_USER"), 1u);  // the job without dialog reads it a second time
  EXPECT_TRUE(messages.calls().empty());
}

TEST_F(ScheduleDialogPath, ConfirmedJobIsSubmitted) {
  set_schedule_dialog(&dialog);
  // With no files the call is incomplete, and the dialog is asked even in monitor mode.
  call.files.clear();
  dialog.answer = confirmed();
  ASSERT_TRUE(schedule_fax(call).ok());
  const std::vector<std::string> tail = {"FB_ADD_DESTINATION", "FB_FILE_OPEN", "FB_FILE_WRITE", "FB_FILE_CLOSE",
                                         "FB_ADD_FILE",        "FB_SET_JOB",   "FB_SUBMIT_JOB", "FB_CLOSE_DIRECTORY",
                                         "FB_CLOSE_SESSION"};
  // Passes over the five requests that come before the dialog: open session, create job, server
  // info, user record and open directory.
  EXPECT_EQ(fb_names_after(5), tail);
  EXPECT_FALSE(dialog.may_raise_priority);  // rights 0x1 only
}

// The opposite of the path without the dialog, where a refused destination ends the job. Here
// somebody is there to read the message, and the second destination is still added.
TEST_F(ScheduleDialogPath, RefusedDestinationIsReportedAndTheJobGoesOn) {
  set_schedule_dialog(&dialog);
  call.files.clear();
  dialog.answer = confirmed();
  dialog.answer->destinations.push_back(destination_from(call.recipients[1]));
  peer.refuse(Wire::Faxbios, FB_ADD_DESTINATION, 0x33, 1);
  ASSERT_TRUE(schedule_fax(call).ok());
  EXPECT_EQ(count("FB_ADD_DESTINATION"), 2u);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The scheduler failed adding the destination.\n\nError 33H");
}

// A failed upload, unlike a refused destination, ends the job on this path too.
TEST_F(ScheduleDialogPath, FailedUploadStillDiscards) {
  set_schedule_dialog(&dialog);
  call.files.clear();
  dialog.answer = confirmed();
  peer.refuse(Wire::Faxbios, FB_FILE_WRITE, 0x1F);
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrUpload);
  EXPECT_EQ(count("FB_ADD_FILE"), 0u);
  EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
  EXPECT_EQ(count("FB_SUBMIT_JOB"), 0u);
}

// --- Priority needs "Schedule w/Priority" or an administrator, as the server's user record says ---

struct PriorityRow {
  const char* name;
  u32 rights;
  // Empty means that the caller gave no priority, which is allowed to everyone and sends an empty
  // field.
  std::optional<Priority> priority;
  bool allowed;
  // Read only when the row is allowed; the other rows leave it empty.
  const char* sent;  // the priority field of FB_SET_JOB
};
void PrintTo(const PriorityRow& row, std::ostream* os) { *os << row.name; }


class SchedulePriority : public Schedule, public ::testing::WithParamInterface<PriorityRow> {};

// Checks the rule twice, in priority_allowed itself and in a whole job, so that the two cannot
// drift apart.
TEST_P(SchedulePriority, IsGatedByTheUsersRights) {
  const PriorityRow& row = GetParam();
  peer.rights = row.rights;
  call.priority = row.priority;
  auto result = schedule_fax(call);
  EXPECT_EQ(priority_allowed(row.priority, row.rights), row.allowed);
  if (row.allowed) {
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(get_text(peer.of(Wire::Faxbios, FB_SET_JOB)[0]->record, 18, 10), row.sent);
    EXPECT_TRUE(messages.calls().empty());
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, kErrPriority);
    // The right is checked before anything is added to the job, so a refused priority leaves only
    // the discard and the message.
    EXPECT_EQ(count("FB_ADD_DESTINATION") + count("FB_ADD_FILE") + count("FB_SET_JOB"), 0u);
    EXPECT_EQ(count("FB_DISCARD_JOB"), 1u);
    EXPECT_EQ(messages.text_ids(), (std::vector<int>{kStrPriorityNotAllowed}));
  }
}

// Low and Normal need no right; High and Urgent do. Bit 0x200 gives it, as does 0x1000000 without
// any other bit, while 0x800 does not. The field holds one digit, from "0" for Low to "3" for
// Urgent.
INSTANTIATE_TEST_SUITE_P(
    Rows, SchedulePriority,
    ::testing::Values(PriorityRow{"NotGiven", 0x1, std::nullopt, true, ""},
                      PriorityRow{"LowWithoutRight", 0x1, Priority::Low, true, "0"},
                      PriorityRow{"NormalWithoutRight", 0x1, Priority::Normal, true, "1"},
                      PriorityRow{"HighWithoutRight", 0x1, Priority::High, false, ""},
                      PriorityRow{"UrgentWithoutRight", 0x1 | 0x800, Priority::Urgent, false, ""},
                      PriorityRow{"HighWithRight", 0x1 | 0x200, Priority::High, true, "2"},
                      PriorityRow{"UrgentAsAdministrator", 0x1000000, Priority::Urgent, true, "3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Schedule, UnreadableUserRecordGivesNoPriorityRight) {
  peer.rights = 0x200;
  // Refuses only the first read of the user record, the one that decides on the priority. The peer
  // would grant the right with 0x200, but a record that cannot be read counts as no right.
  peer.refuse(Wire::System, SYS_GET_USER, 5, 1);
  call.priority = Priority::Urgent;
  auto result = schedule_fax(call);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, kErrPriority);
}

// --- PDF documents: converted on this machine, sent as TIFF ---

// The server sees a TIFF of type 3, not scaled, at the job's resolution; the temporary TIFF is
// gone afterwards; a document that cannot be converted ends the job before any upload.
TEST_F(Schedule, PdfIsSentAsTiffPagesMadeBeforeAnyUpload) {
  using namespace imaging::testing;
  TempDir tmp;
  // Points temporary files at a folder of its own, so that the checks for an empty folder see
  // nothing but what the conversion left behind.
  const brivon::testing::ScopedEnv private_tmp("TMPDIR", tmp.path().c_str());
  const std::vector<SamplePage> pages = {text_page(kLetterWidth, kLetterHeight, 1, 3),
                                         text_page(kA4Width, kA4Height, 2, 3)};
  const std::string pdf = dir.write("doc.pdf", make_pdf(pages));
  std::vector<std::pair<unsigned, unsigned>> progress;
  // The callback stays in call.env for the second job as well, and it holds pdf and progress by
  // reference, so both must outlive the two runs.
  call.env.conversion_progress = [&](const std::string& path, unsigned done, unsigned all) {
    EXPECT_EQ(path, pdf);
    progress.emplace_back(done, all);
  };
  // Asks for scaling on purpose: the pages come out of the conversion at full width, and the flag
  // must not reach the record.
  call.files = {FileEntry{pdf, "Report", kFileScale, kTypePdf}};
  ASSERT_TRUE(schedule_fax(call).ok());
  const auto add = peer.of(Wire::Faxbios, FB_ADD_FILE);
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(get_u16le(add[0]->record, 14), kTypeTiff);
  EXPECT_EQ(get_u16le(add[0]->record, 176), 0);  // 1728 pixels already
  EXPECT_EQ(get_u16le(add[0]->record, 178), 1);
  EXPECT_EQ(get_text(add[0]->record, 16, 80), "Q0000001.FAX");
  const std::vector<u8> sent = peer.uploaded("Q0000001.FAX");
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(std::string(sent.begin(), sent.begin() + 4), std::string("II*\0", 4));
  // One report for each of the two pages, counted from 1, each with the total.
  EXPECT_EQ(progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 2}, {2, 2}}));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // A fresh peer for the second job, so that the counts below do not include the first job's
  // requests.
  SchedulePeer second;
  call.faxbios = second.faxbios();
  call.system = second.system();
  const std::string locked = dir.write("locked.pdf", make_locked_pdf(pages));
  // The locked document comes second. That not even the note before it is uploaded shows that
  // conversion is done for the whole list first.
  call.files = {FileEntry{note, "Cover note", 0, kTypeText}, FileEntry{locked, "Locked", 0, kTypePdf}};
  auto refused = schedule_fax(call);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kErrConvert);
  EXPECT_EQ(refused.error().text(), "pdf: the document is encrypted: " + locked);
  const auto names = second.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "FB_FILE_OPEN"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "FB_DISCARD_JOB"), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace brivon::scheduling
