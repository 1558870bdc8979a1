/*
 * Turns job headers into fixed-size records and back, names the host's replies and picks single
 * values out of CUPS option text. Encoding and decoding use the same field table, and each text
 * ends with a zero inside its field. Decoding checks the size first, then the terminators, and
 * only then reads the texts, since fixed offsets are valid only in a record of full size.
 */
#include "brivon/capture/job_socket.h"

#include <algorithm>
#include <cstdlib>

#include "brivon/base/text.h"

namespace brivon::capture {
namespace {

// The caller must have checked that the message covers the whole field.
bool terminated(std::span<const u8> m, link::Text f) {
  const auto* begin = m.data() + f.at;
  return std::find(begin, begin + f.width, u8(0)) != begin + f.width;
}

std::string raw(std::span<const u8> m, link::Text f) { return get_raw_text(m, f.at, f.width); }

}  // namespace

const char* job_reply_text(u32 reply) {
  switch (reply) {
    case kJobDone: return "handed over or scheduled";
    case kJobFailed: return "could be neither handed over nor scheduled";
    case kJobNoPort: return "no port for that server";
    case kJobBadRequest: return "damaged request";
    case kJobRefused: return "refused";
  }
  return "unknown answer";
}

Result<std::array<u8, kJobHeaderSize>> encode_job_header(const JobHeader& h) {
  // Starts all zero, so the unused bytes and the rest of each field are defined.
  std::array<u8, kJobHeaderSize> r{};
  r[0] = kJobHeader;
  link::put(r, JobHeaderRec::job_id, h.job_id);
  auto exact = [&](link::Text f, const std::string& v) {
    // A zero inside the text would end it early for the reader and so name something else.
    return v.find('\0') == std::string::npos && put_raw_text(r, f.at, f.width, v);
  };
  if (h.server.empty() || h.user.empty() || !exact(JobHeaderRec::server, h.server) ||
      !exact(JobHeaderRec::user, h.user) || !exact(JobHeaderRec::fax_number, h.fax_number))
    return make_error(1, "job header: a server, user or fax number that does not fit");
  // Cut at a character, so the name that arrives is whole UTF-8.
  std::string title = h.title;
  // The field holds 259 bytes and a terminator, while the prefix is counted in characters, so the
  // count falls until the bytes fit: 200 two-byte characters (400 bytes) end as 129 characters,
  // 258 bytes.
  for (size_t chars = JobHeaderRec::title.width - 1; title.size() > JobHeaderRec::title.width - 1;)
    title = utf8_prefix(h.title, --chars);
  put_raw_text(r, JobHeaderRec::title.at, JobHeaderRec::title.width, title);
  put_raw_text(r, JobHeaderRec::printer.at, JobHeaderRec::printer.width, h.printer);
  return r;
}

Result<JobHeader> decode_job_header(std::span<const u8> m) {
  if (m.size() != kJobHeaderSize || m[0] != kJobHeader) return make_error(1, "job header: wrong size or type");
  for (link::Text f : {JobHeaderRec::server, JobHeaderRec::user, JobHeaderRec::title, JobHeaderRec::fax_number,
                       JobHeaderRec::printer})
    if (!terminated(m, f)) return make_error(2, "job header: field without terminator");
  // The values must follow the member order of JobHeader.
  JobHeader h{link::get(m, JobHeaderRec::job_id), raw(m, JobHeaderRec::server), raw(m, JobHeaderRec::user),
              raw(m, JobHeaderRec::title), raw(m, JobHeaderRec::fax_number), raw(m, JobHeaderRec::printer)};
  if (h.server.empty() || h.user.empty()) return make_error(3, "job header: no server or user");
  return h;
}

std::string cups_option_value(std::string_view options, std::string_view name) {
  size_t at = 0;
  while (at < options.size()) {
    while (at < options.size() && options[at] == ' ') ++at;
    // Without a further equals sign or space the key runs to the end of the text.
    const size_t key_end = std::min(options.find_first_of("= ", at), options.size());
    const std::string_view key = options.substr(at, key_end - at);
    std::string value;
    at = key_end;
    if (at < options.size() && options[at] == '=') {
      char quote = 0;
      for (++at; at < options.size(); ++at) {
        const char c = options[at];
        if (quote && c == quote) {
          quote = 0;
        } else if (!quote && (c == '\'' || c == '"')) {
          quote = c;
        } else if (c == '\\' && at + 1 < options.size()) {
          value += options[++at];
        } else if (!quote && c == ' ') {
          break;
        } else {
          value += c;
        }
      }
    }
    // The first option of that name wins.
    if (!key.empty() && key == name) return value;
  }
  return {};
}

std::string default_job_socket() {
  const char* v = std::getenv("BRIVON_JOB_SOCKET");
  return v && *v ? v : "/run/brivon-spoold/jobs";
}

}  // namespace brivon::capture
