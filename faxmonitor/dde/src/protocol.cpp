/*
 * Converts messages to length-prefixed frames and back, and moves whole frames over a stream
 * socket. Writing goes through encode() and then write_bytes(); reading takes the fixed header,
 * checks the announced length with body_length(), reads exactly that many bytes and hands them to
 * decode_body(). Both directions keep the same limits on fields and body size. A stream has no
 * message boundaries, so after a failed read the next frame's start is unknown.
 */
#include "brivon/dde/protocol.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace brivon::dde {

namespace {

// Low byte first: 0x0102 goes out as 02 01. Higher bits are dropped, so callers must keep v within
// 16 bits.
void put_u16(std::vector<u8>& out, size_t v) {
  out.push_back(u8(v));
  out.push_back(u8(v >> 8));
}

// The caller must have made sure that at + 1 lies inside b.
u16 get_u16(std::span<const u8> b, size_t at) { return u16(b[at] | b[at + 1] << 8); }

bool is_kind(u8 k) {
  switch (Kind(k)) {
    case Kind::Connect: case Kind::Request: case Kind::Poke: case Kind::Execute: case Kind::Advise: case Kind::Reply:
      return true;
  }
  return false;
}

bool write_bytes(int fd, std::span<const u8> bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a closed peer gives an error return; otherwise SIGPIPE would by default
    // end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

bool read_bytes(int fd, std::span<u8> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer has closed. An empty span never gets here and counts as read.
    if (n <= 0) return false;
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

}  // namespace

Result<std::vector<u8>> encode(const Message& m) {
  if (m.fields.size() > kMaxFields) return make_error(kErrTooManyFields, "dde: too many fields in a message");
  // The length is not known yet, so its four bytes are reserved and filled in at the end.
  std::vector<u8> out(kFrameHeader, 0);
  out.push_back(u8(m.kind));
  out.push_back(u8(m.status));
  put_u16(out, m.fields.size());
  for (const std::string& f : m.fields) {
    // The body counts its own four leading bytes and two per field, so a single field can hold at
    // most 65536 - 4 - 2 = 65530 bytes.
    if (f.size() > 0xFFFF || out.size() + 2 + f.size() - kFrameHeader > kMaxBody)
      return make_error(kErrTooLarge, "dde: message too large");
    put_u16(out, f.size());
    out.insert(out.end(), f.begin(), f.end());
  }
  const size_t body = out.size() - kFrameHeader;
  // The product binds tighter than the shift, so byte i gets bits 8 * i and up; a body of 6 bytes
  // is announced as 06 00 00 00.
  for (size_t i = 0; i < kFrameHeader; ++i) out[i] = u8(body >> 8 * i);
  return out;
}

Result<size_t> body_length(std::span<const u8, kFrameHeader> h) {
  const size_t n = size_t(h[0]) | size_t(h[1]) << 8 | size_t(h[2]) << 16 | size_t(h[3]) << 24;
  if (n > kMaxBody) return make_error(kErrTooLarge, "dde: frame too large");
  return n;
}

Result<Message> decode_body(std::span<const u8> body) {
  // These four bytes are the kind, the status and the field count, not the frame's length header,
  // which is already gone.
  if (body.size() < 4) return make_error(kErrTruncated, "dde: frame shorter than its header");
  if (!is_kind(body[0])) return make_error(kErrBadKind, "dde: unknown message kind");
  Message m;
  m.kind = Kind(body[0]);
  // The status is taken unchecked, so a value outside the enum survives and encodes back to the
  // same byte.
  m.status = ReplyStatus(body[1]);
  const size_t count = get_u16(body, 2);
  if (count > kMaxFields) return make_error(kErrTooManyFields, "dde: too many fields in a message");
  size_t at = 4;
  for (size_t i = 0; i < count; ++i) {
    // at never passes body.size(), so the subtraction cannot wrap; each check must come before at
    // moves on.
    if (body.size() - at < 2) return make_error(kErrTruncated, "dde: field length past the frame");
    const size_t n = get_u16(body, at);
    at += 2;
    if (body.size() - at < n) return make_error(kErrTruncated, "dde: field past the frame");
    m.fields.emplace_back(reinterpret_cast<const char*>(body.data() + at), n);
    at += n;
  }
  if (at != body.size()) return make_error(kErrTrailing, "dde: bytes after the last field");
  return m;
}

Status write_message(int fd, const Message& message) {
  // An oversized message fails before a byte is sent, which leaves the stream usable for the next
  // one.
  auto frame = encode(message);
  if (!frame) return frame.error();
  if (!write_bytes(fd, *frame)) return make_error(kErrTruncated, "dde: the connection closed while writing");
  return {};
}

Result<Message> read_message(int fd) {
  std::array<u8, kFrameHeader> header{};
  if (!read_bytes(fd, header)) return make_error(kErrTruncated, "dde: the connection closed");
  auto n = body_length(header);
  if (!n) return n.error();
  // The length has passed the kMaxBody check by now, so a peer cannot make this allocate more than
  // 64 KiB.
  std::vector<u8> body(*n);
  if (!read_bytes(fd, body)) return make_error(kErrTruncated, "dde: the connection closed inside a frame");
  return decode_body(body);
}

std::string default_socket_path() {
  // A variable that is set but empty counts as unset. Only the path is built here; no folder is
  // created.
  if (const char* p = std::getenv("BRIVON_DDE_SOCKET"); p != nullptr && *p != '\0') return p;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r != nullptr && *r != '\0')
    return std::string(r) + "/brivon/dde.socket";
  return "/tmp/brivon-" + std::to_string(::getuid()) + "/dde.socket";
}

}  // namespace brivon::dde
