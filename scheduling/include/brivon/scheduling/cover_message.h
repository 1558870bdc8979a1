// The cover message of a send job: the text that goes with a cover page, sent as the job's first
// file (a text file the server deletes when the job is done) and marked by the "@" the cover page
// name gets in FB_SET_JOB. The dialog and the command line both come through here.
#pragma once

#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/link/link.h"
#include "brivon/scheduling/job.h"

namespace brivon::scheduling {

inline constexpr size_t kCoverLineWidth = 78;       // characters per line of the message file
inline constexpr size_t kMaxCoverMessage = 8192;    // characters the Cover Page dialog holds

// Error::code of the cover message functions.
enum CoverError : int {
  kErrCoverName = 200,     // the cover page name and its "@" do not fit the FB_SET_JOB field
  kErrCoverFile = 201,     // the temporary message file could not be written
  kErrCoverUpload = 202,
  kErrCoverAddFile = 203,
};

// The bytes of the message file. A line ends at LF, CR LF or a lone CR, and every line is written
// with CR LF; a line of more than 78 characters is broken after the last space within its first
// 78 (a piece without a space is cut at 78), the rest going on as the next piece. An empty text is
// "<No message attached>". Characters are UTF-8 sequences; none is split.
std::string cover_message_text(std::string_view message);

// A cover page name that carries a message must still fit its field with the "@": refused, never
// cut (a cut name names another cover page).
Status check_cover_name(std::string_view cover_page, bool with_message);

// Writes the message file, uploads it and adds it to the job (type 2, disposition 2, the subject
// or "Message" as its title, the server's default text font, the resolution given); the
// temporary file is removed on every path. On success the cover page name of parameters gets its
// "@".
Status add_cover_message(link::Link& link, u16 job_id, std::string_view message, bool high_resolution,
                         JobParameters& parameters);

// Resolution of the message file: that of the job's first file (printer languages always high),
// high when the job has no other file.
bool cover_message_resolution(const JobPlan& plan);

}  // namespace brivon::scheduling
