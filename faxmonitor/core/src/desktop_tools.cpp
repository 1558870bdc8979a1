/*
 * Hands files to desktop programs and reads back the print queues by starting child processes.
 * Every call goes through spawn, which starts the program, collects its output when asked and
 * waits for it to end, so the calling thread blocks meanwhile. Callers get the exit status and
 * decide themselves what a non-zero one means.
 */
#include "brivon/faxmonitor/desktop_tools.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace brivon::faxmonitor {

namespace {

// Runs the program with standard output into out (when given) and, with c_locale, LC_ALL=C (so
// that its output can be read); its exit status.
Result<int> spawn(const std::string& program, const std::vector<std::string>& args, std::string* out,
                  bool c_locale = false) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once argv_text is complete: a later insertion could move the
  // strings and leave argv dangling.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return make_error(errno, "faxmonitor: cannot make a pipe");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  }
  std::vector<char*> env;
  std::string c_all = "LC_ALL=C";
  for (char** e = environ; *e != nullptr; ++e)
    if (!c_locale || std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  if (c_locale) env.push_back(c_all.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end left open, read would never see the end of the output.
  if (out != nullptr) ::close(pipe_fds[1]);
  if (started != 0) {
    if (out != nullptr) ::close(pipe_fds[0]);
    return make_error(started, "faxmonitor: cannot start", program + ": " + std::strerror(started));
  }
  // Reading comes before waitpid, because a program that fills the pipe blocks until someone reads
  // and would never exit.
  if (out != nullptr) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buffer, size_t(n));
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return make_error(errno, "faxmonitor: lost the program", program);
  if (!WIFEXITED(status)) return make_error(-1, "faxmonitor: the program was killed", program);
  return WEXITSTATUS(status);
}

}  // namespace

Result<int> run_program(const std::string& program, const std::vector<std::string>& args) {
  return spawn(program, args, nullptr);
}

bool XdgEmailMailer::send_documents(const std::vector<std::string>& paths) {
  std::vector<std::string> args;
  for (const std::string& p : paths) args.insert(args.end(), {"--attach", p});
  auto r = run_program("xdg-email", args);
  return r && *r == 0;
}

Status LpPrintQueue::print(const FaxPrinter& printer, const std::string& path) {
  // After the two dashes a path that begins with a dash is still taken as a file.
  auto r = run_program("lp", {"-d", printer.queue, "--", path});
  if (!r) return r.error();
  if (*r != 0) return make_error(*r, "faxmonitor: lp refused the file", path);
  return {};
}

std::vector<FaxPrinter> parse_lpstat_devices(std::string_view text) {
  std::vector<FaxPrinter> queues;
  constexpr std::string_view kLead = "device for ";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(kLead)) continue;
    line.remove_prefix(kLead.size());
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) continue;
    queues.push_back({std::string(line.substr(0, colon)), {}, std::string(line.substr(colon + 2))});
  }
  return queues;
}

std::vector<FaxPrinter> list_print_queues() {
  std::string out;
  // The parser looks for English words, hence the C locale. The exit status is not looked at:
  // whatever was printed is parsed.
  auto r = spawn("lpstat", {"-v"}, &out, true);
  if (!r) return {};
  return parse_lpstat_devices(out);
}

}  // namespace brivon::faxmonitor
