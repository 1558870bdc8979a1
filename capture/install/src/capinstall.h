// capinstall: registers the print monitor "Brivon Port" with brivon-spoold or removes it, and with
// --queue adds or removes the port of a fax server and the CUPS fax queue.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace brivon::capture {

// Exit codes: the usage text 1; everything asked done 0; an action failed 2.
inline constexpr int kInstallDone = 0;
inline constexpr int kInstallUsage = 1;
inline constexpr int kInstallFailed = 2;

struct InstallSurroundings {
  std::string registry_path;    // the host's registry (default_registry_path())
  std::string library;          // the monitor library registered
  std::string ppd;              // the fax queue's PPD
  std::string backend;          // the installed CUPS backend
  std::string job_socket;       // the running host (default_job_socket())
  // Runs a program with arguments (no shell); its exit status, or -1 when it cannot start.
  std::function<int(const std::vector<std::string>& argv)> run;
};

int run_capinstall(std::span<const std::string> args, std::ostream& out, const InstallSurroundings& s);

}  // namespace brivon::capture
