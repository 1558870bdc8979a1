// The stand-in SMB server of the tests and benchmarks (scripts/smb_standin.py, impacket) in
// front of an emulator's forwarder port: started on a free loopback port, stopped on every path
// (the destructor; and the script itself stops when this process's end of its stdin closes).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::emulator::testing {

inline constexpr const char* kStandInPython = "/usr/bin/python3";

struct StandInOptions {
  u16 emulator_port = 0;
  std::string token_file;
  std::string user = "alice";
  std::string password = "Sm8-secret";
  std::string deny_user;                    // may log on, may not open the pipes
  std::vector<std::string> without_pipes;   // pipes not served at all
  std::string count_file;                   // SMB reads and writes served, written when it stops
  std::string log_file;                     // its output
};

class SmbStandIn {
 public:
  SmbStandIn() = default;
  SmbStandIn(const SmbStandIn&) = delete;
  SmbStandIn& operator=(const SmbStandIn&) = delete;
  ~SmbStandIn() { stop(); }

  // Whether impacket can be had here (a test dependency: scripts/install-deps.sh installs it).
  static bool available() {
    const std::string cmd = std::string(kStandInPython) + " -c 'import impacket.smbserver' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  Status start(const StandInOptions& o) {
    stop();
    log_ = o.log_file;
    std::vector<std::string> args = {kStandInPython, BRIVON_SMB_STANDIN, "--port", "0", "--emulator-port",
                                     std::to_string(o.emulator_port), "--token-file", o.token_file, "--user", o.user};
    if (!o.deny_user.empty()) args.insert(args.end(), {"--deny-user", o.deny_user});
    for (const auto& p : o.without_pipes) args.insert(args.end(), {"--without-pipe", p});
    if (!o.count_file.empty()) args.insert(args.end(), {"--count-file", o.count_file});
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return make_error(-1, "test: no pipe for the stand-in");
    // Everything the child needs is made before the fork: the emulator's threads may hold locks.
    std::vector<std::string> env = {"SMB_STANDIN_PASSWORD=" + o.password,
                                    "SMB_STANDIN_DENY_PASSWORD=" + o.password + "-denied"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).rfind("SMB_STANDIN_", 0) != 0) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(kStandInPython, argv.data(), envp.data());
      ::_exit(127);
    }
    if (out >= 0) ::close(out);
    ::close(in[0]);
    stdin_ = in[1];
    if (pid_ < 0) return make_error(-1, "test: cannot start the stand-in SMB server");
    for (int i = 0; i < 400; ++i) {
      std::ifstream log(log_);
      std::string line;
      while (std::getline(log, line))
        if (line.rfind("listening on ", 0) == 0) {
          port_ = u16(std::stoi(line.substr(13)));
          return {};
        }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return make_error(-1, "test: the stand-in SMB server ended", log_text());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    return make_error(-1, "test: the stand-in SMB server did not start", log_text());
  }

  // SIGTERM, then SIGKILL if it has not ended in five seconds. Idempotent.
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  u16 port() const { return port_; }
  std::string url() const { return "smb://127.0.0.1:" + std::to_string(port_); }
  std::string log_text() const {
    std::ifstream log(log_);
    std::stringstream s;
    s << log.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  u16 port_ = 0;
  std::string log_;
};

}  // namespace brivon::emulator::testing
