// The entries re-schedule and forward hand to the scheduler: flags from the file records, the
// cover message text left out, the recipients from the destinations' person records, the forward
// title and type; and the unattended dialog that confirms them as given.
#include <gtest/gtest.h>

#include "brivon/scheduling/event_jobs.h"

namespace brivon::scheduling {
namespace {

// Builds a file record of a past job. The title and server name carry the index, so a test can
// tell which file ended up where.
events::SendFile file(u16 index, u16 type, u16 scale, u16 del, u16 no_break, u16 resolution = 0) {
  events::SendFile f;
  f.file = index;
  f.document_type = type;
  f.server_name = "C:\\BRIVON\\DATA\\QUEUE\\U000000" + std::to_string(index) + ".DAT";
  f.title = "doc" + std::to_string(index);
  f.scale = scale;
  f.delete_when_done = del;
  f.no_page_break = no_break;
  f.resolution = resolution;
  return f;
}

// Builds a destination whose fax number ends in its index: index 1 gives "555-011".
events::SendEvent destination(u16 index, const char* first, const char* last) {
  events::SendEvent d;
  d.destination = index;
  d.person.first_name = first;
  d.person.last_name = last;
  d.person.company = "Acme";
  d.person.fax_number = "555-01" + std::to_string(index);
  d.person.billing = "B7";
  d.dialled = "9,555-0199";  // the number dialled is not what is sent again
  return d;
}

// Three files with different flags and two destinations. The flag fields use 1 as well as 2,
// because any nonzero value tested here counts as set. The cover page name is the parameter
// because it decides whether the first file is a cover message.
events::JobDetails sample_job(const char* cover) {
  events::JobDetails j;
  j.job.job_id = 12;
  j.job.cover_page = cover;
  j.job.subject = "Prices";
  j.files = {file(0, 2, 0, 2, 0), file(1, 3, 2, 0, 1, 1), file(2, 260, 0, 1, 0)};
  j.destinations = {destination(0, "Ann", "Lee"), destination(1, "Bob", "Ray")};
  return j;
}

// With no cover page the three files come through in order, with their numeric fields turned into
// flag bits.
TEST(ResendEntries, FilesCarryTheirFlagsAndTheCoverTextIsLeftOut) {
  const ResendEntries plain = resend_entries(sample_job(""));
  ASSERT_EQ(plain.files.size(), 3u);
  EXPECT_EQ(plain.files[0].flags, kFileDeleteWhenDone);
  EXPECT_EQ(plain.files[1].flags, kFileScale | kFileNoPageBreak);
  EXPECT_EQ(plain.files[2].flags, kFileDeleteWhenDone);
  EXPECT_EQ(plain.files[1].path, "C:\\BRIVON\\DATA\\QUEUE\\U0000001.DAT");
  EXPECT_EQ(plain.files[1].title, "doc1");
  EXPECT_EQ(plain.files[2].type, 260);
  // File 1 alone has a resolution of 1, and that is enough to make the whole entry high
  // resolution.
  EXPECT_TRUE(plain.high_resolution);

  // The "@" at the end of the cover page name marks the first file as the message text. It is
  // dropped, so doc1 moves to the front.
  const ResendEntries covered = resend_entries(sample_job("Standard@"));
  ASSERT_EQ(covered.files.size(), 2u);
  EXPECT_EQ(covered.files[0].title, "doc1");
}

// First and last name are joined into one text, and the subject comes from the job, not the
// person. Time and date stay empty, so an old schedule is not carried over.
TEST(ResendEntries, RecipientsFromThePersonRecords) {
  const ResendEntries all = resend_entries(sample_job(""));
  ASSERT_EQ(all.recipients.size(), 2u);
  const Recipient& r = all.recipients[1];
  EXPECT_EQ(r.name, "Bob Ray");
  EXPECT_EQ(r.fax_number, "555-011");
  EXPECT_EQ(r.company, "Acme");
  EXPECT_EQ(r.billing, "B7");
  EXPECT_EQ(r.subject, "Prices");
  EXPECT_TRUE(r.time.empty() && r.date.empty());
  // The second argument limits the result to one destination, here number 1.
  const ResendEntries one = resend_entries(sample_job(""), u16(1));
  ASSERT_EQ(one.recipients.size(), 1u);
  EXPECT_EQ(one.recipients[0].name, "Bob Ray");
}

// The title takes the sender without its trailing blanks and the file name without its folder. A
// configured value decides the type even against the extension: 2 gives type 3, while 0 gives 260
// for the same .TIF file.
TEST(ForwardFile, TitleAndTypeFromTheFaxAndTheConfiguration) {
  events::ReceiveEvent fax;
  fax.sender = "+1 555 0100   ";
  fax.image_file = "C:\\BRIVON\\DATA\\QUEUE\\R0000003.TIF";
  const FileEntry tiff = forward_file(fax, 2u);
  EXPECT_EQ(tiff.path, fax.image_file);
  EXPECT_EQ(tiff.title, "Forwarded fax from +1 555 0100 (R0000003.TIF)");
  EXPECT_EQ(tiff.type, 3);
  EXPECT_EQ(tiff.flags, 0u);
  EXPECT_EQ(forward_file(fax, 0u).type, 260);
  // Without the configuration the name decides.
  EXPECT_EQ(forward_file(fax, std::nullopt).type, 3);
  // With no backslash in the path, the name starts after the drive's colon.
  fax.image_file = "D:R7.DCX";
  EXPECT_EQ(forward_file(fax, std::nullopt).type, 260);
  EXPECT_EQ(forward_file(fax, std::nullopt).title, "Forwarded fax from +1 555 0100 (R7.DCX)");
}

// Takes entries from resend_entries through the dialog into a plan, covering the hand-over between
// the two.
TEST(UnattendedDialog, ConfirmsTheEntriesAsGivenAtItsTime) {
  ScheduleCall call;
  call.mode = kModeResend;
  const ResendEntries e = resend_entries(sample_job(""));
  call.files = e.files;
  call.recipients = e.recipients;
  call.options = Options{std::nullopt, std::nullopt, 1};
  DialogContext context;
  // The context only points to the call, so the call has to outlive the run.
  context.call = &call;
  UnattendedDialog dialog(825638400);
  auto plan = dialog.run(context);
  ASSERT_TRUE(plan);
  // The recipients bring no time of their own; this is the one given to the dialog's constructor.
  EXPECT_EQ(plan->parameters.scheduled_time, 825638400u);
  EXPECT_EQ(plan->parameters.subject, "Prices");
  ASSERT_EQ(plan->destinations.size(), 2u);
  // The entry carried "Ann Lee" as a single text, which the plan splits into first and last name
  // again.
  EXPECT_EQ(plan->destinations[0].first_name, "Ann");
  EXPECT_EQ(plan->destinations[0].last_name, "Lee");
  ASSERT_EQ(plan->files.size(), 3u);
  // The flags are separate fields again, matching what file 1 of the sample job started with.
  EXPECT_TRUE(plan->files[1].scale && plan->files[1].no_page_break && plan->files[1].high_resolution);
  EXPECT_EQ(plan->files[0].disposition, kDispositionDelete);
}

}  // namespace
}  // namespace brivon::scheduling
