#include "brivon/portcap16/spool_table.h"

#include <atomic>

namespace brivon::spool16 {

namespace {

std::vector<SpooledJob>& spooled() {
  static std::vector<SpooledJob> jobs;
  return jobs;
}

// Ended jobs are skipped, so a second close or delete of the same handle fails. The pointer is
// good only until the next job is added, which may move the list.
SpooledJob* find_open(int job) {
  for (SpooledJob& j : spooled())
    if (j.handle == job && j.end == SpooledJob::End::Open) return &j;
  return nullptr;
}

int system_open_job(const char* port, const char* title, int) {
  // A std::string cannot be built from a null pointer, so a null port is an error, while a null
  // title becomes an empty one below.
  if (port == nullptr) return kSpoolError;
  spooled().push_back({new_job_handle(), port, title != nullptr ? title : "", {}, 0, SpooledJob::End::Open});
  return spooled().back().handle;
}

int system_start_page(int job) {
  SpooledJob* j = find_open(job);
  if (j == nullptr) return kSpoolError;
  ++j->pages;
  return 1;
}

int system_write(int job, const void* data, int count) {
  SpooledJob* j = find_open(job);
  if (j == nullptr || count < 0 || (data == nullptr && count > 0)) return kSpoolError;
  const u8* bytes = static_cast<const u8*>(data);
  j->data.insert(j->data.end(), bytes, bytes + count);
  return count;
}

int system_end_page(int job) { return find_open(job) != nullptr ? 1 : kSpoolError; }

int system_close(int job) {
  SpooledJob* j = find_open(job);
  if (j == nullptr) return kSpoolError;
  j->end = SpooledJob::End::Closed;
  return 1;
}

int system_delete(int job, int) {
  SpooledJob* j = find_open(job);
  if (j == nullptr) return kSpoolError;
  j->end = SpooledJob::End::Deleted;
  return 1;
}

struct Export {
  SpoolFunction function;
  Entry system;
  u16 ordinal;
  std::string_view name;
};
// Rows must stand in enum order, because system_entry and function_name index by the function's
// number. The names must stay literals, as the C export hands out their characters as a terminated
// string.
const std::array<Export, kSpoolFunctionCount> kExports{{
    {SpoolFunction::OpenJob, entry_of(&system_open_job), 240, "OPENJOB"},
    {SpoolFunction::StartSpoolPage, entry_of(&system_start_page), 241, "STARTSPOOLPAGE"},
    {SpoolFunction::WriteSpool, entry_of(&system_write), 246, "WRITESPOOL"},
    {SpoolFunction::EndSpoolPage, entry_of(&system_end_page), 242, "ENDSPOOLPAGE"},
    {SpoolFunction::CloseJob, entry_of(&system_close), 243, "CLOSEJOB"},
    {SpoolFunction::DeleteJob, entry_of(&system_delete), 244, "DELETEJOB"},
}};

std::array<Entry, kSpoolFunctionCount>& entries() {
  // Filled on first use, by each row's function.
  static std::array<Entry, kSpoolFunctionCount> table = [] {
    std::array<Entry, kSpoolFunctionCount> t{};
    for (const Export& e : kExports) t[size_t(e.function)] = e.system;
    return t;
  }();
  return table;
}

template <typename Fn, typename... Args>
int call(SpoolFunction f, Args... args) {
  std::lock_guard lock(table_lock());
  // Fn must be the exact signature stored for f: entries are kept under one common type, and a
  // call through a different one is undefined.
  return reinterpret_cast<Fn>(entries()[size_t(f)])(args...);
}

}  // namespace

std::recursive_mutex& table_lock() {
  static std::recursive_mutex m;
  return m;
}

Entry current_entry(SpoolFunction f) {
  std::lock_guard lock(table_lock());
  return entries()[size_t(f)];
}

void write_entry(SpoolFunction f, Entry e) {
  std::lock_guard lock(table_lock());
  entries()[size_t(f)] = e;
}

Entry system_entry(SpoolFunction f) { return kExports[size_t(f)].system; }

std::string_view function_name(SpoolFunction f) { return kExports[size_t(f)].name; }

// Compares with the system's own addresses, not with what the table holds now, so a replacement's
// address has no ordinal.
std::optional<u16> export_ordinal(Entry address) {
  for (const Export& e : kExports)
    if (e.system == address) return e.ordinal;
  return std::nullopt;
}

std::optional<std::string_view> export_name(u16 ordinal) {
  for (const Export& e : kExports)
    if (e.ordinal == ordinal) return e.name;
  return std::nullopt;
}

// The first count, 0, gives handle 1; count 32766 gives 32767, and count 32767 gives 1 again.
int new_job_handle() {
  static std::atomic<int> next{0};
  // Handles fit the 16-bit builds' signed words; after the last one they start again at 1.
  int h = next.fetch_add(1) % 0x7FFF + 1;
  return h;
}

int open_job(const char* port, const char* title, int device_context) {
  return call<OpenJobFn>(SpoolFunction::OpenJob, port, title, device_context);
}
int start_spool_page(int job) { return call<PageFn>(SpoolFunction::StartSpoolPage, job); }
int write_spool(int job, const void* data, int count) { return call<WriteSpoolFn>(SpoolFunction::WriteSpool, job, data, count); }
int end_spool_page(int job) { return call<PageFn>(SpoolFunction::EndSpoolPage, job); }
int close_job(int job) { return call<PageFn>(SpoolFunction::CloseJob, job); }
int delete_job(int job, int reserved) { return call<DeleteJobFn>(SpoolFunction::DeleteJob, job, reserved); }

std::vector<SpooledJob> system_jobs() {
  std::lock_guard lock(table_lock());
  // Returns a copy, so the caller can read it after the lock is gone while printing continues.
  return spooled();
}

void clear_system_jobs() {
  std::lock_guard lock(table_lock());
  spooled().clear();
}

}  // namespace brivon::spool16
