// Local seqpacket sockets as the capture and job sockets use them: listening, connecting, peer
// credentials, one whole message at a time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::capture::seqpacket {

// The uid of the process at the other end of a connected local socket.
std::optional<uid_t> peer_uid(int fd);

// A listening seqpacket socket at path (its folder made when missing, mode 0755), chmod'ed to mode.
// A socket file something still accepts on is an error; a stale one is replaced.
Result<int> listen_seqpacket(const std::string& path, mode_t mode);
// A connected seqpacket socket, or -1 with errno set.
int connect_seqpacket(const std::string& path);

// One whole message without blocking or SIGPIPE; false when it did not go out whole.
bool send_message(int fd, std::span<const u8> bytes);
// Waits until fd (or wake, when >= 0) is readable, at most timeout_ms (-1: for ever).
// 1: fd readable; 2: wake readable; 0: timed out; -1: error.
int wait_readable(int fd, int wake, int timeout_ms);
// Blocks for one message into buf; its real size (larger than buf when it was cut), 0 when the
// peer closed, nullopt on error.
std::optional<size_t> recv_message(int fd, std::span<u8> buf);
// A u32 little-endian message of exactly 4 bytes; nullopt on close, error or any other size.
std::optional<u32> recv_u32(int fd);

}  // namespace brivon::capture::seqpacket
