/*
 * Reads a secret from standard input with echo off, prompting on standard error so that standard
 * output stays free for results. The saved terminal settings go back once the reading loop ends,
 * however it ends.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "brivon/cli/cli.h"
#include "brivon/link/session.h"

namespace brivon::cli {

namespace {

constexpr size_t kMaxSecretLine = 255;

void write_text(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

class StdinTerminal final : public Terminal {
 public:
  bool is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }

  std::optional<std::string> read_secret(const std::string& prompt) override {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the final newline, so later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    write_text(STDERR_FILENO, prompt);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return std::nullopt;

    // Read straight from the descriptor: nothing of the secret stays in a stream buffer.
    std::string line;
    line.reserve(kMaxSecretLine + 1);
    bool complete = false;
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (c == '\n') {
        complete = true;
        break;
      }
      // Bytes past the limit are read and dropped, so they are not left for the next read.
      if (line.size() < kMaxSecretLine) line.push_back(c);
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // End of input before any byte gives nullopt; a bare Enter gives an empty string.
    if (!complete && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

}  // namespace

Terminal& standard_terminal() {
  static StdinTerminal terminal;
  return terminal;
}

}  // namespace brivon::cli
