// The server's file area. Clients name files as paths on the server's drive; every name is mapped
// into <data>/files/ or refused. The drive seen by clients:
//
//   "C:\BRIVON\"          <data>/files/
//   "C:\BRIVON\DATA\"     the server data path (FB_GET_SERVER_INFO); relative names start here
//   "C:\BRIVON\PHONE\"    the phone-directory path
//
// "\" and "/" both separate; components are matched ignoring case, as the server's file system
// would. Refused: other drives, UNC and rooted paths, empty, "." and ".." components, characters
// a file name cannot hold, names ending in a dot or blank, and symbolic links inside the area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::emulator::state {

inline constexpr std::string_view kServerRoot = "C:\\BRIVON\\";
inline constexpr std::string_view kServerDataPath = "C:\\BRIVON\\DATA\\";
inline constexpr std::string_view kServerDirectoryPath = "C:\\BRIVON\\PHONE\\";
// Folder (below the data path) of the files whose name the server chooses.
inline constexpr std::string_view kQueueFolder = "QUEUE";

using ServerPath = std::vector<std::string>;  // UTF-8 components below the server root

// Errors carry a ServerStatus code (kStatusBadRequest for a refused name).
Result<ServerPath> parse_server_path(std::string_view wire_path);
// The name a client sees: "C:\BRIVON\" and the components joined by backslashes (Windows-1252).
std::string client_name(const ServerPath& path);
// The name the server gives the n-th file whose name it chooses: "DATA\QUEUE\U0000001.DAT".
ServerPath chosen_name(u32 number);

class FileArea {
 public:
  FileArea(std::string files_dir, std::string uploads_dir)
      : files_dir_(std::move(files_dir)), uploads_dir_(std::move(uploads_dir)) {}

  // Creates the folders of the area (and of the data and phone paths); clears stale uploads.
  Status prepare() const;
  // The host path of an existing regular file (kStatusNotFound when there is none).
  Result<std::string> find_file(const ServerPath& path) const;
  // The host path to create or replace the file at, creating its folders (kStatusBadRequest when a
  // folder on the way is a file or the name is a folder).
  Result<std::string> place_file(const ServerPath& path) const;
  bool file_exists(const ServerPath& path) const { return find_file(path).ok(); }

  const std::string& uploads_dir() const { return uploads_dir_; }
  const std::string& files_dir() const { return files_dir_; }

 private:
  std::string files_dir_;
  std::string uploads_dir_;
};

}  // namespace brivon::emulator::state
