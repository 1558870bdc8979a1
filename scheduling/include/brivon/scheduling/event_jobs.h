// Re-schedule and forward as the scheduling library takes them: the file and recipient entries an
// earlier job or a received fax gives, read afresh from the server, and a Schedule Fax dialog for
// callers without a screen. Plain C++: the command-line client calls schedule_fax() with these, the
// desktop client hands the same entries to qplan32's ScheduleFax.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/events/event_ops.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"
#include "brivon/scheduling/schedule.h"

namespace brivon::scheduling {

// --- Re-schedule (mode 4) ---

struct ResendEntries {
  u16 job_id = 0;
  std::vector<FileEntry> files;
  std::vector<Recipient> recipients;
  bool high_resolution = false;  // a file of the job was sent in high resolution
};

// A file of the job: its server name, its screen name as title, its type, and the flags scale (8),
// delete when done (2) and no page break (4) as the file record holds them.
FileEntry resend_file(const events::SendFile& file);
// A destination of the job: fax number, "first last", company and billing data of its person
// record, and the job's subject; no time or date.
Recipient resend_recipient(const events::SendEvent& destination, std::string_view subject);
// Every file that could be read (file 0 left out when it is the job's cover message text) and
// every destination that could be read, or only the one given.
ResendEntries resend_entries(const events::JobDetails& job, std::optional<u16> only_destination = {});

// Re-reads the whole job (Gone when the job cannot be read) and builds its entries. A destination
// asked for that the job does not have is Gone too.
events::EventResult<ResendEntries> read_resend_entries(link::Link& link, u16 job_id,
                                                      std::optional<u16> only_destination = {});

// --- Forward (mode 2) ---

inline constexpr int kStrForwardedTitle = 626;
inline constexpr const char* kTextForwardedTitle = "Forwarded fax from %s (%s)";

// The receive image format of the configuration (SYS_GET_CONFIG, low 16 bits; 0 = DCX); none when
// the server does not give it.
std::optional<u32> receive_image_format(link::Link& link);
// The fax as one file entry: its server image file, the title "Forwarded fax from SENDER (NAME)"
// (the sender without trailing blanks, the image file's name after its last "\", "/" or ":"),
// flags 0, TIFF (3) unless the format is 0 (DCX, 260). Without a format the image file's
// extension decides.
FileEntry forward_file(const events::ReceiveEvent& fax, std::optional<u32> receive_format);
// Re-reads the fax (NotReceived unless it was received without errors) and builds its entry.
events::EventResult<FileEntry> read_forward_entry(link::Link& link, u16 event_id);

// --- Without a screen ---

// A Schedule Fax dialog that nobody sees: it confirms the call's recipients and files as given (the
// files' flags applied as the dialog would), sent at scheduled_time (0: at once). For callers
// without a screen that schedule in mode 4, which always runs the dialog.
class UnattendedDialog final : public ScheduleDialog {
 public:
  explicit UnattendedDialog(u32 scheduled_time = 0) : scheduled_time_(scheduled_time) {}
  std::optional<JobPlan> run(DialogContext& context) override;

 private:
  u32 scheduled_time_;
};

}  // namespace brivon::scheduling
