// The answers a server gives a scheduling call, over the scripted peer: the session, the job, the
// server's paths, the user record, the phone directory and the uploaded files. Tests refuse or
// cut chosen requests through the peer's faults.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/platform/channel.h"

namespace brivon::scheduling::testing {

using link::testing::Exchange;
using link::testing::Wire;

class SchedulePeer : public link::testing::ScriptedPeer {
 public:
  SchedulePeer();

  platform::Channel* system() { return &system_channel(); }
  platform::Channel* faxbios() { return &faxbios_channel(); }

  // Reply values.
  u16 job_id = 0x0123;
  u32 rights = 0x1;
  std::string user_name = "ALICE";
  std::string default_directory = "ALICE001";
  std::string data_path = "C:\\FAX\\DATA\\";
  std::string directory_path = "C:\\FAX\\PHONE\\";
  u16 directory_handle = 0x0021;
  // The server's names of uploaded files: "Q0000001.FAX", "Q0000002.FAX", ...

  // The bytes uploaded to a server file name, in order.
  std::vector<u8> uploaded(std::string_view server_name) const;
};

}  // namespace brivon::scheduling::testing
