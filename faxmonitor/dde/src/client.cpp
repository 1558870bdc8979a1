/*
 * Opens a Unix stream socket to the DDE server and turns each call into one request frame and one
 * reply frame. The public calls build a Message, pass it through transact(), which deals with
 * transport and protocol errors, and then read the reply's status and fields. The socket is the
 * only state, so calls must not overlap on one client, and a topic has to be bound by connect()
 * before other transactions are accepted.
 */
#include "brivon/dde/client.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "socket_address.h"

namespace brivon::dde {

Result<DdeClient> DdeClient::open(const std::string& socket_path) {
  const auto address = socket_address(socket_path);
  if (!address) return make_error(kErrNoServer, "dde: the socket path does not fit", socket_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(kErrNoServer, "dde: cannot make a socket", std::strerror(errno));
  // From here the client owns the descriptor, so each error return below closes it through the
  // destructor.
  DdeClient client(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return make_error(kErrNoServer, "dde: the fax monitor does not answer", socket_path + ": " + std::strerror(errno));
  // A socket served by another account could collect what a script sends.
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies the peer's user id, not the server itself. A failed lookup is treated like
  // a foreign user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
    return make_error(kErrUntrustedServer, "dde: the socket is served by another user", socket_path);
  return client;
}

// The source is left with -1, so its destructor closes nothing and a later call on it ends in
// kErrBroken.
DdeClient::DdeClient(DdeClient&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DdeClient& DdeClient::operator=(DdeClient&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DdeClient::~DdeClient() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Message> DdeClient::transact(Message m) {
  if (fd_ < 0) return make_error(kErrBroken, "dde: the connection is closed");
  if (auto s = write_message(fd_, m); !s) return make_error(kErrBroken, "dde: the fax monitor went away", s.error().text());
  auto reply = read_message(fd_);
  if (!reply) return make_error(kErrBroken, "dde: the fax monitor went away", reply.error().text());
  if (reply->kind != Kind::Reply) return make_error(kErrBadReply, "dde: the answer is not a reply");
  // Turned into an error here, so that callers can read any other status but Ack as a plain
  // refusal.
  if (reply->status == ReplyStatus::NoConversation)
    return make_error(kErrBadReply, "dde: no conversation (connect to a topic first)");
  return reply;
}

Result<std::vector<ServiceTopic>> DdeClient::connect(std::string_view service, std::string_view topic) {
  auto r = transact({Kind::Connect, ReplyStatus::Ack, {std::string(service), std::string(topic)}});
  if (!r) return r.error();
  // Pairs arrive as a flat list: Brivon, TRANSMIT, Brivon, System is two pairs. An odd count
  // cannot be split.
  if (r->fields.size() % 2 != 0) return make_error(kErrBadReply, "dde: a connect answer with half a pair");
  std::vector<ServiceTopic> pairs;
  for (size_t i = 0; i + 1 < r->fields.size(); i += 2) pairs.push_back({r->fields[i], r->fields[i + 1]});
  return pairs;
}

Result<std::optional<std::string>> DdeClient::request(std::string_view item, std::string_view format) {
  auto r = transact({Kind::Request, ReplyStatus::Ack, {std::string(item), std::string(format)}});
  if (!r) return r.error();
  // A refusal is a successful result holding nullopt; callers have to test the outer result first,
  // then the optional.
  if (r->status != ReplyStatus::Ack) return std::optional<std::string>();
  if (r->fields.size() != 1) return make_error(kErrBadReply, "dde: a request answer without its text");
  return std::optional<std::string>(r->fields[0]);
}

Result<bool> DdeClient::poke(std::string_view item, std::string_view data, std::string_view format) {
  // The frame carries the format before the data, the reverse of this method's parameters.
  auto r = transact({Kind::Poke, ReplyStatus::Ack, {std::string(item), std::string(format), std::string(data)}});
  if (!r) return r.error();
  return r->status == ReplyStatus::Ack;
}

Result<bool> DdeClient::execute(std::string_view command) {
  auto r = transact({Kind::Execute, ReplyStatus::Ack, {std::string(command)}});
  if (!r) return r.error();
  return r->status == ReplyStatus::Ack;
}

// The service has no advise loops and answers NotProcessed, so false is the normal result.
Result<bool> DdeClient::advise(std::string_view item, std::string_view format) {
  auto r = transact({Kind::Advise, ReplyStatus::Ack, {std::string(item), std::string(format)}});
  if (!r) return r.error();
  return r->status == ReplyStatus::Ack;
}

}  // namespace brivon::dde
