// The DDE socket's frames. A frame is a u32 little-endian body length, then the body: a kind byte,
// a status byte, a u16 field count and the fields, each a u16 length and its bytes. Clients send
// Connect, Request, Poke, Execute and Advise; the server answers each with one Reply.
//
//   Connect  service, topic (either empty: a wildcard)  ->  Reply: the pairs, service and topic each
//   Request  item, format                               ->  Reply: the answer text
//   Poke     item, format, data                         ->  Reply: no fields
//   Execute  command                                    ->  Reply: no fields
//   Advise   item, format                               ->  Reply: NotProcessed (no advise loops)
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::dde {

enum class Kind : u8 { Connect = 1, Request = 2, Poke = 3, Execute = 4, Advise = 5, Reply = 0x80 };

enum class ReplyStatus : u8 {
  Ack = 0,             // done (a request's answer, an acknowledged poke or execute, a bound connect)
  NotProcessed = 1,
  NoConversation = 2,  // a transaction before a Connect that bound a topic
};

struct Message {
  Kind kind = Kind::Reply;
  ReplyStatus status = ReplyStatus::Ack;
  std::vector<std::string> fields;
};

inline constexpr size_t kFrameHeader = 4;
inline constexpr size_t kMaxBody = 64 * 1024;
inline constexpr size_t kMaxFields = 64;

// Error::code of decode_body().
enum FrameError : int { kErrTruncated = 1, kErrBadKind = 2, kErrTooManyFields = 3, kErrTrailing = 4, kErrTooLarge = 5 };

// The whole frame, header included; an error when the body would pass kMaxBody.
Result<std::vector<u8>> encode(const Message& message);
// The body length a header announces; an error when it passes kMaxBody.
Result<size_t> body_length(std::span<const u8, kFrameHeader> header);
// A body as read after its header. Every field must lie inside it, and nothing may follow the last.
Result<Message> decode_body(std::span<const u8> body);

// Blocking frame I/O on a connected stream socket (retries short reads and EINTR).
Status write_message(int fd, const Message& message);
Result<Message> read_message(int fd);

// The per-user socket: $BRIVON_DDE_SOCKET, else $XDG_RUNTIME_DIR/brivon/dde.socket, else
// /tmp/brivon-<uid>/dde.socket.
std::string default_socket_path();

}  // namespace brivon::dde
