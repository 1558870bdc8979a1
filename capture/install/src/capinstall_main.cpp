// capinstall: see capinstall.h. Runs lpadmin from PATH.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <iostream>

#include "brivon/capture/job_socket.h"
#include "brivon/capture/spooler_registry.h"
#include "capinstall.h"

extern char** environ;

namespace {

int run_program(const std::vector<std::string>& args) {
  // posix_spawnp() takes pointers to writable characters, so they point into a copy. The copy must
  // not change once the pointers are taken.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A wait broken off by a signal is repeated; status would still be 0 and read as a successful
  // exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivon::capture;
  InstallSurroundings s;
  s.registry_path = default_registry_path();
  s.library = BRIVON_PORTCAP32_INSTALLED;
  s.ppd = BRIVON_FAX_PPD_INSTALLED;
  s.backend = BRIVON_BACKEND_INSTALLED;
  s.job_socket = default_job_socket();
  s.run = run_program;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return run_capinstall(args, std::cout, s);
}
