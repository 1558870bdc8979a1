/*
 * Gives C callers flat functions over the capture and the hook facility, turning optionals, enums
 * and owned pointers into integers, zero results and raw bytes. A registered post function is
 * wrapped in a window object owned here, because the capture keeps only a plain pointer to it.
 * Registering and unregistering hold the table's lock, so that pointer and object change together.
 * The walks copy a record out and take it back as the position for the next step.
 */
#include "brivon/portcap16/portcap16_exports.h"

#include <new>

#include "brivon/base/text.h"
#include "brivon/portcap16/hooks.h"
#include "brivon/portcap16/portcap16.h"

namespace {

using namespace brivon;
using namespace brivon::portcap16;

static_assert(PORTCAP_MSG_JOB_CAPTURED == kMsgJobCaptured && PORTCAP_MSG_JOB_CANCELLED == kMsgJobCancelled);
static_assert(PORTCAP_JOB_BLOCK_SIZE == kJobBlockSize);
// Both enums count up from 0, so equal last values mean equal length; the order of the others has
// to be kept in step by hand.
static_assert(PORTCAP_DELETEJOB == int(spool16::SpoolFunction::DeleteJob));

constexpr std::string_view kSpoolModule = "GDI";

// The registered window of the C callers: their post function, given the block's bytes.
class PostedWindow final : public CaptureWindow {
 public:
  PostedWindow(PortcapPostMessage post, void* window) : post_(post), window_(window) {}
  bool post(u16 message, std::unique_ptr<JobBlock> block) override {
    u8* bytes = block ? block->data() : nullptr;
    // On 0 the block is still owned here and is freed on return. On any other answer the receiver
    // may already have freed it, so nothing may read the bytes after this call.
    if (post_(window_, message, bytes) == 0) return false;
    (void)block.release();  // the receiver frees it with PORTCAPFREEJOBBLOCK
    return true;
  }

 private:
  PortcapPostMessage post_;
  void* window_;
};

std::unique_ptr<PostedWindow>& posted_window() {
  static std::unique_ptr<PostedWindow> w;
  return w;
}

std::optional<spool16::SpoolFunction> function_of(u8 f) {
  if (f >= spool16::kSpoolFunctionCount) return std::nullopt;
  return spool16::SpoolFunction(f);
}

PortcapHookMaster to_c(const MasterRecord& m) { return {u8(m.function), m.original, m.hooks, m.lifted}; }
// The cast is unchecked: callers test the function number with function_of first.
MasterRecord from_c(const PortcapHookMaster& m) {
  return {spool16::SpoolFunction(m.function), m.original, m.hooks, m.lifted};
}
PortcapHookChild to_c(const ChildRecord& c) {
  return {c.handle, u8(c.function), c.replacement, int16_t(c.exclusive), int16_t(c.lifted)};
}

// On 0 the caller's record is left as it was.
template <typename Record, typename Out>
int16_t copy_out(const std::optional<Record>& r, Out* out) {
  if (!r || out == nullptr) return 0;
  *out = to_c(*r);
  return 1;
}

bool is_spool_module(const char* module) { return module != nullptr && equals_ignore_case(module, kSpoolModule); }

}  // namespace

extern "C" {

int16_t GDIHOOKREGISTER(PortcapPostMessage post, void* window) {
  if (post == nullptr) return 0;
  std::lock_guard lock(spool16::table_lock());
  auto next = std::make_unique<PostedWindow>(post, window);
  if (gdi_hook_register(next.get()) != 1) return 0;
  // The previous window object dies only here, after the capture has switched to the new one. When
  // registration fails, the old object stays in place.
  posted_window() = std::move(next);
  return 1;
}

int16_t GDIHOOKUNREGISTER(void) {
  std::lock_guard lock(spool16::table_lock());
  (void)gdi_hook_unregister();
  // Comes after unregistering, which makes the capture drop its pointer to this object.
  posted_window().reset();
  return 1;
}

// Takes exactly the pointer the post function was given, once; null does nothing.
void PORTCAPFREEJOBBLOCK(uint8_t* job_block) { delete reinterpret_cast<JobBlock*>(job_block); }

int CAPOPENJOB(const char* port, const char* title, int device_context) { return cap_open_job(port, title, device_context); }
int CAPSTARTSPOOLPAGE(int job) { return cap_start_spool_page(job); }
int CAPWRITESPOOL(int job, const void* data, int count) { return cap_write_spool(job, data, count); }
int CAPENDSPOOLPAGE(int job) { return cap_end_spool_page(job); }
int CAPCLOSEJOB(int job) { return cap_close_job(job); }
int CAPDELETEJOB(int job, int reserved) { return cap_delete_job(job, reserved); }

uint32_t SETPROCADDRESS(uint8_t function, PortcapEntry replacement, int16_t exclusive) {
  const auto f = function_of(function);
  if (!f) return kNoHook;
  return set_proc_address(*f, replacement, exclusive != 0);
}
int16_t PROCUNHOOK(uint32_t hook) { return proc_unhook(hook) ? 1 : 0; }
int16_t PROCHOOK(uint32_t hook) { return proc_hook(hook) ? 1 : 0; }
int16_t SETPROCRELEASE(uint32_t hook) { return set_proc_release(hook) ? 1 : 0; }

int16_t GETFIRSTHMASTER(PortcapHookMaster* master) { return copy_out(get_first_hmaster(), master); }
int16_t GETNEXTHMASTER(PortcapHookMaster* master) {
  if (master == nullptr || !function_of(master->function)) return 0;
  return copy_out(get_next_hmaster(from_c(*master)), master);
}
int16_t GETFIRSTHCHILD(const PortcapHookMaster* master, PortcapHookChild* child) {
  if (master == nullptr || !function_of(master->function)) return 0;
  return copy_out(get_first_hchild(from_c(*master)), child);
}
int16_t GETNEXTHCHILD(PortcapHookChild* child) {
  if (child == nullptr) return 0;
  // The walk finds its place by the handle alone, so the function number is a filler and is not
  // checked.
  ChildRecord c{child->hook, spool16::SpoolFunction(0), child->replacement, child->exclusive != 0, child->lifted != 0};
  return copy_out(get_next_hchild(c), child);
}

uint16_t GETORDFROMADDR(const char* module, PortcapEntry address) {
  if (!is_spool_module(module)) return 0;
  // 0 cannot be mistaken for an export, as the table's ordinals start at 240.
  return get_ord_from_addr(address).value_or(0);
}

const char* GETNAMEFROMORD(const char* module, uint16_t ordinal) {
  if (!is_spool_module(module)) return nullptr;
  const auto name = get_name_from_ord(ordinal);
  return name ? name->data() : nullptr;  // the names are NUL-terminated literals
}

}  // extern "C"
