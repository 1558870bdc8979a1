/*
 * Scripts a server's answers to four scheduling requests by writing values at fixed byte offsets
 * in each reply. The handlers capture this and read the reply fields when a request arrives, so a
 * test may change those fields after construction.
 */
#include "schedule_peer.h"

#include "brivon/base/text.h"
#include "brivon/records/catalogue.h"

namespace brivon::scheduling::testing {

SchedulePeer::SchedulePeer() {
  session_id = 0x0055;
  first_file_handle = 0x0101;
  created_pattern = "Q%07zu.FAX";
  on(Wire::System, link::SYS_GET_USER, [this](std::span<u8> r) {
    put_u32le(r, 16, rights);
    put_text(r, 20, 16, user_name);
    put_text(r, 116, 36, default_directory);
    return 0u;
  });
  on(Wire::Faxbios, link::FB_CREATE_JOB, [this](std::span<u8> r) {
    put_u16le(r, 12, job_id);
    return 0u;
  });
  on(Wire::Faxbios, link::FB_GET_SERVER_INFO, [this](std::span<u8> r) {
    put_text(r, 12, 560, data_path);
    put_text(r, 572, 272, directory_path);
    return 0u;
  });
  on(Wire::Faxbios, link::FB_OPEN_DIRECTORY, [this](std::span<u8> r) {
    put_u16le(r, 174, directory_handle);
    return 0u;
  });
}

// An unknown name and a file stored with no bytes both give an empty vector.
std::vector<u8> SchedulePeer::uploaded(std::string_view server_name) const {
  auto it = files.find(std::string(server_name));
  return it == files.end() ? std::vector<u8>{} : it->second;
}

}  // namespace brivon::scheduling::testing
