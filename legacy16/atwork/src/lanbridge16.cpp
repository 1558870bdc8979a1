// LANBRIDGE16's exports: thin shims over the provider, which lives for the life of the library.
#include "brivon/atwork/lanbridge16.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "brivon/atwork/mg3_params.h"
#include "brivon/atwork/modem_dialogs.h"
#include "brivon/atwork/provider.h"
#include "brivon/atwork/win16.h"
#include "brivon/imaging/pixkit16.h"
#include "brivon/link/local_time.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/ini_file.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"

namespace {

using namespace brivon;
using namespace brivon::atwork;

// Adapts the C entry points to the single Provider object. Raw pointers become views and spans,
// the call runs on the shared provider, and its result number goes back to the caller. The
// provider reaches the system through callbacks set up here: message boxes, clocks, the current
// task, At Work's header helper and the image copy. Some entry points need no provider and return
// a constant, and the modem dialogs are called directly.
constexpr const char* kCaption = "Brivon Microsoft At Work Server";
constexpr const char* kAskInstall =
    "The Brivon Queue custom command is not installed.\n\nWould you like to install it now?";
constexpr const char* kInstalled =
    "The Brivon Queue custom command has been successfully installed.  The changes made will not take effect "
    "until you exit and sign out from mail.";

std::string local_user() {
  // A user id without a password entry gives an empty name.
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_name ? pw->pw_name : "";
}

std::string computer_name() {
  std::string name = platform::local_host_name();
  // Cut to 15 characters so that the name and its NUL fit a char[16] field.
  return name.substr(0, kMaxWorkstationName);
}

std::string ini_folder() {
  const std::string ini = platform::IniFile::default_path();
  const size_t slash = ini.rfind('/');
  // "/home/x/brivon.ini" gives "/home/x", and a bare file name gives ".". A file in the root gives
  // an empty string, which still works because the caller appends "/msmail.ini".
  return slash == std::string::npos ? "." : ini.substr(0, slash);
}

bool write_header(int fd, const std::string (&t)[5]) {
  void* lib = ::dlopen("lhutil.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto create = reinterpret_cast<AwCreateSimpleHeader>(::dlsym(lib, "CreateSimpleHeader"));
  // The helper writes through WRITEIMAGE, and any nonzero result counts as success. Its result is
  // taken before the library is closed, since its code may be unmapped after that.
  const bool ok = create && create(fd, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                                   &WRITEIMAGE, 0) != 0;
  ::dlclose(lib);
  return ok;
}

int copy_to_mg3(const std::string& mg3, const std::string& source) {
  const ImgParams p = mg3_params();
  return IMGCOPYFILE(mg3.c_str(), source.c_str(), 4, &p, &IMGCOPYYIELD);
}

// Holds the transport and the provider that uses it. The member order matters: environment() runs
// while provider is being initialised and reads transport, so transport has to be declared first.
// Destruction runs in reverse, so the provider goes while its transport still exists.
struct Library {
  std::unique_ptr<platform::Transport> transport = platform::make_socket_transport();
  Provider provider{environment()};

  ProviderEnvironment environment() {
    ProviderEnvironment e;
    e.transport = transport.get();
    e.computer_name = computer_name();
    e.user_name = local_user();
    e.brivon_ini = platform::IniFile::default_path();
    e.msmail_ini = ini_folder() + "/msmail.ini";
    e.ask_install_command = [] {
      return link::MessageLiteral(kAskInstall, kCaption, link::Buttons::YesNo, link::Icon::Question) ==
             link::Answer::Yes;
    };
    e.tell_command_installed = [] {
      link::MessageLiteral(kInstalled, kCaption, link::Buttons::Ok, link::Icon::Warning);
    };
    e.tick_ms = [] {
      // A steady clock, so changing the system time does not disturb intervals measured with it.
      return u64(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count());
    };
    e.now = [] { return link::local_epoch_now(); };
    e.current_task = [] { return GetCurrentTask(); };
    e.write_header = &write_header;
    e.copy_to_mg3 = &copy_to_mg3;
    return e;
  }
};

Library& library() {
  // Built on the first call that needs it, not at load time. C++ lets one thread build it while
  // others wait, and if construction throws, the next call tries again.
  static Library lib;
  return lib;
}
Provider& provider() { return library().provider; }

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }
// A null pointer gives an empty span whatever length came with it, so a record parser reports a
// short record instead of reading through null.
std::span<const u8> bytes(const void* p, uint32_t n) { return p ? std::span(static_cast<const u8*>(p), n) : std::span<const u8>(); }

// The provider's result, or failure when memory ran out.
template <typename F>
uint16_t guarded(F&& f) {
  // Keeps an out-of-memory exception from passing into the C caller. Only bad_alloc is turned into
  // a result.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kFailed;
  }
}

}  // namespace

