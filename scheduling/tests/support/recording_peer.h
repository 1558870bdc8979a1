// A fake server end for both channels: every byte the library writes is recorded, each request
// is parsed from the byte stream (file chunks with their transfer blocks) and answered with the
// request's own bytes, a status and the reply fields a server fills. Tests refuse chosen requests.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/platform/channel.h"

namespace brivon::scheduling::testing {

enum class Wire { System, Faxbios };

struct Exchange {
  Wire wire = Wire::Faxbios;
  u32 id = 0;
  std::vector<u8> request;  // as written
  std::vector<u8> block;    // the transfer block behind an FB_FILE_WRITE header
  std::vector<u8> reply;    // as answered (empty: the pipe broke instead)
};

class RecordingPeer {
 public:
  RecordingPeer();
  ~RecordingPeer();
  RecordingPeer(const RecordingPeer&) = delete;
  RecordingPeer& operator=(const RecordingPeer&) = delete;

  platform::Channel* system();
  platform::Channel* faxbios();

  // Reply values.
  u16 session_id = 0x0055;
  u16 job_id = 0x0123;
  u32 rights = 0x1;
  std::string user_name = "ALICE";
  std::string default_directory = "ALICE001";
  std::string data_path = "C:\\FAX\\DATA\\";
  std::string directory_path = "C:\\FAX\\PHONE\\";
  u16 directory_handle = 0x0021;
  u32 first_file_handle = 0x0101;  // later files count up
  // The server's names of uploaded files: "Q0000001.FAX", "Q0000002.FAX", ...

  // The nth request (from 1) of id on that wire gets status; 0 refuses every one.
  void refuse(Wire wire, u32 id, u32 status, int nth = 1);
  // The nth request of id gets no reply at all (a server that went away).
  void drop(Wire wire, u32 id, int nth = 1);
  // Sees and may change every reply before it is queued.
  std::function<void(Exchange&)> on_reply;

  const std::vector<Exchange>& exchanges() const { return exchanges_; }
  // Names of the requests in order, "SYS_GET_USER", "FB_FILE_WRITE", ...
  std::vector<std::string> names() const;
  std::vector<const Exchange*> of(Wire wire, u32 id) const;
  const std::vector<u8>& written(Wire wire) const;
  // The bytes uploaded to a server file name, in order.
  std::vector<u8> uploaded(std::string_view server_name) const;
  // Reads nothing was queued for, and byte streams that do not parse.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  class PeerChannel;
  void parse(PeerChannel& channel);
  void answer(PeerChannel& channel, Exchange exchange);
  std::optional<u32> scripted_status(Wire wire, u32 id, int nth) const;
  bool scripted_drop(Wire wire, u32 id, int nth) const;

  struct Rule {
    Wire wire;
    u32 id;
    int nth;
    bool drop;
    u32 status;
  };
  std::vector<Rule> rules_;
  std::map<std::pair<int, u32>, int> counts_;
  std::vector<Exchange> exchanges_;
  std::vector<std::string> problems_;
  std::map<u32, std::string> open_files_;            // handle -> server name
  std::map<std::string, std::vector<u8>> uploads_;  // server name -> bytes
  int files_made_ = 0;
  PeerChannel* system_;
  PeerChannel* faxbios_;
};

}  // namespace brivon::scheduling::testing
