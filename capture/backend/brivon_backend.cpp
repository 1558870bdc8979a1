// The CUPS backend "brivon": device URI brivon://SERVER. Hands the job's bytes, title and user to
// brivon-spoold, which gives them to the print monitor's port "\\SERVER\Brivon".
//
//   brivon                                      device discovery: one line
//   brivon job-id user title copies options [file]
//
// A recipient may come with the job as the option fax-number=N (lp -o fax-number=N).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "brivon/capture/job_socket.h"
#include "brivon/capture/spool_host.h"

namespace {

using namespace brivon::capture;

// Exit codes CUPS knows.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendCancel = 5;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::cout << "network brivon \"Unknown\" \"Brivon fax server\"\n";
    return kBackendOk;
  }
  if (argc < 6 || argc > 7) {
    std::cerr << "Usage: brivon job-id user title copies options [file]\n";
    return kBackendFailed;
  }
  const char* uri = std::getenv("DEVICE_URI");
  const std::string_view device = uri ? uri : "";
  constexpr std::string_view kScheme = "brivon://";
  if (device.substr(0, kScheme.size()) != kScheme) {
    std::cerr << "ERROR: brivon: the device URI is not brivon://SERVER\n";
    return kBackendFailed;
  }
  JobHeader h;
  h.server = std::string(device.substr(kScheme.size()));
  if (const size_t slash = h.server.find('/'); slash != std::string::npos) h.server.resize(slash);
  h.job_id = u_int32_t(std::strtoul(argv[1], nullptr, 10));
  h.user = argv[2];
  h.title = argv[3];
  h.fax_number = cups_option_value(argv[5], "fax-number");
  if (const char* printer = std::getenv("PRINTER")) h.printer = printer;
  int in = STDIN_FILENO;
  if (argc == 7 && (in = ::open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
    std::cerr << "ERROR: brivon: cannot open " << argv[6] << '\n';
    return kBackendFailed;
  }
  auto answer = submit_job(default_job_socket(), h, in);
  if (!answer) {
    std::cerr << "ERROR: brivon: " << answer.error().text() << '\n';
    return kBackendFailed;
  }
  if (*answer != kJobDone) {
    std::cerr << "ERROR: brivon: job " << h.job_id << " for " << h.server << ": " << job_reply_text(*answer) << '\n';
    return kBackendCancel;
  }
  std::cerr << "INFO: brivon: job " << h.job_id << " handed to the fax monitor or scheduled\n";
  return kBackendOk;
}
