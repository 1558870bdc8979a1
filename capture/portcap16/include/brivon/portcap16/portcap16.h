// PORTCAP16: the print capture of the 16-bit builds. While a window is registered, the six spool
// functions carry PORTCAP16's replacements (exclusive hooks). A job opened for the port "Brivon"
// (any case) is written into a spool file of its own and announced to the window when it closes;
// every other job is passed on to what lies below the hooks, unchanged.
//
// The job block of a captured job (546 bytes; it also stands for the job's handle):
//   offset 0, char[256]: path of the spool file ("fax" and six characters in the temporary folder)
//   offset 256, char[256]: document title the printing program gave, Windows-1252 (cut to 255)
//   offset 512, 32 bytes: zero
//   offset 544, u16: the spool file's descriptor while the job is open
#pragma once

#include <array>
#include <memory>
#include <string>

#include "brivon/base/bytes.h"
#include "brivon/records/catalogue.h"

namespace brivon::portcap16 {

struct JobBlockRec {
  static constexpr link::Text path{0, 256};
  static constexpr link::Text title{256, 256};
  static constexpr size_t kReserved = 512;
  static constexpr link::Field<u16> file{544};
};
inline constexpr size_t kJobBlockSize = 546;
static_assert(JobBlockRec::title.end() == JobBlockRec::kReserved);
static_assert(JobBlockRec::file.end() == kJobBlockSize);

using JobBlock = std::array<u8, kJobBlockSize>;

// The window messages of the registered window.
inline constexpr u16 kWmUser = 0x0400;
inline constexpr u16 kMsgJobCaptured = kWmUser + 69;   // with the job block, which the receiver owns
inline constexpr u16 kMsgJobCancelled = kWmUser + 70;  // without one

inline constexpr std::string_view kFaxPort = "Brivon";

// The registered window, as the capture sees it: messages are posted, never waited for. A post
// may come on any thread that prints.
class CaptureWindow {
 public:
  virtual ~CaptureWindow() = default;
  // False when the window cannot take the message (the block is then dropped by the caller).
  virtual bool post(u16 message, std::unique_ptr<JobBlock> block) = 0;
};

// The window that receives the notifications (not null). Installs the six interceptions, each exclusive;
// 0 when one of them cannot be installed (another exclusive hook holds it: nothing is installed
// then), else 1. A second registration while registered only changes the window.
int gdi_hook_register(CaptureWindow* window);
// Removes the interceptions and forgets the window; 1. A captured job still open is abandoned:
// its spool file is closed and deleted, since nobody would take it any more.
int gdi_hook_unregister();
bool registered();

// The replacements, with the signatures of the functions they replace.
int cap_open_job(const char* port, const char* title, int device_context);
int cap_start_spool_page(int job);
int cap_write_spool(int job, const void* data, int count);
int cap_end_spool_page(int job);
int cap_close_job(int job);
int cap_delete_job(int job, int reserved);

// The fields of a job block.
std::string job_path(const JobBlock& block);
std::string job_title(const JobBlock& block);

}  // namespace brivon::portcap16
