/*
 * Checks the greeting that opens a forwarded connection and makes the token it must carry.
 * read_forward_line collects bytes up to the newline and hands the text to parse_forward_line,
 * which takes it apart word by word and yields a pipe and session or an error. write_forward_token
 * returns the token without the newline its file ends with, so the returned string can be passed
 * straight to the other two.
 */
#include "protocol/forwarded.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::emulator {
namespace {

Error refused(const char* why) { return make_error(kErrForward, why); }

bool session_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == ':' || c == '-';
}

// The next space-separated word of line.
std::string_view next_word(std::string_view& line) {
  // Without a space the whole rest is the word and line becomes empty. Two spaces in a row give an
  // empty word, which the checks in parse_forward_line then refuse.
  const size_t end = line.find(' ');
  const std::string_view word = line.substr(0, end);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
  return word;
}

}  // namespace

Result<ForwardedPipe> parse_forward_line(std::string_view line, std::string_view token) {
  if (next_word(line) != kForwardMagic || next_word(line) != "1") return refused("emulator: not a forwarder's greeting");
  const std::string_view given = next_word(line);
  // Compared in constant time: the answer must not tell how much of a guess was right.
  if (token.empty() || given.size() != token.size() || sodium_memcmp(given.data(), token.data(), token.size()) != 0)
    return refused("emulator: forwarder token does not match");
  ForwardedPipe pipe;
  const std::string pipe_name = to_lower_ascii(next_word(line));
  if (pipe_name == platform::kSystemPipeName) {
    pipe.channel = link::Channel::System;
  } else if (pipe_name == platform::kFaxbiosPipeName) {
    pipe.channel = link::Channel::Faxbios;
  } else {
    return refused("emulator: forwarder names no pipe of this server");
  }
  const std::string_view session = next_word(line);
  if (session.empty() || session.size() > kMaxForwardSession || !line.empty())
    return refused("emulator: forwarder session name missing or too long");
  for (const char c : session)
    if (!session_char(c)) return refused("emulator: forwarder session name has a character it may not");
  pipe.session = std::string(session);
  return pipe;
}

Result<ForwardedPipe> read_forward_line(platform::Channel& channel, std::string_view token) {
  std::string line;
  for (;;) {
    u8 c = 0;
    // Read byte by byte so that nothing past the newline is taken: what follows on this channel is
    // the first request.
    if (!channel.read_all({&c, 1})) return refused("emulator: forwarder went away before its greeting");
    if (c == '\n') break;
    // Exactly kMaxForwardLine characters still pass if the newline comes next; the 201st is
    // refused.
    if (line.size() == kMaxForwardLine) return refused("emulator: forwarder greeting too long");
    line.push_back(char(c));
  }
  return parse_forward_line(line, token);
}

Result<std::string> write_forward_token(const std::string& path) {
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return make_error(kErrStateIo, "emulator: libsodium cannot start");
  std::array<unsigned char, 24> secret{};
  randombytes_buf(secret.data(), secret.size());
  std::array<char, 2 * 24 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), secret.data(), secret.size());
  sodium_memzero(secret.data(), secret.size());
  const std::string token(hex.data());
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(kErrStateIo, "emulator: cannot write the forwarder token", path + ": " + std::strerror(errno));
  const std::string text = token + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  const bool closed = ::close(fd) == 0;
  // The rename comes only after a full write and a successful close, so path holds the old token
  // or the whole new one, never a part.
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return make_error(kErrStateIo, "emulator: cannot write the forwarder token", path);
  }
  return token;
}

}  // namespace brivon::emulator
