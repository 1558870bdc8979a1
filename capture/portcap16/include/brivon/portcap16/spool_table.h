// The print spooling that Windows 3.x programs reach through GDI, as a table: six entries that a
// program prints through (open the job, start and end a page, write bytes, close or delete the
// job). Each entry holds the function that runs now; the hook facility (hooks.h) swaps its own in,
// and the system's spooler below is what runs when nothing is hooked.
//
// The system ran one task at a time; the table keeps that rule with one lock that every call
// through it and every change of an entry holds, so a call and the entries it finds stay together.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::spool16 {

// The spooler's error value: a failed open, write or close.
inline constexpr int kSpoolError = -1;

enum class SpoolFunction : u8 { OpenJob, StartSpoolPage, WriteSpool, EndSpoolPage, CloseJob, DeleteJob };
inline constexpr size_t kSpoolFunctionCount = 6;
inline constexpr std::array<SpoolFunction, kSpoolFunctionCount> kSpoolFunctions{
    SpoolFunction::OpenJob,      SpoolFunction::StartSpoolPage, SpoolFunction::WriteSpool,
    SpoolFunction::EndSpoolPage, SpoolFunction::CloseJob,       SpoolFunction::DeleteJob};

// The signatures of the six; a job is a handle above zero.
using OpenJobFn = int (*)(const char* port, const char* title, int device_context);
using PageFn = int (*)(int job);  // StartSpoolPage, EndSpoolPage, CloseJob
using WriteSpoolFn = int (*)(int job, const void* data, int count);
using DeleteJobFn = int (*)(int job, int reserved);

// An entry as stored: one of the signatures above, by the function it stands for.
using Entry = void (*)();
template <typename Fn>
Entry entry_of(Fn fn) { return reinterpret_cast<Entry>(fn); }

// What a program calls: the entry that is in the table now.
int open_job(const char* port, const char* title, int device_context);
int start_spool_page(int job);
int write_spool(int job, const void* data, int count);
int end_spool_page(int job);
int close_job(int job);
int delete_job(int job, int reserved);

// The table's lock (recursive: a replacement calls through the table again).
std::recursive_mutex& table_lock();
Entry current_entry(SpoolFunction f);
// Only the hook facility writes entries.
void write_entry(SpoolFunction f, Entry e);
// The system's own function of an entry.
Entry system_entry(SpoolFunction f);

// The system's export table of the six: ordinal and name by function, and back.
std::string_view function_name(SpoolFunction f);
// The ordinal of a system function's address (nullopt: not one of the table's).
std::optional<u16> export_ordinal(Entry address);
std::optional<std::string_view> export_name(u16 ordinal);

// A job handle nobody holds now; the system's spooler and a capture take theirs from here, as
// both took global memory handles.
int new_job_handle();

// What the system's spooler did with the jobs that reached it (the printer side of the stand-in).
struct SpooledJob {
  int handle = 0;
  std::string port;
  std::string title;
  std::vector<u8> data;
  int pages = 0;
  enum class End { Open, Closed, Deleted } end = End::Open;
  bool operator==(const SpooledJob&) const = default;
};
std::vector<SpooledJob> system_jobs();
void clear_system_jobs();

}  // namespace brivon::spool16
