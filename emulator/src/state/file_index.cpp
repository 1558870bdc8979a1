/*
 * Keeps two maps under one form of key: which jobs and faxes name a file, and who uploaded it. A
 * name is parsed, written back as the client name and lowered, so "a.txt" and
 * "C:/BRIVON/DATA/A.TXT" share one key. An entry in refs_ lives only while a job or fax is listed
 * in it.
 */
#include "state/file_index.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::emulator::state {
namespace {

// Erases one occurrence only: a job naming a file twice is listed twice, and remove_job drops it
// once per file.
void drop(std::vector<u16>& v, u16 id) {
  auto it = std::find(v.begin(), v.end(), id);
  if (it != v.end()) v.erase(it);
}

}  // namespace

std::string FileIndex::key(const ServerPath& path) { return to_lower_ascii(client_name(path)); }

std::string FileIndex::key(std::string_view wire_name) {
  auto path = parse_server_path(wire_name);
  return path ? key(*path) : std::string();
}

void FileIndex::add_job(const Job& job) {
  for (const auto& f : job.files)
    if (auto k = key(f.server_name()); !k.empty()) refs_[k].jobs.push_back(job.id);
}

// The job must still carry the file names it was added with, or its old references stay behind.
void FileIndex::remove_job(const Job& job) {
  for (const auto& f : job.files) {
    auto it = refs_.find(key(f.server_name()));
    if (it == refs_.end()) continue;
    drop(it->second.jobs, job.id);
    if (it->second.jobs.empty() && it->second.faxes.empty()) refs_.erase(it);
  }
}

void FileIndex::add_fax(const ReceivedFax& fax) {
  if (auto k = key(fax.image_file); !k.empty()) refs_[k].faxes.push_back(fax.id);
}

void FileIndex::remove_fax(const ReceivedFax& fax) {
  auto it = refs_.find(key(fax.image_file));
  if (it == refs_.end()) return;
  drop(it->second.faxes, fax.id);
  if (it->second.jobs.empty() && it->second.faxes.empty()) refs_.erase(it);
}

// The pointer holds until the entry's last job and fax are removed.
const FileIndex::Refs* FileIndex::refs(const std::string& key) const {
  auto it = refs_.find(key);
  return it == refs_.end() ? nullptr : &it->second;
}

std::optional<u32> FileIndex::uploader(const std::string& key) const {
  auto it = uploads_.find(key);
  if (it == uploads_.end()) return std::nullopt;
  return it->second;
}

// Exactly three components: the folder itself and anything in a subfolder of it do not count.
bool in_queue_folder(const ServerPath& path) {
  return path.size() == 3 && equals_ignore_case(path[0], "DATA") && equals_ignore_case(path[1], kQueueFolder);
}

bool in_phone_folder(const ServerPath& path) { return !path.empty() && equals_ignore_case(path[0], "PHONE"); }

}  // namespace brivon::emulator::state
