// SMB servers in front of an emulator's forwarder port for the tests and benchmarks: the
// stand-in (scripts/smb_standin.py, impacket), and Samba's smbd with scripts/samba_np_forwarder.py
// serving its pipe sockets. Each starts on a free loopback port and is stopped on every path (the
// destructor; and the scripts stop by themselves when this process's end of their stdin closes).
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
inline constexpr const char* kSmbd = "/usr/sbin/smbd";
inline constexpr const char* kSmbpasswd = "/usr/bin/smbpasswd";

// One child process in a process group of its own, its output in a log file, its stdin a pipe
// this process holds.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Everything the child needs is made before the fork: the emulator's threads may hold locks.
  Status start(std::vector<std::string> args, std::vector<std::string> extra_env, const std::string& log) {
    stop();
    log_ = log;
    std::vector<std::string> env = std::move(extra_env);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return make_error(-1, "test: no pipe for a child");
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    if (out >= 0) ::close(out);
    stdin_ = in[1];
    if (pid_ < 0) return make_error(-1, "test: cannot start a child", args[0]);
    return {};
  }

  // Waits (up to 20 s) for a log line that starts with prefix; the rest of the line.
  Result<std::string> wait_for_line(std::string_view prefix) {
    for (int i = 0; i < 400; ++i) {
      std::ifstream log(log_);
      std::string line;
      while (std::getline(log, line))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      if (!running()) return make_error(-1, "test: a child ended", log_text());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return make_error(-1, "test: a child did not get ready", log_text());
  }

  bool running() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // SIGTERM to its group, then SIGKILL if it has not ended in five seconds. Idempotent.
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  std::string log_text() const {
    std::ifstream log(log_);
    std::stringstream s;
    s << log.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string log_;
};

struct StandInOptions {
  u16 emulator_port = 0;
  std::string token_file;
  std::string user = "alice";
  std::string password = "Sm8-secret";
  std::string deny_user;                   // may log on (password + "-denied"), may not open the pipes
  std::vector<std::string> without_pipes;  // pipes not served at all
  std::string log_file;                    // its output
};

class SmbStandIn {
 public:
  // Whether impacket can be had here (a test dependency: scripts/install-deps.sh installs it).
  static bool available() {
    const std::string cmd = std::string(kStandInPython) + " -c 'import impacket.smbserver' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  Status start(const StandInOptions& o) {
    std::vector<std::string> args = {kStandInPython, BRIVON_SMB_SCRIPTS "/smb_standin.py", "--port", "0",
                                     "--emulator-port", std::to_string(o.emulator_port), "--token-file",
                                     o.token_file, "--user", o.user};
    if (!o.deny_user.empty()) args.insert(args.end(), {"--deny-user", o.deny_user});
    for (const auto& p : o.without_pipes) args.insert(args.end(), {"--without-pipe", p});
    if (auto ok = child_.start(std::move(args),
                               {"SMB_STANDIN_PASSWORD=" + o.password,
                                "SMB_STANDIN_DENY_PASSWORD=" + o.password + "-denied"},
                               o.log_file);
        !ok)
      return ok;
    auto port = child_.wait_for_line("listening on ");
    if (!port) return port.error();
    port_ = u16(std::stoi(*port));
    return {};
  }
  void stop() { child_.stop(); }

  u16 port() const { return port_; }
  std::string url() const { return "smb://127.0.0.1:" + std::to_string(port_); }
  std::string log_text() const { return child_.log_text(); }

 private:
  Child child_;
  u16 port_ = 0;
};

// A loopback port nothing listens on now.
inline u16 free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Samba's smbd on a private configuration under folder, its pipe sockets served by the
// forwarder script; the SMB account is root (smbd maps accounts to system users, and the tests
// run as root).
class SambaInFront {
 public:
  static bool available() { return ::geteuid() == 0 && ::access(kSmbd, X_OK) == 0 && ::access(kSmbpasswd, X_OK) == 0; }

  Status start(const std::string& folder, u16 emulator_port, const std::string& token_file,
               const std::string& password) {
    port_ = free_loopback_port();
    const std::string conf = folder + "/smb.conf";
    for (const char* d : {"private", "lock", "state", "cache", "pid", "ncalrpc", "logs"})
      std::filesystem::create_directories(folder + "/" + d);
    std::ofstream(conf) << "[global]\n  smb ports = " << port_
                        << "\n  interfaces = lo\n  bind interfaces only = yes\n  disable netbios = yes\n"
                           "  server role = standalone server\n  server signing = mandatory\n"
                           "  rpc start on demand helpers = false\n"
                           "  private dir = " << folder << "/private\n  lock directory = " << folder
                        << "/lock\n  state directory = " << folder << "/state\n  cache directory = " << folder
                        << "/cache\n  pid directory = " << folder << "/pid\n  ncalrpc dir = " << folder
                        << "/ncalrpc\n  log file = " << folder << "/logs/log.%m\n  passdb backend = tdbsam:"
                        << folder << "/private/passdb.tdb\n";
    // smbpasswd takes the password twice on its standard input.
    const std::string add = std::string(kSmbpasswd) + " -c '" + conf + "' -s -a root >/dev/null 2>&1";
    FILE* p = ::popen(add.c_str(), "w");
    if (p == nullptr) return make_error(-1, "test: cannot run smbpasswd");
    std::fprintf(p, "%s\n%s\n", password.c_str(), password.c_str());
    if (::pclose(p) != 0) return make_error(-1, "test: smbpasswd refused the account");
    if (auto ok = forwarder_.start({kStandInPython, BRIVON_SMB_SCRIPTS "/samba_np_forwarder.py", "--np-dir",
                                    folder + "/ncalrpc/np", "--emulator-port", std::to_string(emulator_port),
                                    "--token-file", token_file},
                                   {}, folder + "/forwarder.log");
        !ok)
      return ok;
    if (auto ready = forwarder_.wait_for_line("forwarding"); !ready) return ready.error();
    if (auto ok = smbd_.start({kSmbd, "-s", conf, "-F", "--no-process-group", "--debug-stdout"}, {},
                              folder + "/smbd.log");
        !ok)
      return ok;
    // Ready once the port takes connections.
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port_);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return {};
      if (!smbd_.running()) return make_error(-1, "test: smbd ended", smbd_.log_text());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return make_error(-1, "test: smbd did not listen", smbd_.log_text());
  }
  void stop() {
    smbd_.stop();
    forwarder_.stop();
  }

  std::string url() const { return "smb://127.0.0.1:" + std::to_string(port_); }

 private:
  Child smbd_;
  Child forwarder_;
  u16 port_ = 0;
};

}  // namespace brivon::emulator::testing
