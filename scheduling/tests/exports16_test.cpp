// qplan16's entries: the qplan32 contract in capitals, and one call at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/records/catalogue.h"
#include "brivon/scheduling/qplan16.h"
#include "brivon/scheduling/schedule.h"
#include "schedule_peer.h"
#include "temp_dir.h"

namespace brivon::scheduling {
namespace {

using testing::SchedulePeer;
using testing::Wire;

class Exports16 : public ::testing::Test {
 protected:
  void SetUp() override {
    QPLANSETMESSAGESERVICE(&messages);
    file = dir.write("memo.txt", "Memo\r\n");
    entry = SchedFileEntry{file.c_str(), "Memo", 0, SCHED_TYPE_TEXT};
    std::memset(&recipient, 0, sizeof recipient);
    std::strcpy(recipient.fax_number, "+1 555 0100");
    std::strcpy(recipient.name, "Ada Lovelace");
  }
  void TearDown() override {
    QPLANSETSCHEDULEDIALOG(nullptr);
    QPLANSETMESSAGESERVICE(nullptr);
  }
  uint32_t schedule(uint16_t mode) {
    return SCHEDULEFAX(nullptr, nullptr, qplan_channel(peer.faxbios()), qplan_channel(peer.system()), 7, &entry, 1,
                       &recipient, 1, &options, ".", mode);
  }

  testing::TempDir dir;
  std::string file;
  SchedFileEntry entry{};
  SchedRecipient recipient{};
  SchedOptions options{nullptr, nullptr, 0};
  SchedulePeer peer;
  link::testing::ScriptedMessages messages;
};

// While its dialog is up, the library is asked again: the second call answers 0 at once.
class CallsAgain final : public ScheduleDialog {
 public:
  explicit CallsAgain(std::function<uint32_t()> again) : again_(std::move(again)) {}
  std::optional<JobPlan> run(DialogContext&) override {
    nested = again_();
    return std::nullopt;
  }
  uint32_t nested = 99;

 private:
  std::function<uint32_t()> again_;
};

TEST_F(Exports16, ASecondCallWhileOneRunsAnswersZeroAtOnce) {
  CallsAgain dialog([this] { return schedule(SCHED_MODE_MONITOR); });
  QPLANSETSCHEDULEDIALOG(&dialog);
  EXPECT_EQ(schedule(SCHED_MODE_RESEND), 0u);  // the dialog cancels
  EXPECT_EQ(dialog.nested, 0u);
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_OPEN_SESSION).size(), 1u) << "the second call sent nothing";

  // Once the first has returned, calls are taken again.
  QPLANSETSCHEDULEDIALOG(nullptr);
  EXPECT_EQ(schedule(SCHED_MODE_MONITOR), 1u);
  EXPECT_EQ(peer.of(Wire::Faxbios, link::FB_SUBMIT_JOB).size(), 1u);
}

TEST_F(Exports16, FileTypeAndUnregister) {
  EXPECT_EQ(SCHEDULEFILETYPE(file.c_str()), SCHED_TYPE_TEXT);
  EXPECT_EQ(SCHEDULEFILETYPE(nullptr), SCHED_TYPE_UNSUPPORTED);
  QPLANUNREGISTER(0);  // no cache yet: nothing to do, and no harm
}

}  // namespace
}  // namespace brivon::scheduling
