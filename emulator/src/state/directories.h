// Phone directories: the four files <base>.PER, .GRP, .LST and .DSC in the phone-directory folder
// (<data>/files/PHONE/). Each has the state file's form and is replaced whole when its part
// changes:
//
//   .PER  counter next_person_id N; person <id> <294-byte record, hex>
//   .GRP  counter next_group_id N;  group <id> <name>
//   .LST  members <group id> <person id>...   (one row per group that has members)
//   .DSC  description <text>
//
// A directory exists while its .PER file does. Base names: "_" and three characters for a shared
// directory; otherwise a private one, whose owner is the user named by all but the last three
// characters ("JSMITH001" belongs to JSMITH). Names compare ignoring case.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/directory.h"

namespace brivon::emulator::state {

inline constexpr size_t kPersonBytes = directory::kPersonSize;

struct PersonEntry {
  u16 id = 0;
  std::array<u8, kPersonBytes> record{};  // as the client wrote it, its id field set
};
struct GroupEntry {
  u16 id = 0;
  std::string name;          // wire bytes
  std::vector<u16> members;  // person ids, in the order they were added
};

enum class DirectoryPart { Persons, Groups, Members, Description };
inline constexpr std::string_view kPartExtensions[] = {"PER", "GRP", "LST", "DSC"};

struct Directory {
  std::string base;         // as its files are named
  std::string description;  // wire bytes
  u16 next_person_id = 1;
  u16 next_group_id = 1;
  std::vector<PersonEntry> persons;  // ascending id
  std::vector<GroupEntry> groups;    // ascending id
  u64 generation = 0;  // not stored: a directory made again under the same name is another one

  PersonEntry* person(u16 id);
  GroupEntry* group(u16 id);
  // A fresh id, or 0 when all 65,535 are taken.
  u16 take_person_id();
  u16 take_group_id();
};

struct DirectoryKind {
  bool shared = false;
  std::string owner;  // private: the owner's user name
};
// Nullopt for a base name that is neither kind (fewer than four characters).
std::optional<DirectoryKind> directory_kind(std::string_view base);

// "*" any run, "?" any one character; ASCII letters match ignoring case.
bool wildcard_match(std::string_view pattern, std::string_view name);

class DirectoryFiles {
 public:
  explicit DirectoryFiles(std::string folder) : folder_(std::move(folder)) {}

  // The base name of the directory whose .PER file has this base ignoring case.
  std::optional<std::string> find(std::string_view base) const;
  // The file names of the folder (regular files), sorted ignoring case.
  std::vector<std::string> list() const;
  // The name of the file with this name ignoring case.
  std::optional<std::string> find_file(std::string_view name) const;

  Result<Directory> load(const std::string& base) const;
  Status save(const Directory& d, DirectoryPart part) const;
  Status create(const Directory& d) const;  // all four files
  Status remove_file(const std::string& name) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// The directories in use: loaded from their files on first use and kept, with the holder of each
// update open (one at a time per directory).
class DirectoryTable {
 public:
  explicit DirectoryTable(std::string folder) : files_(std::move(folder)) {}

  static std::string key(std::string_view base);  // lower case
  const DirectoryFiles& files() const { return files_; }

  // The directory with this base name ignoring case: null when it has no .PER file; an error for
  // files that do not read back.
  Result<Directory*> get(std::string_view base);
  // The directory a handle was opened on, when it still exists as it was then.
  Directory* get(const std::string& key, u64 generation);
  // Writes the files of a new directory and keeps it.
  Result<Directory*> create(std::string base, std::string description);
  void forget(std::string_view base);

  // Update opens: false when another holder has it.
  bool lock(const std::string& key, const void* holder);
  void unlock(const std::string& key, const void* holder);
  bool locked_by_other(const std::string& key, const void* holder) const;

 private:
  DirectoryFiles files_;
  std::map<std::string, std::unique_ptr<Directory>> loaded_;
  std::map<std::string, std::pair<const void*, int>> locks_;  // holder, update opens it holds
  u64 generation_ = 0;
};

}  // namespace brivon::emulator::state
