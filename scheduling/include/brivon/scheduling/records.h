// Encoders of the job messages' records, whose layouts are in brivon/records/jobs.h. The link
// fills the header and the trailing length copy; every byte not named is zero.
#pragma once

#include <array>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/records/jobs.h"
#include "brivon/scheduling/job.h"

namespace brivon::scheduling {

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
