// The job socket of brivon-spoold: how the CUPS backend "brivon" hands each print job to the
// host, and how the administration commands add and remove ports. A local seqpacket socket; only
// CUPS (root, lp) and the host's own account may use it.
//
// Messages of a job, client -> host, each one seqpacket message:
//   'H' header (kJobHeaderSize bytes, layout JobHeaderRec)
//   'D' and up to kMaxJobChunk bytes of the job, any number of them
//   'E' end of the job
// then host -> client: u32 little-endian JobReply.
// Administration, client -> host: 'A' and a server name ("\\NAME") adds its port; 'R' and a port
// name removes it; the host answers a JobReply.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/catalogue.h"

namespace brivon::capture {

inline constexpr u8 kJobHeader = 'H';
inline constexpr u8 kJobData = 'D';
inline constexpr u8 kJobEnd = 'E';
inline constexpr u8 kAddPort = 'A';
inline constexpr u8 kRemovePort = 'R';
inline constexpr size_t kMaxJobChunk = 32 * 1024;

struct JobHeaderRec {
  static constexpr link::Field<u32> job_id{4};
  static constexpr link::Text server{8, 64};     // of the device URI brivon://SERVER
  static constexpr link::Text user{72, 64};      // the user CUPS runs the job for
  static constexpr link::Text title{136, 260};   // UTF-8
  static constexpr link::Text fax_number{396, 48};
  static constexpr link::Text printer{444, 128};
};
inline constexpr size_t kJobHeaderSize = 572;
static_assert(JobHeaderRec::printer.end() == kJobHeaderSize);

enum JobReply : u32 {
  kJobDone = 0,        // handed over or scheduled
  kJobFailed = 1,      // neither: the job is lost
  kJobNoPort = 2,      // no port for that server
  kJobBadRequest = 3,  // a message out of order or damaged
  kJobRefused = 4,     // the client may not use the socket, or the user is unknown here
};
const char* job_reply_text(u32 reply);

struct JobHeader {
  u32 job_id = 0;
  std::string server;
  std::string user;
  std::string title;
  std::string fax_number;
  std::string printer;
  bool operator==(const JobHeader&) const = default;
};

// Texts are cut to their fields (title, printer) or refused when they do not fit (server, user,
// fax number: a cut one would name something else).
Result<std::array<u8, kJobHeaderSize>> encode_job_header(const JobHeader& header);
// Refuses any other size or type byte, a field without its terminator, and an empty server or user.
Result<JobHeader> decode_job_header(std::span<const u8> message);

// The value of one option of the option text CUPS gives a backend ("a=1 b='x y' c=\"z\" d\\ e");
// empty when the option is absent or has no value.
std::string cups_option_value(std::string_view options, std::string_view name);

// $BRIVON_JOB_SOCKET, else /run/brivon-spoold/jobs.
std::string default_job_socket();

}  // namespace brivon::capture
