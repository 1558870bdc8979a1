// Field layouts of the job messages, and their encoders. Offsets count from the first byte of the
// record (faxbios header included); the link fills the header and the trailing length copy. Every
// byte not named is zero.
#pragma once

#include <array>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/directory/records.h"
#include "brivon/link/catalogue.h"
#include "brivon/scheduling/job.h"

namespace brivon::scheduling {

using link::Field;
using link::fb_size;
using link::Text;

struct CreateJobRec {  // FB_CREATE_JOB
  static constexpr Field<u32> user_id{8};
  static constexpr Field<u16> job_id{12};  // reply
  static constexpr Field<u16> origin{14};
};
static_assert(CreateJobRec::origin.end() <= fb_size(link::FB_CREATE_JOB) - 2);
// Origin flag of a job that comes from the print monitor or the fax monitor program (mode bit 0).
inline constexpr u16 kOriginMonitor = 0x2000;

struct AddDestinationRec {  // FB_ADD_DESTINATION
  static constexpr Field<u16> job_id{12};
  static constexpr size_t kPerson = 18;  // a person record of the phone directory
  // The fax number may run past its 32-byte field into the unused bytes behind it.
  static constexpr Text fax_number{kPerson + directory::PersonRec::fax_number.at, 37};
  // In bytes the person record leaves unused.
  static constexpr Field<u16> kind{164};
};
static_assert(AddDestinationRec::kPerson + directory::kPersonSize <= fb_size(link::FB_ADD_DESTINATION) - 2);
static_assert(AddDestinationRec::kind.at >= AddDestinationRec::kPerson + directory::PersonRec::fax_number.end());
static_assert(AddDestinationRec::kind.end() <= AddDestinationRec::kPerson + directory::PersonRec::billing.at);
static_assert(AddDestinationRec::fax_number.end() <= AddDestinationRec::kind.at);
inline constexpr u16 kDestinationKind = 4;
inline constexpr size_t kMaxDestinationFaxNumber = AddDestinationRec::fax_number.width - 1;  // 36

struct AddFileRec {  // FB_ADD_FILE
  static constexpr Field<u16> job_id{12};
  static constexpr Field<u16> type{14};
  // The server's name of the file, a NUL, then "~" and the title.
  static constexpr Text name{16, 80};
  static constexpr Text font{96, 80};
  static constexpr Field<u16> scale{176};       // kScaleToPageWidth or 0
  static constexpr Field<u16> resolution{178};  // 1 high, 0 low
  static constexpr Field<u16> reserved182{182};
  static constexpr Field<u16> reserved184{184};
  static constexpr Field<u16> no_page_break{186};
  static constexpr Field<u16> disposition{188};
};
static_assert(AddFileRec::disposition.end() <= fb_size(link::FB_ADD_FILE) - 2);
static_assert(AddFileRec::name.end() == AddFileRec::font.at);
inline constexpr u16 kScaleToPageWidth = 2;

struct SetJobRec {  // FB_SET_JOB
  static constexpr Field<u16> job_id{12};
  static constexpr Field<u32> scheduled_time{14};  // local epoch seconds, 0 = now
  static constexpr Text priority{18, 10};          // "0".."3", empty = not given
  static constexpr Text cover_page{28, 80};        // "@" appended when a cover message was added
  static constexpr Text computer{108, 160};        // "\\" and the computer name
  static constexpr Text subject{268, 40};
  static constexpr Text sender{308, 40};
};
static_assert(SetJobRec::sender.end() <= fb_size(link::FB_SET_JOB) - 2);
static_assert(SetJobRec::priority.end() == SetJobRec::cover_page.at);
static_assert(SetJobRec::computer.end() == SetJobRec::subject.at);

struct DiscardJobRec {  // FB_DISCARD_JOB
  static constexpr Field<u16> job_id{12};
};
static_assert(DiscardJobRec::job_id.end() <= fb_size(link::FB_DISCARD_JOB) - 2);

struct SubmitJobRec {  // FB_SUBMIT_JOB
  static constexpr Field<u32> user_id{8};
  static constexpr Field<u16> job_id{12};
};
static_assert(SubmitJobRec::job_id.end() <= fb_size(link::FB_SUBMIT_JOB) - 2);

using CreateJobRecord = std::array<u8, fb_size(link::FB_CREATE_JOB)>;
using AddDestinationRecord = std::array<u8, fb_size(link::FB_ADD_DESTINATION)>;
using AddFileRecord = std::array<u8, fb_size(link::FB_ADD_FILE)>;
using SetJobRecord = std::array<u8, fb_size(link::FB_SET_JOB)>;
using DiscardJobRecord = std::array<u8, fb_size(link::FB_DISCARD_JOB)>;
using SubmitJobRecord = std::array<u8, fb_size(link::FB_SUBMIT_JOB)>;

// Error codes of the encoders (Error::code).
enum RecordError : int {
  kErrNameTooLong = 100,  // a file or font name the 80-byte field cannot hold whole
};

CreateJobRecord encode_create_job(u32 user_id, u16 origin);
// The person record with its texts cut to their fields; the fax number to kMaxDestinationFaxNumber.
AddDestinationRecord encode_add_destination(u16 job_id, const directory::Person& person);
// server_name: the name the server gave the uploaded file (or file.path for a file already on the
// server). The title is cut to what fits behind it; a name or a font that does not fit is an error.
Result<AddFileRecord> encode_add_file(u16 job_id, const JobFile& file, std::string_view server_name);
// computer_name without the leading backslashes. A cover page name that does not fit is an error.
Result<SetJobRecord> encode_set_job(u16 job_id, const JobParameters& parameters, std::string_view computer_name);
DiscardJobRecord encode_discard_job(u16 job_id);
SubmitJobRecord encode_submit_job(u32 user_id, u16 job_id);

}  // namespace brivon::scheduling
