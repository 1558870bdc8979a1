/*
 * Decides for each spool call whether it belongs to the one captured job or goes on to whatever
 * lies below the hook. Opening a job for the fax port creates a temporary file and a job block;
 * writes append to the file, page calls only succeed, and closing or deleting ends the job and
 * posts to the window. One state object holds the window, the hook handles and the open job, and
 * it is used only under the table's lock. Since that lock is also held during a post, the window's
 * code runs on the printing thread before the close or delete returns.
 */
#include "brivon/portcap16/portcap16.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "brivon/base/text.h"
#include "brivon/portcap16/hooks.h"

namespace brivon::portcap16 {

namespace {

using spool16::SpoolFunction;

struct CapturedJob {
  int handle = 0;
  int fd = -1;
  std::unique_ptr<JobBlock> block;
};

// A window is set exactly while the hooks are installed, so registration tests the window alone to
// see whether hooks are needed.
struct State {
  CaptureWindow* window = nullptr;
  std::array<HookHandle, spool16::kSpoolFunctionCount> hooks{};
  std::optional<CapturedJob> job;
};

State& state() {
  static State s;
  return s;
}

// Every call runs under the table's lock, as one task at a time did.
using Lock = std::lock_guard<std::recursive_mutex>;

bool is_captured(int job) { return state().job && state().job->handle == job; }

// A call that is not the captured job's goes to what lies below this hook.
template <typename Call>
int pass_on(SpoolFunction f, Call call) {
  // The caller must hold the table's lock throughout: while the hook is lifted, a call from
  // another thread would miss the capture. If the replacement is called without a registration,
  // the handle is kNoHook and lifting does nothing.
  const HookHandle own = state().hooks[size_t(f)];
  (void)proc_unhook(own);
  // The call goes through the table again; without the lifting it would land in this same
  // replacement and never end.
  const int result = call();
  (void)proc_hook(own);
  return result;
}

std::string temporary_folder() {
  const char* tmp = ::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Ends the captured job: closes its file, and deletes it when asked.
std::unique_ptr<JobBlock> end_job(bool remove_file) {
  // Needs an open job. It is moved out and the state cleared first, so a new job can be opened
  // while the window handles the message.
  CapturedJob job = std::move(*state().job);
  state().job.reset();
  ::close(job.fd);
  // The descriptor is closed by now, so its number must not reach the receiver.
  put(*job.block, JobBlockRec::file, 0);
  if (remove_file) ::unlink(job_path(*job.block).c_str());
  return std::move(job.block);
}

bool post(u16 message, std::unique_ptr<JobBlock> block) {
  CaptureWindow* w = state().window;
  return w != nullptr && w->post(message, std::move(block));
}

// Indexed by the function's number, so the order must follow the SpoolFunction enum.
const std::array<spool16::Entry, spool16::kSpoolFunctionCount> kReplacements{
    spool16::entry_of(&cap_open_job),  spool16::entry_of(&cap_start_spool_page), spool16::entry_of(&cap_write_spool),
    spool16::entry_of(&cap_end_spool_page), spool16::entry_of(&cap_close_job),   spool16::entry_of(&cap_delete_job)};

void release_hooks() {
  for (HookHandle& h : state().hooks) {
    if (h != kNoHook) (void)set_proc_release(h);
    // Cleared so that a second release, or one after a partial installation, skips this slot.
    h = kNoHook;
  }
}

}  // namespace

int gdi_hook_register(CaptureWindow* window) {
  if (window == nullptr) return 0;
  Lock lock(spool16::table_lock());
  State& s = state();
  if (s.window == nullptr) {
    for (SpoolFunction f : spool16::kSpoolFunctions) {
      s.hooks[size_t(f)] = set_proc_address(f, kReplacements[size_t(f)], true);
      if (s.hooks[size_t(f)] == kNoHook) {
        // If WriteSpool is the one refused, the hooks already set on OpenJob and StartSpoolPage
        // are taken out again.
        release_hooks();
        return 0;
      }
    }
  }
  s.window = window;
  return 1;
}

int gdi_hook_unregister() {
  Lock lock(spool16::table_lock());
  if (state().job) (void)end_job(true);
  release_hooks();
  state().window = nullptr;
  return 1;
}

bool registered() {
  Lock lock(spool16::table_lock());
  return state().window != nullptr;
}

int cap_open_job(const char* port, const char* title, int device_context) {
  Lock lock(spool16::table_lock());
  if (port == nullptr || !equals_ignore_case(port, kFaxPort))
    return pass_on(SpoolFunction::OpenJob, [&] { return spool16::open_job(port, title, device_context); });
  // One job is captured at a time; a second open for the fax port fails until the first is closed
  // or deleted.
  if (state().job) return spool16::kSpoolError;

  auto block = std::make_unique<JobBlock>();
  block->fill(0);
  std::string path = temporary_folder() + "/faxXXXXXX";
  // mkostemp replaces the six X in place, so the length is final here: 255 characters are
  // accepted, which leaves one byte for the terminator.
  if (path.size() > JobBlockRec::path.width - 1) return spool16::kSpoolError;
  // mkostemp creates the file exclusively and private to this user (0600).
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return spool16::kSpoolError;
  (void)put_raw_text(*block, JobBlockRec::path.at, JobBlockRec::path.width, path);
  // A longer title is cut to the field.
  (void)put_text(*block, JobBlockRec::title.at, JobBlockRec::title.width, title != nullptr ? title : "");
  put(*block, JobBlockRec::file, u16(fd));
  const int handle = spool16::new_job_handle();
  // Recorded last, so the failures above leave no half-open job in the state.
  state().job = CapturedJob{handle, fd, std::move(block)};
  return handle;
}

int cap_start_spool_page(int job) {
  Lock lock(spool16::table_lock());
  if (is_captured(job)) return 1;
  return pass_on(SpoolFunction::StartSpoolPage, [&] { return spool16::start_spool_page(job); });
}

int cap_end_spool_page(int job) {
  Lock lock(spool16::table_lock());
  if (is_captured(job)) return 1;
  return pass_on(SpoolFunction::EndSpoolPage, [&] { return spool16::end_spool_page(job); });
}

int cap_write_spool(int job, const void* data, int count) {
  Lock lock(spool16::table_lock());
  if (!is_captured(job))
    return pass_on(SpoolFunction::WriteSpool, [&] { return spool16::write_spool(job, data, count); });
  if (count < 0 || (data == nullptr && count > 0)) return spool16::kSpoolError;
  const u8* bytes = static_cast<const u8*>(data);
  size_t done = 0;
  // A write may take only part: of 10 bytes, 4 may go first and 6 in the next round. An
  // interrupted call is repeated, and a count of 0 writes nothing and returns 0.
  while (done < size_t(count)) {
    const ssize_t n = ::write(state().job->fd, bytes + done, size_t(count) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return spool16::kSpoolError;
    done += size_t(n);
  }
  return count;
}

int cap_close_job(int job) {
  Lock lock(spool16::table_lock());
  if (!is_captured(job)) return pass_on(SpoolFunction::CloseJob, [&] { return spool16::close_job(job); });
  std::unique_ptr<JobBlock> block = end_job(false);
  // Copied now because the block is given away by the post, and the path is still needed if the
  // window refuses it.
  const std::string path = job_path(*block);
  // A file nobody is told about would stay behind for good.
  if (!post(kMsgJobCaptured, std::move(block))) ::unlink(path.c_str());
  return 1;
}

int cap_delete_job(int job, int reserved) {
  Lock lock(spool16::table_lock());
  if (!is_captured(job))
    return pass_on(SpoolFunction::DeleteJob, [&] { return spool16::delete_job(job, reserved); });
  (void)end_job(true);
  (void)post(kMsgJobCancelled, nullptr);
  return 1;
}

std::string job_path(const JobBlock& block) { return get_raw_text(block, JobBlockRec::path.at, JobBlockRec::path.width); }
std::string job_title(const JobBlock& block) { return get_text(block, JobBlockRec::title.at, JobBlockRec::title.width); }

}  // namespace brivon::portcap16
