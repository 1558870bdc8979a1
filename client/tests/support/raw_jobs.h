// Send jobs put on a server the way the scheduling library puts them there, from raw records:
// FB_CREATE_JOB, one FB_ADD_DESTINATION per recipient, FB_SET_JOB (a cover page and no files) and
// FB_SUBMIT_JOB. For tests and benchmarks that need jobs the demonstration content does not have.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/link/link.h"

namespace brivon::client::testing {

struct RawRecipient {
  std::string first_name;
  std::string last_name;
  std::string fax_number;
};

// The new job's id, or the status of the request that was refused.
Result<u16> schedule_raw_job(link::Link& link, u32 user_id, const std::vector<RawRecipient>& recipients,
                             std::string_view subject = "Test job", u32 scheduled = 0);

}  // namespace brivon::client::testing
