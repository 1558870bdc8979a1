// Which stored jobs and received faxes name a server file, and who uploaded it. Keys are the
// client's names of the files, lower case ("c:\brivon\data\queue\u0000001.dat"). Uploads are
// remembered while the server runs; a file a job or fax names is known from the job or fax.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "state/file_area.h"
#include "state/jobs.h"
#include "state/received.h"

namespace brivon::emulator::state {

class FileIndex {
 public:
  // The key of a wire file name; empty for a name the file area refuses.
  static std::string key(std::string_view wire_name);
  static std::string key(const ServerPath& path);

  void add_job(const Job& job);
  void remove_job(const Job& job);
  void add_fax(const ReceivedFax& fax);
  void remove_fax(const ReceivedFax& fax);

  struct Refs {
    std::vector<u16> jobs;
    std::vector<u16> faxes;
  };
  const Refs* refs(const std::string& key) const;

  void set_uploader(const std::string& key, u32 user) { uploads_[key] = user; }
  void forget_upload(const std::string& key) { uploads_.erase(key); }
  std::optional<u32> uploader(const std::string& key) const;

 private:
  std::map<std::string, Refs> refs_;
  std::map<std::string, u32> uploads_;
};

// True for a path inside the server's queue folder (C:\BRIVON\DATA\QUEUE\...).
bool in_queue_folder(const ServerPath& path);
// True for a path inside the phone-directory folder.
bool in_phone_folder(const ServerPath& path);

}  // namespace brivon::emulator::state
