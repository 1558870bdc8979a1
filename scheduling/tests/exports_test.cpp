// The C entries of qplan32 as other programs call them: C records in, 1 or 0 out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brivon/base/text.h"
#include "brivon/records/catalogue.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/scheduling/qplan.h"
#include "brivon/scheduling/strings.h"
#include "schedule_peer.h"
#include "temp_dir.h"

namespace brivon::scheduling {
namespace {

using testing::SchedulePeer;
using testing::TempDir;
using testing::Wire;

// strncpy pads a short text with NULs to the field's end, but a text of N or more characters fills
// the field and leaves no NUL.
template <size_t N>
void fill(char (&field)[N], const char* text) {
  std::strncpy(field, text, N);
}

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared library has its own copy of the link: hand it the test's message service.
    QplanSetMessageService(&messages);
    file = dir.write("memo.txt", "Memo\r\n");
    // The entry holds a pointer into file, so file must not be changed while the entry is in use.
    entry = SchedFileEntry{file.c_str(), "Memo", 0, SCHED_TYPE_TEXT};
    // Zeroed first, so that the fields not filled below, such as company, read as empty.
    std::memset(&recipient, 0, sizeof recipient);
    fill(recipient.fax_number, "+1 555 0100");
    fill(recipient.name, "Ada Lovelace");
    fill(recipient.subject, "Memo");
    options = SchedOptions{nullptr, nullptr, 0};
  }
  // messages is a member of the fixture, so the library has to let go of it before the fixture is
  // destroyed.
  void TearDown() override { QplanSetMessageService(nullptr); }

  uint32_t schedule(const SchedFileEntry* files, int32_t nfiles, const SchedRecipient* recipients, int32_t nrecipients,
                    const SchedOptions* opts, uint32_t mode) {
    return ScheduleFax(nullptr, nullptr, qplan_channel(peer.faxbios()), qplan_channel(peer.system()), 7, files,
                       nfiles, recipients, nrecipients, opts, ".", mode);
  }

  TempDir dir;
  std::string file;
  SchedFileEntry entry{};
  SchedRecipient recipient{};
  SchedOptions options{};
  SchedulePeer peer;
  link::testing::ScriptedMessages messages;
};

TEST_F(Exports, SubmitsAndAnswersOne) {
  EXPECT_EQ(schedule(&entry, 1, &recipient, 1, &options, SCHED_MODE_MONITOR), 1u);
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_SUBMIT_JOB).size(), 1u);
  EXPECT_EQ(peer.names().back(), "FB_CLOSE_SESSION");
}

// The job already exists when the upload is refused, so it has to be discarded and not submitted.
// The C caller learns only the 0.
TEST_F(Exports, FailedUploadAnswersZero) {
  peer.refuse(Wire::Faxbios, link::FB_FILE_WRITE, 0x1F);
  EXPECT_EQ(schedule(&entry, 1, &recipient, 1, &options, SCHED_MODE_MONITOR), 0u);
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_SUBMIT_JOB).size(), 0u);
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_DISCARD_JOB).size(), 1u);
}

// The wire fields are narrower than the C ones and keep their last byte for a NUL: the 20 bytes at
// offset 40 hold 19 of the 44 letters N.
TEST_F(Exports, FieldsWithoutTerminatorAreReadToTheirWidth) {
  std::memset(recipient.name, 'N', sizeof recipient.name);      // 44 characters, no NUL
  std::memset(recipient.company, 'C', sizeof recipient.company);  // runs into the subject otherwise
  std::memset(recipient.fax_number, '5', sizeof recipient.fax_number);
  EXPECT_EQ(schedule(&entry, 1, &recipient, 1, &options, SCHED_MODE_MONITOR), 1u);
  const auto& dest = peer.of(Wire::Faxbios, link::FB_ADD_DESTINATION)[0]->record;
  EXPECT_EQ(get_text(dest, 40, 20), std::string(19, 'N'));   // first name, cut to 19
  EXPECT_EQ(get_text(dest, 60, 32), std::string(31, 'C'));   // company, cut to 31
  EXPECT_EQ(get_text(dest, 124, 37), std::string(36, '5'));  // fax number, cut to 36
}

// Without recipients the call needs the dialog. None is set here, so the job that was just created
// is discarded again and a message is shown.
TEST_F(Exports, DialogPathIsUnavailableInThisBuild) {
  EXPECT_EQ(schedule(&entry, 1, nullptr, 0, nullptr, SCHED_MODE_NEW), 0u);
  EXPECT_EQ(messages.text_ids(), (std::vector<int>{kStrDialogUnavailable}));
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_DISCARD_JOB).size(), 1u);
}

// Each of these calls is turned down before the first request goes out, so there is no job to
// discard and the peer has recorded nothing.
TEST_F(Exports, BadArgumentsSendNothing) {
  EXPECT_EQ(schedule(&entry, -1, &recipient, 1, &options, SCHED_MODE_MONITOR), 0u);
  EXPECT_EQ(schedule(&entry, 1, &recipient, 1, nullptr, SCHED_MODE_MONITOR), 0u);  // needs options
  SchedFileEntry no_path{nullptr, nullptr, 0, 2};
  EXPECT_EQ(schedule(&no_path, 1, &recipient, 1, &options, SCHED_MODE_MONITOR), 0u);
  EXPECT_EQ(ScheduleFax(nullptr, nullptr, nullptr, nullptr, 7, &entry, 1, &recipient, 1, &options, nullptr, 1), 0u);
  EXPECT_TRUE(peer.exchanges().empty());
}

}  // namespace
}  // namespace brivon::scheduling
