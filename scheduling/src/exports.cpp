// The C entries of qplan32, and of qplan16 when built with BRIVON_QPLAN16 (the same entries in
// capitals, one call at a time): the caller's records become a ScheduleCall, the result 1 or 0.
#include "brivon/scheduling/qplan.h"
#ifdef BRIVON_QPLAN16
#include "brivon/scheduling/qplan16.h"
#endif

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/strings.h"

namespace {

using namespace brivon::scheduling;

// A fixed-width field from another program: up to its first NUL, never past its width.
template <size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, ::strnlen(text, N));
}

// Each field is copied into a string of its own, so the result does not depend on the caller's
// record afterwards.
Recipient recipient_from(const SchedRecipient& r) {
  Recipient out;
  out.fax_number = field(r.fax_number);
  out.time = field(r.time);
  out.date = field(r.date);
  out.name = field(r.name);
  out.company = field(r.company);
  out.subject = field(r.subject);
  out.billing = field(r.billing);
  return out;
}

// The common body of both builds' schedule entries. Strings are copied, while windows and channels
// are passed on as the caller's pointers. A null list counts as empty whatever its count says, and
// with either list empty runs_without_dialog() sends the call to the dialog.
uint32_t schedule_entry(void* owner, void* status_window, QplanChannel* faxbios, QplanChannel* system,
                        uint32_t user_id, const SchedFileEntry* files, int32_t file_count,
                        const SchedRecipient* recipients, int32_t recipient_count, const SchedOptions* options,
                        uint32_t mode) {
  // Running out of memory becomes a plain 0, because an exception must not cross into a C caller.
  try {
    // Without this check a negative count would skip its loop and look like an empty list, which
    // would bring up the dialog.
    if (file_count < 0 || recipient_count < 0) return 0;
    ScheduleCall call;
    call.owner_window = owner;
    call.status_window = status_window;
    // The cast checks nothing: the caller has to pass real platform channels. A null pointer stays
    // null and is refused by schedule_fax().
    call.faxbios = reinterpret_cast<brivon::platform::Channel*>(faxbios);
    call.system = reinterpret_cast<brivon::platform::Channel*>(system);
    call.user_id = user_id;
    call.mode = mode;
    if (files != nullptr) {
      for (int32_t i = 0; i < file_count; ++i) {
        const SchedFileEntry& f = files[i];
        // One entry without a path fails the whole call, before a session is opened or a job
        // created.
        if (f.path == nullptr) return 0;
        FileEntry entry;
        entry.path = f.path;
        // A missing title stays unset; job_from_entries() makes it an empty one, and
        // encode_add_file() then writes no title.
        if (f.title != nullptr) entry.title = f.title;
        entry.flags = f.flags;
        // The caller's type is taken as given; the file is not examined here.
        entry.type = f.type;
        call.files.push_back(std::move(entry));
      }
    }
    if (recipients != nullptr)
      for (int32_t i = 0; i < recipient_count; ++i) call.recipients.push_back(recipient_from(recipients[i]));
    // Without options call.options stays unset, which schedule_fax() refuses when the job is to
    // run without the dialog.
    if (options != nullptr) {
      Options o;
      if (options->cover_page != nullptr) o.cover_page = options->cover_page;
      if (options->font != nullptr) o.font = options->font;
      o.resolution = options->resolution;
      call.options = std::move(o);
    }
    // The error code and its text end here; the caller learns only that the call failed.
    return schedule_fax(call).ok() ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Only the type is passed on, not the reason for a refusal. A null path or a lack of memory gives
// the same answer as an unsupported file.
uint16_t file_type_entry(const char* path) {
  if (path == nullptr) return SCHED_TYPE_UNSUPPORTED;
  try {
    return detect_document_type(path).type;
  } catch (const std::bad_alloc&) {
    return SCHED_TYPE_UNSUPPORTED;
  }
}

}  // namespace

#ifndef BRIVON_QPLAN16

// The server name keeps its place in the parameter list but has no effect.
extern "C" uint32_t ScheduleFax(void* owner, void* status_window, QplanChannel* faxbios, QplanChannel* system,
                                uint32_t user_id, const SchedFileEntry* files, int32_t file_count,
                                const SchedRecipient* recipients, int32_t recipient_count,
                                const SchedOptions* options, const char* /*server_name*/, uint32_t mode) {
  return schedule_entry(owner, status_window, faxbios, system, user_id, files, file_count, recipients,
                        recipient_count, options, mode);
}

extern "C" uint16_t ScheduleFileType(const char* path) { return file_type_entry(path); }

extern "C" void QplanSetMessageService(brivon::link::MessageService* service) {
  brivon::scheduling::set_message_service(service);
}

// Only the pointer is stored, so the dialog must outlive every call that may use it. With null, a
// call that needs the dialog ends with kErrNoDialog.
extern "C" void QplanSetScheduleDialog(brivon::scheduling::ScheduleDialog* dialog) {
  brivon::scheduling::set_schedule_dialog(dialog);
}

#else

namespace {
// The library's state is shared by every task of the 16-bit platform, so it serves one call at a time.
std::atomic<bool> g_scheduling{false};
}  // namespace

// The 16-bit counts are widened with their sign, so a negative one is still refused in
// schedule_entry().
extern "C" uint32_t SCHEDULEFAX(void* owner, void* status_window, QplanChannel* faxbios, QplanChannel* system,
                                uint32_t user_id, const SchedFileEntry* files, int16_t file_count,
                                const SchedRecipient* recipients, int16_t recipient_count,
                                const SchedOptions* options, const char* /*server_name*/, uint16_t mode) {
  // Test and set are one step, so of two callers at once just one gets in. The other does not
  // wait: it gets 0, the same as for a failed call.
  if (g_scheduling.exchange(true)) return 0;
  const uint32_t r = schedule_entry(owner, status_window, faxbios, system, user_id, files, file_count, recipients,
                                    recipient_count, options, mode);
  g_scheduling = false;
  return r;
}

// Does not take the flag, so a type can be asked for while a fax is being scheduled.
extern "C" uint16_t SCHEDULEFILETYPE(const char* path) { return file_type_entry(path); }

extern "C" void QPLANUNREGISTER(uint16_t) { brivon::scheduling::phone_directory_cache().drop(); }

extern "C" void QPLANSETMESSAGESERVICE(brivon::link::MessageService* service) {
  brivon::scheduling::set_message_service(service);
}

extern "C" void QPLANSETSCHEDULEDIALOG(brivon::scheduling::ScheduleDialog* dialog) {
  brivon::scheduling::set_schedule_dialog(dialog);
}

#endif