extern "C" {

uint16_t FXNETINITCLIENT(const char* spool_dir, const void* client_record, uint32_t client_length, const char* address,
                         const char* name) {
  return guarded([&] {
    return provider().init_client(text(spool_dir), bytes(client_record, client_length), text(address), text(name));
  });
}
uint16_t FXNETDEINITCLIENT(void) { return provider().deinit_client(); }
uint16_t FXNETINITLOGICALMODEM(const char* modem_name, uint32_t* handle, uint16_t* user_atom, uint16_t* phone_atom,
                               void* info) {
  return guarded([&] {
    // No length comes with info, so a non-null pointer must have room for kModemInfoSize bytes.
    return provider().init_logical_modem(text(modem_name), handle, user_atom, phone_atom,
                                         info ? std::span(static_cast<u8*>(info), kModemInfoSize) : std::span<u8>());
  });
}
uint16_t FXNETDEINITLOGICALMODEM(uint32_t handle) { return guarded([&] { return provider().deinit_logical_modem(handle); }); }
uint16_t FXNETSENDFAX(const void* send_record, uint32_t length) {
  return guarded([&] { return provider().send_fax(bytes(send_record, length)); });
}
uint16_t FXNETGETQUEUEFILE(const char* modem_name, uint16_t* path_atom) {
  // modem_name goes on as the raw pointer, not through text(), so the provider can still tell null
  // from an empty name.
  return guarded([&] { return provider().get_queue_file(modem_name, path_atom); });
}
uint16_t FXNETREPORTSEND(uint16_t flags, uint16_t* count, void** record) {
  return guarded([&] { return provider().report_send(flags, count, record); });
}
uint16_t FXNETREPORTRECEIVES(uint16_t flags, uint16_t* count, void** record) {
  return guarded([&] { return provider().report_receives(flags, count, record); });
}
uint16_t FXNETABORTSENDJOB(uint32_t id1) { return guarded([&] { return provider().abort_send_job(id1); }); }
uint16_t FXNETRESCHEDULESENDJOB(uint32_t id1, const void* schedule_record, uint32_t length) {
  return guarded([&] { return provider().reschedule_send_job(id1, bytes(schedule_record, length)); });
}
uint16_t FXNETADDMODEM(void* owner, char* name, uint32_t size) {
  return guarded([&]() -> uint16_t {
    auto modem = add_modem_dialog(owner);
    // The size test leaves room for the NUL: a name of 40 characters needs a buffer of 41. A
    // dialog closed without a choice also ends as kFailed.
    if (!modem || !name || modem->size() >= size) return kFailed;
    std::memcpy(name, modem->c_str(), modem->size() + 1);
    return kOk;
  });
}
uint16_t FXNETCONFIGUREMODEM(void* owner, const char* modem_name) {
  return guarded([&] {
    configure_modem_dialog(owner, text(modem_name), platform::IniFile::default_path());
    // The result is success whether the user chose OK or Cancel.
    return kOk;
  });
}
uint16_t FXNETCHECKSERVER(void) { return kOk; }
uint16_t FXNETSETCUSTOMMSGOPTIONS(void) { return kOk; }
uint16_t FXNETRELEASELPT(void) { return kOk; }
uint16_t FXNETREMOVEMODEM(void) { return kOk; }
uint16_t FXNETGETLPT(char* name) {
  // Seven bytes are the six letters and the NUL.
  if (name) std::memcpy(name, "Brivon", 7);
  return kOk;
}
uint16_t FXNETDISPLAYCUSTOMSTATUS(void) { return kNotSupported; }
uint16_t FXNETENABLEREALTIMESTATUS(void) { return kNotSupported; }
uint16_t FXNETADDSTORE(void) { return kNotSupported; }
uint16_t FXNETREMOVESTORE(void) { return kNotSupported; }
uint16_t FXNETGETSTORELIST(void) { return kNotSupported; }

uint16_t GETFAXSERVER(char* buffer, uint32_t size) {
  const std::string& server = provider().server_name();
  // A name that does not fit is refused rather than cut: a cut name could be another server.
  if (!buffer || server.empty() || server.size() >= size) return 0;
  std::memcpy(buffer, server.c_str(), server.size() + 1);
  return 1;
}

uint32_t WRITEIMAGE(uint32_t, int file, const void* buffer, uint32_t length) {
  const ssize_t n = ::write(file, buffer, length);
  // A failed write is reported as 0 bytes because the result is unsigned. A partial write returns
  // its smaller count and is not continued here.
  return n < 0 ? 0 : uint32_t(n);
}

int16_t BUILDAWHEADER(const char* text1, const char* text2, const char* text3, const char* text4, const char* text5,
                      const char* path) {
  if (!path) return 0;
  // O_EXCL makes the open fail if the path already exists, so an existing file is never
  // overwritten. The new file is readable and writable by its owner only.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  // Null texts become empty strings here, so the helper gets a valid pointer for each of the five.
  const std::string texts[5] = {std::string(text(text1)), std::string(text(text2)), std::string(text(text3)),
                                std::string(text(text4)), std::string(text(text5))};
  const bool ok = write_header(fd, texts);
  ::close(fd);
  return ok ? 1 : 0;
}

int IMGCOPYYIELD(uint32_t, uint32_t) {
  ::sched_yield();
  // The image copy takes this as its callback; it gives up the processor once and returns 0 each
  // time.
  return 0;
}

uint16_t NOTIFYPROC(uint16_t code, uint16_t task) {
  // Other codes are ignored. Code 5 ends only the session of the named task, while the shared
  // provider lives on for the others.
  if (code == 5) provider().task_ended(task);
  return 0;
}

}  // extern "C"
